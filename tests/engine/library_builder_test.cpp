/*
 * Synthesises tones, writes them as WAV files, lists them in a manifest and runs
 * buildSampleLibrary on it, then mostly loads the result through KQSampleDatabase to compare it
 * with the input. writeWav and tone make the input; BuilderBench holds the source folder, the
 * manifest and the output folder of one build. The instrument folder setting has to point at the
 * built folder before the database loads from it. Refused builds are judged by their error text
 * and by the output folder, which must keep its single old file.
 */
#include "tests/engine/sample_fixtures.h"

#include "engine/SampleLibraryBuilder.h"
#include "engine/SamplePitch.h"
#include "tools/libgen/Synth.h"

#include <juce_audio_formats/juce_audio_formats.h>

using zev::test::InstrumentFolder;
using zev::test::TestLoadClient;

namespace
{
// Writes integer PCM (values in the width's range) as a WAV file.
void writeWav (const juce::File& f, int channels, int bits, double rate, const std::vector<std::int32_t>& interleaved)
{
    // A JUCE file output stream opens an existing file at its end, so an old file would be
    // appended to instead of replaced.
    f.deleteFile();
    juce::WavAudioFormat format;
    // The writer takes over the released stream. Both are closed when w goes out of scope, so the
    // file is complete once this function returns.
    std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (f.createOutputStream().release(), rate,
                                                                        (unsigned int) channels, bits, {}, 0));
    // A failing ASSERT only leaves this helper; the test that called it carries on.
    ASSERT_NE (w, nullptr);
    const auto frames = interleaved.size() / (std::size_t) channels;
    std::vector<std::vector<int>> planes ((std::size_t) channels, std::vector<int> (frames));
    // The writer expects integer samples aligned to the top of 32 bits whatever the file's width,
    // so 16-bit values move up by 16, 24-bit ones by 8 and 8-bit ones by 24. An 8-bit value of 10
    // becomes 10 * 2^24.
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            planes[(std::size_t) c][i] = interleaved[i * (std::size_t) channels + (std::size_t) c] << (32 - bits);
    std::vector<const int*> p;
    for (auto& plane : planes)
        p.push_back (plane.data());
    // AudioFormatWriter::write takes a list of channel pointers that ends with a null.
    p.push_back (nullptr);
    ASSERT_TRUE (w->write (p.data(), (int) frames));
}

// Returns interleaved samples of a fundamental and five overtones, the h-th at 1/h of the level.
// Time always runs at 44100 frames per second, so a file written with another rate in its header
// holds the same samples. Any width other than 16 is scaled as 24-bit.
std::vector<std::int32_t> tone (int channels, int bits, int frames, double hertz)
{
    const double full = bits == 16 ? 32767.0 : 8388607.0;
    std::vector<std::int32_t> v;
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / 44100.0;
        double s = 0.0;
        for (int h = 1; h <= 6; ++h)
            s += std::sin (2.0 * zevsynth::kPi * hertz * h * t) / h;
        // The six partials add up to at most 1 + 1/2 + ... + 1/6 = 2.45, and 0.4 * 2.45 = 0.98, so
        // the sum stays inside the integer range. The second channel is inverted and at half
        // level, so that swapped or merged channels would show.
        for (int c = 0; c < channels; ++c)
            v.push_back ((std::int32_t) std::lround (0.4 * s * full * (c == 0 ? 1.0 : -0.5)));
    }
    return v;
}

class BuilderBench
{
public:
    // Only names the output folder; nothing creates it here.
    BuilderBench() { out = lib.folder().getChildFile ("built"); }

    // The returned reference points into the manifest's vector and is valid only until the next
    // add, which may move the elements. The WAV file need not exist yet.
    KQLibrarySample& add (const juce::String& wavName, int groupId, int root, int cycle = 1)
    {
        KQLibrarySample s;
        s.wav = lib.file (wavName);
        s.groupId = groupId;
        s.rootNote = root;
        s.cycle = cycle;
        manifest.samples.push_back (s);
        return manifest.samples.back();
    }

