/*
 * Turns a sine LFO into a pitch factor and a gain, one frame per tick. setParameter stores
 * settings and sets ramp targets; start turns the envelope times into frame counts, and in shaped
 * mode tick picks its phase by comparing `counter` with them. Past the delay each phase sets the
 * two output depths, and setOutputs combines these with the LFO value. start does nothing while
 * `active` is set, and only reset clears that, so a reused unit needs reset before start.
 */
#include "engine/Modulator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
float toFrames (float ms, float rate) noexcept
{
    return ms * 0.001f * rate;
}

// NaN would pass std::clamp unchanged, and converting it or an out-of-range value to an integer is
// undefined, so NaN gives 0 and the rest is held within 2e9 either way. 200 ms at 44100 Hz gives
// 8820 frames.
std::int32_t framesOf (float ms, float rate) noexcept
{
    const double frames = toFrames (ms, rate);
    return std::isnan (frames) ? 0 : (std::int32_t) std::clamp (frames, -2.0e9, 2.0e9);
}

/** Sums of frame counts stay in range: times from a state or preset can be anything. */
std::int32_t addFrames (std::int32_t a, std::int32_t b) noexcept
{
    // Added in 64 bits first: 2,000,000,000 twice would overflow 32 bits, and comes out here as
    // 2,147,483,647.
    return (std::int32_t) std::clamp ((std::int64_t) a + b, (std::int64_t) std::numeric_limits<std::int32_t>::min(),
                                      (std::int64_t) std::numeric_limits<std::int32_t>::max());
}
} // namespace

void KQVoiceModulator::Ramp::moveTo (float newTarget, int steps) noexcept
{
    target = newTarget;
    if (steps <= 0)
    {
        current = target;
        increment = 0.0f;
        stepsLeft = 0;
        return;
    }
    stepsLeft = steps;
    // The slope starts from `current`, so a new target in mid-ramp bends the ramp without a jump.
    increment = (target - current) / (float) steps;
}

float KQVoiceModulator::Ramp::next() noexcept
{
    if (stepsLeft > 0)
    {
        current += increment;
        // Rounding in the repeated additions can miss the target, so the last step lands on it
        // exactly.
        if (--stepsLeft == 0)
            current = target;
    }
    return current;
}

KQVoiceModulator::KQVoiceModulator (float sampleRate) noexcept
    : rate (sampleRate > 0.0f ? sampleRate : 44100.0f)
{
    // One-pole coefficient for a 2000 ms time constant: about 1/88200 per frame at 44100 Hz, which
    // closes some 63 % of a gap in 88200 frames.
    smoothingCoefficient = (float) (1.0 - std::exp (-1.0 / ((double) rate * 2000.0 * 0.001)));
    oscillator.setSampleRate (rate);
    oscillator.setFrequency (lfoFrequency);
    frequencyRamp.current = frequencyRamp.target = lfoFrequency;
    pitchRamp.current = pitchRamp.target = pitchDepth;
    gainRamp.current = gainRamp.target = gainDepth;
    updateAfterHold();
}

int KQVoiceModulator::rampSteps() const noexcept
{
    return (int) std::floor (0.1f * rate);
}

void KQVoiceModulator::updateAfterHold() noexcept
{
    afterHoldGainDepth = afterHoldFraction * gainDepth;
    afterHoldPitchDepth = afterHoldFraction * pitchDepth;
    // A fraction of 1 keeps the rate; 0.5 gives a divisor of 1.25, so 6.67 Hz falls to 5.33 Hz.
    // From a fraction of 3 on the divisor is no longer positive and the rate is kept.
    const float divisor = 1.5f - 0.5f * afterHoldFraction;
    afterHoldFrequency = divisor > 0.0f ? lfoFrequency / divisor : lfoFrequency;
}

