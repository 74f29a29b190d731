// Memory voices: tuning, start, end, interpolation at the sample's edges, loops past the buffer, releases,
// steals and the hand-over of file closes.

#include "core/base/MusicHelpers.h"
#include "tests/engine/voice_fixtures.h"

#include <cmath>

using namespace zev::test;

namespace
{
// Reads one channel of frame i straight from the region's interleaved first block, as the expected
// value for what a voice renders. In stereo, frame 3 of channel 1 is element 3 * 2 + 1 = 7; in
// mono the channel argument is ignored, so both sides compare against the same element. Nothing
// checks i, so it must lie inside the first block.
float frameOf (const KQSampleRegion& r, std::int64_t i, int channel)
{
    const auto& b = r.getFirstBlock();
    const int ch = r.getChannelCount();
    return b[(std::size_t) (i * ch + (ch == 2 ? channel : 0))];
}

// One memory voice with everything it needs. Member order matters: members are destroyed in
// reverse, so the voice goes before the region it plays, the region before the file fixture whose
// group gain it points to, and the fixture deletes its folder last.
struct MemoryRig
{
    explicit MemoryRig (SampleSpec spec = {}) : files ({ spec })
    {
        // The voice already holds a reference to the host here, so hooks set now are the ones it
        // finds when it plays.
        host.voiceHooks = &hooks;
        region = files.makeRegion (0, false);
    }