    InstrumentFolder lib;
    juce::File out;
    KQLibraryManifest manifest { "Built", { { 59, "Sus_E" }, { 39, "Scratch" } }, {} };
};
} // namespace

TEST (LibraryBuilder, PacksWavPcmExactly)
{
    BuilderBench b;
    const auto mono16 = tone (1, 16, 5000, 110.0);
    const auto stereo24 = tone (2, 24, 4000, 220.0);
    writeWav (b.lib.file ("a.wav"), 1, 16, 44100.0, mono16);
    writeWav (b.lib.file ("b.wav"), 2, 24, 44100.0, stereo24);
    // Both samples share group and note and differ in cycle: cycles 1 and 2 are found below at
    // positions 0 and 1.
    b.add ("a.wav", 59, 40, 1);
    auto& looped = b.add ("b.wav", 59, 40, 2);
    looped.useLoop = 1;
    looped.loopStart = 1000;
    looped.loopEnd = 3500;
    looped.cueStart = 2000;

    const auto result = buildSampleLibrary (b.manifest, b.out);
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (result.samples, 2);
    EXPECT_EQ (result.corrected, 0);
    EXPECT_EQ (result.compactFiles, juce::StringArray ("Built_1.kqw"));

    zev::test::setInstrumentFolderSetting (b.out.getFullPathName());
    KQSampleDatabase db;
    ASSERT_EQ (db.loadInstrument (result.description.getFullPathName(), "Built", 1024, nullptr, {}), kqload::ok)
        << db.getLastLoadMessage();

    auto* a = db.findRegion ("Built", "Sus_E", 40, 0, 0);
    ASSERT_NE (a, nullptr);
    ASSERT_EQ (a->getFrameCount(), 5000);
    for (int i = 0; i < 5000; ++i)
    {
        float l, r;
        a->frameAt (i, 0, l, r);
        // Dividing by a power of two is exact, and a float's 24 significant bits hold any 16- or
        // 24-bit sample, so the comparison needs no tolerance.
        ASSERT_EQ (l, (float) mono16[(std::size_t) i] / 32768.0f) << i;
    }

    auto* s = db.findRegion ("Built", "Sus_E", 40, 0, 1);
    ASSERT_NE (s, nullptr);
    EXPECT_EQ (s->getChannelCount(), 2);
    // The width is in bytes: 3 stands for 24 bits.
    EXPECT_EQ (s->getReader().getSampleWidth(), 3);
    EXPECT_EQ (s->getSettings().loopStart, 1000) << "the manifest's loop start is where the loop resumes";
    EXPECT_EQ (s->getSettings().loopEnd, 3500);
    EXPECT_EQ (s->getSettings().cueStart, 2000);
    float l, r;
    s->frameAt (10, 0, l, r);
    // Frame 10 of interleaved stereo lies at values 20 and 21.
    EXPECT_EQ (l, (float) stereo24[20] / 8388608.0f);
    EXPECT_EQ (r, (float) stereo24[21] / 8388608.0f);
}

