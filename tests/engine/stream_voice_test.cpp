// Disk-streaming voices: the same regions played from memory and streamed give the same samples; block
// switching, pauses, late blocks, purged regions and restarts.

#include "tests/engine/voice_fixtures.h"
#include "tests/support/SameSamples.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

using namespace zev::test;

namespace
{
// One note as play() starts it, so the memory voice and the streamed voice get identical input.
// The defaults describe a unison note from the first frame with no note off, glide, bend or
// vibrato, and a case sets just the fields it is about.
struct Note
{
    // In frames, and fractional or negative on purpose: 0.5 starts between two frames, and -300
    // delays the start.
    double start = 0.0;
    int transpose = 0;
    int startBlock = 0;           // a split start: startOffset = startBlock x block frames
    KQVoiceEnvelope::Settings envelope;
    // Compared with the frame index in play(), which starts at 0, so -1 never matches and the note
    // is never released.
    int releaseAt = -1;           // frame of the note off
    double rampFrom = 1.0, rampStep = 0.0;
    bool bendable = false;
    bool vibrato = false;
};

// What play() returns: interleaved stereo of the full requested length, with frames telling how
// much of it the voice rendered before it ended.
struct Render
{
    std::vector<float> samples;
    int frames = 0;
};

// A template, so both voice types go through the same calls in the same order and a difference in
// the result comes from the voice. Pass the streamed voice again as paced to have the disk keep up
// with it, or null to render without pacing.
template <typename Voice>
Render play (Voice& voice, KQSampleRegion& region, const Note& n, int frames, const KQDSVoice* paced, int blockFrames)
{
    auto info = startAt (n.start, 100.0f);
    info.transpose = n.transpose;
    info.startBlock = n.startBlock;
    // Widened before the multiplication, so the product is computed in 64 bits. Start block 2 with
    // blocks of 256 frames gives an offset of 512.
    info.startOffset = (std::int64_t) n.startBlock * blockFrames;
    info.bendable = n.bendable;
    voice.setPitchRamp (n.rampFrom, n.rampStep, 1.0);
    // An EXPECT, because GoogleTest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE (voice.start (&region, info, n.envelope, 0, 0));
    if (n.vibrato)
    {
        startVibrato (voice, 5.0f, 20.0f, 150.0f, 6.0f);
    }

    Render out;
    // Sized and zeroed up front, so frames after the voice ends compare as silence and both
    // results have the same length.
    out.samples.assign ((std::size_t) frames * 2, 0.0f);
    for (int i = 0; i < frames && voice.isActive(); ++i)
    {
        // Applied before the frame is rendered, so frame releaseAt is the first one rendered after
        // the note off, in both voices.
        if (i == n.releaseAt)
            voice.startRelease();
        // Must come before the render call: the refills the voice has requested are served before
        // it can need them, however fast this loop runs compared with real time.
        if (paced != nullptr)
            paceStream (*paced);
        voice.renderFrame (out.samples[(std::size_t) i * 2], out.samples[(std::size_t) i * 2 + 1]);
        out.frames = i + 1;
    }
    return out;
}

// One row of the equality table. Rows are filled in by position, so changing the order of the
// fields changes what existing rows mean; bend and paced come last because few rows set them.
struct EqualityCase
{
    const char* name;
    SampleSpec sample;
    int blockFrames;
    float engineRate;
    Note note;
    // An upper limit. Several rows ask for more than the sample holds, such as 7000 frames of a
    // 6000-frame sample, so the frame on which each voice stops is compared too.
    int frames;
    float bend = 1.0f;
    // False leaves the streamed voice to wait for the disk thread by itself, through the host's
    // waitForDisk.
    bool paced = true;
};

// Plays one case from memory and from the stream, then requires the same length and the same
// samples. The two voices have separate hosts, so neither render can affect the other's state.
void expectSameOutput (const EqualityCase& c)
{
    SCOPED_TRACE (c.name);
    SampleFileFixture files ({ c.sample });
    auto memoryRegion = files.makeRegion (0, false);
    auto streamRegion = files.makeRegion (0, true, c.blockFrames);

    KQVoiceHost memoryHost, streamHost (2, c.blockFrames);
    // Both hosts need the same rate and bend, or the two voices would step through the sample at
    // different speeds.
    for (auto* h : { &memoryHost, &streamHost })
    {
        h->sampleRate = c.engineRate;
        h->pitchBendRatio = c.bend;
    }
    // A block that is not there yet is waited for instead of being played as silence at once, so a
    // slow machine does not change the result.
    streamHost.waitForDisk = true;

    KQMemoryVoice memory (memoryHost, nullptr);
    KQDSVoice stream (streamHost, nullptr, c.blockFrames);
    DiskRig disk (streamHost);   // declared after the voice: stopped before the voice goes
    disk.client.voices = { &stream };

    const auto expected = play (memory, *memoryRegion, c.note, c.frames, nullptr, c.blockFrames);
    const auto got = play (stream, *streamRegion, c.note, c.frames, c.paced ? &stream : nullptr, c.blockFrames);

    // The wait for the disk is bounded, and a block that misses it is counted and played as
    // silence. Checking the count first tells a slow disk apart from wrong samples.
    EXPECT_EQ (streamHost.lateStreamBlocks.load(), 0);
    ASSERT_EQ (got.frames, expected.frames);
    expectSameSamples (expected.samples, got.samples, "memory", "streamed", 0.1f);
}

// An envelope with a non-zero attack, decay and release and a sustain below full level, so the
// gain keeps moving while blocks are switched.
KQVoiceEnvelope::Settings shaped()
{
    KQVoiceEnvelope::Settings e;
    e.attackTime = 0.01f;
    e.decayTime = 0.2f;
    e.sustainDb = -6.0f;
    e.releaseTime = 0.05f;
    e.curveType = KQVoiceEnvelope::linear;
    return e;
}

TEST (StreamVoice, PlaysExactlyWhatTheMemoryVoicePlays)
{
    // Cue and loop points are placed against the block size. A cue of 1000 is exactly 10 blocks of
    // 100, while 700 lies 188 frames into block 2 of 256, past its middle. Keep those relations
    // when changing a number, or the row no longer tests what its name says.
    const std::vector<EqualityCase> cases {
        { "stereo 16-bit, block 256, unison, to the end",
          { .channels = 2, .width = 2, .frames = 6000 }, 256, 44100.0f, {}, 7000 },
        { "mono 24-bit, block 64, 48 kHz, up a fourth",
          { .channels = 1, .width = 3, .frames = 5000, .seed = 2 }, 64, 48000.0f, { .transpose = 5 }, 6000 },
        { "block of 100 frames, down a fifth, cue on a block boundary",
          { .channels = 2, .frames = 6000, .cueStart = 1000, .seed = 3 }, 100, 44100.0f, { .transpose = -7 }, 12000 },
        { "cue in the second half of a block, an octave up",
          { .channels = 2, .frames = 9000, .cueStart = 700, .seed = 4 }, 256, 44100.0f, { .transpose = 12 }, 6000 },
        { "short loop inside the first block, many passes",
          { .channels = 2, .frames = 3000, .useLoop = 2, .loopStart = 100, .loopEnd = 400, .seed = 5 }, 256, 39000.0f,
          { .transpose = 3 }, 8000 },
        { "long loop over many blocks, an octave down",
          { .channels = 1, .width = 3, .frames = 12000, .useLoop = 2, .loopStart = 2000, .loopEnd = 9000, .seed = 6 },
          512, 44100.0f, { .transpose = -12 }, 30000 },
        { "loop followed while playing only (mode 1)",
          { .channels = 2, .frames = 6000, .useLoop = 1, .loopStart = 1500, .loopEnd = 5000, .seed = 7 }, 256, 44100.0f,
          { .transpose = 2 }, 15000 },
        { "mode 1 loop with a cue",
          { .channels = 2, .frames = 6000, .useLoop = 1, .loopStart = 1500, .loopEnd = 4000, .cueStart = 600, .seed = 8 },
          128, 48000.0f, {}, 12000 },
        { "start beyond the preload",
          { .channels = 2, .frames = 8000, .seed = 9 }, 256, 44100.0f, { .start = 3000, .transpose = 1 }, 6000 },
        { "start past the end of a loop",
          { .channels = 2, .frames = 6000, .useLoop = 2, .loopStart = 1000, .loopEnd = 3000, .seed = 10 }, 256,
          44100.0f, { .start = 4321 }, 6000 },
        { "delayed start",
          { .channels = 1, .frames = 4000, .seed = 11 }, 128, 44100.0f, { .start = -300, .transpose = -3 }, 5000 },
        { "start between frames",
          { .channels = 2, .frames = 4000, .seed = 12 }, 64, 44100.0f, { .start = 0.5 }, 5000 },
        { "split start in the third preloaded block",
          { .channels = 2, .frames = 8000, .cueStart = 900, .seed = 13 }, 256, 44100.0f,
          { .start = 37, .transpose = 4, .startBlock = 2 }, 8000 },
        { "envelope with release, bend and a glide",
          { .channels = 2, .frames = 20000, .seed = 14 }, 256, 44100.0f,
          { .envelope = shaped(), .releaseAt = 5000, .rampFrom = 0.8, .rampStep = 0.0001, .bendable = true }, 12000, 1.05f },
        { "vibrato over a loop",
          { .channels = 2, .frames = 5000, .useLoop = 2, .loopStart = 2500, .loopEnd = 4800, .seed = 15 }, 256,
          44100.0f, { .vibrato = true }, 20000 },
        { "waiting for the disk without help",
          { .channels = 2, .frames = 4000, .seed = 16 }, 512, 44100.0f, { .transpose = 7 }, 4000, 1.0f, false },
    };

    // A failed ASSERT inside expectSameOutput leaves that call alone, so the remaining cases still
    // run.
    for (const auto& c : cases)
        expectSameOutput (c);
}

//==============================================================================
struct StreamRig
{
    // The voice is handed to the disk client last, once it and its region exist.
    explicit StreamRig (SampleSpec spec, int blockFrames = 256) : files ({ spec }), host (2, blockFrames), disk (host)
    {
        region = files.makeRegion (0, true, blockFrames);
        voice = std::make_unique<KQDSVoice> (host, &listener, blockFrames);
        disk.client.voices = { voice.get() };
    }

