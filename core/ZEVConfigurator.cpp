/*
 * Decides how voices start, sound and end by the group number of their sample region, and mixes
 * the layer buffers into the stereo output. Parameters are read in two ways: value() gives the
 * current setting, while the smoothed gains take a step at each call, so the number of calls
 * matters and the block paths hold a gain only once its smoother has settled. processLayer has to
 * run before mixLayers, which overwrites the right channel of the layers it makes mono.
 * prepareVoiceStart sets up a voice's envelope and pitch ramp, updateVoice changes the envelope
 * while the voice sounds, and addReleasingVoice and removeReleasingVoice keep the ordered list of
 * voices that are ending.
 */
#include "core/ZEVConfigurator.h"

#include "core/base/InstrumentEvent.h"
#include "core/base/KQParameterList.h"
#include "dsp/FxModule.h"
#include "engine/KQInstrument.h"
#include "engine/VoiceParameterUpdater.h"

#include <algorithm>
#include <cmath>

namespace
{
// Both bounds are included.
bool in (int g, int lo, int hi) noexcept { return g >= lo && g <= hi; }

bool isSlideArticulation (int g) noexcept { return in (g, 23, 26) || in (g, 31, 34); }

/** -6 dB: the level of the ambience side signal against the neck microphone. */
constexpr float kSideLevel = 0.501187f;

/** The catalogue defaults of the values read without smoothing, for a list that lacks a parameter. */
float defaultValue (int index) noexcept
{
    switch (index)
    {
        case ZEVConfigurator::diDelay:      return 256.0f;
        case ZEVConfigurator::startTime:    return 35.0f;
        case ZEVConfigurator::attackTime:   return 100.0f;
        case ZEVConfigurator::decayTime:    return 500.0f;
        case ZEVConfigurator::releaseTime:  return 50.0f;
        // The rest read as 0, which means 0 dB for the sustain level and mode 0 for the sound
        // mode.
        default:                            return 0.0f;
    }
}
} // namespace

ZEVConfigurator::ZEVConfigurator (KQInstrument& owner, KQParameterList& list) : instrument (owner)
{
    // The parameter pointers are looked up once here and kept, so the list must outlive this
    // object. A negative count is treated as an empty list.
    byIndex.resize ((size_t) juce::jmax (0, list.getCount()));
    for (int i = 0; i < (int) byIndex.size(); ++i)
        byIndex[(size_t) i] = list.getParameter (i);

    // Both arrays follow the order of the Smoothed enumeration. The last two entries are the pan
    // gains, which have no index in the list and stay at the fallback 1.0 until setPanGains
    // supplies them.
    constexpr std::array<int, numSmoothed> indices { mic1Volume, mic2Volume, mic3Volume, diVolume, masterVolume,
                                                     releaseGain, fxGain, fretAttackGain, fretReleaseGain, -1, -1 };
    constexpr std::array<float, numSmoothed> defaults { 1.0f, 0.5f, 1.0f, 1.0f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f,
                                                        1.0f, 1.0f };

    for (int i = 0; i < numSmoothed; ++i)
    {
        fallbackGains[(size_t) i].setValue (defaults[(size_t) i]);
        // A parameter that is missing or is no float parameter gives null here and the fallback is
        // used instead. No entry of gains is therefore null, and the other methods use them
        // unchecked.
        auto* p = indices[(size_t) i] >= 0 ? dynamic_cast<KQParamFloat*> (list.getParameter (indices[(size_t) i]))
                                           : nullptr;
        gains[(size_t) i] = p != nullptr ? p : &fallbackGains[(size_t) i];
    }
}

ZEVConfigurator::~ZEVConfigurator()
{
    // Withdraws only its own registration: if another configurator has taken its place in the
    // instrument, that one stays.
    if (&instrument.getConfigurator() == this)
        instrument.setConfigurator (nullptr);
}