    SampleFileFixture files;
    KQVoiceHost host;
    CountingHooks hooks;
    CountingListener listener;
    std::unique_ptr<KQSampleRegion> region;
    KQMemoryVoice voice { host, &listener };
};

// The three tunings multiply into one ratio, which is the same as adding their cents. The last
// case is 20 - 700 + 25 = -655 cents, a ratio of about 0.685.
TEST (MemoryVoice, TuneFromRegionA4AndTranspose)
{
    struct Case
    {
        int a4, transpose, regionCents;
        float expected;
    };
    // The A4 offsets are whole cents: 445 Hz is 19.56 cents above 440 and counts as 20, 446 Hz is
    // 23.45 and counts as 23. A reference outside the accepted range leaves the ratio at 1 instead
    // of being clamped to the nearest limit.
    const Case cases[] {
        { 440, 0, 0, 1.0f },
        { 429, 0, 0, 1.0f },                                   // outside 430..450: ignored
        { 451, 0, 0, 1.0f },
        { 445, 0, 0, std::pow (2.0f, 20.0f / 1200.0f) },
        { 446, 0, 0, std::pow (2.0f, 23.0f / 1200.0f) },      // the table's step at 446
        { 430, 0, 0, std::pow (2.0f, -40.0f / 1200.0f) },
        { 440, 12, 0, 2.0f },
        { 440, 30, 0, std::pow (2.0f, 30.0f / 12.0f) },       // computed, beyond the cents table
        { 440, 0, -50, std::pow (2.0f, -50.0f / 1200.0f) },
        { 445, -7, 25, std::pow (2.0f, 20.0f / 1200.0f) * std::pow (2.0f, -7.0f / 12.0f) * std::pow (2.0f, 25.0f / 1200.0f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "A4 " << c.a4 << " transpose " << c.transpose << " tune " << c.regionCents);
        // Each case needs its own rig, because a voice that is already playing refuses another
        // start.
        MemoryRig rig;
        rig.region->setTune (c.regionCents);
        rig.host.a4Reference = c.a4;
        auto info = startAt (0);
        info.transpose = c.transpose;
        ASSERT_TRUE (rig.voice.start (rig.region.get(), info, flatEnvelope(), 0, 0));
        // The tolerance is relative, so a ratio of 2 may be off by 4e-6 and a ratio near 1 by half
        // of that.
        EXPECT_NEAR (rig.voice.getTuneRatio(), c.expected, c.expected * 2e-6f);
        EXPECT_DOUBLE_EQ (rig.voice.getStep(), (double) rig.voice.getTuneRatio());   // 44100 on 44100
    }
}

// A refused start must leave the voice as it was: a null region does not stop the next start from
// working, and a start on a playing voice changes neither its start order nor its layer.
TEST (MemoryVoice, StartRefusals)
{
    MemoryRig rig;
    EXPECT_FALSE (rig.voice.start (nullptr, startAt (0), flatEnvelope(), 0, 0));
    // Slot 1 and layer 2 differ from the zeros passed to the refused start below, so an
    // overwritten value would show.
    ASSERT_TRUE (rig.voice.start (rig.region.get(), startAt (0), flatEnvelope(), 1, 2));
    EXPECT_EQ (rig.voice.getChannelSlot(), 1);
    EXPECT_EQ (rig.voice.getLayer(), 2);
    const auto order = rig.voice.getStartOrder();
    EXPECT_FALSE (rig.voice.start (rig.region.get(), startAt (10), flatEnvelope(), 0, 0));
    EXPECT_EQ (rig.voice.getStartOrder(), order);
    EXPECT_EQ (rig.voice.getLayer(), 2);
}

// The velocity is clamped to 0..127 and cut to a whole table index, then replaced in the start
// info by the gain found there. With this table 64.7 becomes index 64 and a gain of 64 / 127,
// about 0.504; -5 plays as 0 and 500 as 127.
TEST (MemoryVoice, VelocityGoesThroughTheTable)
{
    MemoryRig rig;
    rig.host.fillVelocityTable (1.0f);
    for (const float v : { -5.0f, 0.0f, 64.7f, 127.0f, 500.0f })
    {
        KQMemoryVoice voice (rig.host, nullptr);
        ASSERT_TRUE (voice.start (rig.region.get(), startAt (0, v), flatEnvelope(), 0, 0));
        const int index = (int) std::clamp (v, 0.0f, 127.0f);
        EXPECT_EQ (voice.getStartInfo().velocity, (float) index / 127.0f);
        float l, r;
        voice.renderFrame (l, r);
        EXPECT_EQ (l, frameOf (*rig.region, 0, 0) * (float) index / 127.0f);
    }
}

// At step 1 each position falls on a whole frame, so the output must equal the stored samples
// exactly, without a tolerance. The voice ends inside the call that renders frame 699, not in a
// call after it, and tells its listener once.
TEST (MemoryVoice, PlaysEveryFrameOnceAndEndsAtTheEnd)
{
    MemoryRig rig ({ .channels = 2, .width = 3, .frames = 700 });
    ASSERT_TRUE (rig.voice.start (rig.region.get(), startAt (0), flatEnvelope(), 0, 0));
    for (int i = 0; i < 700; ++i)
    {
        ASSERT_TRUE (rig.voice.isActive()) << i;
        float l, r;
        rig.voice.renderFrame (l, r);
        ASSERT_EQ (l, frameOf (*rig.region, i, 0)) << i;
        ASSERT_EQ (r, frameOf (*rig.region, i, 1)) << i;
    }
    EXPECT_FALSE (rig.voice.isActive());
    EXPECT_EQ (rig.listener.finished, 1);
    EXPECT_EQ (rig.hooks.groupGainCalls, 700);
}

// A start of -37 gives 37 silent frames while the position climbs to 0. Output frame 37 is then
// sample frame 0, and output frame 436 is the last one, 399.
TEST (MemoryVoice, NegativeStartDelaysTheSample)
{
    MemoryRig rig ({ .channels = 1, .frames = 400 });
    ASSERT_TRUE (rig.voice.start (rig.region.get(), startAt (-37), flatEnvelope(), 0, 0));
    const auto out = renderVoice (rig.voice, 500);
    for (int i = 0; i < 37; ++i)
        ASSERT_EQ (out[(std::size_t) i * 2], 0.0f) << i;
    for (int i = 37; i < 437; ++i)
    {
        ASSERT_EQ (out[(std::size_t) i * 2], frameOf (*rig.region, i - 37, 0)) << i;
        ASSERT_EQ (out[(std::size_t) i * 2 + 1], out[(std::size_t) i * 2]);   // mono on both sides
    }
    EXPECT_EQ (rig.hooks.groupGainCalls, 400);   // not while the position is before the sample
}

// Four-point interpolation between frames i and i + 1 also reads i - 1 and i + 2. With 300 frames,
// i = 298 has no i + 2 and falls back to a straight line, while i = 299 has no i + 1 either and
// continues the slope of the last two frames.
TEST (MemoryVoice, LastTwoFramesAreLinearThenExtrapolated)
{
    MemoryRig rig ({ .channels = 1, .frames = 300 });
    rig.host.sampleRate = 88200.0f;   // step 0.5
    ASSERT_TRUE (rig.voice.start (rig.region.get(), startAt (296), flatEnvelope(), 0, 0));
    const auto y = [&] (int i) { return frameOf (*rig.region, i, 0); };
    float l, r;

    rig.voice.renderFrame (l, r);   // 296.0: the frame itself
    EXPECT_EQ (l, y (296));
    rig.voice.renderFrame (l, r);   // 296.5: four points
    EXPECT_EQ (l, interpolate4 (0.5f, y (295), y (296), y (297), y (298)));
    rig.voice.renderFrame (l, r);   // 297.0
    rig.voice.renderFrame (l, r);   // 297.5
    EXPECT_EQ (l, interpolate4 (0.5f, y (296), y (297), y (298), y (299)));
    rig.voice.renderFrame (l, r);   // 298.0
    rig.voice.renderFrame (l, r);   // 298.5: i + 2 = n, linear
    EXPECT_EQ (l, y (298) + (y (299) - y (298)) * 0.5f);
    rig.voice.renderFrame (l, r);   // 299.0
    // The position is now 299.5, still below 300, so one more frame is due.
    EXPECT_TRUE (rig.voice.isActive());
    rig.voice.renderFrame (l, r);   // 299.5: i + 1 = n, extrapolated
    // If the last two frames were 0.2 and 0.4, this would give 0.4 + 0.2 * 0.5 = 0.5.
    EXPECT_EQ (l, y (299) + (y (299) - y (298)) * 0.5f);
    EXPECT_FALSE (rig.voice.isActive());   // 300.0 reached the end
}

// At position 0.25 the kernel asks for frame -1, which must count as silence in both channels and
// must not read in front of the buffer.
TEST (MemoryVoice, InterpolationAtTheStartTakesZeroBeforeTheSample)
{
    MemoryRig rig ({ .channels = 2, .frames = 300 });
    ASSERT_TRUE (rig.voice.start (rig.region.get(), startAt (0.25), flatEnvelope(), 0, 0));
    float l, r;
    rig.voice.renderFrame (l, r);
    const auto y = [&] (int i, int c) { return frameOf (*rig.region, i, c); };
    EXPECT_EQ (l, interpolate4 (0.25f, 0.0f, y (0, 0), y (1, 0), y (2, 0)));
    EXPECT_EQ (r, interpolate4 (0.25f, 0.0f, y (0, 1), y (1, 1), y (2, 1)));
}

TEST (MemoryVoice, LoopingRegionPlaysOnPastItsBufferInsideTheLoop)
{
    // The loop ends before the sample does, so the buffer holds one pass through the loop and then the
    // first frames of the next; the voice plays three buffers' worth and must keep wrapping inside the loop.
    for (const int mode : { 1, 2 })
    {
        SCOPED_TRACE (mode);
        const SampleSpec spec { .channels = 2, .frames = 3000, .useLoop = mode, .loopStart = 1200, .loopEnd = 2600 };
        MemoryRig rig (spec);
        ASSERT_TRUE (rig.voice.start (rig.region.get(), startAt (0), flatEnvelope(), 0, 0));
        const int frames = 9000;
        const auto out = renderVoice (rig.voice, frames);
        EXPECT_TRUE (rig.voice.isActive());

        // 2600 - 1200. Output frame 2600 repeats frame 1200, and frame 4000 repeats it again.
        const int loopLength = 1400;
        // Ties the output to the region's own data first; the next loop compares the output with
        // itself, one loop length back, which proves nothing unless the first pass is right.
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ (out[(std::size_t) i * 2], frameOf (*rig.region, i, 0)) << i;
        for (int i = 2600; i < frames; ++i)
        {
            ASSERT_EQ (out[(std::size_t) i * 2], out[(std::size_t) (i - loopLength) * 2]) << i;
            ASSERT_EQ (out[(std::size_t) i * 2 + 1], out[(std::size_t) (i - loopLength) * 2 + 1]) << i;
        }

        // Between frames, across the buffer's end, at a pitch that is no whole step.
        MemoryRig pitched (spec);
        // The step becomes 44100 / 39000, about 1.131, so from 2990 the voice crosses frame 3000
        // on its ninth step.
        pitched.host.sampleRate = 39000.0f;
        ASSERT_TRUE (pitched.voice.start (pitched.region.get(), startAt (2990), flatEnvelope(), 0, 0));
        for (int i = 0; i < 3000; ++i)
        {
            float l, r;
            pitched.voice.renderFrame (l, r);
            // Interpolating full-range noise can overshoot 1 slightly, hence the limit of 1.2.
            ASSERT_TRUE (std::isfinite (l) && std::abs (l) < 1.2f) << i;
        }
        // The position keeps counting up and is not folded back into the loop: 2990 + 3000 * 1.131
        // is about 6382.
        EXPECT_GT (pitched.voice.getPosition(), 3000.0 * 2);
    }
}

TEST (MemoryVoice, ALoopingNoteEndsWithItsRelease)
{
    // A loop never reaches the sample's end, so only the release can end such a note: a note off, or one
    // that marks the voice held, with or without the slide's pitch ramp to wait for.
    struct Case
    {
        const char* what;
        bool markOnly;
        double rampStep;     // 0: no ramp was set
        int heldFrames;      // frames the voice waits, held, before its release starts
    };
    // Without a ramp a marked voice releases at once, so it waits 0 frames. From 0.9 in steps of
    // 0.01 the ramp takes ten frames to reach 1.0, and the release starts in the eleventh.
    const Case cases[] = {
        { "note off", false, 0.0, 0 },
        { "mark-only note off without a ramp", true, 0.0, 0 },
        { "mark-only note off during a ramp", true, 0.01, 11 },
    };

    for (const int mode : { 1, 2 })
        for (const std::int64_t loopStart : { (std::int64_t) 0, (std::int64_t) 700 })
            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (c.what) + ", loop mode " + juce::String (mode) + " from "
                              + juce::String (loopStart));
                MemoryRig rig ({ .channels = 2, .frames = 3000, .useLoop = mode, .loopStart = loopStart,
                                 .loopEnd = 2500 });
                auto envelope = flatEnvelope();
                envelope.releaseTime = 0.01f;   // 441 frames at 44.1 kHz
                ASSERT_TRUE (rig.voice.start (rig.region.get(), startAt (0), envelope, 0, 0));
                // With the loop from 0 to 2500 this is a little over three passes, so the voice is
                // well inside the loop when its release is asked for.
                renderVoice (rig.voice, 8000);   // a few times round the loop
                ASSERT_TRUE (rig.voice.isActive()) << "a looping note sounds until it is released";
                if (c.rampStep != 0.0)
                    rig.voice.setPitchRamp (0.9, c.rampStep, 1.0);

                if (c.markOnly)
                    rig.voice.requestRelease();
                else
                    rig.voice.startRelease();

                int frames = 0;
                // The frame limit turns a release that never starts into a failed expectation
                // instead of an endless test.
                while (rig.voice.isActive() && ! rig.voice.isReleased() && frames < 100000)
                {
                    float l, r;
                    rig.voice.renderFrame (l, r);
                    ++frames;
                }
                EXPECT_EQ (frames, c.heldFrames);
                const auto after = renderVoice (rig.voice, 100000);
                EXPECT_FALSE (rig.voice.isActive());
                EXPECT_EQ (rig.listener.finished, 1);
                // Finds the last frame with sound in either channel; the samples are interleaved,
                // so elements 100 and 101 both belong to frame 50.
                std::size_t last = 0;
                for (std::size_t i = 0; i < after.size(); ++i)
                    if (after[i] != 0.0f)
                        last = i / 2;
                // Twice the release time, 882 frames, leaves room for the tail of the curve.
                EXPECT_LT (last, 441u * 2) << "the release lasts its time";
            }
}

