/*
 * Builds the parameter catalogue, finds parameters by index or by ID in any letter case, and
 * routes value changes to the code that acts on them. Calls to setParameter and the parameters'
 * own change callbacks meet in parameterChanged, which passes them to an installed handler or to
 * dispatch, while storeValue writes a value without going through that route. The constructor must
 * build the catalogue before it indexes and hooks up the parameters. prepare and setHostTempo
 * refresh the rates that the effect rack, the riffer and the tab playback work from. Instrument,
 * riffer and effect rack may be null, so each is tested before use.
 */
#include "core/ZUNParameterList.h"

#include "core/StateTree.h"
#include "core/base/KQPluginExtAPI.h"
#include "core/base/LocalAppInfo.h"
#include "core/WQLocalPluginController.h"
#include "core/ZUNRiffPresetFiles.h"
#include "dsp/FxModule.h"
#include "engine/KQInstrument.h"
#include "engine/StringAssignment.h"
#include "engine/VoiceParameterUpdater.h"
#include "platform/Folders.h"
#include "presets/KQPresetManager.h"
#include "riffer/KQRiffer.h"
#include "tables/ProcessStatics.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
/** Switches whose "off" the engine side reads as -1 (the effect rack's own convention). */
bool isEffectSwitch (int index) noexcept
{
    using P = ParamId;
    const auto id = static_cast<ParamId> (index);
    // Both ends of a range count, and the test compares indices, so a parameter placed between two
    // ends in the index order becomes an effect switch as well.
    auto in = [id] (ParamId lo, ParamId hi) { return paramIndex (lo) <= paramIndex (id) && paramIndex (id) <= paramIndex (hi); };
    return id == P::fxBypassed || id == P::fxCompToggle || id == P::fxEqToggle || in (P::fxEqActivated1, P::fxEqEnabled8)
           || id == P::fxDelayToggle || id == P::fxDelayBpmSync || in (P::fxDelayActivated1, P::fxDelayEnabled6)
           || in (P::fxDelayHighcutEnabled1, P::fxDelayLowcutEnabled6)
           || in (P::fxReverbToggle, P::fxReverbTrebleGainEnabled)
           || in (P::fxChannelEq1Activated1, P::fxChannelEq1Enabled8)
           || in (P::fxChannelEq2Activated1, P::fxChannelEq2Enabled8)
           || in (P::fxChannelEq3Activated1, P::fxChannelEq3Enabled8);
}

/** How deep the calling thread is inside setParameter's AAX lock. */
thread_local int globalLockDepth = 0;
} // namespace

// Answers for the calling thread only, because the depth is thread-local: another thread holding
// the lock does not make this true.
bool ZUNParameterList::insideGlobalLock() noexcept
{
    return globalLockDepth > 0;
}

ZUNParameterList::ZUNParameterList (juce::AudioProcessor* processorToUse, KQInstrument* instrumentToUse,
                                    WQLocalPluginController* controllerToUse, SettingsAccess settings)
    : KQParameterList (processorToUse, instrumentToUse), controller (controllerToUse)
{
    // The trailing parentheses set every slot to null until the catalogue fills it.
    parameters = new KQParam*[(size_t) kNumParameters]();

    settingsReader = settings.reader ? settings.reader : SavedUiSettings::infoSettingsReader();
    settingsWriter = settings.writer ? settings.writer : SavedUiSettings::infoSettingsWriter();
    // Has to come before the instrument is given its MIDI channel settings, which are taken from
    // what is read here.
    uiSettings.read (settingsReader);
    // The MIDI export choice and the strings' channels reach the instrument's MIDI out.
    if (instrument != nullptr)
    {
        instrument->setPerStringChannels (uiSettings.midiExportByChannel);
        instrument->setStringChannelMap (uiSettings.midiChannelPerString.data());
    }

    // The loop further down dereferences every slot from 0 to kNumParameters - 1, so the catalogue
    // must be complete before it runs.
    buildCatalogue();
    createPresetManagers();

    const auto tabFolder = getAppInfo().getTabFolder();
    if (tabFolder.isNotEmpty())
        tabPath = zev::platform::childOf (juce::File (tabFolder), { "Acoustic Bass Tab.gp" }).getFullPathName();

    fillDefaultControllerMap();

    for (int i = 0; i < kNumParameters; ++i)
    {
        auto* p = parameters[i];
        // Keys are lower case to match the lookup in indexOfId. Two IDs that differ only in case
        // would share a key, and the higher index would win.
        indexByLowerCaseId[p->id.toLowerCase()] = i;
        p->owner = this;
        // A change made on the parameter object itself takes the same route as setParameter, but
        // without the AAX lock that setParameter takes.
        p->setOnChange ([this] (int index, float value) { parameterChanged (index, value); });
    }

    count = kNumParameters;

    panLeft.setValue (1.0f);
    panRight.setValue (1.0f);
    if (instrument != nullptr)
        requestedVoiceCount = instrument->getVoiceCount();
    bindVoiceUpdaterParameters();
}

