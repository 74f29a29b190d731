// The audio module's runs of frames: every voice rendered a run after the other sums, frame by frame and bus by
// bus, to exactly what one frame of each voice at a time sums to, through releases, ends, extra layers and dual
// mono; voices that fade for a steal play in step after the others, which reorders the sums only; while a voice
// may act on the others the module refuses and renders nothing.

#include "engine/KQConfigurator.h"
#include "engine/KQInstrument.h"
#include "tests/engine/instrument_test_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using zev::test::noteEvent;
using zev::test::TestLibrary;

namespace
{
/** The neutral configurator, saying that its group gain leaves the frames alone... */
struct UnityConfigurator final : KQNeutralConfigurator
{
    GroupGain groupGainOf (const KQSampleRegion&) const noexcept override { return GroupGain::unity; }
};

/** ...or a gain from a smoother that every voice's call advances, as the product's noises have. */
struct SharedConfigurator final : KQNeutralConfigurator
{
    float gain = 0.2f;
    void applyGroupGain (float& left, float& right, const KQSampleRegion&, KQVoice&) override
    {
        gain = gain * 0.999f + 0.001f;
        left *= gain;
        right *= gain;
    }
    GroupGain groupGainOf (const KQSampleRegion&) const noexcept override { return GroupGain::shared; }
};

constexpr int kLayers = KQVoiceMix::kMaxLayers;

/** Per layer the direct and auxiliary pairs of a whole render, as the instrument sums them. */
struct Buses
{
    explicit Buses (int length) : frames (length), data ((std::size_t) (kLayers * 4 * length), 0.0f) {}
    float* at (int layer, bool aux, int channel, int frame)
    {
        return data.data() + (std::size_t) (((layer * 2 + (aux ? 1 : 0)) * 2 + channel) * frames + frame);
    }
    int frames;
    std::vector<float> data;
};

struct Layout
{
    const char* name;
    int extraLayers;
    bool dualMono;
};

struct Player
{
    Player (TestLibrary& library, const Layout& s, int voices = 3, KQConfigurator* own = nullptr)
        : instrument (2, 1024, &library.db, nullptr, nullptr), setup (s)
    {
        instrument.setStreaming (false);
        instrument.setName ("Bass");
        instrument.setExtraLayers (s.extraLayers);
        instrument.setDualMono (s.dualMono);
        instrument.setVoiceCount (voices);
        instrument.setConfigurator (own != nullptr ? own : &configurator);
    }
    ~Player() { instrument.setConfigurator (nullptr); }

    KQAudioModule& module() { return instrument.getAudioModule(); }

    /** One frame of every active voice, summed as the instrument sums it. */
    void frame (Buses& out, int f)
    {
        auto& m = module();
        bool anyEnded = false;
        for (int i = 0; i < m.getNumActiveVoices(); ++i)
        {
            auto* v = m.getActiveVoice (i);
            float l = 0.0f, r = 0.0f;
            if (! v->renderFrame (l, r))
            {
                anyEnded = true;
                continue;
            }
            const int layer = setup.extraLayers > 0 ? juce::jlimit (0, setup.extraLayers, v->getLayer()) : 0;
            const bool aux = v->getStartInfo().auxiliaryBus;
            if (setup.dualMono)
                *out.at (layer, aux, v->getChannelSlot() == 1 ? 1 : 0, f) += l;
            else
            {
                *out.at (layer, aux, 0, f) += l;
                *out.at (layer, aux, 1, f) += r;
            }
        }
        if (anyEnded)
            m.removeInactiveVoices();
    }

    bool run (Buses& out, int f, int n)
    {
        KQVoiceMix mix;
        mix.highestLayer = setup.extraLayers;
        mix.dualMono = setup.dualMono;
        for (int k = 0; k < kLayers; ++k)
            for (int c = 0; c < 2; ++c)
            {
                mix.direct[k][c] = out.at (k, false, c, f);
                mix.aux[k][c] = out.at (k, true, c, f);
            }
        return module().renderVoicesAhead (mix, n);
    }

    void play (int type, int note)
    {
        auto e = noteEvent (type, note);
        instrument.dispatchEvent (e);
    }

    UnityConfigurator configurator;
    KQInstrument instrument;
    Layout setup;
};

const std::vector<TestLibrary::Database> kLibrary {
    { "Bass", { 40, 41, 42, 43, 44 }, {}, 59, "Sustain", 9000 },
    { "BassCom1", { 40, 41, 42, 43, 44 }, {}, 59, "Sustain", 9000, 2, 1, 1000, 6000 },
};

struct Step
{
    int at, type, note;
};

// Note offs, a sample end, a release of all; with three voices also steals.
const std::vector<Step> kScript {
    { 0, KQEventType::noteOn, 40 },     { 0, KQEventType::noteOn, 41 },      { 700, KQEventType::noteOn, 42 },
    { 1500, KQEventType::noteOff, 40 }, { 2300, KQEventType::noteOn, 43 },   { 2300, KQEventType::noteOn, 44 },
    { 4100, KQEventType::noteOff, 43 }, { 6000, KQEventType::noteOn, 40 },   { 16000, KQEventType::releaseAll, 0 },
};
} // namespace

