#pragma once

// One-pole follower coefficients from times. A time is the 10 % to 90 % rise time in
// milliseconds: c = 1 - exp (-2200 / (ms x rate)). The owners keep the followed value and step
// it themselves. Every setter costs one exponential and never allocates or locks, so owners may
// call them on the audio thread, once per sample if they need to.

class EnvelopeDetectorV1
{
public:
    explicit EnvelopeDetectorV1 (double rate) noexcept : sampleRate (rate) {}
    virtual ~EnvelopeDetectorV1() = default;

    virtual void setTime (double ms) noexcept;
    virtual double getTime() const noexcept            { return timeMs; }
    virtual double getCoefficient() const noexcept     { return coefficient; }
    /** c = 1 - exp (-2.2 / n). */
    virtual void setTimeInSamples (int samples) noexcept;
    /** Keeps the time in ms and recomputes the coefficient. */
    virtual void setSampleRate (double rate) noexcept;
    virtual double getSampleRate() const noexcept      { return sampleRate; }

    double sampleRate;
    double timeMs = 1.0;
    double coefficient = 0.0;
};

/** Release side of a peak follower: decays toward zero. */
class PeakRelEnvelope : public EnvelopeDetectorV1
{
public:
    using EnvelopeDetectorV1::EnvelopeDetectorV1;
};

/** The compressor's automatic gain follower. */
class AutoGainEnvelope : public EnvelopeDetectorV1
{
public:
    using EnvelopeDetectorV1::EnvelopeDetectorV1;

    double offsetDb = 1.0;
    double state = 1.0;
};

class AttRelEnvelopeV1
{
public:
    explicit AttRelEnvelopeV1 (double rate) noexcept : attack (rate), release (rate) {}
    virtual ~AttRelEnvelopeV1() = default;

    virtual void setAttack (double ms) noexcept        { attack.setTime (ms); }
    virtual void setRelease (double ms) noexcept       { release.setTime (ms); }
    virtual void setSampleRate (double rate) noexcept  { attack.setSampleRate (rate); release.setSampleRate (rate); }

    /** y follows x with the attack coefficient when x > y, else with the release one.
        Audio thread; no allocation. */
    double step (double y, double x) const noexcept
    {
        const double c = x > y ? attack.coefficient : release.coefficient;
        return (1.0 - c) * y + c * x;
    }

    EnvelopeDetectorV1 attack;
    EnvelopeDetectorV1 release;
};

/** Gain smoother: attack times x 4, release times x 2.5. */
class CfAttRelEnvelope : public AttRelEnvelopeV1
{
public:
    using AttRelEnvelopeV1::AttRelEnvelopeV1;

    void setAttack (double ms) noexcept override       { attack.setTime (ms * 4.0); }
    void setRelease (double ms) noexcept override      { release.setTime (ms * 2.5); }
};

class PeakAttRelEnvelope
{
public:
    explicit PeakAttRelEnvelope (double rate) noexcept : attack (rate), release (rate) {}
    virtual ~PeakAttRelEnvelope() = default;

    virtual void setAttack (double ms) noexcept        { attack.setTime (ms); }
    virtual void setRelease (double ms) noexcept       { release.setTime (ms); }
    virtual void setSampleRate (double rate) noexcept  { attack.setSampleRate (rate); release.setSampleRate (rate); }

    /** Rises toward x when x > y, otherwise decays toward zero. Audio thread; no allocation. */
    double step (double y, double x) const noexcept
    {
        if (x > y)
            return (1.0 - attack.coefficient) * y + attack.coefficient * x;

        return (1.0 - release.coefficient) * y;
    }

    EnvelopeDetectorV1 attack;
    PeakRelEnvelope release;
};
