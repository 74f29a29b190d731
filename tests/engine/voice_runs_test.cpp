// Runs of frames: a voice asked for many frames at once plays exactly what it plays frame by frame through
// the general path (a configurator hook that must be called for every frame keeps a voice there), for
// memory and streaming voices, across envelope stages, loops, block seams, sample ends and pitch changes.

#include "tests/engine/voice_fixtures.h"
#include "tests/support/SameSamples.h"

#include <chrono>
#include <cstring>
#include <thread>

using namespace zev::test;

namespace
{
/** Leaves every frame alone and says so as `kind`: `unity` lets the voice skip the call and read runs of
    frames straight from its buffer, any other kind keeps the voice on its frame-by-frame path. */
struct PassHooks final : KQVoiceHooks
{
    GroupGain kind = GroupGain::unity;
    // Shows whether the voice took the path that calls the hook or the one that skips it.
    int calls = 0;
    float factor = 1.0f;    // what every call scales the frame by
    bool steady = false;    // whether the hooks tell the voices that factor

    void applyGroupGain (float& l, float& r, const KQSampleRegion&, KQVoice&) override
    {
        ++calls;
        l *= factor;
        r *= factor;
    }
    void addReleasingVoice (KQVoice&) override {}
    GroupGain groupGainOf (const KQSampleRegion&) const noexcept override { return kind; }
    // The factor is written even when the answer is false, so it counts only together with a true
    // result. While steady is false, a voice with a kind other than unity has to call
    // applyGroupGain for each frame.
    bool steadyGroupGain (const KQSampleRegion&, const KQVoice&, float& f) const noexcept override
    {
        f = factor;
        return steady;
    }
};

// What happens during one played note, in output frames from its start. The -1 defaults mean
// never, since they match no frame index, and a ramp from 1 with step 0 leaves the pitch alone.
struct Note
{
    double start = 0.0;
    int transpose = 0;
    KQVoiceEnvelope::Settings envelope;
    int releaseAt = -1;
    double rampFrom = 1.0, rampStep = 0.0;
    bool vibrato = false;
    int bendAt = -1;   // frame at which the instrument's bend changes (the voice is bendable)
};

// The samples are stereo interleaved and padded with zeros to the requested length, while counted
// has one entry per frame really played. Comparing counted therefore also compares where the two
// notes ended.
struct Played
{
    std::vector<float> samples;
    std::vector<bool> counted;   // what renderFrame returned, or renderFrames said of each frame
};

/** Plays a note frame by frame (`runs` empty) or in runs of the given sizes, cycling. */
Played play (KQVoice& voice, KQSampleRegion& region, const Note& n, int frames, const std::vector<int>& runs)
{
    auto info = startAt (n.start, 100.0f);
    info.transpose = n.transpose;
    info.bendable = n.bendAt >= 0;
    // The same host and voice serve several plays in a row, so the bend, modulator and ramp an
    // earlier note left behind are put back before the start; otherwise the second play would
    // begin from another pitch than the first.
    voice.getHost().pitchBendRatio = 1.0f;
    voice.resetModulator();
    voice.setPitchRamp (n.rampFrom, n.rampStep, 1.0);
    // The voice must be inactive here, because a playing voice refuses the start; callers finish
    // it between plays.
    EXPECT_TRUE (voice.start (&region, info, n.envelope, 0, 0));
    if (n.vibrato)
    {
        startVibrato (voice, 2.0f, 10.0f, 120.0f, 3.0f);
    }

    Played out;
    out.samples.assign ((std::size_t) frames * 2, 0.0f);
    std::vector<float> left ((std::size_t) frames), right ((std::size_t) frames);
    int i = 0;
    for (std::size_t k = 0; i < frames && voice.isActive(); ++k)
    {
        // Events are applied before the frame with their index is rendered, so releaseAt = 9000
        // makes frame 9000 the first one of the release in both ways of playing.
        if (i == n.releaseAt)
            voice.startRelease();
        if (i == n.bendAt)
            voice.getHost().pitchBendRatio = 1.06f;
        paceStream (voice);
        if (runs.empty())
        {
            out.counted.push_back (voice.renderFrame (left[(std::size_t) i], right[(std::size_t) i]));
            ++i;
            continue;
        }
        // The sizes repeat in a cycle, cut so that the last run does not write past the end of the
        // buffers.
        int want = std::min (runs[k % runs.size()], frames - i);
        // Cuts a run at the next event, so that i lands on it exactly and the equality tests above
        // see it. At i = 8990 with a release at 9000, a run of 64 becomes 10. Events already
        // passed, and the -1 of unused ones, fail i < at and cut nothing.
        for (const int at : { n.releaseAt, n.bendAt })
            if (i < at)
                want = std::min (want, at - i);
        bool lastCounted = false;
        const int got = voice.renderFrames (left.data() + i, right.data() + i, want, lastCounted);
        EXPECT_GE (got, 1);
        EXPECT_LE (got, want);
        // Without progress i would never reach frames, so the loop has to be left.
        if (got < 1)
            break;
        // Only the last frame of a run can go uncounted, so a run of 7 with lastCounted false
        // gives six times true and then one false.
        for (int j = 0; j < got; ++j)
            out.counted.push_back (j + 1 < got || lastCounted);
        if (got < want)
        {
            EXPECT_FALSE (lastCounted) << "a run stops early only at the frame where the note ends";
        }
        i += got;
    }
    for (int j = 0; j < i; ++j)
    {
        out.samples[(std::size_t) j * 2] = left[(std::size_t) j];
        out.samples[(std::size_t) j * 2 + 1] = right[(std::size_t) j];
    }
    return out;
}

struct RunCase
{
    const char* name;
    SampleSpec sample;
    int streamBlock;   // 0: a memory voice
    float engineRate;
    Note note;
    int frames;
};

// Attack, hold and decay add up to 0.125 s, which is 6000 frames at 48 kHz, so the cases that
// release at frame 9000 do so after those times have passed. The attack alone is 960 frames,
// longer than the largest run of 512, so runs also meet inside a stage.
KQVoiceEnvelope::Settings exponential()
{
    KQVoiceEnvelope::Settings e;
    e.attackTime = 0.02f;
    e.holdTime = 0.005f;
    e.decayTime = 0.1f;
    e.sustainDb = -9.0f;
    e.releaseTime = 0.03f;
    return e;
}

/** A decay short enough to reach its end in floats (the level stops moving) well before the release. */
KQVoiceEnvelope::Settings settling()
{
    // 0.004 s is 192 frames at 48 kHz, against a release at frame 16000 in the cases that use it,
    // which leaves a long stretch of unchanging level to render in runs.
    auto e = exponential();
    e.decayTime = 0.004f;
    e.sustainDb = -6.0f;
    return e;
}

KQVoiceEnvelope::Settings counted()
{
    auto e = exponential();
    e.curveType = KQVoiceEnvelope::linear;
    return e;
}

KQVoiceEnvelope::Settings delayed()
{
    // Adds about 176 silent frames at 44.1 kHz. Its case also starts at -300, so both kinds of
    // waiting are covered together.
    auto e = exponential();
    e.delayTime = 0.004f;
    return e;
}

// Plays the same note on the same voice several times, changing just the hook's answers and the
// run sizes. The first pass, frame by frame with a hook that must be called, is the reference; the
// later ones must reproduce it, first without the hook and then with a constant gain.
void expectRunsMatchFrames (const RunCase& c)
{
    SCOPED_TRACE (c.name);
    const bool streaming = c.streamBlock > 0;
    SampleFileFixture files ({ c.sample });
    auto region = files.makeRegion (0, streaming, streaming ? c.streamBlock : 512);

    KQVoiceHost host (2, streaming ? c.streamBlock : 512);
    host.sampleRate = c.engineRate;
    // Makes a late block wait instead of dropping out, so the comparison depends on the rendering
    // and not on how fast the disk thread was.
    host.waitForDisk = true;
    PassHooks hooks;
    host.voiceHooks = &hooks;

    std::unique_ptr<KQVoice> voice;
    if (streaming)
        voice = std::make_unique<KQDSVoice> (host, nullptr, c.streamBlock);
    else
        voice = std::make_unique<KQMemoryVoice> (host, nullptr);
    DiskRig disk (host);   // after the voice: stopped before it goes
    disk.client.voices = { voice.get() };

    // With steady still false, this kind forces the call for each frame, which the count after the
    // play confirms.
    hooks.kind = KQVoiceHooks::GroupGain::ownState;
    const auto expected = play (*voice, *region, c.note, c.frames, {});
    EXPECT_GT (hooks.calls, 0);
    if (voice->isActive())
        voice->finish();

    hooks.kind = KQVoiceHooks::GroupGain::unity;
    hooks.calls = 0;
    // The sizes mix single frames, odd lengths and runs longer than most of the stream blocks, so
    // the seams between runs and between blocks fall at different places. One cycle is 1122
    // frames.
    const auto got = play (*voice, *region, c.note, c.frames, { 1, 7, 64, 512, 3, 200, 333, 2 });
    EXPECT_EQ (hooks.calls, 0) << "a hook that changes nothing is not called";
    EXPECT_EQ (host.lateStreamBlocks.load(), 0);

    // Checked first and fatally: if the notes differ in length or in their counted frames,
    // comparing samples would only add noise.
    ASSERT_EQ (got.counted, expected.counted);
    expectSameSamples (expected.samples, got.samples, "frame by frame", "in runs", 0.05f);

    // A group gain the hooks can name (their own state, or shared state that has settled) is applied to a
    // run as one factor, exactly as the calls apply it frame by frame.
    for (const auto kind : { KQVoiceHooks::GroupGain::ownState, KQVoiceHooks::GroupGain::shared })
    {
        if (voice->isActive())
            voice->finish();
        hooks.kind = kind;
        hooks.factor = 0.9f;
        // Unsteady means the voice cannot be told the factor and gets 0.9 through the calls; this
        // play is the reference for the one below, where steady lets it apply the same 0.9 to a
        // whole run.
        hooks.steady = false;
        const auto scaled = play (*voice, *region, c.note, c.frames, {});
        if (voice->isActive())
            voice->finish();
        hooks.steady = true;
        const auto scaledRuns = play (*voice, *region, c.note, c.frames, { 1, 7, 64, 512, 3, 200, 333, 2 });
        ASSERT_EQ (scaledRuns.counted, scaled.counted);
        expectSameSamples (scaled.samples, scaledRuns.samples, "scaled frame by frame", "scaled in runs", 0.04f);
    }
    hooks.factor = 1.0f;
    hooks.steady = false;
}
} // namespace