void ZEVConfigurator::setPanGains (KQParamFloat* left, KQParamFloat* right) noexcept
{
    // Null puts the fallback back, so the entries stay valid for the unchecked reads in the output
    // gain methods.
    gains[sPanLeft] = left != nullptr ? left : &fallbackGains[sPanLeft];
    gains[sPanRight] = right != nullptr ? right : &fallbackGains[sPanRight];
}

void ZEVConfigurator::setSlideRamp (const ZEVSlideRamp* ramp) noexcept
{
    // Never left null, because the voice methods read the ramp without a test.
    slideRamp = ramp != nullptr ? ramp : &neutralRamp;
}

float ZEVConfigurator::value (int index) const noexcept
{
    // An index outside the list and an empty slot both end in the default, so callers need no
    // check of their own.
    const auto* p = index >= 0 && index < (int) byIndex.size() ? byIndex[(size_t) index] : nullptr;
    return p != nullptr ? p->getValueAsFloat() : defaultValue (index);
}

//==============================================================================
void ZEVConfigurator::applyGroupGain (float& left, float& right, const KQSampleRegion& region, KQVoice& voice)
{
    const int g = region.getSettings().groupId;
    float factor = 1.0f;

    // One branch is taken and it steps at most one smoother. Group 14 with a fret attack gain of
    // 0.8 gives 1.5 * 0.8 = 1.2. Groups outside these ranges leave the samples and the smoothers
    // untouched. groupGainOf and steadyGroupGain repeat this choice, so a change to a range or
    // factor here must be made there too.
    if (in (g, 13, 16))
        factor = 1.5f * smoothed (sFretAttack);
    else if (g == 17)
        factor = 2.0f * smoothed (sFretRelease);
    else if (in (g, 18, 22) || g == 39 || in (g, 48, 51))
        factor = smoothed (sFx);
    else if (g == 60)
        factor = 0.5f * smoothed (sFx);
    else if (in (g, 35, 38))
        factor = smoothed (sRelease);
    else if (isSlideArticulation (g))
        factor = voice.transition.gain;
    else if (in (g, 52, 55))
        factor = 0.9f;
    else
        return;

    left *= factor;
    right *= factor;
}

KQVoiceHooks::GroupGain ZEVConfigurator::groupGainOf (const KQSampleRegion& region) const noexcept
{
    // As applyGroupGain chooses: the smoothed gains advance at every call, whichever voice makes it.
    const int g = region.getSettings().groupId;
    // The range 13 to 17 joins the fret attack groups with the fret release group 17, as both read
    // a shared smoother.
    if (in (g, 13, 17) || in (g, 18, 22) || g == 39 || in (g, 48, 51) || g == 60 || in (g, 35, 38))
        return GroupGain::shared;
    // The fixed 0.9 of groups 52 to 55 counts as own state too, because no other voice's calls can
    // change it.
    if (isSlideArticulation (g) || in (g, 52, 55))
        return GroupGain::ownState;
    return GroupGain::unity;
}

// Gives true and the constant factor when applyGroupGain would multiply by the same number at each
// call. False means that the smoother is still moving or that the group has no gain; the factor is
// then 1.0.
bool ZEVConfigurator::steadyGroupGain (const KQSampleRegion& region, const KQVoice& voice, float& factor) const noexcept
{
    // As applyGroupGain chooses. A settled smoother gives its value again at every call; a slide's
    // transition gain holds while no transition runs.
    const int g = region.getSettings().groupId;
    factor = 1.0f;
    const auto settled = [this, &factor] (Smoothed which, float scale) {
        const auto* p = gains[(size_t) which];
        if (! p->isSmootherSettled())
            return false;
        factor = scale * p->getSmoothedValue();
        return true;
    };

    if (in (g, 13, 16))
        return settled (sFretAttack, 1.5f);
    if (g == 17)
        return settled (sFretRelease, 2.0f);
    if (in (g, 18, 22) || g == 39 || in (g, 48, 51))
        return settled (sFx, 1.0f);
    if (g == 60)
        return settled (sFx, 0.5f);
    if (in (g, 35, 38))
        return settled (sRelease, 1.0f);
    if (isSlideArticulation (g))
        factor = voice.transition.gain;
    else if (in (g, 52, 55))
        factor = 0.9f;
    else
        return false;
    return true;
}