TEST (LibraryBuilder, RefusesBadInputAndLeavesTheFolderAlone)
{
    struct Case
    {
        const char* what;
        std::function<void (BuilderBench&)> prepare;
        const char* message;
    };
    // Each prepare spoils a bench that already holds one valid sample, good.wav in group 59 at
    // note 40, so the refusal comes from what prepare adds. The message is only a part of the
    // expected error text.
    const std::vector<Case> cases = {
        { "a missing WAV", [] (BuilderBench& b) { b.add ("nowhere.wav", 59, 41); }, "missing WAV" },
        { "a wrong rate", [] (BuilderBench& b)
          {
              writeWav (b.lib.file ("fast.wav"), 1, 16, 48000.0, tone (1, 16, 2000, 110.0));
              b.add ("fast.wav", 59, 41);
          }, "wrong sample rate 48000" },
        { "an 8-bit WAV", [] (BuilderBench& b)
          {
              writeWav (b.lib.file ("eight.wav"), 1, 8, 44100.0, std::vector<std::int32_t> (500, 10));
              b.add ("eight.wav", 59, 41);
          }, "not 16- or 24-bit" },
        { "a duplicate sample", [] (BuilderBench& b) { b.add ("good.wav", 59, 40); }, "duplicate sample" },
        { "an unknown group", [] (BuilderBench& b) { b.add ("good.wav", 12, 40); }, "not in the manifest" },
        { "a mode-1 loop without room for the crossfade", [] (BuilderBench& b)
          {
              // good.wav has 30000 frames, so the loop's end is well inside; it is the start at
              // 100 that leaves fewer than the 441 frames before it.
              auto& s = b.add ("good.wav", 59, 41);
              s.useLoop = 1;
              s.loopStart = 100;
              s.loopEnd = 1500;
          }, "441 frames" },
        { "a loop past the end", [] (BuilderBench& b)
          {
              auto& s = b.add ("good.wav", 59, 41);
              s.useLoop = 2;
              s.loopStart = 100;
              s.loopEnd = 50000;
          }, "loop does not lie inside" },
        { "a compact file outside the folder", [] (BuilderBench& b)
          {
              b.add ("good.wav", 59, 41).compactFile = "../escape.kqw";
          }, "not a plain file name" },
        { "a pitch far from its note", [] (BuilderBench& b)
          {
              // good.wav sounds at 110 Hz, which is note 45, so a pitch of 44.5 puts it 50 cents
              // off, above the limit of 30 set below. The last case claims note 40 for the same
              // tone, five semitones away, and fails in the measurement itself.
              b.add ("good.wav", 59, 41).pitch = 44.5;
              b.manifest.largestCorrectionCents = 30.0;
          }, "50.0 cents from its note" },
        { "another note altogether", [] (BuilderBench& b) { b.add ("good.wav", 59, 41).pitch = 40.0; }, "cannot be measured" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BuilderBench b;
        writeWav (b.lib.file ("good.wav"), 1, 16, 44100.0, tone (1, 16, 30000, 110.0));
        b.add ("good.wav", 59, 40);
        c.prepare (b);
        b.out.createDirectory();
        // An old file makes the count below tell both ways: a leftover would raise it above 1, and
        // a cleared folder would lower it to 0.
        b.out.getChildFile ("keep.txt").replaceWithText ("old");
        const auto result = buildSampleLibrary (b.manifest, b.out);
        EXPECT_FALSE (result.ok);
        EXPECT_TRUE (result.error.contains (c.message)) << result.error;
        EXPECT_EQ (b.out.getNumberOfChildFiles (juce::File::findFiles), 1) << "nothing written or left behind";
    }
}

TEST (LibraryBuilder, MeasuresAndCorrectsPitch)
{
    // Tones off their notes by up to 40 cents, low and high on the bass, with the loop scaled along.
    struct Case
    {
        double note, centsOff;
    };
    // The largest error, 37 cents, is the one worstCentsBefore has to report. Four of the five
    // exceed the tolerance of 1 cent set below.
    const Case cases[] = { { 28.0, 23.0 }, { 40.0, -37.0 }, { 55.0, 12.0 }, { 65.0, -8.0 }, { 74.0, 0.2 } };

    BuilderBench b;
    int root = 40;
    for (const auto& c : cases)
    {
        const auto name = "t" + juce::String (root) + ".wav";
        // Cents become fractions of a note: 37 cents below note 40 is note 39.63.
        writeWav (b.lib.file (name), 1, 24, 44100.0, tone (1, 24, 44100, midiNoteToHertz (c.note + c.centsOff / 100.0)));
        auto& s = b.add (name, 59, root);
        // The roots 40 to 44 merely keep the samples apart; pitch names the note that each tone is
        // measured against, such as 28 for the sample at root 40.
        s.pitch = c.note;
        s.useLoop = 1;
        s.loopStart = 20000;
        s.loopEnd = 40000;
        ++root;
    }
    b.manifest.toleranceCents = 1.0;
    const auto result = buildSampleLibrary (b.manifest, b.out);
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (result.corrected, 4) << "a 0.2-cent error is left alone";
    EXPECT_NEAR (result.worstCentsBefore, 37.0, 0.5);
    EXPECT_LT (result.worstCentsAfter, 1.0);

    zev::test::setInstrumentFolderSetting (b.out.getFullPathName());
    KQSampleDatabase db;
    ASSERT_EQ (db.loadInstrument (result.description.getFullPathName(), "Built", 1024, nullptr, {}), kqload::ok);
    root = 40;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        auto* r = db.findRegion ("Built", "Sus_E", root++, 0, 0);
        ASSERT_NE (r, nullptr);
        std::vector<float> mono ((std::size_t) r->getFrameCount());
        for (std::size_t i = 0; i < mono.size(); ++i)
        {
            float rr;
            r->frameAt ((std::int64_t) i, 0, mono[i], rr);
        }
        // Measures the frames read back from the built library, so the correction is checked apart
        // from the figures the builder reports.
        const auto p = measurePitch (mono.data(), (std::int64_t) mono.size(), 44100.0, midiNoteToHertz (c.note), 2000, 16000);
        ASSERT_TRUE (p.found);
        EXPECT_NEAR (centsBetween (p.hertz, midiNoteToHertz (c.note)), 0.0, 1.0);
        // A sharp tone is lowered by making it longer, and its loop points move by the same
        // factor. 23 cents give 2^(23/1200) = 1.0134, so a loop start of 20000 moves to about
        // 20267; 37 cents flat shorten it to about 19577.
        const double stretch = std::pow (2.0, c.centsOff / 1200.0);
        if (std::abs (c.centsOff) > 0.5)
        {
            EXPECT_NEAR ((double) r->getSettings().loopStart, 20000.0 * stretch, 1.0);
        }
    }
}