TEST (VoiceRuns, PlayExactlyWhatFrameByFramePlays)
{
    // The lengths decide what each case reaches. Up a fourth at 48 kHz the step is about 1.226, so
    // 20000 frames use some 24500 of 30000 and the sample's end stays out of play. In the cases
    // named for the end, the step is about 1.269 and 7000 frames run out near output frame 5515 of
    // 9000. The glide climbs from 0.7 to 1 in 6000 frames, half of its note.
    const std::vector<RunCase> cases {
        { "memory, stereo, exponential stages, up a fourth",
          { .channels = 2, .frames = 30000, .seed = 41 }, 0, 48000.0f,
          { .transpose = 5, .envelope = exponential(), .releaseAt = 9000 }, 20000 },
        { "stream, stereo, exponential stages, block 256",
          { .channels = 2, .frames = 30000, .seed = 42 }, 256, 48000.0f,
          { .transpose = 5, .envelope = exponential(), .releaseAt = 9000 }, 20000 },
        { "memory, mono 24-bit, counted curves",
          { .channels = 1, .width = 3, .frames = 20000, .seed = 43 }, 0, 44100.0f,
          { .transpose = -3, .envelope = counted(), .releaseAt = 5000 }, 12000 },
        { "stream, mono, counted curves, block 100",
          { .channels = 1, .frames = 20000, .seed = 44 }, 100, 44100.0f,
          { .transpose = -3, .envelope = counted(), .releaseAt = 5000 }, 12000 },
        { "memory, mono, a decay that settles, then the release",
          { .channels = 1, .frames = 30000, .seed = 55 }, 0, 48000.0f,
          { .transpose = 4, .envelope = settling(), .releaseAt = 16000 }, 20000 },
        { "stream, stereo, a decay that settles, block 512",
          { .channels = 2, .frames = 30000, .seed = 56 }, 512, 48000.0f,
          { .transpose = -2, .envelope = settling(), .releaseAt = 16000 }, 20000 },
        { "memory, to the end of the sample",
          { .channels = 2, .frames = 7000, .seed = 45 }, 0, 39000.0f, { .transpose = 2 }, 9000 },
        { "stream, to the end of the sample, block 128",
          { .channels = 2, .frames = 7000, .seed = 46 }, 128, 39000.0f, { .transpose = 2 }, 9000 },
        { "memory, a short loop far past its buffer",
          { .channels = 2, .frames = 3000, .useLoop = 2, .loopStart = 300, .loopEnd = 900, .seed = 47 }, 0, 44100.0f,
          { .transpose = 7 }, 20000 },
        { "stream, a loop over blocks, a cue",
          { .channels = 1, .frames = 12000, .useLoop = 2, .loopStart = 2000, .loopEnd = 9000, .cueStart = 700, .seed = 48 },
          512, 44100.0f, { .transpose = -12 }, 30000 },
        { "stream, delayed start and a delayed release",
          { .channels = 2, .frames = 9000, .seed = 49 }, 256, 44100.0f,
          { .start = -300, .envelope = delayed(), .releaseAt = 4000 }, 8000 },
        { "memory, unison at the sample's rate: whole frames",
          { .channels = 2, .frames = 5000, .seed = 50 }, 0, 44100.0f, {}, 6000 },
        { "stream, unison from between two frames",
          { .channels = 2, .frames = 5000, .seed = 51 }, 64, 44100.0f, { .start = 0.5 }, 6000 },
        { "memory, a glide",
          { .channels = 2, .frames = 20000, .seed = 52 }, 0, 48000.0f, { .rampFrom = 0.7, .rampStep = 0.00005 }, 12000 },
        { "stream, a bend between two runs",
          { .channels = 2, .frames = 20000, .seed = 54 }, 256, 48000.0f, { .bendAt = 3001 }, 9000 },
        { "stream, vibrato",
          { .channels = 2, .frames = 20000, .seed = 53 }, 256, 48000.0f, { .vibrato = true }, 12000 },
    };
    for (const auto& c : cases)
        expectRunsMatchFrames (c);
}