void ZEVConfigurator::applyOutputGain (float& left, float& right) noexcept
{
    left *= smoothed (sPanLeft);
    right *= smoothed (sPanRight);
    // Read once for both channels: a second call would step the smoother twice in a frame and give
    // left and right different gains.
    const float master = smoothed (sMaster);
    left *= master;
    right *= master;
}

void ZEVConfigurator::applyOutputGains (float* left, float* right, int numSamples) noexcept
{
    auto* const panLeft = gains[sPanLeft];
    auto* const panRight = gains[sPanRight];
    auto* const master = gains[sMaster];
    // All three must have settled; if a single one still moves, the base class handles the whole
    // run.
    if (! (panLeft->isSmootherSettled() && panRight->isSmootherSettled() && master->isSmootherSettled()))
    {
        KQConfigurator::applyOutputGains (left, right, numSamples);
        return;
    }

    // Settled smoothers give the same gains at every frame: the same products, without the steps.
    const float l = panLeft->getSmoothedValue(), r = panRight->getSmoothedValue(), m = master->getSmoothedValue();
    for (int s = 0; s < numSamples; ++s)
    {
        // Multiplied in the order applyOutputGain uses, pan first and then master, so that the
        // rounding is the same. Folding l * m into one factor could change the last bits.
        left[s] = (left[s] * l) * m;
        right[s] = (right[s] * r) * m;
    }
}

void ZEVConfigurator::processOutput (float* const* channels, int numChannels, int numSamples, KQFxModuleV1* rack) noexcept
{
    // Anything but two channels, or an inactive rack, leaves the output as it is.
    if (numChannels != 2 || rack == nullptr || numSamples <= 0 || ! rack->isActive())
        return;

    rack->process (juce::dsp::AudioBlock<float> (channels, 2, (size_t) numSamples));
}

void ZEVConfigurator::applyLayerMute (float& left, float& right, int layer) noexcept
{
    // Only the three product layers have a mute; the index after them is another parameter.
    if (layer >= 0 && layer <= 2 && isOn (firstLayerMute + layer))
        left = right = 0.0f;
}

KQConfigurator::LayerRun ZEVConfigurator::layerRunOf (int layer) noexcept
{
    // applyLayerMute's rule, read once for the run; afterLayerMute changes nothing.
    return layer >= 0 && layer <= 2 && isOn (firstLayerMute + layer) ? LayerRun::silences : LayerRun::passes;
}

void ZEVConfigurator::processLayer (KQLayerBuffer& buffer, int numChannels, int numSamples, KQFxModuleV1* rack,
                                    int layer) noexcept
{
    if (rack == nullptr || numSamples <= 0)
        return;

    if (layer == 2)
    {
        // The delay is a whole number of samples; the fraction is cut off, and 0 or less skips the
        // delay line.
        const int d = (int) value (diDelay);
        if (d > 0)
        {
            auto& ring = rack->diDelay;
            if (ring.getLengthSamples() != d)
                ring.setLengthSamples (d);
            // Runs before the block is processed, so a new length takes effect at a block boundary
            // and not in the middle of one.
            ring.applyPendingResize();

            // The right channel is not delayed: mixLayers copies the left channel into it.
            ring.processBlock (buffer.left, numSamples);
        }
    }

    // The delay above needs only the left channel, but the equaliser block is built over two
    // channels and there are equalisers for layers 0 to 2.
    if (numChannels == 2 && layer >= 0 && layer <= 2)
    {
        juce::dsp::AudioBlock<float> block (buffer.channels(), 2, (size_t) numSamples);
        rack->processChannelEq (layer, juce::dsp::ProcessContextReplacing<float> (block));
    }
}

