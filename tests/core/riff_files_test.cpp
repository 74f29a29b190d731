// Riff presets and riff files through the plug-in: a riff saved as a preset reads back as itself, keeps the
// rating of the file it replaces and never lands outside its folder; preset lists show a riff's header with
// the reader's limits.
#include "core/ZUNParameterList.h"
#include "core/ZUNRiffPresetFiles.h"
#include "core/Zev2AudioProcessor.h"
#include "platform/XmlFiles.h"
#include "riffer/RiffDocument.h"
#include "riffer/StandardMidiFile.h"
#include "riffer/RiffInvariants.h"
#include "riffer/ZUNRiffer.h"
#include "tests/support/TempHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
// Every test gets a processor, a temporary home and an empty target folder of its own. Members are
// built in the order they are declared, so the home is in place before the processor is created.
// Keep `home` first, or the processor would start in the user's real folders.
class RiffFiles : public ::testing::Test
{
protected:
    zev::test::TempHome home;
    juce::File folder = zev::test::makeUniqueTempFolder ("zev-rifffiles-");
    std::unique_ptr<Zev2AudioProcessor> p = std::make_unique<Zev2AudioProcessor>();

    // Background loading ends before the test body runs, so a test never edits the riff while the
    // loader is still at work.
    void SetUp() override { p->waitForLoadingThread(); }
    void TearDown() override
    {
        // The processor goes before the folder, so nothing still works on the files when they are
        // deleted. The temporary home outlives both, as it is destroyed with the fixture after
        // TearDown.
        p.reset();
        folder.deleteRecursively();
    }
};
} // namespace

TEST_F (RiffFiles, ARiffPresetReadsBackAsItselfAndKeepsTheReplacedRating)
{
    // Builds a riff of one note and three measures, saves it over a file that has only a rating,
    // then checks the saved file in two ways: as a full document read into a second riffer, and
    // through the header reader.
    auto& riffer = p->getRiffer();
    auto note = riffer.makeToneNote (0, 100, 2, 4);
    // The note gets its final end before buildMidiMessages runs, so the messages are built for the
    // length ending at tick 700. Each test that changes a note's end keeps this order.
    note->end = 700;
    note->buildMidiMessages();
    ASSERT_TRUE (riffer.getContent().addNote (note));
    riffer.getContent().measures = 3;

    const auto target = folder.getChildFile ("Walk.briff");
    // The old file has nothing but a rating of 4. The riff in memory knows nothing of it, so the 4
    // checked below can only come from the replaced file.
    ASSERT_TRUE (target.replaceWithText ("<Riff Rating=\"4\"/>"));
    ZUNRiffPresetFiles files (p->getParameterList());
    // The category is passed as an index: 3 is read back below as "Jazz".
    const auto written = files.saveRiffPreset (folder.getFullPathName(), "Walk", "Me", 3, 1);
    ASSERT_EQ (written, target.getFullPathName());
    // The list remembers the folder that was saved to, not the file.
    EXPECT_EQ (p->getParameterList().riffPath, folder.getFullPathName());
    EXPECT_TRUE (riffer.getContent().isClean());

    auto doc = zev::platform::readXmlFile (target);
    ASSERT_TRUE (doc) << doc.error;
    EXPECT_EQ (doc.document->getIntAttribute ("Rating"), 4);
    EXPECT_EQ (doc.document->getStringAttribute ("Category"), "Jazz");
    // A fresh riffer proves that the measures, the author and the note come from the file and not
    // from the riff still in memory.
    ZUNRiffer back;
    loadRiffDocument (back, doc.document.get(), ".briff");
    EXPECT_EQ (back.getContent().measures, 3);
    EXPECT_EQ (back.getContent().author, "Me");
    // The note on string 2, fret 4 is found in lane 44. The lane number is not the exported key,
    // which is 54 for the same position in the export mode test.
    ASSERT_EQ (back.getContent().getLane (44).getNotes().size(), 1u);
    EXPECT_EQ (back.getContent().getLane (44).getNotes()[0]->end, 700);

    KQRiffHeader header;
    // The header reader takes the extension without its dot, while loadRiffDocument above takes it
    // with the dot.
    ASSERT_TRUE (files.readRiffHeader (*zev::platform::readOuterElement (target), "briff", header));
    EXPECT_EQ (header.measures, 3);
}