TEST (ModuleRuns, SumToWhatOneFrameOfEachVoiceAtATimeSumsTo)
{
    TestLibrary library (kLibrary);
    const Layout layouts[] { { "an extra layer", 1, false }, { "dual mono", 0, true }, { "one layer", 0, false } };
    const int runs[] { 512, 37, 1, 200, 333, 64, 5 };
    constexpr int frames = 20000;

    for (const int voices : { 8, 3 })
        for (const auto& layout : layouts)
        {
            SCOPED_TRACE (testing::Message() << layout.name << ", " << voices << " voices");
            Player frameByFrame (library, layout, voices), inRuns (library, layout, voices);
            Buses expected (frames), got (frames);
            int taken = 0;
            std::size_t next = 0;
            for (int f = 0, k = 0; f < frames; ++k)
            {
                for (; next < kScript.size() && kScript[next].at == f; ++next)
                    for (auto* p : { &frameByFrame, &inRuns })
                        p->play (kScript[next].type, kScript[next].note);

                const int due = next < kScript.size() ? kScript[next].at : frames;
                const int n = std::min (runs[k % 7], due - f);
                for (int i = 0; i < n; ++i)
                    frameByFrame.frame (expected, f + i);
                ASSERT_TRUE (inRuns.run (got, f, n)) << "frame " << f;
                ++taken;
                f += n;
                ASSERT_EQ (inRuns.module().getNumActiveVoices(), frameByFrame.module().getNumActiveVoices())
                    << "frame " << f;
            }
            EXPECT_GT (taken, 20);

            // Eight voices hold every note: the very same sums. Three steal, and the fading voices are added
            // after the others: sums of three voices of at most full scale, in another order.
            const float tolerance = voices == 8 ? 0.0f : 4.0e-7f;
            float peak = 0.0f;
            for (std::size_t i = 0; i < expected.data.size(); ++i)
            {
                peak = std::max (peak, std::abs (expected.data[i]));
                if (! (std::abs (expected.data[i] - got.data[i]) <= tolerance))
                {
                    ADD_FAILURE() << "first difference at value " << i << ": frame by frame " << expected.data[i]
                                  << ", in runs " << got.data[i];
                    break;
                }
            }
            EXPECT_GT (peak, 0.1f);
        }
}

TEST (ModuleRuns, VoicesSharingTheirGainsStateGoInStep)
{
    TestLibrary library (kLibrary);
    SharedConfigurator sharedA, sharedB;
    Player frameByFrame (library, { "one layer", 0, false }, 8, &sharedA), inRuns (library, { "one layer", 0, false }, 8, &sharedB);
    for (auto* p : { &frameByFrame, &inRuns })
        for (const int note : { 40, 42, 44 })
            p->play (KQEventType::noteOn, note);

    Buses expected (3000), got (3000);
    for (int f = 0; f < 3000; f += 300)
    {
        for (int i = 0; i < 300; ++i)
            frameByFrame.frame (expected, f + i);
        ASSERT_TRUE (inRuns.run (got, f, 300));
    }
    EXPECT_EQ (got.data, expected.data) << "the smoother saw the voices' frames in the same order";
    EXPECT_EQ (sharedA.gain, sharedB.gain);
    frameByFrame.instrument.setConfigurator (nullptr);
    inRuns.instrument.setConfigurator (nullptr);
}

TEST (ModuleRuns, RefusesWithoutRenderingWhileAVoiceIsHeld)
{
    TestLibrary library (kLibrary);
    Player p (library, { "one layer", 0, false });
    p.play (KQEventType::noteOn, 40);
    p.play (KQEventType::noteOn, 42);
    Buses out (64);
    ASSERT_TRUE (p.run (out, 0, 32));

    p.play (KQEventType::noteOffMarkOnly, 42);   // held until a pitch ramp ends
    const double before = p.module().getActiveVoice (0)->getPosition();
    Buses untouched (64);
    EXPECT_FALSE (p.run (untouched, 0, 32));
    EXPECT_EQ (p.module().getActiveVoice (0)->getPosition(), before);
    for (const auto v : untouched.data)
        ASSERT_EQ (v, 0.0f);

    EXPECT_FALSE (p.run (out, 0, KQAudioModule::kMaxRunFrames + 1));
}
