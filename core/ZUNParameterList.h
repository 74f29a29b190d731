#pragma once

#include "core/base/InstrumentEvent.h"
#include "core/base/KQParameterList.h"
#include "core/base/ParameterIds.h"
#include "core/SavedUiSettings.h"
#include "core/ZEVConfigurator.h"
#include "engine/ZUNControlLinks.h"
#include "presets/KQPresetOwner.h"
#include "tab/KQTabPlayerLinks.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class KQPresetManager;
class KQStateLinks;
class ZUNRiffPresetFiles;
class WQLocalPluginController;
class KQControlModule;
class KQRiffer;
class KQTabPlayer;
class KQFxModuleV1;
class KQPluginExtAPI;
class KQVoiceParameterUpdater;
class ZUNLocalCtrlModule;

/** The instrument's parameter list: the 426 parameters of the catalogue, the lookup by id, the preset
    managers, the saved interface settings, the default controller map and the dispatcher that turns every
    change into engine, effect, riffer and tab-player settings.

    Every change of a parameter ends in parameterChanged on the caller's thread: the message thread
    (widgets, state and presets), the host's thread (automation) or the audio thread (assigned controllers,
    the transport toggles). What the dispatcher cannot do safely there travels as a control event of the
    plug-in controller and happens at the end of the next audio block (tab track and tempo sync, the hold
    pedal's voice update), or waits for the controller's timer (a voice count that cannot be rebuilt on the
    calling thread). */
