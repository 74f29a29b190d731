#include "engine/KQMemoryVoice.h"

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
    if (channels == 1 && i >= 1 && i + 2 < frames)
    {
        const float* p = data + i;
        left = right = interpolate4 (f, p[-1], p[0], p[1], p[2]);
        return;
    }
    if (channels == 2 && i >= 1 && i + 2 < frames)
    {
        const float* p = data + 2 * i;
        left = interpolate4 (f, p[-2], p[0], p[2], p[4]);
        right = interpolate4 (f, p[-1], p[1], p[3], p[5]);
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