TEST_F (RiffFiles, APresetNameCannotLeaveItsFolder)
{
    ZUNRiffPresetFiles files (p->getParameterList());
    const auto before = p->getParameterList().riffPath;
    // Covers parent steps, a subfolder, an absolute path and names that are empty or only blanks.
    // A refused save returns an empty path and must also leave riffPath as it was.
    for (const char* name : { "../escape", "a/b", "", "  ", "/abs", "../../x" })
    {
        EXPECT_EQ (files.saveRiffPreset (folder.getFullPathName(), name, "Me", 0, 0), "") << name;
        EXPECT_EQ (p->getParameterList().riffPath, before) << name;
    }
    // The target folder has to exist already and be given as an absolute path; a save does not
    // create it.
    EXPECT_EQ (files.saveRiffPreset (folder.getChildFile ("missing").getFullPathName(), "x", "Me", 0, 0), "");
    EXPECT_EQ (files.saveRiffPreset ("relative", "x", "Me", 0, 0), "");
    // This is where "../escape" would have ended up, next to the test's folder.
    EXPECT_FALSE (folder.getParentDirectory().getChildFile ("escape.briff").exists());
}

TEST_F (RiffFiles, HeadersAndExtensionsFollowTheReader)
{
    ZUNRiffPresetFiles files (p->getParameterList());
    // The extension matches in upper or lower case.
    for (const char* ext : { "briff", "BRIFF", "dorev", "sriff6" })
        EXPECT_TRUE (files.readsRiffExtension (ext)) << ext;
    EXPECT_FALSE (files.readsRiffExtension ("xml"));

    struct Case { const char* xml; int measures, tempo; const char* metre; };
    // Numbers outside the limits are moved to the nearest one: 9999 measures become 256 and -3
    // become 1, a tempo of 5000 becomes 400 and -1 becomes 20. The metre 3/0 falls back to 4/4,
    // while 7/8 is kept. An element without attributes gives 1 measure, 120 bpm and 4/4.
    const Case cases[] = {
        { R"(<Riff Measures="9999" Tempo="5000" Time-Signature="3/0"/>)", 256, 400, "4/4" },
        { R"(<Riff Measures="-3" Tempo="-1" Time-Signature="7/8"/>)", 1, 20, "7/8" },
        { R"(<Riff/>)", 1, 120, "4/4" },
    };
    for (const auto& c : cases)
    {
        KQRiffHeader h;
        auto e = zev::platform::parseXmlText (c.xml);
        ASSERT_TRUE (files.readRiffHeader (*e.document, "briff", h));
        EXPECT_EQ (h.measures, c.measures) << c.xml;
        EXPECT_EQ (h.tempo, c.tempo) << c.xml;
        EXPECT_EQ (h.timeSignature, c.metre) << c.xml;
    }
    KQRiffHeader h;
    // Only an element named Riff has a riff header; with another root the reader returns false.
    EXPECT_FALSE (files.readRiffHeader (juce::XmlElement ("Other"), "briff", h));
}

