// The riff dragged out as MIDI or WAV: files land in the instance's own folder whatever the riff's name, a
// MIDI export reads back with the riff's notes, a WAV export renders the riff's length plus one sample with
// every event before the end at its sample, and instances never touch each other's files.
#include "riffer/RiffExport.h"
#include "riffer/RiffMidiImport.h"
#include "riffer/ZUNRiffer.h"
#include "tests/support/TempHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
// A two-measure riff with notes at ticks 0, 960 and 1920 on strings 0, 1 and 2, each 480 ticks
// long, plus a temporary folder for its exports.
struct Rig
{
    juce::File root = zev::test::makeUniqueTempFolder ("zev-export-");
    ZUNRiffer riffer;

    Rig()
    {
        riffer.setGeneratorHeld (true);
        riffer.getContent().measures = 2;
        for (int i = 0; i < 3; ++i)
        {
            auto n = riffer.makeToneNote (i * 960, 100, i, 2 + i);
            // makeToneNote leaves a note one tick long, so the end is set before the messages are
            // built; otherwise the note-off would keep the old time.
            n->end = i * 960 + 480;
            n->buildMidiMessages();
            riffer.getContent().addNote (n);
        }
        riffer.contentChanged();
        riffer.servePart (RiffPart::everything);
    }
    // Tests declare their exporters after the rig, so those are destroyed first and this removes
    // whatever is left of the folder.
    ~Rig() { root.deleteRecursively(); }
};
} // namespace

TEST (RiffExport, NamesAlwaysGiveAFileInsideTheInstanceFolder)
{
    Rig rig;
    RiffExporter exporter (rig.root, "ZEV");
    // Slashes, backslashes and asterisks are dropped and the other characters stay, so
    // "../../etc/passwd" keeps its four dots. A name with nothing usable left, including "..",
    // becomes Untitled.
    const struct { const char* name; const char* file; } cases[] = {
        { "Groove*", "Groove.mid" }, { "Groove**", "Groove.mid" }, { "*", "Untitled.mid" }, { "", "Untitled.mid" },
        { "../../etc/passwd", "....etcpasswd.mid" }, { "a/b\\c", "abc.mid" }, { "..", "Untitled.mid" },
    };
    for (const auto& c : cases)
    {
        const auto f = exporter.fileFor (c.name, ".mid");
        EXPECT_EQ (f.getParentDirectory(), exporter.getFolder()) << c.name;
        EXPECT_EQ (f.getFileName(), juce::String (c.file)) << c.name;
    }
    EXPECT_TRUE (exporter.getFolder().isAChildOf (rig.root.getChildFile ("ZEV")));
}

TEST (RiffExport, AMidiExportReadsBackWithTheRiffsNotesAndIsDeletedWithItsExporter)
{
    Rig rig;
    // Kept outside the inner scope so that the file can be looked up after its exporter is
    // destroyed.
    juce::String path;
    juce::File otherFile;
    auto other = std::make_unique<RiffExporter> (rig.root, "ZEV");
    {
        RiffExporter exporter (rig.root, "ZEV");
        const auto r = exporter.exportMidi (rig.riffer.getContent(), rig.riffer.getPlayer(), "Walk*", true, false, [] (int s) { return s + 1; });
        ASSERT_TRUE (r) << r.error;
        path = r.path;
        EXPECT_TRUE (exporter.exportMidi (rig.riffer.getContent(), rig.riffer.getPlayer(), "Walk", true, false, [] (int s) { return s + 1; }));
        // "Walk*" and "Walk" both come out as Walk.mid, so the second export replaces the first
        // and is listed once.
        EXPECT_EQ (exporter.getExportedFiles().size(), 1);
        otherFile = juce::File (other->exportMidi (rig.riffer.getContent(), rig.riffer.getPlayer(), "Walk", true, false, [] (int s) { return s + 1; }).path);
        EXPECT_NE (otherFile.getFullPathName(), path) << "two instances, two folders";

        juce::MemoryBlock bytes;
        // Read while the exporter is alive, because its destructor deletes the file.
        ASSERT_TRUE (juce::File (path).loadFileAsData (bytes));
        // A separate riffer, so that the notes compared below can only have come from the file's
        // bytes. It is declared before the imported riff, whose notes are thus released first.
        ZUNRiffer back;
        MidiFileRiff made;
        juce::String error;
        ASSERT_TRUE (makeRiffFromMidiFile (back, bytes.getData(), bytes.getSize(), {}, false, made, error)) << error;
        const auto want = rig.riffer.getContent().collectNotesFromLanes (true, true, true);
        const auto got = made.content.collectNotesFromLanes (true, true, true);
        ASSERT_EQ (got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_EQ (got[i]->getMidiNote(), want[i]->getMidiNote());
            EXPECT_EQ (got[i]->string, want[i]->string) << "string key switches bring every note back on its string";
            // The rendered sequence plays a note from just after its key switches to just before its end.
            EXPECT_NEAR (got[i]->begin, want[i]->begin, 2);
            EXPECT_NEAR (got[i]->end, want[i]->end, 2);
        }
    }
    EXPECT_FALSE (juce::File (path).exists());
    EXPECT_TRUE (otherFile.existsAsFile()) << "the other instance's export stays";
}