// The configurator hears of a releasing voice once per note, however the release comes about: a
// repeated release is ignored, and a voice marked held is reported when it is marked, not again
// when its release begins.
TEST (MemoryVoice, ReleasesTellTheConfigurator)
{
    MemoryRig rig;
    ASSERT_TRUE (rig.voice.start (rig.region.get(), startAt (0), flatEnvelope(), 0, 0));
    rig.voice.startRelease();
    rig.voice.startRelease();
    EXPECT_TRUE (rig.voice.isReleased());
    EXPECT_EQ (rig.hooks.releasing.size(), 1u);

    // A note off after a slide marks the voice; its release waits for the pitch ramp.
    MemoryRig slide;
    ASSERT_TRUE (slide.voice.start (slide.region.get(), startAt (0), flatEnvelope(), 0, 0));
    slide.voice.setPitchRamp (0.9, 0.01, 1.0);
    slide.voice.requestRelease();
    EXPECT_TRUE (slide.voice.isHeld());
    EXPECT_FALSE (slide.voice.isReleased());
    EXPECT_EQ (slide.hooks.releasing.size(), 1u);
    int frames = 0;
    while (! slide.voice.isReleased() && frames < 100)
    {
        float l, r;
        slide.voice.renderFrame (l, r);
        ++frames;
    }
    EXPECT_EQ (frames, 11);                       // ten steps of 0.01 from 0.9, then the release
    EXPECT_EQ (slide.hooks.releasing.size(), 1u);  // held voices were told once already
}

