#pragma once

// What differs from instrument to instrument when a voice starts, when voices are released and when a slice
// is mixed: the engine asks the instrument's configurator. KQInstrument calls it in this order for one slice
// of at most 512 frames: per frame, every voice's sample pairs pass applyGroupGain, the voices are summed per
// layer, each layer's two pairs pass applyLayerMute (the second also afterLayerMute); after the frames,
// processLayer for layers 0 to n, mixLayers, the sum of the layers into the output, afterLayerSum,
// processOutput and, for a stereo output, applyOutputGain per frame before the level meters.
//
// Every operation runs on the thread that renders the instrument (the host's audio thread or an offline
// render) unless its comment says otherwise, and none may allocate, lock or wait.

#include "engine/KQVoice.h"

#include <juce_core/juce_core.h>

class KQFxModuleV1;
struct KQInstrumentEvent;

/** One layer's stereo mix of the current slice. */
struct KQLayerBuffer
{
    static constexpr int kMaxSamples = 512;

    alignas (16) float left[kMaxSamples] {};
    alignas (16) float right[kMaxSamples] {};

    float* channel (int c) noexcept { return c == 0 ? left : right; }
    float* const* channels() noexcept { pointers[0] = left; pointers[1] = right; return pointers; }

private:
    float* pointers[2] {};
};

class KQConfigurator : public KQVoiceHooks
{
public:
    virtual ~KQConfigurator() = default;

    /** Forgets every releasing voice (the voices are not touched). When the voices are rebuilt or reset;
        message thread while audio is suspended, or the audio thread. */
    virtual void clearReleasingVoices() = 0;

    /** Scales one sample pair that a voice read from its region, by the region's articulation. */
    void applyGroupGain (float& left, float& right, const KQSampleRegion& region, KQVoice& voice) override = 0;

    /** The final gain of one stereo output frame. */
    virtual void applyOutputGain (float& left, float& right) noexcept = 0;
    /** applyOutputGain over a stereo block, frame by frame; a configurator may do it faster with the same
        results. */
    virtual void applyOutputGains (float* left, float* right, int numSamples) noexcept
    {
        for (int s = 0; s < numSamples; ++s)
            applyOutputGain (left[s], right[s]);
    }

    /** Runs the effect rack (when there is one) on the summed output of the slice. */
    virtual void processOutput (float* const* channels, int numChannels, int numSamples, KQFxModuleV1* rack) noexcept = 0;

    /** Per frame and layer, on each of the layer's two pairs (direct and auxiliary). */
    virtual void applyLayerMute (float& left, float& right, int layer) noexcept { juce::ignoreUnused (left, right, layer); }

    /** What applyLayerMute and afterLayerMute do to `layer`'s pairs over the frames of a slice rendered as one
        run: `passes` when they leave them as they are, `silences` when they set both pairs to 0, `perFrame` when
        the configurator cannot say (the instrument then calls them frame by frame). */
    enum class LayerRun { perFrame, passes, silences };
    virtual LayerRun layerRunOf (int layer) noexcept
    {
        juce::ignoreUnused (layer);
        return LayerRun::perFrame;
    }

    /** Once per slice for each layer 0 to n in that order, on the layer's buffer. */
    virtual void processLayer (KQLayerBuffer& buffer, int numChannels, int numSamples, KQFxModuleV1* rack, int layer) noexcept
    {
        juce::ignoreUnused (buffer, numChannels, numSamples, rack, layer);
    }

    /** Adjusts a note's start record and envelope settings before its voice starts. `event` is the note's
        event; `voice` the voice that will play it (still sounding its old note when it is being stolen). */
    virtual void prepareVoiceStart (KQVoiceStartInfo& info, const KQSampleRegion& region, KQVoiceEnvelope::Settings& envelope,
                                    const KQInstrumentEvent& event, KQVoice& voice, int layer) noexcept = 0;

    /** A live change for one active voice: kind 1 shortens the release of one note, any other kind re-applies
        the hold pedal. */
    virtual void updateVoice (KQVoice& voice, int kind, float value, int note, int mode, float extra) noexcept = 0;

    /** After the layers are summed into the output, before processOutput. */
    virtual void afterLayerSum (float* const* channels, int numChannels, int numSamples) noexcept
    {
        juce::ignoreUnused (channels, numChannels, numSamples);
    }

    /** Once per slice after every processLayer: combines the layers (layers[0] to layers[highestLayer]). */
    virtual void mixLayers (KQLayerBuffer* layers, int numSamples, KQFxModuleV1* rack, int highestLayer) noexcept
    {
        juce::ignoreUnused (layers, numSamples, rack, highestLayer);
    }

    /** The layer that plays the notes in the engine's dual-mono mode. */
    virtual int getSelectedLayer() const noexcept { return 0; }

    /** A voice has ended (the audio module's voice-finished callback). */
    virtual void removeReleasingVoice (KQVoice& voice) noexcept = 0;

    /** A voice has entered its release (or was marked to release after its slide). */
    void addReleasingVoice (KQVoice& voice) override = 0;

    /** After applyLayerMute of a layer's second pair. */
    virtual void afterLayerMute (float& left, float& right, int layer) noexcept = 0;

    /** Asked after a database's samples were read; false fails that load. Loader thread. */
    virtual bool acceptDatabase (const juce::String& databaseName) { juce::ignoreUnused (databaseName); return true; }
};

/** A configurator that changes nothing: unit gains, no releasing-voice list, the rack not run. The
    instrument uses it until the product installs its own. */
class KQNeutralConfigurator : public KQConfigurator
{
public:
    void clearReleasingVoices() override {}
    void applyGroupGain (float&, float&, const KQSampleRegion&, KQVoice&) override {}
    GroupGain groupGainOf (const KQSampleRegion&) const noexcept override { return GroupGain::unity; }
    void applyOutputGain (float&, float&) noexcept override {}
    void processOutput (float* const*, int, int, KQFxModuleV1*) noexcept override {}
    void prepareVoiceStart (KQVoiceStartInfo&, const KQSampleRegion&, KQVoiceEnvelope::Settings&,
                            const KQInstrumentEvent&, KQVoice&, int) noexcept override {}
    void updateVoice (KQVoice&, int, float, int, int, float) noexcept override {}
    void removeReleasingVoice (KQVoice&) noexcept override {}
    void addReleasingVoice (KQVoice&) override {}
    void afterLayerMute (float&, float&, int) noexcept override {}
    LayerRun layerRunOf (int) noexcept override { return LayerRun::passes; }
};