// The answer depends on the hooks in place at the moment of the call, so one voice can be asked
// again under different hooks without rendering anything.
TEST (VoiceRuns, PlacementInARunFollowsWhatTheFramesTouch)
{
    using Placement = KQVoice::RunPlacement;
    SampleFileFixture files ({ { .channels = 2, .frames = 5000, .seed = 61 } });
    auto region = files.makeRegion (0, false);
    KQVoiceHost host;
    PassHooks unity, own, shared;
    own.kind = KQVoiceHooks::GroupGain::ownState;
    shared.kind = KQVoiceHooks::GroupGain::shared;
    host.voiceHooks = &unity;
    KQMemoryVoice voice (host, nullptr);
    EXPECT_EQ (voice.runPlacement(), Placement::ahead);   // inactive

    ASSERT_TRUE (voice.start (region.get(), startAt (0), flatEnvelope(), 0, 0));
    EXPECT_EQ (voice.runPlacement(), Placement::ahead);
    host.voiceHooks = &own;
    EXPECT_EQ (voice.runPlacement(), Placement::ahead);
    host.voiceHooks = &shared;
    EXPECT_EQ (voice.runPlacement(), Placement::inStep) << "its hook's state is shared with the other voices";
    shared.steady = true;
    EXPECT_EQ (voice.runPlacement(), Placement::ahead) << "the shared state has settled: the calls change nothing";
    shared.steady = false;
    // Without hooks there is no shared state to keep in step with.
    host.voiceHooks = nullptr;
    EXPECT_EQ (voice.runPlacement(), Placement::ahead);

    // Puts back the hook that gave ahead before, so the next answer can come only from the release
    // request.
    host.voiceHooks = &unity;
    voice.requestRelease();
    EXPECT_EQ (voice.runPlacement(), Placement::blocksRun) << "held: it releases itself while it plays";

    // A second voice is needed because the first now carries its release mark; both play the same
    // region.
    KQMemoryVoice stolen (host, nullptr);
    ASSERT_TRUE (stolen.start (region.get(), startAt (0), flatEnvelope(), 0, 0));
    stolen.beginQuickFade (true);
    EXPECT_EQ (stolen.runPlacement(), Placement::inStep) << "its next note takes a start order when it begins";
}