// A stolen voice keeps playing its old region through a short fade and then starts the waiting
// note by itself, without becoming inactive in between. The two seeds differ so that the first
// frame after the change shows which sample is sounding.
TEST (MemoryVoice, StolenVoiceFadesThenPlaysItsPendingNote)
{
    SampleFileFixture files ({ { .channels = 1, .frames = 20000, .seed = 1 }, { .channels = 1, .frames = 20000, .seed = 2 } });
    auto first = files.makeRegion (0, false);
    auto second = files.makeRegion (1, false);
    KQVoiceHost host;
    CountingListener listener;
    KQMemoryVoice voice (host, &listener);

    // These times would last 44100 and 2205 frames, so the bounds of 30 to 100 frames below show
    // that the steal uses neither of them.
    KQVoiceEnvelope::Settings slow;
    slow.releaseTime = 1.0f;
    slow.quickTime = 0.05f;
    ASSERT_TRUE (voice.start (first.get(), startAt (0), slow, 0, 0));
    renderVoice (voice, 100);

    voice.beginQuickFade (true);
    voice.releaseIfSustained();
    voice.setPendingNote (second.get(), startAt (0), flatEnvelope(), 1, 0);
    EXPECT_TRUE (voice.isPending());
    EXPECT_TRUE (voice.isSustainedReleased());

    int fade = 0;
    // The change of region marks the end of the fade, since isActive() stays true across the
    // hand-over.
    while (voice.getRegion() == first.get() && fade < 10000)
    {
        float l, r;
        voice.renderFrame (l, r);
        ++fade;
    }
    // The old note's end is reported although the voice goes on with the next one.
    EXPECT_EQ (listener.finished, 1);
    EXPECT_LE (fade, 100);                 // about 1 ms at 44.1 kHz
    EXPECT_GE (fade, 30);
    EXPECT_TRUE (voice.isActive());
    EXPECT_FALSE (voice.isPending());
    EXPECT_EQ (voice.getRegion(), second.get());
    EXPECT_EQ (voice.getChannelSlot(), 1);
    float l, r;
    voice.renderFrame (l, r);
    // The call that finishes the fade uses up nothing of the new note, which begins here at its
    // frame 0.
    EXPECT_EQ (l, frameOf (*second, 0, 0));
}