void ZEVConfigurator::mixLayers (KQLayerBuffer* layers, int numSamples, KQFxModuleV1* rack, int highestLayer) noexcept
{
    const int mode = (int) value (soundMode);
    // An unknown mode leaves the layers exactly as they came in.
    if (mode < 0 || mode > 3 || numSamples <= 0)
        return;

    auto* ambience = rack != nullptr ? &rack->sideDelay : nullptr;
    if ((mode == 0 || mode == 1) && ambience != nullptr)
        ambience->applyPendingResize();

    // Layer 0 must exist. Layers above highestLayer become null, and the helpers below skip them.
    auto& l0 = layers[0];
    KQLayerBuffer* l1 = highestLayer >= 1 ? &layers[1] : nullptr;
    KQLayerBuffer* l2 = highestLayer >= 2 ? &layers[2] : nullptr;

    // Only the left channel is read; whatever the right one held is replaced by the scaled left.
    const auto scaleToMono = [] (KQLayerBuffer* b, int i, float g) {
        if (b != nullptr)
            b->right[i] = b->left[i] = g * b->left[i];
    };
    const auto silence = [] (KQLayerBuffer* b, int i) {
        if (b != nullptr)
            b->left[i] = b->right[i] = 0.0f;
    };

    // With the microphone gains settled (their smoothers would give the same value at every sample), the two
    // microphones' mix is the same per sample with the gains held, and runs without the smoothers' calls.
    const auto settled = [this] (Smoothed which) { return gains[(size_t) which]->isSmootherSettled(); };
    // Mode 1 silences layer 2, so its gain need not have settled there.
    if ((mode == 0 || mode == 1) && settled (sMic1) && settled (sMic2) && settled (sMic3) && (mode == 1 || settled (sDi)))
    {
        const float g1 = gains[(size_t) sMic1]->getSmoothedValue();
        // Grouped as in the per-sample loop below, (g1 * second gain) * right * side level, so
        // both paths round alike.
        const float g12 = g1 * gains[(size_t) sMic2]->getSmoothedValue();
        // The side signal goes through the ambience delay as a run, in place in the right channel.
        float* const left = l0.left;
        float* const right = l0.right;
        for (int i = 0; i < numSamples; ++i)
            right[i] = g12 * right[i] * kSideLevel;
        if (ambience != nullptr)
            ambience->processBlock (right, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            // Left minus side and right plus side cancel the side signal when the channels are
            // summed. Ignoring the delay, with gains 1.0 and 0.5, left 0.5 and right 0.4, the side
            // is about 0.1 and the outputs are about 0.4 and 0.6. Both inputs are read before
            // either is overwritten.
            const float mid = g1 * left[i];
            const float side = right[i];
            left[i] = mid - side;
            right[i] = mid + side;
        }
        const auto scaleRun = [numSamples] (KQLayerBuffer* b, float g) {
            if (b != nullptr)
                for (int i = 0; i < numSamples; ++i)
                    b->right[i] = b->left[i] = g * b->left[i];
        };
        scaleRun (l1, gains[(size_t) sMic3]->getSmoothedValue());
        if (mode == 0)
            scaleRun (l2, gains[(size_t) sDi]->getSmoothedValue());
        else if (l2 != nullptr)
        {
            std::fill (l2->left, l2->left + numSamples, 0.0f);
            std::fill (l2->right, l2->right + numSamples, 0.0f);
        }
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        switch (mode)
        {
            case 0:
            case 1:
            {
                // Held in a variable because mid and side need the same gain, and a second call
                // would step the smoother again.
                const float g1 = smoothed (sMic1);
                const float mid = g1 * l0.left[i];
                float side = g1 * smoothed (sMic2) * l0.right[i] * kSideLevel;
                if (ambience != nullptr)
                    ambience->process (side);
                l0.left[i] = mid - side;
                l0.right[i] = mid + side;

                // The gain is fetched before the helper tests the layer, so the smoother advances
                // even when the layer is absent.
                scaleToMono (l1, i, smoothed (sMic3));
                if (mode == 0)
                    scaleToMono (l2, i, smoothed (sDi));
                else
                    silence (l2, i);
                break;
            }

            case 2:
                scaleToMono (&l0, i, smoothed (sMic1));
                scaleToMono (l1, i, smoothed (sMic3));
                scaleToMono (l2, i, smoothed (sDi));
                break;

            default:
                silence (&l0, i);
                silence (l1, i);
                scaleToMono (l2, i, smoothed (sDi));
                break;
        }
    }
}

