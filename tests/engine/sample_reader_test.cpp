/*
 * Checks how samples are read out of compact files: header validation, conversion of 16-bit and
 * 24-bit audio to float, looped reads with their crossfade, and the use count of a shared file.
 * The tests write ramp samples or handmade headers into a temporary home, open a sample by its
 * offset and compare the floats with values computed from the frame number. Opening a sample
 * checks its header and gives back its own use of the file, so a test that reads frames first
 * opens the file itself and closes it afterwards. Later tests share one file between two threads
 * and feed the header check mutated files.
 */
#include "tests/engine/sample_fixtures.h"
#include "tools/fuzz/Mutator.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using zev::test::rampFloat;
using zev::test::RampSpec;
using zev::test::TempHome;
using zev::test::writeRampFile;
using HR = KQWaveReader::HeaderResult;

namespace
{
// One header to write and the result the check must give. The refused rows depart from a
// well-formed sample in one respect, so the expected code can have just one cause.
struct HeaderCase
{
    const char* what;
    int channels, width;
    std::uint64_t frames;
    const char* magic;
    const char* tag;
    std::size_t pcmBytes;   // bytes of audio actually written after the header
    HR expected;
};

// A temporary home with a path for one compact file, which the test itself must write. The home is
// declared before the path because the path is built from it.
class ReaderFile
{
public:
    ReaderFile() : path (home.home().getChildFile ("samples.kqs")) {}

    // Makes a new object on each call, with a use count of its own. A test that checks the count
    // or shares the file between readers must keep one result and pass that around.
    std::shared_ptr<KQDBFile> file() const { return std::make_shared<KQDBFile> ("DB", "samples.kqs", path); }

    TempHome home;
    juce::File path;
};
} // namespace

TEST (SampleReader, HeaderChecksAcceptOnlyWellFormedSamples)
{
    // The audio bytes match the header's own claim where they can: 3 channels of 2 bytes and 10
    // frames get 60 bytes, so the channel byte is the one thing wrong. For the length check, 11
    // mono 16-bit frames need 22 bytes and find 20. The absurd count is 2^62 frames of 6 bytes, a
    // product that does not fit in 64 bits and wraps to 2^63, and it must still be refused as too
    // long.
    const HeaderCase cases[] = {
        { "mono 16-bit", 1, 2, 10, kqsample::kMagic, "boom", 20, HR::ok },
        { "stereo 24-bit", 2, 3, 10, kqsample::kMagic, "boom", 60, HR::ok },
        { "channel byte 0", 0, 2, 10, kqsample::kMagic, "boom", 20, HR::badChannels },
        { "channel byte 3", 3, 2, 10, kqsample::kMagic, "boom", 60, HR::badChannels },
        { "width byte 1", 1, 1, 10, kqsample::kMagic, "boom", 20, HR::badWidth },
        { "width byte 4", 1, 4, 10, kqsample::kMagic, "boom", 40, HR::badWidth },
        { "frame count 0", 1, 2, 0, kqsample::kMagic, "boom", 20, HR::badFrameCount },
        { "tag Boom", 1, 2, 10, kqsample::kMagic, "Boom", 20, HR::badTag },
        { "tag BOOM", 1, 2, 10, kqsample::kMagic, "BOOM", 20, HR::badTag },
        { "magic in another case", 1, 2, 10, "KqwvPleaseDontHack", "boom", 20, HR::badMagic },
        { "frames past the end of the file", 1, 2, 11, kqsample::kMagic, "boom", 20, HR::pastEndOfFile },
        { "absurd frame count", 2, 3, 0x4000000000000000ull, kqsample::kMagic, "boom", 60, HR::pastEndOfFile },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ReaderFile f;
        {
            // The writer lives in its own block, so it is finished and destroyed before the reader
            // opens the same path.
            KQCompactFileWriter w (f.path);
            const auto h = KQCompactFileWriter::makeHeader (c.channels, c.width, c.frames, c.magic, c.tag);
            w.addRaw (h.data(), h.size());
            const std::vector<std::uint8_t> pcm (c.pcmBytes, 0x11);
            w.addRaw (pcm.data(), pcm.size());
            ASSERT_TRUE (w.finish());
        }
        // Kept in a variable so that the use count checked below belongs to the object the reader
        // was given.
        const auto file = f.file();
        KQWaveReader reader;
        EXPECT_EQ (reader.openSample (file, 0, 0), c.expected == HR::ok);
        EXPECT_EQ (reader.getHeaderResult(), c.expected);
        EXPECT_EQ (file->getUseCount(), 0) << "the check closes the file on every path";
        EXPECT_FALSE (file->isOpen());
        if (c.expected == HR::ok)
        {
            EXPECT_EQ (reader.getChannelCount(), c.channels);
            EXPECT_EQ (reader.getSampleWidth(), c.width);
            EXPECT_EQ (reader.getFrameCount(), c.frames);
        }
    }
}

