#pragma once

// This instrument's configurator. Layer 0 carries the neck microphone (left) and the ambience side signal
// (right), layer 1 the body microphone, layer 2 the DI. The sound mode ("M-Dariv Mode") decides how they
// are combined; the DI can be delayed against the microphones; each layer has a channel equaliser of the
// effect rack and a mute; articulations of fret noises, effect sounds and release sounds take their own
// gains; pan and master gain are applied last.
//
// Every hook runs on the rendering thread and allocates nothing; the parameter values it reads are plain
// values that the parameter setters write from any thread.

#include "engine/KQConfigurator.h"
#include "core/base/KQParam.h"

#include <array>
#include <vector>

class KQInstrument;
class KQParameterList;

/** The pitch glide of a slide, computed by the parameter list for the slide the control module plays next:
    ratios 2^(n/12) and 2^(-n/12), the slide's time in seconds and the per-sample steps towards them. */
struct ZEVSlideRamp
{
    float upRatio = 1.0f;
    float downRatio = 1.0f;
    float timeSeconds = 0.0f;
    float upStep = 0.0f;
    float downStep = 0.0f;
};

class ZEVConfigurator final : public KQConfigurator
{
public:
    static constexpr int kReleasingVoicesBeforeCut = 250;

    /** Parameter indices this configurator reads. */
    enum Index
    {
        mic1Volume = 0, mic2Volume = 1, mic3Volume = 2, diVolume = 3, masterVolume = 4, soundMode = 7,
        releaseGain = 10, fxGain = 11, fretAttackGain = 12, fretReleaseGain = 13, diDelay = 15,
        holdPedal = 386, startTime = 399, attackTime = 400, decayTime = 401, sustainDb = 402, releaseTime = 403,
        firstLayerMute = 408
    };

    /** Binds the parameters it reads by index (a missing one reads its catalogue default). Does not install
        itself: the owner calls KQInstrument::setConfigurator. Message thread. */
    ZEVConfigurator (KQInstrument& instrument, KQParameterList& parameterList);

    /** Uninstalls itself from the instrument when it is the installed configurator. Message thread, while
        nothing renders. */
    ~ZEVConfigurator() override;

    /** The list's pan gains (set from "M-Pan"); null keeps unit gains. Message thread. */
    void setPanGains (KQParamFloat* left, KQParamFloat* right) noexcept;
    /** The list's slide ramp; null keeps a ramp without glide. Message thread. */
    void setSlideRamp (const ZEVSlideRamp* ramp) noexcept;

    //==============================================================================
    void clearReleasingVoices() override { releasingCount = 0; }
    void applyGroupGain (float& left, float& right, const KQSampleRegion& region, KQVoice& voice) override;
    GroupGain groupGainOf (const KQSampleRegion& region) const noexcept override;
    bool steadyGroupGain (const KQSampleRegion& region, const KQVoice& voice, float& factor) const noexcept override;
    void applyOutputGain (float& left, float& right) noexcept override;
    void applyOutputGains (float* left, float* right, int numSamples) noexcept override;
    void processOutput (float* const* channels, int numChannels, int numSamples, KQFxModuleV1* rack) noexcept override;
    void applyLayerMute (float& left, float& right, int layer) noexcept override;
    void processLayer (KQLayerBuffer& buffer, int numChannels, int numSamples, KQFxModuleV1* rack, int layer) noexcept override;
    void prepareVoiceStart (KQVoiceStartInfo& info, const KQSampleRegion& region, KQVoiceEnvelope::Settings& envelope,
                            const KQInstrumentEvent& event, KQVoice& voice, int layer) noexcept override;
    void updateVoice (KQVoice& voice, int kind, float value, int note, int mode, float extra) noexcept override;
    void mixLayers (KQLayerBuffer* layers, int numSamples, KQFxModuleV1* rack, int highestLayer) noexcept override;
    void removeReleasingVoice (KQVoice& voice) noexcept override;
    void addReleasingVoice (KQVoice& voice) override;
    void afterLayerMute (float&, float&, int) noexcept override {}
    LayerRun layerRunOf (int layer) noexcept override;

    //==============================================================================
    /** The releasing voices in registration order. Rendering thread. */
    int getNumReleasingVoices() const noexcept { return releasingCount; }
    KQVoice* getReleasingVoice (int index) const noexcept { return releasing[(size_t) index]; }
    bool isReleasing (const KQVoice& voice) const noexcept;

private:
    enum Smoothed { sMic1, sMic2, sMic3, sDi, sMaster, sRelease, sFx, sFretAttack, sFretRelease, sPanLeft,
                    sPanRight, numSmoothed };

    float smoothed (Smoothed which) noexcept { return gains[(size_t) which]->nextSmoothedValue(); }
    float value (int index) const noexcept;
    bool isOn (int index) const noexcept { return value (index) > 0.5f; }

    KQInstrument& instrument;

    std::vector<KQParam*> byIndex;   // the list's parameters, looked up once
    std::array<KQParamFloat*, numSmoothed> gains {};
    std::array<KQParamFloat, numSmoothed> fallbackGains;

    ZEVSlideRamp neutralRamp;
    const ZEVSlideRamp* slideRamp = &neutralRamp;

    static constexpr int kMaxReleasing = 256;
    std::array<KQVoice*, kMaxReleasing> releasing {};
    int releasingCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZEVConfigurator)
};
