#pragma once

// Polymorphic filter objects over one Butterworth design: a parameter array with descriptors,
// two channel states and the processing entry points the owners call on the audio thread.
// Configuring never clears the channel states, so a new design continues from the old ones.

#include "dsp/ButterworthDesign.h"

#include <cmath>
#include <string>
#include <vector>

namespace Dsp
{

enum ParamKind
{
    paramSampleRate = 0,
    paramFrequency = 1,
    paramResonance = 2,
    paramBandwidth = 4,
    paramOrder = 7
};

/** Eight parameters addressed by index; a design uses the first four. */
struct FilterParams
{
    double value[8] {};

    double& operator[] (int i) noexcept             { return value[i]; }
    double operator[] (int i) const noexcept        { return value[i]; }
};

/** A parameter descriptor. Minimum and maximum are in the mapping's terms (exponents for the
    power-of-two mapping); the default is a native value. */
struct ParamInfo
{
    int kind = 0;
    std::string shortName;
    std::string label;
    double minimum = 0, maximum = 0;
    double defaultValue = 0;
    double (*toControl) (const ParamInfo&, double native) = nullptr;
    double (*toNative) (const ParamInfo&, double control) = nullptr;
    std::string (*toText) (const ParamInfo&, double native) = nullptr;

    double controlValue (double native) const   { return toControl (*this, native); }
    double nativeValue (double control) const   { return toNative (*this, control); }
    std::string text (double native) const      { return toText (*this, native); }
};

/** Two buffers that processChannelPairs filters with one pair of channel states. */
struct ChannelPair
{
    float* first = nullptr;
    float* second = nullptr;
};

class Filter
{
public:
    virtual ~Filter() = default;

    /** 0 for low-pass, 1 for high-pass and band-pass. Any thread; no allocation. */
    virtual int getKindCode() const = 0;
    /** Any thread; allocates. */
    virtual std::string getDisplayName() const = 0;
    /** Any thread; no allocation. */
    virtual int getParamCount() const = 0;
    /** Throws std::logic_error "invalid usage of ParamInfo" outside 0 ... 3. Any thread; allocates. */
    virtual ParamInfo describeParam (int index) const = 0;
    /** Any thread; allocates. */
    virtual std::vector<PoleZeroEntry> listPoleZeros() const = 0;
    /** Response of the design at a normalised frequency (Hz / rate). Any thread; no allocation. */
    virtual Complex getResponse (double normalisedFrequency) const = 0;
    /** Any thread; no allocation. */
    virtual int getChannelCount() const = 0;
    /** Zeroes the stage states of both channels; the offsets keep alternating. Audio thread. */
    virtual void clearState() = 0;

    // Audio thread; no allocation.
    virtual void processFrame (float& left, float& right) = 0;
    /** Channel 0 or 1; any other channel writes nothing. */
    virtual void processChannelTo (int channel, int numSamples, const float* input, float* output) = 0;
    virtual void processBlockDouble (int numSamples, double* const* channels) = 0;
    /** Only pair index 0 exists (two channel states); other indices are skipped. */
    virtual void processChannelPairs (int numSamples, const ChannelPair* pairs, const int* indices, int numIndices) = 0;
    virtual void processBlock (int numSamples, float* const* channels) = 0;
    virtual void processMono (int numSamples, float* samples) = 0;

    /** The index of the last descriptor of that kind, or -1. Any thread; no allocation. */
    int findParamOfKind (int kind) const noexcept;

    /** Stores the value at its kind's index and redesigns; a kind the design lacks does nothing.
        Audio thread allowed (the owner serialises); no allocation. */
    void setParamOfKind (int kind, double value) noexcept;

    /** Copies the eight values and redesigns. Audio thread allowed; no allocation. */
    void setAllParams (const FilterParams& params) noexcept;

    /** Defaults of the descriptors, the rest 0. Any thread; no allocation. */
    FilterParams getDefaultParams() const noexcept;

    const FilterParams& getParams() const noexcept { return params; }

protected:
    Filter() = default;
    virtual void applyParams (const FilterParams& p) noexcept = 0;

    /** Kind and default of descriptor `index`, without building the descriptor. */
    virtual int paramKindAt (int index) const noexcept = 0;
    virtual double paramDefaultAt (int index) const noexcept = 0;