TEST_F (RiffFiles, AMidiFileBecomesTheRiffAndABrokenOneLeavesItAlone)
{
    auto& riffer = p->getRiffer();
    auto note = riffer.makeToneNote (0, 100, 2, 4);
    note->end = 700;
    note->buildMidiMessages();
    ASSERT_TRUE (riffer.getContent().addNote (note));

    const auto broken = folder.getChildFile ("broken.mid");
    // The text starts with the tag of a MIDI file but no valid header follows, so the reader has
    // to fail after the first four bytes have matched.
    ASSERT_TRUE (broken.replaceWithText ("MThd garbage"));
    juce::String error;
    EXPECT_FALSE (p->loadRiffFromMidiFile (broken, error));
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_EQ (riffer.getContent().getLane (44).getNotes().size(), 1u) << "the riff is untouched";
    EXPECT_FALSE (p->loadRiffFromMidiFile (folder.getChildFile ("missing.mid"), error));

    const auto walking = juce::File (ZEV_SOURCE_DIR).getParentDirectory().getChildFile ("shared/testdata/midi/walking-4-4-mscore.mid");
    // Without the shared test data the rest is skipped, which includes the undo, redo and state
    // checks below.
    if (! walking.existsAsFile())
        GTEST_SKIP();
    ASSERT_TRUE (p->loadRiffFromMidiFile (walking, error)) << error;
    // The riff takes the file's name without its extension.
    EXPECT_EQ (riffer.getContent().name, "walking-4-4-mscore");
    EXPECT_EQ (riffer.getContent().collectNotesFromLanes (true, true, false).size(), 19u) << "every note of the line";
    // An imported riff counts as changed, unlike one just saved as a preset, which is clean.
    EXPECT_FALSE (riffer.getContent().isClean());
    EXPECT_EQ (checkRiffInvariants (riffer.getContent()).joinIntoString ("\n"), "");

    // One step in the riff's history, undone to the riff before it; a restored state starts a history anew.
    auto& edit = riffer.getEditController();
    // The history position is one past the last step done, so the step before it is the import.
    EXPECT_EQ (edit.getTransactionName (edit.getHistoryPosition() - 1), "Load New Riff From Midi");
    ASSERT_TRUE (edit.undo());
    ASSERT_EQ (riffer.getContent().getLane (44).getNotes().size(), 1u);
    // This compares pointers: undo brings back the same note object, not an equal copy.
    EXPECT_EQ (riffer.getContent().getLane (44).getNotes().front(), note);
    // Redo puts the imported riff back, so that the state saved next contains it and its 19 notes
    // can be counted after the reload.
    ASSERT_TRUE (edit.redo());
    juce::MemoryBlock state;
    p->getStateInformation (state);
    p->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (edit.canUndo());
    EXPECT_EQ (riffer.getContent().name, "walking-4-4-mscore");
    EXPECT_EQ (riffer.getContent().collectNotesFromLanes (true, true, false).size(), 19u);
}

TEST_F (RiffFiles, EachMidiExportModeWritesItsStringsAsTheModeSays)
{
    // Exports the same two notes and one controller point in each mode, reads the file back and
    // compares the key switches and the channel of each key.
    auto& riffer = p->getRiffer();
    riffer.getContent().measures = 1;
    // The third number is the key expected in the file: string 0 at fret 3 sounds 43, string 2 at
    // fret 4 sounds 54.
    const struct { int string, fret, key; } notes[] = { { 0, 3, 43 }, { 2, 4, 54 } };
    for (const auto& n : notes)
    {
        // The string number also spaces the notes: they run from 0 to 400 and from 960 to 1360, so
        // they never overlap.
        auto note = riffer.makeToneNote (n.string * 480, 100, n.string, n.fret);
        note->end = n.string * 480 + 400;
        note->buildMidiMessages();
        ASSERT_TRUE (riffer.getContent().addNote (note));
    }
    // Controller 101 shares its first data byte with a string key switch.
    riffer.getContent().getControllerLane (102)->insertPoint (riffer.makeControlPoint (102, 100, 64.0f, 0));
    riffer.contentChanged();
    const auto& channels = p->getParameterList().uiSettings.midiChannelPerString;

    // The value -1 is outside the three modes. The checks below expect it to act like mode 0: no
    // string key switches, and every note on channel 1.
    for (int mode : { 0, 1, 2, -1 })
    {
        SCOPED_TRACE (mode);
        riffer.setExportMode (mode);
        const auto r = p->exportRiff (0);
        ASSERT_TRUE (r) << r.error;
        juce::MemoryBlock bytes;
        ASSERT_TRUE (juce::File (r.path).loadFileAsData (bytes));
        zev::smf::FileContents file;
        juce::String error;
        ASSERT_TRUE (zev::smf::readMidiFile (bytes.getData(), bytes.getSize(), file, error)) << error;
        ASSERT_EQ (file.tracks.size(), 1u);

        int stringSwitches = 0, controller101 = 0;
        std::map<int, std::set<int>> channelsOfKey;
        for (const auto* e : file.tracks[0])
        {
            const auto& m = e->message;
            // Notes 100 to 103 are taken as string key switches. Controller 101 falls in the same
            // number range, so testing the message type is what keeps the two apart.
            if (m.isNoteOn() && m.getNoteNumber() >= 100 && m.getNoteNumber() <= 103)
                ++stringSwitches;
            if (m.isNoteOn())
                channelsOfKey[m.getNoteNumber()].insert (m.getChannel());
            if (m.isController() && m.getControllerNumber() == 101)
                ++controller101;
        }
        EXPECT_EQ (stringSwitches > 0, mode == 1) << "only the string mode keeps the string key switches";
        EXPECT_GT (controller101, 0) << "a controller is no key switch";
        for (const auto& n : notes)
        {
            // The channel table counts from 0 and JUCE's messages count from 1, hence the added 1.
            // Comparing whole sets also fails when a key turns up on a second channel, or not at
            // all.
            const int want = mode == 2 ? channels[(size_t) n.string] + 1 : 1;
            EXPECT_EQ (channelsOfKey[n.key], std::set<int> { want }) << "key " << n.key;
        }
    }
}