TEST (LibraryBuilder, ReadsManifestFiles)
{
    BuilderBench b;
    writeWav (b.lib.file ("one.wav"), 1, 16, 44100.0, tone (1, 16, 3000, 110.0));
    b.lib.file ("manifest.json").replaceWithText (R"({
        "database": "FromJson",
        "groups": [ { "id": 59, "name": "Sus_E" } ],
        "samples": [ { "wav": "one.wav", "group": 59, "root": 40, "layer": 0, "cycle": 1, "loop": 2,
                       "loopStart": 100, "loopEnd": 2000, "cue": 50, "id": 7 } ]
    })");
    KQLibraryManifest m;
    juce::String error;
    ASSERT_TRUE (readLibraryManifest (b.lib.file ("manifest.json"), m, error)) << error;
    EXPECT_EQ (m.dbName, "FromJson");
    ASSERT_EQ (m.samples.size(), 1u);
    // The manifest gives a bare file name, which is resolved against the manifest's own folder.
    EXPECT_EQ (m.samples[0].wav, b.lib.file ("one.wav"));
    EXPECT_EQ (m.samples[0].useLoop, 2);
    EXPECT_EQ (m.samples[0].sampleId, 7);
    // A loop of mode 2 may start at frame 100, where a mode-1 loop is refused for want of
    // crossfade room.
    const auto result = buildSampleLibrary (m, b.out);
    ASSERT_TRUE (result.ok) << result.error;

    // The object is never closed, so this is a parse error; the next file does not exist at all.
    // Both must return false.
    b.lib.file ("bad.json").replaceWithText ("{ \"database\": \"X\" ");
    EXPECT_FALSE (readLibraryManifest (b.lib.file ("bad.json"), m, error));
    EXPECT_FALSE (readLibraryManifest (b.lib.file ("absent.json"), m, error));
}