// Covers opening at a nonzero offset, where the second sample's header must be found behind the
// first one's audio, and the ways an open can fail before there is a whole header to judge.
TEST (SampleReader, HeaderAtAnOffsetAndShortOrMissingFiles)
{
    ReaderFile f;
    const auto offsets = writeRampFile (f.path, { { 1, 2, 100 }, { 2, 3, 50 } });
    KQWaveReader second;
    ASSERT_TRUE (second.openSample (f.file(), (std::uint64_t) offsets[1], 0));
    EXPECT_EQ (second.getChannelCount(), 2);
    EXPECT_EQ (second.getFrameCount(), 50u);

    KQWaveReader pastEnd;
    // Ten bytes before the end of the file there is no room for a whole header, so the result is
    // shortHeader and not a complaint about one of its fields.
    EXPECT_FALSE (pastEnd.openSample (f.file(), (std::uint64_t) f.path.getSize() - 10, 0));
    EXPECT_EQ (pastEnd.getHeaderResult(), HR::shortHeader);

    KQWaveReader missing;
    EXPECT_FALSE (missing.openSample (std::make_shared<KQDBFile> ("DB", "gone.kqs", f.home.home().getChildFile ("gone.kqs")), 0, 0));
    EXPECT_EQ (missing.getHeaderResult(), HR::cannotOpen);

    KQWaveReader unnamed;
    EXPECT_FALSE (unnamed.openSample (std::make_shared<KQDBFile> ("DB", "", juce::File()), 0, 0));
}

// The results are compared without a tolerance. A float has 24 significant bits, enough for every
// 16-bit or 24-bit integer, and dividing by a power of two changes just the exponent. For example,
// -32768 must become exactly -1.
TEST (SampleReader, ConversionIsExactForBothWidths)
{
    const std::int16_t values16[] = { -32768, -32767, -1, 0, 1, 255, 256, 32767 };
    for (auto v : values16)
    {
        const std::uint8_t bytes[] = { (std::uint8_t) (v & 0xff), (std::uint8_t) ((v >> 8) & 0xff) };
        // A value no conversion can produce, so an output that was never written fails the
        // comparison.
        float out = 99.0f;
        KQWaveReader::convert16 (bytes, &out, 1);
        EXPECT_EQ (out, std::ldexp ((float) v, -15)) << v;
    }

    const std::int32_t values24[] = { -8388608, -8388607, -65536, -1, 0, 1, 0x123456, 8388607 };
    for (auto v : values24)
    {
        // The unsigned copy holds the two's complement bits, and its low three bytes are the
        // sample with the lowest byte first: -8388608 becomes 00 00 80 and 0x123456 becomes 56 34
        // 12.
        const auto u = (std::uint32_t) v;
        const std::uint8_t bytes[] = { (std::uint8_t) u, (std::uint8_t) (u >> 8), (std::uint8_t) (u >> 16) };
        float out = 99.0f;
        KQWaveReader::convert24 (bytes, &out, 1);
        EXPECT_EQ (out, std::ldexp ((float) v, -23)) << v;
    }

    // Through a file: byte order and interleaving of both widths.
    ReaderFile f;
    const auto offsets = writeRampFile (f.path, { { 2, 2, 300 }, { 2, 3, 300 } });
    for (int i = 0; i < 2; ++i)
    {
        const int width = i == 0 ? 2 : 3;
        KQWaveReader reader;
        ASSERT_TRUE (reader.openSample (f.file(), (std::uint64_t) offsets[(std::size_t) i], 0));
        // The header check has closed the file again, so the reads need a use of their own, given
        // back by the close below.
        ASSERT_TRUE (reader.getFile()->open());
        std::vector<float> buffer (600);
        // The return value is the position after the read, here 300 frames, while the buffer holds
        // 600 floats for the two channels. The right channel is negative, so swapped channels
        // would show as wrong signs.
        EXPECT_EQ (reader.readFrames (buffer.data(), 0, 300, 0, 0, 0, false), 300u);
        for (std::uint64_t fr = 0; fr < 300; ++fr)
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (buffer[(std::size_t) (fr * 2 + (std::uint64_t) c)], rampFloat (fr, c, width)) << fr;
        reader.getFile()->close();
    }
}