ZUNParameterList::~ZUNParameterList()
{
    // The instrument holds a plain pointer to the updater, so it is cleared before the updater is
    // destroyed. An updater installed by someone else is left in place.
    if (instrument != nullptr && voiceUpdater != nullptr && instrument->getVoiceParameterUpdater() == voiceUpdater.get())
        instrument->setVoiceParameterUpdater (nullptr);

    detachHostParameters();
    if (settingsWriter)
        uiSettings.writeRiffLayout (settingsWriter);
}

void ZUNParameterList::fillDefaultControllerMap()
{
    // Each MIDI source has one slot holding one parameter index, so assigning a source again
    // replaces its earlier target.
    auto assign = [this] (int source, ParamId id) { ccMap[(size_t) source].store (paramIndex (id)); };
    assign (kSourcePitchBend, ParamId::mPitchBend);
    assign (sourceOfController (1), ParamId::mVibrato);
    assign (sourceOfController (2), ParamId::mFaGain);
    assign (sourceOfController (7), ParamId::mMasterVol);
    assign (sourceOfController (10), ParamId::mPan);
    assign (sourceOfController (64), ParamId::holdPedalTog);
}

//==============================================================================
void ZUNParameterList::bindVoiceUpdaterParameters()
{
    if (instrument == nullptr)
        return;

    voiceUpdater = std::make_unique<KQVoiceParameterUpdater> (*instrument, this);
    voiceUpdater->bindParameters();
    // An updater that is already installed keeps its place; this list's own one is still created
    // and bound, but not installed.
    if (instrument->getVoiceParameterUpdater() == nullptr)
        instrument->setVoiceParameterUpdater (voiceUpdater.get());
}

//==============================================================================
void ZUNParameterList::setParameter (int index, float value)
{
    // AAX hosts call instances from several threads at once; the lock serialises every instance's dispatch.
    if (processor != nullptr && processor->wrapperType == juce::AudioProcessor::wrapperType_AAX)
    {
        const juce::ScopedLock lock (gPluginGlobalLock);
        struct Depth
        {
            // A counter instead of a flag, because a dispatch may call setParameter again on the
            // same thread: the depth goes 1, 2, 1, and the thread still counts as inside after the
            // inner call returns. Being declared after the lock, it is destroyed first, so the
            // depth drops while the lock is still held.
            Depth() noexcept { ++globalLockDepth; }
            ~Depth() { --globalLockDepth; }
        } const depth;
        parameterChanged (index, value);
        return;
    }
    parameterChanged (index, value);
}

float ZUNParameterList::getParameterValue (int index)
{
    if (index < 0 || index >= kNumParameters)
        return 0.0f;
    const auto* p = parameters[index];
    switch (p->kind)
    {
        // The kind decides the cast, so it must match the parameter's real class.
        case KQParam::kindFloat:
        case KQParam::kindFloatLog:
            // The width is stored as a fraction and reported on the host's scale: 0.2 reads as 20.
            return static_cast<const KQParamFloat*> (p)->getValue() * (index == paramIndex (ParamId::mWidth) ? 100.0f : 1.0f);
        case KQParam::kindInt:
            return index == paramIndex (ParamId::numHostParams) ? 0.0f : (float) static_cast<const KQParamInt*> (p)->getIntValue();
        case KQParam::kindBool:
            if (static_cast<const KQParamBool*> (p)->getValue())
                return 1.0f;
            // An effect switch that is off reads -1 and any other switch 0, so callers should test
            // for a value above zero, not for nonzero.
            return isEffectSwitch (index) ? -1.0f : 0.0f;
        default:
            return 0.0f;
    }
}

void ZUNParameterList::applyAllAndCreateHostParameters (juce::AudioProcessor& target)
{
    // Defaults go through setParameter rather than storeValue, so whatever acts on a change also
    // sees the starting values. This happens before the host parameters are created.
    for (int i = 0; i < kNumParameters; ++i)
        setParameter (i, parameters[i]->defaultValue);

    if (riffer != nullptr)
        riffPath = riffer->getContent().path;
    if (effectRack != nullptr)
        effectRack->prepare (true);

    createHostParameters (target);
}

void ZUNParameterList::prepare()
{
    // sampleRate must be set and nonzero by now. At 48000 Hz and 120 BPM, which is 2 beats per
    // second, beatsPerSample becomes 2 / 48000, about 0.0000417.
    inverseSampleRate = 1.0 / sampleRate;
    beatsPerSample = inverseSampleRate * beatsPerSecond;

    if (effectRack != nullptr)
    {
        effectRack->setEngineSampleRate ((float) sampleRate);
        effectRack->prepare (false);
    }

    if (riffer != nullptr)
    {
        auto& clock = riffer->getPlayer().clock;
        const int rate = (int) sampleRate;
        // The clock keeps a whole-number rate, and its advance is recomputed only when that number
        // changes.
        if (rate != clock.rate)
        {
            clock.rate = rate;
            clock.recomputeAdvance();
        }
    }
}