void KQVoiceModulator::setParameter (int kind, float value) noexcept
{
    // `amount` feeds back into itself in tick, so one NaN let in here would stay until reset.
    if (! std::isfinite (value))
        return;

    switch (kind)
    {
        case pitchDepthCents:
            pitchDepth = value * 0.01f;
            pitchRamp.moveTo (pitchDepth, rampSteps());
            updateAfterHold();
            break;
        case gainDepthDb:
            gainDepth = value;
            gainRamp.moveTo (gainDepth, rampSteps());
            updateAfterHold();
            break;
        case periodMs:
            if (value <= 0.0f)
                return;
            lfoFrequency = 1000.0f / value;
            frequencyRamp.moveTo (lfoFrequency, rampSteps());
            updateAfterHold();
            break;
        // Delay, attack and hold are read only by start, so a change waits for the next one.
        case delayMs:          delay = value; break;
        case attackMs:         attack = value; break;
        case holdMs:           hold = value; break;
        case smoothingMs:      smoothing = value; break;   // the coefficient keeps its construction value
        case afterHoldPercent:
            afterHoldFraction = value * 0.01f;
            updateAfterHold();
            break;
        case amountTarget:
            amountTargetValue = value;
            updateAfterHold();
            break;
        default:
            break;
    }
}

void KQVoiceModulator::start (float sampleRate) noexcept
{
    if (active)
        return;
    if (sampleRate > 0.0f && sampleRate != rate)
    {
        rate = sampleRate;
        oscillator.setSampleRate (rate);
    }

    active = true;
    delayEnd = framesOf (delay, rate);
    attackEnd = addFrames (delayEnd, framesOf (attack, rate));
    holdEnd = addFrames (attackEnd, framesOf (hold, rate));
    counter = 0;
    attackCount = 0;
    attackLength = framesOf (attack, rate);
    // An attack without length begins at full depth, since the hold phase reuses this value.
    lastRamp = attackLength > 0 ? 0.0f : 1.0f;
    gainDepthOut = 0.0f;
    pitchDepthOut = 0.0f;
    gain = 1.0f;
    pitchFactor = 1.0f;
    oscillator.reset();
    currentFrequency = startFrequencyFactor * lfoFrequency;
    oscillator.setFrequency (currentFrequency);
}

void KQVoiceModulator::reset() noexcept
{
    active = false;
    shapedMode = true;
    amount = 0.0f;
    gain = 1.0f;
    pitchFactor = 1.0f;
    attackCount = 0;
    counter = 0;
    gainDepthOut = 0.0f;
    pitchDepthOut = 0.0f;
}

void KQVoiceModulator::setOutputs (float u) noexcept
{
    pitchFactor = semitonesToRatio (pitchDepthOut * u);
    const float db = gainDepthOut * u;
    gain = db <= -100.0f ? 0.0f : std::exp (db * 0.11512925f);   // 10^(dB/20)
}

void KQVoiceModulator::tick() noexcept
{
    if (! shapedMode)
    {
        // The ramps advance only in this mode; the shaped mode reads the depth settings directly.
        oscillator.setFrequency (frequencyRamp.next());
        const float p = pitchRamp.next();
        const float g = gainRamp.next();
        amount = amountTargetValue * 0.005f + amount * 0.995f;
        const float u = (oscillator.nextSample() + 1.0f) * 0.5f;
        pitchDepthOut = p * amount;
        gainDepthOut = g * amount;
        setOutputs (u);
        return;
    }

    if (counter < delayEnd)
    {
        // The LFO and `amount` stand still during the delay, and the outputs keep what they had.
        ++counter;
        return;
    }

    amount = amountTargetValue * 0.005f + amount * 0.995f;
    const float u = (oscillator.nextSample() + 1.0f) * 0.5f;

    if (counter < attackEnd)
    {
        if (attackCount < attackLength)
            ++attackCount;
        lastRamp = attackLength > 0 ? (float) attackCount / (float) attackLength : 1.0f;
        const float a = amount * lastRamp;
        pitchDepthOut = a * pitchDepth;
        gainDepthOut = a * gainDepth;
    }
    else if (counter < holdEnd)
    {
        const float a = amount * lastRamp;
        pitchDepthOut = a * pitchDepth;
        gainDepthOut = a * gainDepth;
    }
    else
    {
        // After the hold the depths and the rate glide toward their after-hold values, which scale with
        // the amount like the depths before them.
        const float s = smoothingCoefficient;
        pitchDepthOut += (amount * afterHoldPitchDepth - pitchDepthOut) * s;
        gainDepthOut += (amount * afterHoldGainDepth - gainDepthOut) * s;
        currentFrequency += (afterHoldFrequency - currentFrequency) * s;
        oscillator.setFrequency (currentFrequency);
    }

    setOutputs (u);
    // The counter stops at the largest value, since overflow would be undefined and a negative
    // count would fall back into the delay.
    if (counter < std::numeric_limits<std::int32_t>::max())
        ++counter;
}