//==============================================================================
void ZEVConfigurator::prepareVoiceStart (KQVoiceStartInfo& info, const KQSampleRegion& region,
                                         KQVoiceEnvelope::Settings& envelope, const KQInstrumentEvent& event,
                                         KQVoice& voice, int layer) noexcept
{
    juce::ignoreUnused (layer);

    const int g = region.getSettings().groupId;
    const float rate = instrument.getSampleRate();
    const float start = value (startTime), attack = value (attackTime), decay = value (decayTime),
                sustain = value (sustainDb), release = value (releaseTime);

    // Where the sample starts, in frames of the sample: at its own rate, whatever the engine's.
    const double frameRate = region.getSampleRate() > 0.0f ? (double) region.getSampleRate() : (double) rate;
    // These groups play from the first frame, whatever the start time parameter says.
    if (in (g, 5, 8) || in (g, 13, 16) || in (g, 35, 38) || in (g, 52, 55))
    {
        info.startPosition = 0.0;
    }
    else if (isSlideArticulation (g))
    {
        // Slides are anchored 40 ms into the sample, frame 1920 at 48 kHz. A start time below 35
        // ms begins earlier and delays the envelope by the same time. At 15 ms that is 20 ms or
        // 960 frames: the start is frame 960 and the delay 0.02 s.
        const double base = std::floor (frameRate * 0.04);
        if (start < 35.0f)
        {
            // The lower limit of 0 keeps a negative position out of the unsigned conversion.
            const auto p = (std::uint64_t) std::max (0.0, base - (35.0 - (double) start) / 1000.0 * frameRate);
            // At least 1, since the position is divided by it. The start is then split into a
            // whole stream block and a remainder: frame 960 with blocks of 256 gives block 3,
            // offset 768 and position 192.
            const auto blockFrames = (std::uint64_t) std::max (1, instrument.getStreamBlockFrames());
            const auto block = p / blockFrames;
            info.startBlock = (std::int32_t) block;
            info.startOffset = (std::int64_t) (block * blockFrames);
            info.startPosition = (double) (p - block * blockFrames);
            envelope.delayTime = (35.0f - start) / 1000.0f;
        }
        else
        {
            info.startPosition = base;
            envelope.delayTime = 0.0f;
        }
        info.slideStart = event.slideStart[0];
        envelope.curveType = KQVoiceEnvelope::rationalAttack;
    }
    else
    {
        // Milliseconds to frames, rounded to the nearest: 35 ms at 44.1 kHz is 1543.5 and becomes
        // 1544.
        info.startPosition = std::floor (frameRate * (double) start / 1000.0 + 0.5);
    }

    // The envelope by articulation.
    if (g == 4 || in (g, 17, 22) || in (g, 35, 39) || in (g, 48, 51) || g == 60)
    {
        // Almost no attack, no drop in level and a 10 s release, so the envelope barely shapes the
        // recorded sound. The attack, decay, sustain and release parameters do not enter here.
        envelope.attackTime = 0.005f;
        envelope.decayTime = 0.5f;
        envelope.sustainDb = 0.0f;
        envelope.releaseTime = 10.0f;
    }
    else if (in (g, 5, 8))
    {
        envelope.attackTime = 0.2f;
        envelope.decayTime = 0.5f;
        envelope.sustainDb = 0.0f;
        envelope.releaseTime = 0.05f;
    }
    else if (in (g, 13, 16))
    {
        envelope.attackTime = 0.005f;
        envelope.decayTime = 0.5f;
        // At -99 dB the sound fades out through its decay even while the note is held.
        envelope.sustainDb = -99.0f;
        envelope.releaseTime = 0.05f;
    }
    else
    {
        // Parameters are in milliseconds, the envelope in seconds, so 100 becomes 0.1. The lower
        // limits keep the times above zero. Groups 52 to 55 fix only the attack and follow the
        // parameters for the rest.
        envelope.attackTime = in (g, 52, 55) ? 0.005f : std::max (attack / 1000.0f, 0.001f);
        envelope.decayTime = std::max (decay / 1000.0f, 0.02f);
        envelope.sustainDb = sustain;
        envelope.releaseTime = std::max (release / 1000.0f, 0.001f);
    }
    envelope.quickTime = 0.05f;
    envelope.longRelease = false;

    // Groups 17, 35 to 38 and 60 ignore the hold pedal and keep the false set above.
    if (g != 17 && ! in (g, 35, 38) && g != 60)
        envelope.longRelease = isOn (holdPedal);

    envelope.attackTime += event.extraAttack;

    // Vibrato of the modulation wheel.
    if (auto* updater = instrument.getVoiceParameterUpdater(); updater != nullptr && info.pitched && updater->isTracking())
    {
        // A voice that is already tracked only takes the current values, so that it is not entered
        // twice.
        if (updater->isTracked (voice))
            updater->applyToVoice (voice);
        else
            updater->addVoice (voice, true);
        updater->setLastNote (info.note);
    }

    // A slide glides into its note from the previous one.
    const int a = event.articulation;
    // This test uses the event's articulation, not the region's group as above, and needs a slide
    // distance other than 0.
    if (event.slideFrets != 0 && (in (a, 0, 3) || in (a, 9, 12) || isSlideArticulation (a) || in (a, 56, 59)))
    {
        info.startPosition = (double) rate * 0.2;
        envelope.attackTime = std::max (slideRamp->timeSeconds, 0.001f);
        // The pitch ratio runs from downRatio in steps of downStep to 1.0, the note's own pitch.
        voice.setPitchRamp (slideRamp->downRatio, slideRamp->downStep, 1.0);
    }
    else
    {
        // Sets a neutral ramp explicitly, so a voice used before does not keep an earlier glide.
        voice.setPitchRamp (1.0, 0.0, 1.0);
    }

    // The attack is counted from the beginning of the sample, so the part skipped by the start
    // time is taken off: 100 ms with a start of 35 ms leaves 65 ms. A start later than the attack
    // ends at the 1 ms limit. This replaces the attack chosen by group above.
    if (((in (a, 56, 59) || in (a, 0, 3) || in (a, 9, 12)) && event.slideFrets == 0) || in (a, 27, 30))
        envelope.attackTime = std::max ((attack - start) / 1000.0f, 0.001f);
}