void ZUNParameterList::setHostTempo (double bpm, int newNumerator, int newDenominator)
{
    // The base class goes first, so the code below works with whatever it updates, beatsPerSample
    // included.
    KQParameterList::setHostTempo (bpm, newNumerator, newDenominator);

    if (riffer != nullptr && boolValue (ParamId::rSyncToggle))
    {
        riffer->setHostTiming (bpm, newNumerator, newDenominator);
        riffer->requestTempoMetreRebuild();
    }

    if (boolValue (ParamId::tSyncToggle))
        tabIncrement = beatsPerSample;
}

void ZUNParameterList::beginParameterGesture (int index)
{
    // Indices past the last host parameter have no gesture to report and are ignored, as are
    // negative ones.
    if (index >= 0 && index <= kLastHostParameterIndex)
        parameters[index]->beginGesture();
}

void ZUNParameterList::endParameterGesture (int index)
{
    if (index >= 0 && index <= kLastHostParameterIndex)
        parameters[index]->endGesture();
}

bool ZUNParameterList::isModified()
{
    return riffModified.load() || parametersModified.load() || ccMapModified.load();
}

//==============================================================================
void ZUNParameterList::parameterChanged (int index, float value)
{
    if (index < 0 || index >= kNumParameters)
        return;
    // An installed handler replaces dispatch here; the two are never both called from this point.
    if (changeHandler)
        changeHandler (index, value);
    else
        dispatch (index, value);
}

void ZUNParameterList::computeSlideRamp (int semitones, int velocity) noexcept
{
    // The leading :: selects the free function; without it the name would find this member. For 2
    // semitones the ratios are about 1.122 up and 0.891 down. The results are copied into the
    // existing slideRamp, so a pointer to it stays valid from one slide to the next.
    const auto ramp = ::computeSlideRamp (semitones, velocity, sampleRate);
    slideRamp.upRatio = ramp.upRatio;
    slideRamp.downRatio = ramp.downRatio;
    slideRamp.timeSeconds = (float) ramp.seconds;
    slideRamp.upStep = (float) ramp.upStep;
    slideRamp.downStep = (float) ramp.downStep;
}

void ZUNParameterList::applyRiffSettings()
{
    // The sync switch is set from the host playback switch before the riffer applies its timing
    // below.
    setNotifyingHost (ParamId::rSyncToggle, boolValue (ParamId::rSyncHostPlaybackToggle) ? 1.0f : 0.0f, false);

    if (riffer != nullptr)
    {
        riffer->applyRiffTiming();
        riffer->getPlayer().clock.setQuantize (riffer->getContent().quantizeIndex);
    }

    postEditorUpdate (EditorUpdateCode::riffChanged);

    // Pitch bend returns to zero either through the extension or, when there is none, by setting
    // the value and marking it changed here.
    if (auto* ext = extension())
        ext->setParameterFromControl (ParamId::mPitchBend, 0.0f, nullptr);
    else
    {
        setParameter (ParamId::mPitchBend, 0.0f);
        markChanged (ParamId::mPitchBend);
    }
}

bool ZUNParameterList::applyDeferredVoiceCount()
{
    bool applied = false;
    // The exchange takes the request and clears it in one step, so a count is applied once and a
    // request arriving meanwhile stays for the next call. Zero means nothing is pending.
    if (const int pending = pendingVoiceCount.exchange (0); pending != 0 && instrument != nullptr)
    {
        instrument->setVoiceCount (pending);
        applied = true;
    }
    // Runs even when a count was applied above, since the instrument keeps deferred requests of
    // its own; true means at least one of the two took effect.
    if (instrument != nullptr && instrument->applyDeferredVoiceCount())
        applied = true;
    return applied;
}

void ZUNParameterList::storeValue (int index, float value) noexcept
{
    if (index < 0 || index >= kNumParameters)
        return;
    // For the width this first write holds the host's number, for example 50, and is replaced by
    // 0.5 below.
    parameters[index]->setValueFromFloat (value);
    // The host keeps the width as 1 to 100; the list keeps the fraction (20 as 0.2), and getParameterValue
    // gives the host's scale back, so state and presets hold 1 to 100.
    if (index == paramIndex (ParamId::mWidth))
        static_cast<KQParamFloat*> (parameters[index])->storeWithoutHost (value / 100.0f);
}

int ZUNParameterList::indexOfId (const juce::String& anyCaseId) const
{
    // An unknown ID gives -1, which findParameter turns into null.
    auto it = indexByLowerCaseId.find (anyCaseId.toLowerCase());
    return it != indexByLowerCaseId.end() ? it->second : -1;
}

KQParam* ZUNParameterList::findParameter (const juce::String& anyCaseId) const
{
    const int i = indexOfId (anyCaseId);
    return i >= 0 ? parameters[i] : nullptr;
}