// For a note that is not sustainable the cut does nothing at all: it neither starts a release nor
// leaves the mark that the stolen voice above carries.
TEST (MemoryVoice, CutOnlyTouchesSustainableVoices)
{
    MemoryRig rig;
    auto info = startAt (0);
    info.sustainable = false;
    ASSERT_TRUE (rig.voice.start (rig.region.get(), info, flatEnvelope(), 0, 0));
    rig.voice.releaseIfSustained();
    EXPECT_FALSE (rig.voice.isReleased());
    EXPECT_FALSE (rig.voice.isSustainedReleased());
}

// Starting a voice takes a use of the file, and its end only queues the giving back. The count
// therefore stays at 1 until refillVoices works through the queue, and the file closes when it
// drops to 0.
TEST (MemoryVoice, FinishedFilesAreClosedByTheDiskThreadsPass)
{
    MemoryRig rig ({ .channels = 1, .frames = 100 });
    ASSERT_EQ (rig.files.file->getUseCount(), 0);
    ASSERT_TRUE (rig.voice.start (rig.region.get(), startAt (0), flatEnvelope(), 0, 0));
    EXPECT_EQ (rig.files.file->getUseCount(), 1);
    renderVoice (rig.voice, 200);
    EXPECT_FALSE (rig.voice.isActive());
    EXPECT_EQ (rig.voice.getQueuedCloseCount(), 1);
    EXPECT_EQ (rig.files.file->getUseCount(), 1);   // the audio thread never closes

    // No disk thread runs in this rig; the test makes the same call that the disk thread's client
    // makes, so the moment of the close is fixed.
    KQVoice* voices[] { &rig.voice };
    refillVoices (voices);
    EXPECT_EQ (rig.voice.getQueuedCloseCount(), 0);
    EXPECT_EQ (rig.files.file->getUseCount(), 0);
    EXPECT_FALSE (rig.files.file->isOpen());
}