    // Members are destroyed in reverse order, so the voices and the region would go before the
    // disk rig. Stopping here waits for a pass under way and ensures that no later one walks a
    // destroyed voice.
    ~StreamRig() { disk.thread.stop(); }

    /** A second voice on the same region and disk thread. */
    KQDSVoice& addVoice()
    {
        // The pause returns once the current pass is over, so push_back can move the list's
        // storage without a pass reading it at the same time.
        const KQDiskThread::ScopedPause noPass (disk.thread);
        // Takes the first voice's block size, since a voice refuses a region whose blocks differ
        // from its own.
        second = std::make_unique<KQDSVoice> (host, nullptr, voice->getBlockFrames());
        disk.client.voices.push_back (second.get());
        return *second;
    }

    SampleFileFixture files;
    KQVoiceHost host;
    DiskRig disk;
    CountingListener listener;
    std::unique_ptr<KQSampleRegion> region;
    std::unique_ptr<KQDSVoice> voice, second;

    // Discards the output and stops at the position or when the voice ends, so a position past the
    // end of the sample simply plays the note out.
    void renderTo (double position)
    {
        float l, r;
        while (voice->isActive() && voice->getPosition() < position)
            voice->renderFrame (l, r);
    }
};

TEST (StreamVoice, SwitchesBuffersAfterThePreloadAndRequestsTheOneItLeaves)
{
    // Cue in the first half of block 2: blocks 0..2 are preloaded, the stream starts at 3 x 256.
    StreamRig rig ({ .channels = 2, .frames = 20000, .cueStart = 2 * 256 + 10 });
    ASSERT_EQ (rig.region->getPreloadEnd(), 3 * 256);
    // With the disk thread held, requests stay pending and can be counted exactly.
    rig.disk.thread.pause();

    ASSERT_TRUE (rig.voice->start (rig.region.get(), startAt (0), flatEnvelope(), 0, 0));
    // -1 stands for playing from the preloaded blocks; 0 and 1 are the two stream buffers.
    EXPECT_EQ (rig.voice->getCurrentBuffer(), -1);
    EXPECT_EQ (rig.voice->getPendingRefillCount(), 2);        // both buffers at start

    rig.renderTo (2 * 256);
    EXPECT_EQ (rig.voice->getCurrentBuffer(), -1);
    EXPECT_EQ (rig.voice->getCurrentPreloadedBlock(), 2);
    rig.renderTo (3 * 256);
    EXPECT_EQ (rig.voice->getCurrentBuffer(), 0);
    EXPECT_EQ (rig.voice->getPendingRefillCount(), 2);        // nothing left behind yet
    EXPECT_EQ (rig.host.lateStreamBlocks.load(), 1);          // the paused thread filled nothing

    // Set to 1 so that the zeros below prove the voice wrote silence rather than leaving the
    // values alone.
    float l = 1.0f, r = 1.0f;
    rig.voice->renderFrame (l, r);
    EXPECT_EQ (l, 0.0f);                                      // a late block is silence, never stale data
    EXPECT_EQ (r, 0.0f);

    // Stream block n starts at (3 + n) x 256 and plays from buffer n mod 2. Entering block 1 at
    // 1024 leaves buffer 0, which is requested again: 2 + 1 = 3 pending. Entering block 2 at 1280
    // does the same for buffer 1, giving 4.
    rig.renderTo (4 * 256);
    EXPECT_EQ (rig.voice->getCurrentBuffer(), 1);
    EXPECT_EQ (rig.voice->getPendingRefillCount(), 3);        // buffer 0 again, for block 2 of the stream
    rig.renderTo (5 * 256);
    EXPECT_EQ (rig.voice->getCurrentBuffer(), 0);
    EXPECT_EQ (rig.voice->getPendingRefillCount(), 4);

    // Served on the first wake-up after the pause ends.
    rig.disk.thread.resume();
    // Works off all four requests, the outdated ones included, so the buffers end up holding the
    // blocks needed next.
    paceStream (*rig.voice);
    EXPECT_EQ (rig.voice->getPendingRefillCount(), 0);
    // Block 6 starts at 1536, which is stream block 3 in buffer 1, the first switch after the disk
    // thread resumed.
    rig.renderTo (6 * 256 + 5);
    rig.voice->renderFrame (l, r);
    EXPECT_NE (l, 0.0f);
}

namespace
{
/** Takes JUCE's log lines for its lifetime. */
struct CapturedLog final : juce::Logger
{
    // JUCE has one current logger for the whole process and does not take ownership of it, so the
    // destructor must unregister this object before it goes.
    CapturedLog() { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override
    {
        // Lines arrive from the disk rig's watch thread while the test reads them, so both sides
        // take the lock.
        const std::lock_guard<std::mutex> sl (lock);
        lines.add (message);
    }
    juce::StringArray get()
    {
        const std::lock_guard<std::mutex> sl (lock);
        return lines;
    }
    std::mutex lock;
    juce::StringArray lines;
};
} // namespace

TEST (StreamVoice, AnOfflineRenderTheDiskNeverServesWaitsOnceAndLogsOneLineSayingWhatToDo)
{
    // Declared before the rig, so the rig's threads are stopped before the logger is unregistered.
    CapturedLog log;
    StreamRig rig ({ .channels = 2, .frames = 40 * 256, .seed = 41 });
    rig.host.waitForDisk = true;
    rig.disk.thread.pause();                                  // no read ever arrives

    ASSERT_TRUE (rig.voice->start (rig.region.get(), startAt (0), flatEnvelope(), 0, 0));
    const auto started = std::chrono::steady_clock::now();
    // Block 0 is preloaded, so the voice enters stream blocks at 256, 512 and so on up to 2560:
    // ten switches, hence the ten late blocks expected below.
    rig.renderTo (10 * 256);                                  // into the tenth stream block after the preloaded one
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    EXPECT_GE (seconds, 2.9) << "the first block is waited for in full";
    // If each of the ten blocks waited the full bound, the render would take at least 29 seconds.
    EXPECT_LT (seconds, 6.0) << "then each block waits one step, not the whole bound again";
    EXPECT_EQ (rig.host.lateStreamBlocks.load(), 10);
    EXPECT_TRUE (rig.host.streamStarved.load());

    // The audio thread only counted; the watch thread writes the line.
    for (int i = 0; i < 500 && rig.disk.thread.getStarvedLogCount() == 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    // Read after the poll above, which gives the watch thread up to 500 x 10 ms = 5 s to write its
    // line.
    const auto lines = log.get();
    // Ten late blocks belong to one starved spell and give a single line.
    ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
    EXPECT_EQ (rig.disk.thread.getStarvedReportCount(), 1);
    EXPECT_TRUE (lines[0].startsWith ("Quorl Zev: an offline render waited in vain")) << lines[0];
    EXPECT_TRUE (lines[0].contains ("held paused")) << lines[0];
    EXPECT_TRUE (lines[0].contains ("Check that the drive holding the sample library is connected")) << lines[0];

    // Once the disk serves again, the next block ends the starved state and plays.
    rig.disk.thread.resume();
    paceStream (*rig.voice);
    // Crosses into blocks 11 and 12, at 2816 and 3072, both read after the resume.
    rig.renderTo (12 * 256 + 10);
    EXPECT_FALSE (rig.host.streamStarved.load());
    float l = 0.0f, r = 0.0f;
    rig.voice->renderFrame (l, r);
    EXPECT_NE (l, 0.0f);
    EXPECT_EQ (log.get().size(), 1);
}

TEST (StreamVoice, TheStarvedStreamLineSaysWhatTheDiskThreadWasDoing)
{
    // One row for each wording. A pass time above zero is reported in seconds, 4200 ms as 4.2 s;
    // with none, a pause is named, then a stopped thread, and the last row is what remains when
    // nothing explains the gap.
    const struct
    {
        std::int64_t passMs;
        bool paused, running;
        const char* says;
    } cases[] = {
        { 4200, false, true, "the disk thread has been inside one read for 4.2 s" },
        { 0, true, true, "the disk thread is held paused" },
        { 0, false, false, "the disk thread is not running" },
        { 0, false, true, "the disk thread ran without reading it" },
    };
    for (const auto& c : cases)
    {
        const auto line = KQDiskThread::starvedStreamMessage (c.passMs, c.paused, c.running);
        EXPECT_TRUE (line.contains (c.says)) << line;
        EXPECT_TRUE (line.contains ("then render again")) << line;
    }
}

TEST (StreamVoice, ANoteThatEndsInsideItsPreloadReadsNothing)
{
    // 200 frames fit the first block of 256: the disk thread has nothing to read for the note.
    StreamRig rig ({ .channels = 2, .frames = 200 });
    // Without the pause, a count of zero could also mean that a request had been made and already
    // served.
    rig.disk.thread.pause();
    ASSERT_TRUE (rig.voice->start (rig.region.get(), startAt (0), flatEnvelope(), 0, 0));
    EXPECT_EQ (rig.voice->getPendingRefillCount(), 0);
    rig.renderTo (1000.0);
    EXPECT_FALSE (rig.voice->isActive());
    EXPECT_EQ (rig.host.lateStreamBlocks.load(), 0);
    rig.disk.thread.resume();
}

TEST (StreamVoice, RestartNeverPlaysTheBlocksOfTheNoteBefore)
{
    // Different seeds give the two samples different content, so a block left over from note A
    // would show up in note B.
    SampleFileFixture files ({ { .channels = 2, .frames = 20000, .seed = 21 }, { .channels = 2, .frames = 20000, .seed = 22 } });
    auto a = files.makeRegion (0, true, 128);
    auto b = files.makeRegion (1, true, 128);
    auto bMemory = files.makeRegion (1, false);

    KQVoiceHost host (2, 128), memoryHost;
    KQDSVoice voice (host, nullptr, 128);
    DiskRig disk (host);
    disk.client.voices = { &voice };

    // Note A runs far ahead of a paused disk thread, so grants for A pile up; then the voice is stolen.
    disk.thread.pause();
    ASSERT_TRUE (voice.start (a.get(), startAt (0), flatEnvelope(), 0, 0));
    // At one source frame per output frame, 2000 frames cross fifteen borders of 128-frame blocks,
    // and each switch within the stream adds another request that the paused thread cannot serve.
    renderVoice (voice, 2000);
    voice.beginQuickFade (true);
    voice.releaseIfSustained();
    // The note is parked until the quick fade is over. The 200 frames rendered next must outlast
    // the fade, which the region check confirms.
    voice.setPendingNote (b.get(), startAt (0), flatEnvelope(), 0, 0);
    renderVoice (voice, 200);
    ASSERT_EQ (voice.getRegion(), b.get());
    disk.thread.resume();
    paceStream (voice);
    // Late blocks were expected while the disk thread was paused. Clearing the count makes the
    // final check cover just the frames compared below.
    host.lateStreamBlocks = 0;

    // Note B started inside the fade; compare it from its start with a memory voice.
    host.waitForDisk = true;
    KQMemoryVoice reference (memoryHost, nullptr);
    ASSERT_TRUE (reference.start (bMemory.get(), startAt (0), flatEnvelope(), 0, 0));
    const double played = voice.getPosition();
    ASSERT_TRUE (reference.getPosition() == 0.0);
    // Brings the reference to the frame the streamed voice has reached, one source frame per call.
    // The half-frame margin absorbs rounding: a position of 150 gives p = 0 to 149, which is 150
    // calls.
    for (double p = 0.0; p < played - 0.5; p += 1.0)
    {
        float l, r;
        reference.renderFrame (l, r);
    }
    for (int i = 0; i < 3000; ++i)
    {
        float l1, r1, l2, r2;
        voice.renderFrame (l1, r1);
        reference.renderFrame (l2, r2);
        ASSERT_EQ (l1, l2) << i;
        ASSERT_EQ (r1, r2) << i;
    }
    EXPECT_EQ (host.lateStreamBlocks.load(), 0);
}

TEST (StreamVoice, PurgedRegionCachesItsFirstBlockForTheNextVoice)
{
    // Set just while the rig builds its region, so that one starts out purged and the regions made
    // later are not affected.
    purgeAtStart = true;
    StreamRig rig ({ .channels = 2, .frames = 5000, .seed = 31 });
    purgeAtStart = false;
    ASSERT_EQ (rig.region->getPurgeState(), KQSampleRegion::purged);
    ASSERT_EQ (rig.region->getPreloadEnd(), 0);
    ASSERT_EQ (rig.region->getCountedBytes(), 0);

    rig.host.waitForDisk = true;
    ASSERT_TRUE (rig.voice->start (rig.region.get(), startAt (0), flatEnvelope(), 0, 0));
    EXPECT_EQ (rig.voice->getCurrentBuffer(), 0);             // nothing preloaded: straight to the stream
    // Serving the voice's first request also stores that block in the region, which is why the
    // preload end moves from 0 to 256.
    paceStream (*rig.voice);
    EXPECT_EQ (rig.region->getPurgeState(), KQSampleRegion::firstBlockCached);
    EXPECT_EQ (rig.region->getPreloadEnd(), 256);
    EXPECT_GT (rig.region->getCountedBytes(), 0);

    auto memory = rig.files.makeRegion (0, false);
    KQVoiceHost memoryHost;
    KQMemoryVoice reference (memoryHost, nullptr);
    ASSERT_TRUE (reference.start (memory.get(), startAt (0), flatEnvelope(), 0, 0));
    // 6000 frames of a 5000-frame sample, so the end of the note is compared as well.
    EXPECT_EQ (renderVoice (*rig.voice, 6000), renderVoice (reference, 6000));

    auto& next = rig.addVoice();
    ASSERT_TRUE (next.start (rig.region.get(), startAt (0), flatEnvelope(), 0, 0));
    // Starting a voice on the cached block marks it as used, and this voice begins in the preload
    // where the first one had to begin in the stream.
    EXPECT_EQ (rig.region->getPurgeState(), KQSampleRegion::cachedAndUsed);
    EXPECT_EQ (next.getCurrentBuffer(), -1);                  // plays the cached block
    KQMemoryVoice again (memoryHost, nullptr);
    ASSERT_TRUE (again.start (memory.get(), startAt (0), flatEnvelope(), 0, 0));
    EXPECT_EQ (renderVoice (next, 6000), renderVoice (again, 6000));
    EXPECT_EQ (rig.host.lateStreamBlocks.load(), 0);
}

TEST (StreamVoice, RefusesRegionsItCannotHold)
{
    SampleFileFixture files ({ { .channels = 2, .frames = 3000 }, { .channels = 1, .frames = 3000 } });
    auto wrongBlocks = files.makeRegion (0, true, 512);
    auto stereo = files.makeRegion (0, true, 256);
    auto mono = files.makeRegion (1, true, 256);

    KQVoiceHost stereoHost (2, 256), monoHost (1, 256);
    KQDSVoice voice (stereoHost, nullptr, 256);
    // The region is cut into blocks of 512 frames and the voice's buffers hold 256.
    EXPECT_FALSE (voice.start (wrongBlocks.get(), startAt (0), flatEnvelope(), 0, 0));
    EXPECT_FALSE (voice.isActive());
    KQDSVoice monoVoice (monoHost, nullptr, 256);
    EXPECT_FALSE (monoVoice.start (stereo.get(), startAt (0), flatEnvelope(), 0, 0));
    // The same voice accepts a mono region, so the refusal above came from the channel count and
    // left the voice usable.
    EXPECT_TRUE (monoVoice.start (mono.get(), startAt (0), flatEnvelope(), 0, 0));
}

TEST (StreamVoice, BuffersAreCountedInTheHostsStreamMemory)
{
    KQVoiceHost host (2, 4096);
    {
        KQDSVoice a (host, nullptr, 4096);
        KQDSVoice b (host, nullptr, 4096);
        // Two voices, each with two buffers of two channels x 4096 frames x 4 bytes = 65536 bytes,
        // make 131072 bytes or 0.125 MB.
        EXPECT_FLOAT_EQ (host.streamMemoryMB.load(), 2.0f * (2.0f * 2.0f * 4096.0f * 4.0f) / 1048576.0f);
        EXPECT_EQ (a.getBufferBytes(), 2u * 2u * 4096u * sizeof (float));
    }
    // Both voices are gone by now, and each has taken its share off the total again.
    EXPECT_FLOAT_EQ (host.streamMemoryMB.load(), 0.0f);
}
} // namespace