    FilterParams params;
};

namespace Detail
{
    ParamInfo describeCommonParam (int index, int maxOrder, bool bandPass);
    int commonParamKind (int index, bool bandPass) noexcept;
    double commonParamDefault (int index, bool bandPass) noexcept;
}

/** Operations 2 to 7 and the design for one design type D. */
template <class D>
class FilterDesignBase : public Filter
{
public:
    int getKindCode() const override
    {
        return D::kind == Butterworth::Design::Kind::lowPass ? 0 : 1;
    }

    std::string getDisplayName() const override
    {
        switch (D::kind)
        {
            case Butterworth::Design::Kind::lowPass:  return "Butterworth Low Pass";
            case Butterworth::Design::Kind::highPass: return "Butterworth High Pass";
            case Butterworth::Design::Kind::bandPass: break;
        }

        return "Butterworth Band Pass";
    }

    int getParamCount() const override { return 4; }

    ParamInfo describeParam (int index) const override
    {
        return Detail::describeCommonParam (index, D::maxOrder, D::kind == Butterworth::Design::Kind::bandPass);
    }

    std::vector<PoleZeroEntry> listPoleZeros() const override
    {
        const auto& layout = design.digital;
        return { layout.entries, layout.entries + layout.entryCount() };
    }

    Complex getResponse (double f) const override { return design.cascade.evaluateResponse (f); }

    const D& getDesign() const noexcept { return design; }

    /** Designs `target` from a parameter array: order p[1] truncated, rate p[0], frequency p[2],
        resonance or bandwidth p[3]. Audio thread allowed; no allocation. */
    static void designFrom (D& target, const FilterParams& p) noexcept
    {
        // Truncated toward zero; held inside the design's storage.
        const double order = std::isfinite (p[1]) ? juce::jlimit (1.0, (double) D::maxOrder, p[1]) : 1.0;
        target.design ((int) order, p[0], p[2], p[3]);
    }

protected:
    FilterDesignBase() { params = this->getDefaultParams(); }

    void applyParams (const FilterParams& p) noexcept override { designFrom (design, p); }

    int paramKindAt (int index) const noexcept override
    {
        return Detail::commonParamKind (index, D::kind == Butterworth::Design::Kind::bandPass);
    }

    double paramDefaultAt (int index) const noexcept override
    {
        return Detail::commonParamDefault (index, D::kind == Butterworth::Design::Kind::bandPass);
    }

    D design;
};

/** Two channel states in direct form II over design D. */
template <class D, int Channels = 2, class State = DirectFormII>
class FilterDesign : public FilterDesignBase<D>
{
    static_assert (Channels == 2, "the program's filters are stereo");

public:
    FilterDesign() = default;

    int getChannelCount() const override { return Channels; }

    void clearState() override
    {
        for (auto& s : states)
            s.clear();
    }

    void processFrame (float& left, float& right) override
    {
        left = states[0].processSample (left, cascade());
        right = states[1].processSample (right, cascade());
    }

    void processChannelTo (int channel, int n, const float* in, float* out) override
    {
        if (channel == 0 || channel == 1)
            cascade().process (n, in, out, states[channel]);
    }

    void processBlockDouble (int n, double* const* channels) override
    {
        for (int c = 0; c < Channels; ++c)
            cascade().processInPlaceDouble (n, channels[c], states[c]);
    }

    void processChannelPairs (int n, const ChannelPair* pairs, const int* indices, int numIndices) override
    {
        for (int k = 0; k < numIndices; ++k)
        {
            if (indices[k] != 0)
                continue;

            cascade().processInPlace (n, pairs[k].first, states[0]);
            cascade().processInPlace (n, pairs[k].second, states[1]);
        }
    }

    void processBlock (int n, float* const* channels) override
    {
        for (int c = 0; c < Channels; ++c)
            cascade().processInPlace (n, channels[c], states[c]);
    }

    void processMono (int n, float* samples) override
    {
        cascade().processInPlace (n, samples, states[0]);
    }

    const ChannelState& getChannelState (int c) const noexcept { return states[c]; }

protected:
    const StageCascade& cascade() const noexcept { return this->design.cascade; }

    ChannelStateStorage<D::stageCapacity> states[(size_t) Channels];
};

} // namespace Dsp
