#include "engine/KQMemoryVoice.h"

#include <algorithm>
#include <cmath>

KQMemoryVoice::KQMemoryVoice (KQVoiceHost& owner, Listener* voiceListener) : KQVoice (owner, voiceListener) {}

KQMemoryVoice::~KQMemoryVoice() = default;

bool KQMemoryVoice::start (KQSampleRegion* newRegion, const KQVoiceStartInfo& startInfo,
                           const KQVoiceEnvelope::Settings& envelopeSettings, int slot, int newLayer)
{
    if (! KQVoice::start (newRegion, startInfo, envelopeSettings, slot, newLayer))
        return false;

    const auto& block = region->getFirstBlock();
    channels = std::max (1, region->getChannelCount());
    data = block.data();
    frames = std::min<std::int64_t> ((std::int64_t) (block.size() / (std::size_t) channels), region->getFrameCount());

    // A streaming region holds only its first block: it plays that much and never wraps.
    const auto& s = region->getSettings();
    loops = loops && ! region->isStreaming() && s.loopEnd <= frames;
    loopStart = s.loopStart;
    loopLength = loops ? s.loopEnd - s.loopStart : 0;
    return true;
}

void KQMemoryVoice::sampleAt (std::int64_t i, float& left, float& right) const noexcept
{
    if (i >= frames && loopLength > 0)
        i = loopStart + (i - loopStart) % loopLength;
    if (i < 0 || i >= frames || data == nullptr)
    {
        left = right = 0.0f;
        return;
    }
    if (channels == 1)
        left = right = data[i];
    else
    {
        left = data[2 * i];
        right = data[2 * i + 1];
    }
}

void KQMemoryVoice::readFrame (double pos, float& left, float& right) noexcept
{
    // Reads happen at positions of 0 or more, where truncation is the floor.
    const auto whole = (std::int64_t) pos;
    const double fraction = pos - (double) whole;
    const auto i = whole + info.startOffset;
    if (std::abs (fraction) < 0x1p-52)
        frameAt (i, left, right);
    else
        interpolatedFrame (i, fraction, left, right);
}

void KQMemoryVoice::frameAt (std::int64_t index, float& left, float& right) noexcept
{
    if (! isActive())
    {
        left = right = 0.0f;
        return;
    }
    sampleAt (index, left, right);
}

void KQMemoryVoice::interpolatedFrame (std::int64_t i, double fraction, float& left, float& right) noexcept
{
    const float f = (float) fraction;
    const std::int64_t n = region != nullptr ? region->getFrameCount() : frames;

    float l0, r0, l1, r1;
    if (! loops && i + 2 == n)
    {
        sampleAt (i, l0, r0);
        sampleAt (i + 1, l1, r1);
        left = l0 + (l1 - l0) * f;
        right = r0 + (r1 - r0) * f;
        return;
    }
    if (! loops && i + 1 == n)
    {
        float lm, rm;
        sampleAt (i - 1, lm, rm);
        sampleAt (i, l0, r0);
        left = l0 + (l0 - lm) * f;
        right = r0 + (r0 - rm) * f;
        return;
    }

    float lm = 0.0f, rm = 0.0f, l2, r2;
    if ((channels == 1 || channels == 2) && i >= 1 && i + 2 < frames)
    {
        interpolateFrames (data, channels, i, f, left, right);
        return;
    }

    if (i > 0)
        sampleAt (i - 1, lm, rm);
    sampleAt (i, l0, r0);
    sampleAt (i + 1, l1, r1);
    sampleAt (i + 2, l2, r2);
    left = interpolate4 (f, lm, l0, l1, l2);
    right = interpolate4 (f, rm, r0, r1, r2);
}

inline void KQMemoryVoice::readInline (double pos, float& left, float& right) noexcept
{
    // Where the four frames lie in the buffer: inside it away from its edges (and so from the sample's last
    // two frames), or past it in one pass of the loop, read at i - m x length as sampleAt wraps them.
    const auto whole = (std::int64_t) pos;
    const double fraction = pos - (double) whole;
    auto i = whole + info.startOffset;
    bool direct = fraction >= 0x1p-52 && i >= 1 && (channels == 1 || channels == 2);
    if (direct && i + 2 >= frames)
    {
        direct = loopLength > 0 && i - 1 >= frames;
        if (direct)
        {
            i -= (i - loopStart) / loopLength * loopLength;
            direct = i - 1 >= loopStart && i + 2 < loopStart + loopLength;
        }
    }
    if (direct)
    {
        interpolateFrames (data, channels, i, (float) fraction, left, right);
        return;
    }
    KQMemoryVoice::readFrame (pos, left, right);
}

struct KQMemoryVoice::Frames
{
    KQMemoryVoice& voice;
    void read (double at, float& l, float& r) noexcept { voice.readInline (at, l, r); }
    void advance() noexcept { voice.position += voice.step; }
    void settle() noexcept {}
    bool view (FrameView& v) noexcept
    {
        if (voice.data == nullptr || voice.channels > 2)
            return false;
        const auto i = (std::int64_t) voice.position + voice.info.startOffset;
        if (i < voice.frames || voice.loopLength <= 0)
        {
            // The buffer away from its edges: readInline's four-point case.
            v = { voice.data, voice.channels, voice.info.startOffset, 1, voice.frames - 3 };
            return true;
        }
        // Past the buffer, pass m of the loop reads frame i at i - m x length (sampleAt), wherever all
        // four neighbours lie past the buffer and in that same pass.
        const auto shift = (i - voice.loopStart) / voice.loopLength * voice.loopLength;
        v = { voice.data, voice.channels, voice.info.startOffset - shift,
              std::max (voice.loopStart + 1, voice.frames - shift + 1),
              std::min (voice.loopStart + voice.loopLength - 3, voice.frames - 3) };
        return true;
    }
};

bool KQMemoryVoice::renderOne (float& l, float& r) noexcept { return renderOneWith (Frames { *this }, l, r); }

int KQMemoryVoice::renderFrames (float* l, float* r, int count, bool& lastAdded) noexcept
{
    return renderWith (Frames { *this }, l, r, count, lastAdded);
}