//==============================================================================
namespace
{
// Length of the looped sample. The usual loop lies well inside it, leaving room to read after the
// loop end without reaching the end of the sample.
constexpr std::uint64_t kFrames = 6000;
constexpr std::int64_t kLoopStart = 1500, kLoopEnd = 4000;

// What a looping read must produce, frame by frame, from an independent walk over the sample.
std::vector<float> expectedLoopRead (int channels, int width, std::uint64_t position, std::uint64_t count,
                                     std::int64_t loopStart, std::int64_t loopEnd, bool looping)
{
    std::vector<float> out;
    // The crossfade mixes in the frames just before the loop start, so it cannot be longer than
    // the loop start itself. With a start of 100 it covers frames 3900 to 3999 and mixes in frames
    // 0 to 99.
    const auto fade = std::min<std::int64_t> (441, loopStart);
    auto p = (std::int64_t) position;
    for (std::uint64_t i = 0; i < count && p < (std::int64_t) kFrames; ++i)
    {
        for (int c = 0; c < channels; ++c)
        {
            float v = rampFloat ((std::uint64_t) p, c, width);
            if (looping && fade > 0 && p >= loopEnd - fade && p < loopEnd)
            {
                // For the loop 1500 to 4000 the fade starts at 3559, where k is 0 and the frame is
                // unchanged. At 3999 k is 440, so 440/441 of the result is frame 1499, and the
                // jump to 1500 then continues smoothly. The results are compared exactly, so a
                // rearranged formula could fail through rounding alone.
                const auto k = p - (loopEnd - fade);
                v = (float) (fade - k) / (float) fade * v
                  + (float) k / (float) fade * rampFloat ((std::uint64_t) (loopStart - fade + k), c, width);
            }
            out.push_back (v);
        }
        ++p;
        // Wrapping right after the step means that a read ending exactly at the loop end leaves
        // the position at the loop start.
        if (looping && p == loopEnd)
            p = loopStart;
    }
    return out;
}

// One read and its outcome. Whether it loops is written out by hand and not derived from the mode,
// so the table itself states the rule the reader must follow.
struct LoopCase
{
    const char* what;
    int loopMode;
    bool followLoop;
    std::uint64_t position, count;
    std::int64_t loopStart, loopEnd;
    bool loops;              // whether the read follows the loop
    // Position the reader must return for the next read, already wrapped if the loop end was
    // reached.
    std::uint64_t expectedNext;
};
} // namespace