TEST (RiffExport, AWavExportRendersTheRiffLengthWithEventsAtTheirSamples)
{
    Rig rig;
    RiffExporter exporter (rig.root, "ZEV");
    std::vector<std::pair<juce::int64, int>> seen;
    juce::int64 offset = 0;
    auto render = [&] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) {
        // Event positions are relative to the current buffer. Adding the samples of all earlier
        // buffers makes them positions in the whole file, so offset may only advance after this
        // loop.
        for (const auto m : midi)
            if (m.getMessage().isNoteOn())
                seen.push_back ({ offset + m.samplePosition, m.getMessage().getNoteNumber() });
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.25f, buffer.getNumSamples());
        offset += buffer.getNumSamples();
    };
    const int length = rig.riffer.getRiffLengthTicks();
    const auto r = exporter.exportWav (rig.riffer.getPlayer(), "Walk", length, 120.0, 48000.0, render);
    ASSERT_TRUE (r) << r.error;
    juce::WavAudioFormat wav;
    // The reader takes over the released stream, and true has it deleted if no reader can be made.
    // The reader closes before the rig removes the folder.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (juce::File (r.path).createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    // Ticks / 480 gives quarters, and the divisor is quarters per sample. 960 ticks at 120 bpm are
    // 2 quarters, or 48000 samples, and the extra one makes 48001.
    EXPECT_EQ (reader->lengthInSamples, (juce::int64) (length / 480.0 / (120.0 / 60.0 / 48000.0) + 1.0));
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    std::vector<std::pair<juce::int64, int>> notes;
    for (const auto& [at, key] : seen)
        if (key >= 38 && key <= 77)
            notes.push_back ({ at, key });
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_EQ (notes[1].first, 48000) << "tick 960, two quarters at 120 bpm, is one second";

    // Zero tempo, zero rate and zero length are refused, and so is an excessive length: 256 * 7680
    // ticks are 4096 quarters, which at 1 bpm last 4096 minutes.
    const struct { double bpm, rate; int ticks; } refused[] = { { 0.0, 48000.0, 960 }, { 120.0, 0.0, 960 }, { 120.0, 48000.0, 0 },
                                                               { 1.0, 48000.0, 256 * 7680 } };
    for (const auto& c : refused)
    {
        const auto bad = exporter.exportWav (rig.riffer.getPlayer(), "Walk", c.ticks, c.bpm, c.rate, render);
        EXPECT_FALSE (bad);
        EXPECT_TRUE (bad.error.isNotEmpty());
    }
}

TEST (RiffExport, AnEmptyRiffExportsNoMidi)
{
    ZUNRiffer riffer;
    riffer.setGeneratorHeld (true);
    // Served just as in the rig, so that what the export lacks is notes and not a prepared player.
    riffer.servePart (RiffPart::everything);
    const auto root = zev::test::makeUniqueTempFolder ("zev-export-");
    {
        RiffExporter exporter (root, "ZEV");
        const auto r = exporter.exportMidi (riffer.getContent(), riffer.getPlayer(), "Empty", true, false, [] (int s) { return s + 1; });
        EXPECT_FALSE (r);
        EXPECT_TRUE (r.error.isNotEmpty());
        // Checked while the exporter still exists: its destructor deletes exports, so a missing
        // file would prove nothing afterwards.
        EXPECT_FALSE (exporter.fileFor ("Empty", ".mid").exists());
    }
    root.deleteRecursively();
}
