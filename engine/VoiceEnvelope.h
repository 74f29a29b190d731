#pragma once

// The amplitude envelope every voice owns: a delay, an attack with a selectable curve, a hold at full
// level, an exponential decay to a sustain level and a release with a selectable curve. Runs on the audio
// thread inside the voice's frame loop; nothing here allocates or locks.

#include <cstdint>

class KQVoiceEnvelope
{
public:
    /** Curve codes of Settings::curveType. Attack curves: 1 quadratic, 3 linear, 4 rational; release curves:
        1 and 2 quadratic, 3 linear, 5 rational; any other code is the exponential curve of that stage. */
    enum Curve { exponential = 0, quadratic = 1, quadraticRelease = 2, linear = 3, rationalAttack = 4,
                 rationalRelease = 5 };

    /** The block a sample group hands to each voice, adjusted by the configurator before the note starts.
        Times in seconds. Everything 0 by default except the curve shape. */
    struct Settings
    {
        float delayTime = 0.0f;    // the level is held this long at the start of the attack and of the release
        float attackTime = 0.0f;
        float decayTime = 0.0f;
        float sustainDb = 0.0f;    // below -97 dB the sustain is silence
        float releaseTime = 0.0f;
        float quickTime = 0.0f;    // the shortened release of a stolen or cut voice
        float holdTime = 0.0f;     // time at full level before the decay
        bool longRelease = false;  // the hold pedal: the release lasts 90 seconds
        int curveType = exponential;
        float curveShape = 2.0f;   // k of the rational curves
    };

    Settings settings;

    /** Derives coefficients and lengths from the settings for `rate`. A running release restarts from the
        current level. Audio thread (or before the voice plays); no allocation. */
    void setSampleRate (float rate) noexcept;

    /** The name the configurator uses for setSampleRate. */
    void recompute (float rate) noexcept { setSampleRate (rate); }

    /** Mode 1 selects the 90-second release, any other mode the release time. The running stage is not
        restarted. Audio thread; no allocation. */
    void setReleaseMode (int mode, float rate) noexcept;

    /** The configurator's name for the hold pedal: on is release mode 1. */
    void setHold (bool on, float rate) noexcept { setReleaseMode (on ? 1 : 0, rate); }

    /** Back to the start of the attack: level 0, not released, counter 1. */
    void restartAttack() noexcept;

    /** Starts (or restarts) the release from the current level. */
    void startRelease() noexcept;

    /** The steal: release and quick coefficients for 1 ms, quick length 1 ms. Restarts a running release. */
    void beginQuickFade (float rate) noexcept;

    /** The cut of a sustained voice: the release takes at most the quick release's time and speed.
        Restarts a running release when that shortens it. Does not start a release by itself. */
    void shortenReleaseToQuick() noexcept;

    /** One frame: advances and returns the level. The voice ends once it is 0 or below. Inline: the
        voices call it for every frame. */
    float tick() noexcept;

    /** Whether tick() needs nothing out of line in the current stage: the hold and decay, or an exponential
        attack or release (their delays included). Such a stage only ever leads to another one (the attack
        to the hold), so a frame loop that holds a copy of the envelope can tick it inline throughout. */
    bool ticksInline() const noexcept
    {
        if (released)
            return settings.curveType != quadratic && settings.curveType != quadraticRelease
                && settings.curveType != linear && settings.curveType != rationalRelease;
        if (attacking)
            return settings.curveType != quadratic && settings.curveType != linear
                && settings.curveType != rationalAttack;
        return true;
    }
    /** tick() for a stage where ticksInline() holds. */
    float tickInline() noexcept;

    /** Whether the decay has reached its end in floats: the next tick leaves the level as it is, and so does
        every tick after it until a release (a sustain at full level is there from the attack's end on). Each
        tick then returns getLevel() and changes nothing. */
    bool isSettled() const noexcept
    {
        return ! released && ! attacking && holdCount >= holdLength
            && level + (sustainGain - level) * decayCoefficient == level;
    }

    /** What tickInline changes: a frame loop that ticks ahead takes it back with restore. */
    struct Progress
    {
        float level;
        bool attacking;
        int holdCount;
        double counter;
    };
    Progress progress() const noexcept { return { level, attacking, holdCount, counter }; }
    void restore (const Progress& p) noexcept
    {
        level = p.level;
        attacking = p.attacking;
        holdCount = p.holdCount;
        counter = p.counter;
    }

    float getLevel() const noexcept { return level; }
    bool isReleased() const noexcept { return released; }
    bool isAttacking() const noexcept { return attacking; }
    double getCounter() const noexcept { return counter; }
    float getReleaseStartLevel() const noexcept { return releaseStartLevel; }

    float getAttackCoefficient() const noexcept { return attackCoefficient; }
    float getDecayCoefficient() const noexcept { return decayCoefficient; }
    float getReleaseCoefficient() const noexcept { return releaseCoefficient; }
    float getQuickCoefficient() const noexcept { return quickCoefficient; }
    float getSustainGain() const noexcept { return sustainGain; }
    std::int64_t getAttackLength() const noexcept { return attackLength; }
    std::int64_t getReleaseLength() const noexcept { return releaseLength; }
    std::int64_t getQuickLength() const noexcept { return quickLength; }
    int getHoldLength() const noexcept { return holdLength; }
    int getDelayLength() const noexcept { return delayLength; }

    /** 1 - e^(-1 / (time x rate)); 1 for a time of 0 or less. */
    static float coefficientFor (float seconds, float rate) noexcept;
    /** time x rate frames, at least 1. */
    static std::int64_t lengthFor (float seconds, float rate) noexcept;

private:
    // The exponential stages aim past their end so that they arrive in finite time.
    static constexpr float kAttackAim = 1.5873016f;
    static constexpr float kReleaseAim = -0.5873016f;

    float level = 0.0f;
    bool released = false;
    bool attacking = true;
    float attackCoefficient = 1.0f, decayCoefficient = 1.0f, releaseCoefficient = 1.0f, quickCoefficient = 1.0f;
    float sustainGain = 1.0f;
    int holdCount = 0, holdLength = 0, delayLength = 0;
    std::int64_t attackLength = 1, releaseLength = 1, quickLength = 1;
    double counter = 1.0;
    float releaseStartLevel = 0.0f;

    float tickCurve() noexcept;
};

inline float KQVoiceEnvelope::tickInline() noexcept
{
    if (! released && ! attacking)
    {
        // Most frames of a note: the hold, then the decay towards the sustain level.
        if (holdCount < holdLength)
            ++holdCount;
        else
            level += (sustainGain - level) * decayCoefficient;
        return level;
    }
    if (released)
    {
        if (counter > (double) delayLength)
            level += (kReleaseAim - level) * releaseCoefficient;
        counter += 1.0;
        return level;
    }
    if (counter <= (double) delayLength)
    {
        level = 0.0001f;
        counter += 1.0;
        return level;
    }
    level += (kAttackAim - level) * attackCoefficient;
    if (level > 1.0f)
    {
        level = 1.0f;
        counter = 1.0;
        attacking = false;
    }
    return level;
}

inline float KQVoiceEnvelope::tick() noexcept
{
    return ticksInline() ? tickInline() : tickCurve();
}