TEST (SampleReader, LoopReadsOnBothSidesOfTheCrossfade)
{
    // In these rows mode 2 loops whatever followLoop says, while mode 1 needs it. A read that
    // starts behind the loop end, or whose loop is reversed or ends past the sample, runs straight
    // on. The short loop from 3500 shows two wraps: of 1200 frames from 3900, 100 reach the end,
    // two passes of 500 follow, and the last 100 stop at 3600.
    const LoopCase cases[] = {
        // Before the 441-frame crossfade, into it, across the loop end, and ending exactly at it.
        { "mode 1 before the fade", 1, true, 3000, 500, kLoopStart, kLoopEnd, true, 3500 },
        { "mode 1 into the fade", 1, true, 3400, 300, kLoopStart, kLoopEnd, true, 3700 },
        { "mode 1 across the end", 1, true, 3900, 300, kLoopStart, kLoopEnd, true, (std::uint64_t) kLoopStart + 200 },
        { "mode 1 ending at the end", 1, true, 3800, 200, kLoopStart, kLoopEnd, true, (std::uint64_t) kLoopStart },
        { "mode 1 without followLoop", 1, false, 3400, 800, kLoopStart, kLoopEnd, false, 4200 },
        { "mode 1 after the loop end", 1, true, 4100, 300, kLoopStart, kLoopEnd, false, 4400 },
        { "mode 0 never loops", 0, true, 3400, 800, kLoopStart, kLoopEnd, false, 4200 },
        { "mode 2 into the fade", 2, false, 3400, 300, kLoopStart, kLoopEnd, true, 3700 },
        { "mode 2 across the end", 2, false, 3900, 300, kLoopStart, kLoopEnd, true, (std::uint64_t) kLoopStart + 200 },
        { "mode 2 after the loop end", 2, false, 4100, 300, kLoopStart, kLoopEnd, false, 4400 },
        { "mode 2 wraps a short loop twice", 2, false, 3900, 1200, 3500, kLoopEnd, true, 3600 },
        { "mode 2 loop start below 441", 2, false, 3900, 300, 100, kLoopEnd, true, 300 },
        { "mode 3 across the end", 3, true, 3700, 600, kLoopStart, kLoopEnd, true, (std::uint64_t) kLoopStart + 300 },
        { "mode 2 loop end past the sample", 2, false, 5500, 800, kLoopStart, 7000, false, kFrames },
        { "mode 1 loop start after its end", 1, true, 3900, 300, 4500, kLoopEnd, false, 4200 },
    };

    for (const int channels : { 1, 2 })
        for (const int width : { 2, 3 })
        {
            ReaderFile f;
            // The second sample puts more data behind the first, so a read that ran past frame
            // 6000 would find bytes there instead of the end of the file.
            const auto offsets = writeRampFile (f.path, { { channels, width, kFrames }, { channels, width, 64 } });
            KQWaveReader reader;
            ASSERT_TRUE (reader.openSample (f.file(), (std::uint64_t) offsets[0], 0));
            ASSERT_TRUE (reader.getFile()->open());

            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (c.what) + ", " + juce::String (channels) + " channels, width "
                              + juce::String (width));
                // A guard zone after the buffer catches any overrun.
                const auto wanted = (std::size_t) c.count * (std::size_t) channels;
                // Filling with NaN serves twice: a float the reader should have written but did
                // not equals nothing and fails the comparison, and the 64 extra floats must still
                // be NaN afterwards.
                std::vector<float> buffer (wanted + 64, std::numeric_limits<float>::quiet_NaN());
                std::uint64_t written = 0;
                const auto next = reader.readFrames (buffer.data(), c.position, c.count, c.loopMode, c.loopStart,
                                                     c.loopEnd, c.followLoop, &written);
                EXPECT_EQ (next, c.expectedNext);

                const auto expected = expectedLoopRead (channels, width, c.position, c.count, c.loopStart, c.loopEnd, c.loops);
                // Checked before the values, because a read cut short by the end of the sample
                // writes less than was asked: 500 of 800 frames from position 5500.
                ASSERT_EQ ((std::size_t) written * (std::size_t) channels, expected.size());
                for (std::size_t i = 0; i < expected.size(); ++i)
                    ASSERT_EQ (buffer[i], expected[i]) << "sample " << i;
                for (std::size_t i = wanted; i < buffer.size(); ++i)
                    ASSERT_TRUE (std::isnan (buffer[i])) << "written past the buffer at " << i;
            }
            reader.getFile()->close();
        }
}

