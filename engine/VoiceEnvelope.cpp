/*
 * Moves the gain of one voice frame by frame through delay, attack, hold, decay and release, with
 * the times turned into coefficients and frame counts beforehand. The exponential shapes step by a
 * coefficient in the header's tickInline; tickCurve here handles the shapes computed from a frame
 * counter and a length. Both share the level, the counter and the stage flags, so a release
 * carries on from whatever level was reached. setSampleRate has to follow a change of the times or
 * the sustain level, because ticks read only the derived values.
 */
#include "engine/VoiceEnvelope.h"

#include <algorithm>
#include <cmath>

float KQVoiceEnvelope::coefficientFor (float seconds, float rate) noexcept
{
    const double frames = (double) seconds * (double) rate;
    // The negated test also catches NaN. A coefficient of 1 takes an exponential stage to its
    // target in one tick.
    if (! (frames > 0.0))
        return 1.0f;
    // 480 frames give about 0.0021. The subtraction stays in double because 90 s at 48000 Hz gives
    // about 2.3e-7, while floats just below 1 are about 6e-8 apart.
    return (float) (1.0 - std::exp (-1.0 / frames));
}

namespace
{
// Frames of a time: a ten-thousandth of a frame absorbs the error of a time such as 0.01 s held in a float.
double framesOf (float seconds, float rate) noexcept
{
    // 0.01f at 48000 Hz is about 479.99999 frames, which would truncate to 479 without the
    // addition.
    return (double) seconds * (double) rate + 1.0e-4;
}
} // namespace

std::int64_t KQVoiceEnvelope::lengthFor (float seconds, float rate) noexcept
{
    const double frames = framesOf (seconds, rate);
    if (! (frames >= 1.0))
        return 1;
    // The cap keeps the conversion to a 64-bit integer in range for huge times.
    return (std::int64_t) std::min (frames, 9.0e15);
}

void KQVoiceEnvelope::setSampleRate (float rate) noexcept
{
    attackCoefficient = coefficientFor (settings.attackTime, rate);
    decayCoefficient = coefficientFor (settings.decayTime, rate);
    quickCoefficient = coefficientFor (settings.quickTime, rate);
    // -6 dB gives about 0.5. Without the cutoff, -100 dB would settle at 0.00001 instead of 0.
    sustainGain = settings.sustainDb < -97.0f ? 0.0f : std::pow (10.0f, settings.sustainDb / 20.0f);
    holdLength = (int) std::clamp (framesOf (settings.holdTime, rate), 0.0, 2.0e9);
    delayLength = (int) std::clamp (framesOf (settings.delayTime, rate), 0.0, 2.0e9);
    attackLength = lengthFor (settings.attackTime, rate);
    quickLength = lengthFor (settings.quickTime, rate);
    setReleaseMode (settings.longRelease ? 1 : 0, rate);

    // The counter of a running release counts frames of the old rate, so the release begins again
    // with the new lengths.
    if (released)
        startRelease();
}

void KQVoiceEnvelope::setReleaseMode (int mode, float rate) noexcept
{
    settings.longRelease = (mode == 1);
    if (settings.longRelease)
    {
        releaseCoefficient = coefficientFor (90.0f, rate);
        releaseLength = lengthFor (90.0f, rate);
    }
    else
    {
        releaseCoefficient = coefficientFor (settings.releaseTime, rate);
        releaseLength = lengthFor (settings.releaseTime, rate);
    }
}

void KQVoiceEnvelope::restartAttack() noexcept
{
    level = 0.0f;
    released = false;
    attacking = true;
    counter = 1.0;
    holdCount = 0;
    releaseStartLevel = 0.0f;
}

// The attacking flag stays as it is, since the ticks test released first. Resetting the counter
// also makes the release delay run again.
void KQVoiceEnvelope::startRelease() noexcept
{
    releaseStartLevel = level;
    counter = 1.0;
    released = true;
}

void KQVoiceEnvelope::beginQuickFade (float rate) noexcept
{
    const float c = coefficientFor (0.001f, rate);
    releaseCoefficient = c;
    quickCoefficient = c;
    quickLength = (std::int64_t) ((double) rate * 0.001);
    if (released)
        startRelease();
}

void KQVoiceEnvelope::shortenReleaseToQuick() noexcept
{
    // The larger coefficient is the faster one, so a release already quicker than the quick time
    // keeps its speed.
    releaseCoefficient = std::max (releaseCoefficient, quickCoefficient);
    if (! released)
        releaseLength = quickLength;
    else if (quickLength < releaseLength)
    {
        // The counted curves divide by this length, so restarting from the current level avoids a
        // jump when it shrinks in mid-release.
        releaseLength = quickLength;
        startRelease();
    }
}

float KQVoiceEnvelope::tickCurve() noexcept
{
    // The counted curves; everything else is tickInline's.
    const float k = settings.curveShape;

    if (released)
    {
        if (counter > (double) delayLength)
        {
            const double t = counter - (double) delayLength;
            // releaseLength can come from beginQuickFade's quickLength, which is 0 at rates under
            // 1000 Hz; the minimum of 1 prevents a division by zero.
            const double T = (double) std::max<std::int64_t> (1, releaseLength);
            switch (settings.curveType)
            {
                case quadratic:
                case quadraticRelease:
                {
                    // Slow at first, then steeper: halfway, x = 0.5 leaves 0.75 of the start
                    // level, where the linear curve leaves 0.5.
                    const double x = t / T;
                    level = (float) (1.0 - x * x) * releaseStartLevel;
                    break;
                }
                case linear:
                    level = (float) (1.0 - t / T) * releaseStartLevel;
                    break;
                case rationalRelease:
                {
                    const float e = (float) (t / T);
                    // With k = 2, halfway gives 1 - 1.5 / 2 = 0.25 of the start level, a fast
                    // early drop. Past the end the result is held at 0.
                    const float v = (1.0f - (k + 1.0f) * e / (e * k + 1.0f)) * releaseStartLevel;
                    level = (v < 0.0f || e > 1.0f) ? 0.0f : v;
                    break;
                }
                default:
                    // Returns directly because tickInline advances the counter itself.
                    return tickInline();
            }
        }
        counter += 1.0;
        return level;
    }

    if (attacking)
    {
        // tickInline gives 0.0001 during the delay, not 0, because a level of 0 would end the
        // voice.
        if (counter <= (double) delayLength)
            return tickInline();

        const double t = counter - (double) delayLength;
        const double T = (double) std::max<std::int64_t> (1, attackLength);
        switch (settings.curveType)
        {
            case quadratic:
            {
                const double x = t / T;
                level = (float) (x * x);
                break;
            }
            case linear:
                level = (float) (t / T);
                break;
            case rationalAttack:
            {
                // With k = 2, halfway gives 1.5 / 2 = 0.75; larger k rises faster at the start.
                const float h = (float) (t / T);
                level = (k + 1.0f) * h / (h * k + 1.0f);
                break;
            }
            default:
                return tickInline();
        }

        // The counted curves end when they reach full level or run out of frames, whichever is first.
        const bool done = level >= 1.0f || t >= T;
        counter += 1.0;
        if (done)
        {
            // Rounding can leave the last frame slightly under 1, so full level is set exactly
            // before the hold begins.
            level = 1.0f;
            counter = 1.0;
            attacking = false;
        }
        return level;
    }

    return tickInline();
}
