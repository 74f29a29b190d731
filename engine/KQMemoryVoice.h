#pragma once

#include "engine/KQVoice.h"

/** A voice that reads a region held wholly in memory (the whole sample, its loop crossfade applied and the
    audio after the loop end continuing from the loop start). A looping region plays on past the end of
    its buffer by wrapping into the loop, exactly as the streamed sample continues; reads never leave the
    buffer. Audio thread; no allocation. */
class KQMemoryVoice : public KQVoice
{
public:
    /** Message thread (voice-count change); allocates. */
    KQMemoryVoice (KQVoiceHost& host, Listener* listener);
    ~KQMemoryVoice() override;

    bool start (KQSampleRegion* region, const KQVoiceStartInfo& info,
                const KQVoiceEnvelope::Settings& envelopeSettings, int channelSlot, int layer) override;

    /** Frames are addressed from the sample's start: voice position + the start record's start offset. */
    void readFrame (double position, float& left, float& right) noexcept override;
    void frameAt (std::int64_t index, float& left, float& right) noexcept override;
    /** Between frames `index` and `index + 1`: the 4-point interpolator, except at the last two frames of a
        sample that does not loop (linear there, then extrapolated from the last two frames). */
    void interpolatedFrame (std::int64_t index, double fraction, float& left, float& right) noexcept override;

    int renderFrames (float* left, float* right, int count, bool& lastAdded) noexcept override;

protected:
    bool renderOne (float& left, float& right) noexcept override;

private:
    const float* data = nullptr;
    int channels = 1;
    std::int64_t frames = 0;
    std::int64_t loopStart = 0, loopLength = 0;

    /** Frame i of the played sample: inside the buffer, wrapped into the loop past it, 0 otherwise. */
    void sampleAt (std::int64_t i, float& left, float& right) const noexcept;
    /** The frame source of the shared frame loop (KQVoice::renderWith). */
    struct Frames;
    /** readFrame with the interpolation between four frames of the buffer inlined. */
    void readInline (double position, float& left, float& right) noexcept;
};