TEST (SampleReader, ReadsAtOrAfterTheEndReadNothing)
{
    ReaderFile f;
    const auto offsets = writeRampFile (f.path, { { 1, 2, 100 }, { 1, 2, 100 } });
    KQWaveReader reader;
    ASSERT_TRUE (reader.openSample (f.file(), (std::uint64_t) offsets[0], 0));
    ASSERT_TRUE (reader.getFile()->open());

    std::vector<float> buffer (50, 7.0f);
    // Starts at 1 so that the zero expected below must have been stored by the reader.
    std::uint64_t written = 1;
    EXPECT_EQ (reader.readFrames (buffer.data(), 100, 50, 0, 0, 0, false, &written), 100u);
    // A loop from 10 to 90 does not bring a position behind the end back into the sample; the
    // position is returned as it came.
    EXPECT_EQ (reader.readFrames (buffer.data(), 150, 50, 2, 10, 90, true, &written), 150u);
    EXPECT_EQ (written, 0u);
    EXPECT_EQ (buffer[0], 7.0f);

    // A read that runs over the end stops at the sample's last frame, not in the next sample's header.
    EXPECT_EQ (reader.readFrames (buffer.data(), 80, 50, 0, 0, 0, false, &written), 100u);
    EXPECT_EQ (written, 20u);
    EXPECT_EQ (buffer[19], rampFloat (99, 0, 2));
    EXPECT_EQ (buffer[20], 7.0f);
    reader.getFile()->close();
}

// A start frame hides the frames before it: with 100 of 500 skipped, 400 remain and position 0
// reads frame 100. A start behind the sample's end is refused at opening.
TEST (SampleReader, AStartFrameShiftsEveryPosition)
{
    ReaderFile f;
    const auto offsets = writeRampFile (f.path, { { 2, 3, 500 } });
    KQWaveReader reader;
    ASSERT_TRUE (reader.openSample (f.file(), (std::uint64_t) offsets[0], 100));
    EXPECT_EQ (reader.getFrameCount(), 400u);
    ASSERT_TRUE (reader.getFile()->open());
    float frame[2] {};
    reader.readFrames (frame, 0, 1, 0, 0, 0, false);
    EXPECT_EQ (frame[0], rampFloat (100, 0, 3));
    EXPECT_EQ (frame[1], rampFloat (100, 1, 3));
    reader.getFile()->close();

    KQWaveReader tooFar;
    EXPECT_FALSE (tooFar.openSample (f.file(), (std::uint64_t) offsets[0], 501));
}

TEST (SampleReader, TwoThreadsReadOneFileAtOnceWithoutMixingTheirData)
{
    // Two loaders, or a loader and the disk thread, reading looped samples of one file at the same time:
    // each must get exactly what it gets alone (staging, crossfade and file position are never shared).
    ReaderFile f;
    const auto offsets = writeRampFile (f.path, { { 1, 3, 200000 }, { 2, 2, 150000 } });
    const auto file = f.file();
    // This use stays open throughout, so the header checks made by the threads cannot close the
    // file under each other when they give back their own.
    ASSERT_TRUE (file->open());

    struct Job
    {
        std::size_t sample;
        int channels;
        std::uint64_t position, count;
        std::int64_t loopStart, loopEnd;
        std::vector<float> alone;
    };
    // Both reads pass through the crossfade and wrap once. The first gets 40000 frames up to
    // 190000 and the other 80000 from 50000 on; the second gets 40000 up to 140000 and then 50000
    // from 20000.
    Job jobs[] = { { 0, 1, 150000, 120000, 50000, 190000, {} }, { 1, 2, 100000, 90000, 20000, 140000, {} } };
    // The reference data is read before a second thread exists, through the same reader code, so a
    // later difference can come only from running at the same time.
    for (auto& j : jobs)
    {
        KQWaveReader r;
        ASSERT_TRUE (r.openSample (file, (std::uint64_t) offsets[j.sample], 0));
        j.alone.resize ((std::size_t) (j.count * (std::uint64_t) j.channels));
        r.readFrames (j.alone.data(), j.position, j.count, 2, j.loopStart, j.loopEnd, true);
    }

    std::atomic<int> wrong { 0 };
    const auto reader = [&] (const Job& j)
    {
        // The reader belongs to its thread; what the two threads share is the file object.
        KQWaveReader r;
        if (! r.openSample (file, (std::uint64_t) offsets[j.sample], 0))
            return (void) wrong.fetch_add (1);
        std::vector<float> buffer (j.alone.size());
        for (int round = 0; round < 15; ++round)
        {
            r.readFrames (buffer.data(), j.position, j.count, 2, j.loopStart, j.loopEnd, true);
            if (buffer != j.alone)
                wrong.fetch_add (1);
        }
    };
    std::thread a (reader, std::cref (jobs[0]));
    std::thread b (reader, std::cref (jobs[1]));
    a.join();
    b.join();
    // Must wait for both joins, since the threads read through this use of the file.
    file->close();
    EXPECT_EQ (wrong.load(), 0);
}