void ZEVConfigurator::updateVoice (KQVoice& voice, int kind, float newValue, int note, int mode, float extra) noexcept
{
    juce::ignoreUnused (extra);

    auto& envelope = voice.getEnvelope();
    auto& s = envelope.settings;
    const float rate = instrument.getSampleRate();

    // Kind 1 with a value of 0 or more sets a new release time in milliseconds for one sounding
    // note. Other calls, including kind 1 with a negative value, go on to the hold pedal part.
    if (kind == 1 && newValue >= 0.0f)
    {
        // A voice that plays another note or has already been released keeps its envelope.
        if (note < 0 || note != voice.getNote() || envelope.isReleased())
            return;

        s.attackTime = std::max (s.attackTime, 0.001f);
        s.longRelease = false;
        // Both release times get the value, so the note fades alike whichever one applies: 120
        // becomes 0.12 s.
        s.releaseTime = s.quickTime = std::max (newValue / 1000.0f, 0.001f);
        s.decayTime = std::max (s.decayTime, 0.02f);

        // Mode 6 is not passed on as a curve type: it selects the quadratic curve and the same
        // delay as a slide start. Other modes from 0 up are the curve type itself, and a negative
        // mode keeps the current curve.
        if (mode == 6)
        {
            const float start = value (startTime);
            s.delayTime = start < 35.0f ? (35.0f - start) / 1000.0f : 0.0f;
            if (! envelope.isReleased())
                s.curveType = KQVoiceEnvelope::quadratic;
        }
        else if (mode >= 0)
        {
            s.curveType = mode;
        }

        // Must come after the settings are written, since it works from them at the current sample
        // rate.
        envelope.recompute (rate);
        return;
    }

    if (isHoldExemptArticulation (voice.getArticulation()))
        return;

    const bool hold = isOn (holdPedal);
    // Pressing the pedal does not catch a voice that is already released, but letting it go still
    // reaches such a voice.
    if (envelope.isReleased() && hold)
        return;

    envelope.setHold (hold, rate);
}