TEST_F (RiffFiles, TheProcessorExportsItsRiffAsMidiAndAsRenderedAudio)
{
    auto& riffer = p->getRiffer();
    // The name has a path step and a wildcard. The slash and the asterisk are dropped and the dots
    // stay, which gives "..Groove.mid" inside the temporary ZEV folder.
    riffer.getContent().name = "../Groove*";
    riffer.getContent().measures = 1;
    auto note = riffer.makeToneNote (0, 100, 2, 4);
    note->end = 700;
    note->buildMidiMessages();
    ASSERT_TRUE (riffer.getContent().addNote (note));
    riffer.contentChanged();

    const auto midi = p->exportRiff (0);
    ASSERT_TRUE (midi) << midi.error;
    EXPECT_TRUE (juce::File (midi.path).isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ZEV")));
    EXPECT_EQ (juce::File (midi.path).getFileName(), "..Groove.mid");

    EXPECT_FALSE (p->exportRiff (1)) << "never prepared: no rate to render at";
    p->setRateAndBufferSizeDetails (48000.0, 512);
    p->prepareToPlay (48000.0, 512);
    const auto wav = p->exportRiff (1);
    ASSERT_TRUE (wav) << wav.error;
    juce::WavAudioFormat format;
    // The released stream belongs to createReaderFor from here on; the `true` makes it delete the
    // stream when no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (juce::File (wav.path).createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    // Four beats at 120 bpm last 2 seconds, which is 96000 samples at 48000 Hz, plus the one
    // extra.
    EXPECT_EQ (reader->lengthInSamples, 96001) << "one 4/4 measure at 120 bpm and one sample";
    // Closes the first file before the next export runs, as that export may write to the same
    // path.
    reader.reset();

    // Following the host, the measure lasts as long as the host's tempo makes it.
    riffer.setFollowsHost (true, 60.0, 4, 4);
    // At the host's 60 bpm the four beats last 4 seconds: 192000 samples and one more.
    const auto slow = p->exportRiff (1);
    ASSERT_TRUE (slow) << slow.error;
    reader.reset (format.createReaderFor (juce::File (slow.path).createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 192001);
    riffer.setFollowsHost (false, 60.0, 4, 4);
    // Kind 0 is MIDI and kind 1 is audio; any other kind, such as 2 here, has to fail.
    EXPECT_FALSE (p->exportRiff (2));
    p->releaseResources();
}