TEST (MemoryVoice, ModulatorShapesPitchAndGain)
{
    MemoryRig rig ({ .channels = 1, .frames = 30000 });
    ASSERT_TRUE (rig.voice.start (rig.region.get(), startAt (0), flatEnvelope(), 0, 0));
    // With no delay and no attack the modulation is at full depth from the start, so the loop
    // below can see its whole range.
    rig.voice.setModulatorParameter (KQVoiceModulator::delayMs, 0.0f);
    rig.voice.setModulatorParameter (KQVoiceModulator::attackMs, 0.0f);
    rig.voice.setModulatorParameter (KQVoiceModulator::amountTarget, 1.0f);
    rig.voice.setModulatorParameter (KQVoiceModulator::pitchDepthCents, 200.0f);
    rig.voice.startModulator();
    ASSERT_TRUE (rig.voice.isModulatorActive());
    double lowest = 10.0, highest = 0.0;
    // Even at the highest step, about 1.1225, 20000 frames cover less than 22500 of the 30000 in
    // the sample, so the voice cannot end during the measurement.
    for (int i = 0; i < 20000; ++i)
    {
        float l, r;
        rig.voice.renderFrame (l, r);
        lowest = std::min (lowest, rig.voice.getStep());
        highest = std::max (highest, rig.voice.getStep());
    }
    EXPECT_GE (lowest, 1.0);                  // u runs 0..1: the vibrato only raises the pitch
    EXPECT_GT (highest, 1.08);                // towards 2 semitones at full amount
    // 200 cents are a ratio of 2^(200 / 1200), about 1.12246, just under this limit; the 1.08
    // above is about 133 cents.
    EXPECT_LT (highest, 1.1225);
    rig.voice.resetModulator();
    EXPECT_FALSE (rig.voice.isModulatorActive());
}
} // namespace