// Each successful open adds a use and close returns how many are left, so the file is really
// closed when the count falls to 0. Further closes must not take it below that, and a failed open
// must not add to it.
TEST (SampleReader, SharedCompactFileOpensOnceAndClosesAfterTheLastUse)
{
    ReaderFile f;
    writeRampFile (f.path, { { 1, 2, 10 } });
    auto file = f.file();
    EXPECT_TRUE (file->open());
    EXPECT_TRUE (file->open());
    EXPECT_EQ (file->getUseCount(), 2);
    EXPECT_EQ (file->close(), 1);
    EXPECT_TRUE (file->isOpen());
    EXPECT_EQ (file->close(), 0);
    EXPECT_FALSE (file->isOpen());
    EXPECT_EQ (file->close(), 0) << "closing a closed file changes nothing";
    EXPECT_EQ (file->getUseCount(), 0);

    // A file that cannot be opened can be tried again later.
    auto later = std::make_shared<KQDBFile> ("DB", "later.kqs", f.home.home().getChildFile ("later.kqs"));
    EXPECT_FALSE (later->open());
    EXPECT_EQ (later->getUseCount(), 0);
    // The same object is used again once its file exists, which shows that the failure was not
    // remembered.
    writeRampFile (f.home.home().getChildFile ("later.kqs"), { { 1, 2, 10 } });
    EXPECT_TRUE (later->open());
    later->close();
}

TEST (SampleReader, MutatedCompactFilesNeverCrashTheHeaderCheckOrTheReads)
{
    ReaderFile f;
    const auto offsets = writeRampFile (f.path, { { 1, 2, 64 }, { 2, 3, 48 } });
    juce::MemoryBlock seed;
    // Read once before the file is overwritten, so each round mutates the intact bytes and damage
    // does not pile up from round to round.
    ASSERT_TRUE (f.path.loadFileAsData (seed));
    zev::test::Mutator mutator (5102);
    const int iterations = zev::test::fuzzIterations ("ZEV_SAMPLE_FUZZ_ITERATIONS", 1500);
    int opened = 0;
    for (int i = 0; i < iterations; ++i)
    {
        const auto bytes = mutator.mutate (seed);
        if (! f.path.replaceWithData (bytes.getData(), bytes.getSize()))
            continue;
        // These are offsets in the intact file. In a mutated one they may point at damaged bytes
        // or past the end, and a refusal is then a good outcome.
        for (const auto offset : offsets)
        {
            KQWaveReader reader;
            if (! reader.openSample (f.file(), (std::uint64_t) offset, 0))
                continue;
            ++opened;
            // Whatever header was accepted, the audio it announces must fit in the mutated file.
            ASSERT_LE (reader.getFrameCount() * (std::uint64_t) reader.getChannelCount() * (std::uint64_t) reader.getSampleWidth(),
                       (std::uint64_t) bytes.getSize()) << "a header never promises more than the file holds";
        }
    }
    // If no mutated header were ever accepted, the size check above would never have run.
    EXPECT_GT (opened, 0);
}