//==============================================================================
bool ZEVConfigurator::isReleasing (const KQVoice& voice) const noexcept
{
    for (int i = 0; i < releasingCount; ++i)
        if (releasing[(size_t) i] == &voice)
            return true;
    return false;
}

void ZEVConfigurator::addReleasingVoice (KQVoice& voice)
{
    if (! isReleasing (voice))
    {
        // When the list is this long, the oldest voice not yet cut is released, one per call. It
        // stays in the list until removeReleasingVoice takes it out, so the search passes over
        // voices that were cut before.
        if (releasingCount >= kReleasingVoicesBeforeCut)
        {
            for (int i = 0; i < releasingCount; ++i)
            {
                auto* v = releasing[(size_t) i];
                if (! v->isSustainedReleased())
                {
                    v->releaseIfSustained();
                    break;
                }
            }
        }

        // With the list full the voice is not recorded, but its slide below is still set up.
        if (releasingCount < kMaxReleasing)
            releasing[(size_t) releasingCount++] = &voice;
    }

    if (voice.releasedForSlide)
    {
        const float rate = instrument.getSampleRate();
        // The mirror of the glide in prepareVoiceStart: the old note leaves its own pitch, ratio
        // 1.0, towards upRatio.
        voice.setPitchRamp (1.0, slideRamp->upStep, slideRamp->upRatio);
        voice.transition.time = 0.2f;
        voice.transition.started = false;
        // The one-pole coefficient for a time constant of 0.2 s, which covers about 63 % of the
        // way in that time. At 48 kHz it is 1 - exp(-1 / 9600), about 0.0001, and the length is
        // 9600 samples.
        voice.transition.coefficient = 1.0f - std::exp (-1.0f / (0.2f * rate));
        voice.transition.length = (std::int64_t) (0.2f * rate);
    }
}

void ZEVConfigurator::removeReleasingVoice (KQVoice& voice) noexcept
{
    for (int i = 0; i < releasingCount; ++i)
        if (releasing[(size_t) i] == &voice)
        {
            // Closes the gap by moving the later entries down, which keeps the order:
            // addReleasingVoice relies on the oldest voice being first. The freed last slot is set
            // to null.
            std::copy (releasing.begin() + i + 1, releasing.begin() + releasingCount, releasing.begin() + i);
            releasing[(size_t) --releasingCount] = nullptr;
            break;
        }

    // Done even for a voice that was not in the list, so the updater does not go on tracking a
    // voice that has ended.
    if (voice.isModulatorActive())
    {
        voice.resetModulator();
        if (auto* updater = instrument.getVoiceParameterUpdater())
            updater->removeVoice (voice);
    }
}
