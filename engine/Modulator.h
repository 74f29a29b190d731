#pragma once

// The vibrato and tremolo unit every voice owns: a sine LFO that yields a pitch factor and a gain. In its
// shaped mode it waits a delay, fades in over an attack, holds, and then glides toward an after-hold depth
// and rate; in its plain mode depth and rate follow their settings through 100 ms ramps.
// Audio thread only (its setters run there too); nothing allocates or locks.

#include "core/base/MusicHelpers.h"

#include <cstdint>

class KQVoiceModulator
{
public:
    /** Setting kinds of setParameter. */
    enum Kind { pitchDepthCents = 0, gainDepthDb = 1, periodMs = 2, delayMs = 3, attackMs = 4, holdMs = 5,
                smoothingMs = 6, afterHoldPercent = 7, amountTarget = 8 };

    explicit KQVoiceModulator (float sampleRate = 44100.0f) noexcept;

    /** One of the kinds above; unknown kinds are ignored. */
    void setParameter (int kind, float value) noexcept;

    /** Starts the shaped envelope from its delay at `sampleRate`; nothing when already active. */
    void start (float sampleRate) noexcept;

    /** Inactive, shaped mode, amount 0, outputs 1. */
    void reset() noexcept;

    /** true: shaped (delay, attack, hold, after-hold); false: plain LFO with ramps. */
    void setMode (bool shaped) noexcept { shapedMode = shaped; }

    /** One frame; updates getPitchFactor and getGain. */
    void tick() noexcept;

    bool isActive() const noexcept { return active; }
    bool isShaped() const noexcept { return shapedMode; }
    float getPitchFactor() const noexcept { return pitchFactor; }
    float getGain() const noexcept { return gain; }
    float getPitchDepthOutput() const noexcept { return pitchDepthOut; }
    float getGainDepthOutput() const noexcept { return gainDepthOut; }
    float getAmount() const noexcept { return amount; }
    float getLfoFrequency() const noexcept { return lfoFrequency; }
    float getCurrentFrequency() const noexcept { return currentFrequency; }
    float getAfterHoldFrequency() const noexcept { return afterHoldFrequency; }
    float getAfterHoldPitchDepth() const noexcept { return afterHoldPitchDepth; }
    float getAfterHoldGainDepth() const noexcept { return afterHoldGainDepth; }
    float getPitchDepth() const noexcept { return pitchDepth; }
    float getGainDepth() const noexcept { return gainDepth; }
    std::int32_t getDelayEnd() const noexcept { return delayEnd; }
    std::int32_t getAttackEnd() const noexcept { return attackEnd; }
    std::int32_t getHoldEnd() const noexcept { return holdEnd; }
    std::int32_t getCounter() const noexcept { return counter; }
    const SineOscillator& getOscillator() const noexcept { return oscillator; }

private:
    struct Ramp
    {
        float current = 0.0f, target = 0.0f, increment = 0.0f;
        int stepsLeft = 0;

        void moveTo (float newTarget, int steps) noexcept;
        float next() noexcept;
    };

    bool shapedMode = true;
    bool active = false;
    float rate;
    std::int32_t attackLength = 0, attackCount = 0;
    SineOscillator oscillator;
    float lfoFrequency = 1000.0f / 150.0f;
    Ramp frequencyRamp, pitchRamp, gainRamp;
    float delay = 200.0f, attack = 300.0f, hold = 500.0f, smoothing = 2000.0f;
    float afterHoldFraction = 1.0f;
    float smoothingCoefficient;
    float gainDepthOut = 0.0f, pitchDepthOut = 0.0f;
    float currentFrequency = 0.0f, afterHoldGainDepth = 0.0f, afterHoldPitchDepth = 0.0f, afterHoldFrequency = 0.0f;
    float gain = 1.0f, pitchFactor = 1.0f;
    float startFrequencyFactor = 0.98f;
    float gainDepth = 6.0f, pitchDepth = 1.0f;
    std::int32_t delayEnd = 0, attackEnd = 0, holdEnd = 0, counter = 0;
    float amount = 0.0f, amountTargetValue = 0.0f;
    float lastRamp = 1.0f;

    int rampSteps() const noexcept;
    void updateAfterHold() noexcept;
    void setOutputs (float u) noexcept;
};