class ZUNParameterList : public KQParameterList,
                         public ZUNControlLinks,
                         public KQTabPlayerLinks,
                         public KQPresetOwner
{
public:
    static constexpr int kNumParameters = 426;
    static constexpr int kLastHostParameterIndex = 403;

    using ChangeHandler = std::function<void (int index, float value)>;

    using KQParameterList::beginParameterGesture;
    using KQParameterList::endParameterGesture;
    using KQParameterList::getParameterValue;
    using KQParameterList::setParameter;

    /** Where the interface settings come from and go to; empty members use the product's settings files. */
    struct SettingsAccess
    {
        SavedUiSettings::Reader reader;
        SavedUiSettings::Writer writer;
    };

    /** Builds the catalogue and reads the interface settings. Never fails outwards. Message thread;
        allocates; reads the settings files. */
    ZUNParameterList (juce::AudioProcessor* processor, KQInstrument* instrument, WQLocalPluginController* controller,
                      SettingsAccess settings = {});

    /** Writes the riff editor's layout back. Message thread; writes the settings file. */
    ~ZUNParameterList() override;

    //==============================================================================
    /** Applies a value through parameterChanged; under the AAX wrapper it holds gPluginGlobalLock.
        Thread of the caller. */
    void setParameter (int index, float value) override;

    /** The engine-side value: floats as stored (the width too, 1 to 100 as the host sees it), ints as floats
        (404 gives 0), bools 1 when on and, when off, -1 for the effect switches and 0 for the others; 0
        outside 0 to 425. Any thread; no allocation. */
    float getParameterValue (int index) override;

    /** Every default through setParameter in index order, the riff path, the effect rack at 44100 Hz, then
        the host parameters. Message thread, once. */
    void applyAllAndCreateHostParameters (juce::AudioProcessor& processor) override;

    /** Takes the new engine rate: beat rates, the effect rack at the engine rate, the riff clock's rate.
        Host's preparing thread, while the audio callback does not run; no allocation. */
    void prepare() override;

    /** The host's tempo and metre: the list's beat rates, the riff clock while "R-Sync Toggle" is on (with a
        rebuild request for the riff's tempo events), the tab increment while "T-Sync Toggle" is on.
        Audio thread; no allocation, no lock. */
    void setHostTempo (double bpm, int numerator, int denominator) override;

    /** Gestures for indices 0 to 403; anything else is ignored. Message thread. */
    void beginParameterGesture (int index) override;
    void endParameterGesture (int index) override;

    /** The riff, a parameter or the controller map differs from the last loaded or saved state. Any thread. */
    bool isModified() override;
    bool showsTooltips() const noexcept override { return ! uiSettings.tooltipsOff; }

    //==============================================================================
    /** Where every change ends: stores the value and applies it (the dispatcher); indices outside 0 to 425
        and 404 are ignored. Thread of the caller; no allocation on the audio thread (a control event posted
        from elsewhere may grow the controller's queue); a voice-count change suspends processing. */
    void parameterChanged (int index, float value);

    /** Replaces the dispatcher: parameterChanged calls the handler instead. Tests that watch changes without
        an engine use it; an empty handler restores the dispatcher. Message thread, before changes arrive. */
    void setChangeHandler (ChangeHandler handler) { changeHandler = std::move (handler); }

    /** The glide of a slide of `semitones` at `velocity`: ratios 2^(+-n/12), a time from about 50 ms + 200 ms
        an octave (hardest) to 260 ms + 870 ms an octave (softest), and per-sample steps at the list's sample
        rate. The configurator reads the result from `slideRamp`. Rendering thread; no allocation. */
    void computeSlideRamp (int semitones, int velocity) noexcept;

    /** A loaded riff document's settings to the riff clock: riff sync from the host playback sync, the
        riff's own tempo and metre while it does not follow the host, its quantize grid; then editor code 7
        and the pitch bend back to 0. Message thread; allocates (the quantize name). */
    void applyRiffSettings();

    /** Applies one of the dispatcher's own control events (ZUNControlEvent) to the tab player or the voices;
        other types are ignored. Audio thread (the block-end drain), or the dispatcher's thread when no
        controller can carry the event; no allocation. */
    void applyControlEvent (const KQInstrumentEvent& event) noexcept;

    /** Applies a voice count that could not be rebuilt where it was set (the audio thread, or inside the
        AAX dispatch lock); true when it did. The controller's timer calls it. Message thread; allocates,
        suspends processing. */
    bool applyDeferredVoiceCount();

    /** The modulation-wheel updater the list owns (null without an instrument); installed into the
        instrument unless it had one. Any thread. */
    KQVoiceParameterUpdater* getVoiceParameterUpdater() const noexcept { return voiceUpdater.get(); }

    /** Stores a float-road value in a parameter (ints truncated, bools on above 0.5), telling the host as
        setValue does; "M-Width" keeps value / 100 while its host parameter takes the value. Thread of the
        caller; no allocation. */
    void storeValue (int index, float value) noexcept;
    void storeValue (ParamId id, float value) noexcept { storeValue (paramIndex (id), value); }

    /** The index of an id in any letter case, or -1. Any thread; allocates for the lower-casing. */
    int indexOfId (const juce::String& id) const;

    /** The parameter of an id in any letter case, or null. */
    KQParam* findParameter (const juce::String& id) const;

    int getNumParameters() const noexcept { return kNumParameters; }

    //==============================================================================
    /** The preset managers, owned by the list. Message thread. */
    KQPresetManager* getGlobalPresetManager() const noexcept { return globalPresetManager.get(); }
    const std::vector<std::unique_ptr<KQPresetManager>>& getSampleSetupPresetManagers() const noexcept { return samplePresetManagers; }
    /** Compressor, equaliser, echo, reverb. */
    const std::vector<std::unique_ptr<KQPresetManager>>& getFxPresetManagers() const noexcept { return fxPresetManagers; }
    KQPresetManager* getRiffPresetManager() const noexcept { return riffPresetManager.get(); }
    /** The manager of a kind: 0 global, 1 compressor, 2 echo, 3 equaliser, 4 reverb, 9 riff; 6 the sample
        set-up manager of the database named `databaseName` exactly (null without a name, or for a name the
        app identity does not list); null for any other kind. Message thread. */
    KQPresetManager* getPresetManager (int kind, const std::string* databaseName = nullptr) const noexcept;

    /** Some parameter, the controller map or the riff changed since the last load or save: a preset bar
        asks before such changes are replaced. Changes nothing. Any thread. */
    bool hasUnsavedChanges() { return isModified(); }

    /** Writes the effect preset of kind 1 (compressor) to 4 (reverb) from the live parameters with "Author",
        "Category" and the rating of the file it replaces, through a temporary file. False for another kind
        or a failed write. Message thread; writes the file. */
    bool saveFxPreset (const juce::File& file, int kind, const juce::String& author, const juce::String& category) override;

    //==============================================================================
    // ZUNControlLinks
    KQParameterList& getControlParameters() noexcept override { return *this; }
    int getStringChannel (int string) const noexcept override;
    bool isMidiGuitarMode() const noexcept override { return uiSettings.midiGuitarMode; }
    KQPluginController* getControlController() const noexcept override;
    void attachControlModule (ZUNLocalCtrlModule* module) noexcept override;
    void detachControlModule (ZUNLocalCtrlModule* module) noexcept override;

    // KQTabPlayerLinks
    float getTabParameter (ParamId id) noexcept override { return getParameterValue (id); }
    void setTabParameter (ParamId id, float value) noexcept override;
    float getTabParameterAt (ParamId id, float proportion) noexcept override;
    double& getTabIncrement() noexcept override { return tabIncrement; }
    double getHostIncrement() noexcept override { return beatsPerSample; }
    double getHostTempo() noexcept override { return tempo; }
    double getClockOrigin() noexcept override { return lastPpqPosition.load(); }
    void postTabUpdate (EditorUpdateCode code) noexcept override;
    void tabSongLoaded (int tracks, int chosenTrack) override;

    // KQPresetOwner
    juce::String readPresetSetting (const juce::String& key) override;
    void writePresetSetting (const juce::String& key, const juce::String& value) override;
    bool readState (const juce::XmlElement& state) override;
    std::unique_ptr<juce::XmlElement> writeState() override;
    bool loadFxPreset (const juce::File& file, int kind) override;
    KQRiffPresetFiles* getRiffPresetFiles() override;

    //==============================================================================
    SavedUiSettings uiSettings;

    int savedPlayMode = 0;
    int savedAutoLegatoMode = 0;
    int capoLogicCopy = 1;

    /** The output stage's pan gains, from "M-Pan" alone; not parameters of the catalogue. */
    KQParamFloat panLeft, panRight;
    /** The mutes the user chose for Mic2, Mic3 and DI, brought back when no solo is on. */
    std::array<std::atomic<bool>, 3> savedMutes {};
    /** Beats per sample the running tab player advances by. Written on the audio thread (host tempo, tab
        tempo sync) and before the tab player is started. */
    double tabIncrement = 2.0 / 44100.0;
    /** The glide of the next slide (computeSlideRamp). */
    ZEVSlideRamp slideRamp;

    juce::String tabPath, tunePath, riffPath;
    /** The sample set-up in use has no unsaved tune or gain changes: the sample editor clears it, the sample
        set-up bar sets it after a load, a save or a confirmed step. Message thread. */
    bool tuningSaved = true;
    juce::String startPageName { "main" };

    WQLocalPluginController* const controller;
    KQControlModule* controlModule = nullptr;
    KQRiffer* riffer = nullptr;
    KQTabPlayer* tabPlayer = nullptr;
    KQFxModuleV1* effectRack = nullptr;
    /** What a written state reaches outside the list (the processor), or null: a global preset saved
        without it holds the list's own part of the state. */
    KQStateLinks* stateLinks = nullptr;

private:
    void buildCatalogue();
    void createPresetManagers();
    void fillDefaultControllerMap();
    void bindVoiceUpdaterParameters();

    //==============================================================================
    // The dispatcher (ParameterDispatcher.cpp, ParameterDispatcherEffects.cpp)
    void dispatch (int index, float value);
    void applyEffectParameter (int index, float value);
    void applySoundMode (int mode);
    void applySolo (int channel, bool on);
    void applyMute (int channel, bool on);
    void applyCapo (int capo);
    void applyCapoLogic (int capoLogic);
    void applyPitchBend (float value);
    void applyVibratoWheel (float value);
    void applyRiffTempoSync (bool on);
    void applyTabTempoSync();
    void applyRiffPlay (bool on);
    void applyRiffHostSync (bool on);
    void applyTabPlay (bool on);
    void applyTabTrack (int track);
    void applyVoiceCount (int voices);
    void applyHoldPedal (bool on);

    /** Effects that only make sense while the processor has prepared and no state is being read. */
    bool isLive() const noexcept { return preparedFlag == 1 && ! readingState; }
    /** The processor as our own plug-in interface, or null (no processor, or a test's plain one). */
    KQPluginExtAPI* extension() const noexcept;
    ZUNLocalCtrlModule* localControlModule() const noexcept;
    /** The processor's setter for changes the plug-in makes itself; without our processor the same steps
        here (the dispatcher, every bound widget marked, the modified flag when asked). */
    void setNotifyingHost (ParamId id, float value, bool updateModified);
    /** Queues an event for the end of the next audio block; false when there is no controller. */
    bool postControlEvent (const KQInstrumentEvent& event);
    /** A dispatcher event at the end of the next audio block; at once on the audio thread or without a
        controller. */
    void applyOnAudioThread (const KQInstrumentEvent& event);
    void postEditorUpdate (EditorUpdateCode code);
    KQParam& param (ParamId id) const noexcept { return *parameters[paramIndex (id)]; }
    void markChanged (ParamId id) noexcept;
    bool boolValue (ParamId id) const noexcept;
    void setBool (ParamId id, bool on) noexcept;
    bool isAnySoloOn() const noexcept;
    int intValue (ParamId id) const noexcept;
    float floatValue (ParamId id) const noexcept;
    /** True on a thread inside setParameter's AAX lock. */
    static bool insideGlobalLock() noexcept;

    std::vector<std::unique_ptr<KQParam>> ownedParameters;
    std::unordered_map<juce::String, int> indexByLowerCaseId;

    std::unique_ptr<KQPresetManager> globalPresetManager;
    std::vector<std::unique_ptr<KQPresetManager>> samplePresetManagers;
    std::vector<std::unique_ptr<KQPresetManager>> fxPresetManagers;
    std::unique_ptr<KQPresetManager> riffPresetManager;

    SavedUiSettings::Reader settingsReader;
    SavedUiSettings::Writer settingsWriter;
    ChangeHandler changeHandler;
    std::unique_ptr<ZUNRiffPresetFiles> riffPresetFiles;

    std::unique_ptr<KQVoiceParameterUpdater> voiceUpdater;
    /** The count last asked of the instrument, and one waiting for the timer (0: none). */
    std::atomic<int> requestedVoiceCount { 0 };
    std::atomic<int> pendingVoiceCount { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZUNParameterList)
};
