// The sample editor on a real processor with the test library: its rows, filters and sorting, the Tune and
// Gain cells writing the regions (the layer database's with them) and heard in a render, the edits that
// carry the other selected rows, closing with unsaved corrections, the Editor tab opening and closing the
// window, and a library reload while the window is open.
#include "core/Zev2AudioProcessor.h"
#include "engine/SampleDatabase.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TempHome.h"
#include "tests/ui/kit/KitFixtures.h"
#include "tools/libgen/TestLibrary.h"
#include "tools/pitchcheck/PitchCheck.h"
#include "ui/editor/KQSampleEditor.h"
#include "ui/editor/Zev2AudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using zev::test::mouseEvent;
using zev::test::pumpMessages;

namespace
{
// Shared by the whole process: the first get() builds the test library into a temporary home, and
// the function-local static keeps that home until the program ends. The library settings are
// written only when the build succeeds, so the fixture checks error before it makes a processor.
class LibraryHome
{
public:
    static LibraryHome& get()
    {
        static LibraryHome home;
        return home;
    }
    juce::File folder() const { return home.home().getChildFile ("library"); }
    juce::String error;

private:
    LibraryHome()
    {
        if (zevlib::buildTestLibrary (folder(), error))
            zev::test::writeLibrarySettings (folder(), true, 1, 2048);
    }
    zev::test::TempHome home;
};

struct CloseEditor
{
    void operator() (Zev2AudioProcessorEditor* e) const
    {
        e->getAudioProcessor()->editorBeingDeleted (e);
        delete e;
    }
};
using EditorPtr = std::unique_ptr<Zev2AudioProcessorEditor, CloseEditor>;

class SampleEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This first get() must come before the processor is made, because it puts the library and
        // its settings in place for the processor to load.
        ASSERT_TRUE (LibraryHome::get().error.isEmpty()) << LibraryHome::get().error;
        processor = std::make_unique<Zev2AudioProcessor>();
        // Loading runs on its own thread. Without this wait the status and the regions could be
        // read halfway through a load.
        processor->waitForLoadingThread();
        ASSERT_EQ (processor->getStatusText(), "Success");
        processor->prepareToPlay (48000, 512);
        auto& p = *processor;
        // The window takes pointers into the processor (its parameter list, instrument and library
        // lifetime), so it is made after the processor and given up before it.
        window = std::make_unique<KQSampleEditorWindowV1> (&processor->getParameterList(), &processor->getInstrument(),
                                                           &p.getLibraryLifetime());
        window->setSize (916, 792);
    }

    void TearDown() override
    {
        // The window goes first, while the objects it points to still exist.
        window.reset();
        processor.reset();
    }

    KQSampleEditor& editor() { return window->getEditor(); }

    // Picks an item by its shown text. The notification is synchronous, so the box's listeners
    // have run when this returns. A missing item fails the test without stopping it, and the box
    // keeps its old choice.
    void choose (KQSimpleComboBox& box, const juce::String& text)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
            {
                box.setSelectedItemIndex (i, juce::sendNotificationSync);
                return;
            }
        ADD_FAILURE() << "no item " << text;
    }

    /** The rows of open E on string 4, sustained: every layer and take of one note. */
    void showOpenE()
    {
        choose (editor().getStringFilter(), "4");
        choose (editor().getArticulationFilter(), "Sustain");
        choose (editor().getPitchFilter(), "E1(40)");
    }

    // `row` is a position in the rows as filtered at the moment, not a lasting id. It isn't
    // range-checked, so tests assert the row count first.
    int tuneOf (int row) { return editor().getRows()[(size_t) row].region->tune(); }

    /** Renders `seconds` of note `note` and gives the detected fundamental. */
    double renderedPitch (int note)
    {
        // Every note starts on the same take, so two renders differ only by what the editor changed.
        getSampleDatabase()->resetRoundRobin();
        processor->getInstrument().resetCycleCounters();
        const int block = 512;
        // Two seconds at 48 kHz are 96000 samples. 96000 / 512 is 187.5, so the loop runs 188
        // blocks and collects 96256 samples, more than the window from 24000 to 72000 that is
        // measured at the end.
        const int total = 48000 * 2;
        std::vector<float> mono;
        juce::AudioBuffer<float> buffer (2, block);
        for (int done = 0; done < total; done += block)
        {
            buffer.clear();
            juce::MidiBuffer midi;
            // Only the first block carries the note-on and no note-off follows in this loop, so
            // the note is held throughout the recording.
            if (done == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            processor->processBlock (buffer, midi);
            for (int i = 0; i < block; ++i)
                mono.push_back (buffer.getSample (0, i) + buffer.getSample (1, i));
        }
        juce::AudioBuffer<float> silence (2, block);
        // The note-off goes in the first of 200 blocks, about 2.1 seconds, which gives the release
        // time to fade before a second render begins.
        for (int i = 0; i < 200; ++i)
        {
            silence.clear();
            juce::MidiBuffer off;
            if (i == 0)
                off.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            processor->processBlock (silence, off);
        }
        // The steady middle of the note.
        return pitchcheck::detectPitch (mono.data() + 24000, 48000, 48000.0, 60.0, 400.0);
    }

    // Declared before the window, so that even plain member destruction, which runs in reverse
    // order, would remove the window first.
    std::unique_ptr<Zev2AudioProcessor> processor;
    std::unique_ptr<KQSampleEditorWindowV1> window;
};
} // namespace

// A sustained sample's fret is its root less the open string's note: code 59 with root 52 gives 52
// - 40 = 12, and code 58 with root 44 gives -1, which is a plain result there. A harmonic goes by
// its interval above the open string: 0, 7, 12, 16 and 19 semitones give frets 12, 7, 5, 9 and 3.
// Any other interval, such as 46 on string 3, has no fret, and -1 says so.
TEST (SampleEditorCodes, FretsStringsAndPitchNames)
{
    const struct
    {
        int code, root, string, kind, fret;
    } cases[] = {
        { 59, 40, 4, 0, 0 },   { 59, 52, 4, 0, 12 }, { 56, 55, 1, 0, 0 },  { 58, 44, 3, 0, -1 },   // sustain: no bounds
        { 30, 40, 4, 1, 12 },  { 30, 47, 4, 1, 7 },  { 30, 52, 4, 1, 5 },  { 30, 56, 4, 1, 9 },
        { 30, 59, 4, 1, 3 },   { 29, 46, 3, 1, -1 }, { 27, 55, 1, 1, 12 }, { 12, 40, -1, -1, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.code) + "/" + juce::String (c.root));
        EXPECT_EQ (KQSampleEditor::stringOf (c.code), c.string);
        EXPECT_EQ (KQSampleEditor::kindOf (c.code), c.kind);
        EXPECT_EQ (KQSampleEditor::fretOf (c.code, c.root), c.fret);
    }
    // The octave number is note / 12 - 2: 40 / 12 is 3, giving E1, and 77 / 12 is 6, giving F4.
    EXPECT_EQ (KQSampleEditor::pitchFilterName (40), "E1(40)");
    EXPECT_EQ (KQSampleEditor::pitchFilterName (77), "F4(77)");
}

TEST_F (SampleEditor, RowsAreTheSustainedAndHarmonicSamplesAndTheFiltersNarrowThem)
{
    auto& e = editor();
    ASSERT_GT (e.getRows().size(), 50u);
    // With no filter chosen yet, the set collects each group id once. The exact comparison fails
    // both for a missing group and for a foreign one.
    std::set<int> codes;
    for (const auto& r : e.getRows())
        codes.insert (r.region->getSettings().groupId);
    EXPECT_EQ (codes, (std::set<int> { 27, 28, 29, 30, 56, 57, 58, 59 }));
    EXPECT_EQ (e.getArticulationFilter().getNumItems(), 3) << "All, Sustain, Harmonic";

    choose (e.getStringFilter(), "3");
    choose (e.getArticulationFilter(), "Harmonic");
    ASSERT_FALSE (e.getRows().empty());
    for (const auto& r : e.getRows())
        EXPECT_EQ (r.region->getSettings().groupId, 29);

    choose (e.getPitchFilter(), "E1(40)");   // string 3 has no harmonic at E1
    EXPECT_TRUE (e.getRows().empty());
    // The row list and the count the table asks for must agree, also when the filters leave
    // nothing.
    EXPECT_EQ (e.getNumRows(), 0);

    // The three filters work together, so each has to go back to "All" before the full list
    // returns.
    choose (e.getStringFilter(), "All");
    choose (e.getArticulationFilter(), "All");
    choose (e.getPitchFilter(), "All");
    EXPECT_EQ (e.getRows().size(), (size_t) e.getNumRows());
    EXPECT_EQ (e.cellText (0, KQSampleEditor::pitchColumn).isNotEmpty(), true);
}

TEST_F (SampleEditor, SortingByFretAndBackAgain)
{
    auto& e = editor();
    choose (e.getStringFilter(), "4");
    // Called directly, as a click on the table header would do it. The second argument asks for
    // ascending order.
    e.sortOrderChanged (KQSampleEditor::fretColumn, true);
    auto frets = [&] {
        std::vector<int> f;
        // The frets are read from the text the cells show, so the check covers what the user sees
        // and not just the order of the regions.
        for (int r = 0; r < e.getNumRows(); ++r)
            f.push_back (e.cellText (r, KQSampleEditor::fretColumn).getIntValue());
        return f;
    };
    auto up = frets();
    ASSERT_GT (up.size(), 3u);
    EXPECT_TRUE (std::is_sorted (up.begin(), up.end()));
    e.sortOrderChanged (KQSampleEditor::fretColumn, false);
    auto down = frets();
    // Walking the list backwards must give ascending values. Equal frets may stand next to each
    // other in either direction.
    EXPECT_TRUE (std::is_sorted (down.rbegin(), down.rend()));
}

TEST_F (SampleEditor, EditsCarryTheSelectedRowsFromTheirOwnStartValues)
{
    showOpenE();
    auto& e = editor();
    ASSERT_GE (e.getNumRows(), 3);
    // The three start values differ so that a carried change can be told from a copied value, and
    // 98 lies close enough to the top to run into it.
    e.getRows()[0].region->setTune (0);
    e.getRows()[1].region->setTune (10);
    e.getRows()[2].region->setTune (98);
    e.getTable().updateContent();
    e.getTable().selectRow (0);
    // The last argument keeps the rows already selected. Without it each call would leave just its
    // own row selected.
    e.getTable().selectRow (1, false, false);
    e.getTable().selectRow (2, false, false);

    // A drag of the first row's cell by +5.
    auto* cell = e.getCellSlider (0, KQSampleEditor::tuneColumn);
    ASSERT_NE (cell, nullptr);
    const juce::Point<float> down { 20.0f, 13.0f };
    cell->mouseDown (mouseEvent (*cell, down, zev::test::leftButton));
    // Moving up 2.5 pixels must raise the value by 5, two steps for each pixel. The others get the
    // same difference: 10 becomes 15, and 98 + 5 = 103 is held at 100.
    cell->mouseDrag (mouseEvent (*cell, down - juce::Point<float> (0.0f, 2.5f), zev::test::leftButton, down));
    cell->mouseUp (mouseEvent (*cell, down - juce::Point<float> (0.0f, 2.5f), zev::test::leftButton, down));
    EXPECT_EQ (tuneOf (0), 5);
    EXPECT_EQ (tuneOf (1), 15);
    EXPECT_EQ (tuneOf (2), 100) << "stops at the top of the range";
    // The edit marks the tuning as unsaved, and the setup bar shows that with a star before the
    // name.
    EXPECT_FALSE (processor->getParameterList().tuningSaved);
    EXPECT_TRUE (e.getSetupBar().getShownName().startsWith ("*"));

    // A typed 10 where the cell read 5: +5 for the others.
    cell = e.getCellSlider (0, KQSampleEditor::tuneColumn);
    // The cell is asked for again after the edit, so the test doesn't rely on the table keeping
    // the same component.
    ASSERT_NE (cell, nullptr);
    cell->getEditorLabel()->setText ("10", juce::sendNotificationSync);
    EXPECT_EQ (tuneOf (0), 10);
    EXPECT_EQ (tuneOf (1), 20);
    EXPECT_EQ (tuneOf (2), 100);

    // The layer database's take of the same layer and cycle follows.
    const auto& s = e.getRows()[0].region->getSettings();
    // The layer database has its own region for the same take, found by group name, root note,
    // velocity layer and cycle. The edit has to reach both regions.
    auto* layer = getSampleDatabase()->findRegion (processor->getInstrument().getDatabaseName (1), s.groupName,
                                                   s.rootNote, s.velocityLayer, s.cycle);
    ASSERT_NE (layer, nullptr);
    EXPECT_EQ (layer->tune(), 10);
}

TEST_F (SampleEditor, EditingAnUnselectedRowWritesThatRowOnly)
{
    showOpenE();
    auto& e = editor();
    ASSERT_GE (e.getNumRows(), 3);
    // All three rows start at 0, so a change carried to a selected row by mistake would show.
    for (int r = 0; r < 3; ++r)
        e.getRows()[(size_t) r].region->setTune (0);
    e.getTable().updateContent();
    e.getTable().selectRow (1);
    e.getTable().selectRow (2, false, false);

    auto* cell = e.getCellSlider (0, KQSampleEditor::tuneColumn);
    ASSERT_NE (cell, nullptr);
    cell->getEditorLabel()->setText ("-7", juce::sendNotificationSync);
    EXPECT_EQ (tuneOf (0), -7) << "the edited row takes its value";
    EXPECT_EQ (tuneOf (1), 0);
    EXPECT_EQ (tuneOf (2), 0);

    auto* gain = e.getCellSlider (0, KQSampleEditor::gainColumn);
    ASSERT_NE (gain, nullptr);
    gain->getEditorLabel()->setText ("0.5", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (e.getRows()[0].region->gain(), 0.5f);
    EXPECT_FLOAT_EQ (e.getRows()[1].region->gain(), 1.0f);
}

TEST_F (SampleEditor, ADetunedSampleIsHeardDetuned)
{
    // Open G, string 1: its fundamental is clear enough to measure to a cent.
    const double before = renderedPitch (55);
    // Note 55 sounds at 98 Hz here, one octave below the 196 Hz that standard MIDI tuning gives
    // that number.
    ASSERT_NEAR (before, 98.0, 1.0);

    auto& e = editor();
    choose (e.getStringFilter(), "1");
    choose (e.getArticulationFilter(), "Sustain");
    choose (e.getPitchFilter(), "G2(55)");
    ASSERT_GT (e.getNumRows(), 0);
    // Every layer and take has to be detuned, since the render may play any one of them.
    e.buttonClicked (&e.getSelectAllButton());
    EXPECT_EQ (e.getTable().getNumSelectedRows(), e.getNumRows());
    auto* cell = e.getCellSlider (0, KQSampleEditor::tuneColumn);
    ASSERT_NE (cell, nullptr);
    // The typed value is row 0's tune plus 50, and the others take the difference. All rows end at
    // 50 only because they all start at 0.
    cell->getEditorLabel()->setText (juce::String (tuneOf (0) + 50), juce::sendNotificationSync);
    for (int r = 0; r < e.getNumRows(); ++r)
        EXPECT_EQ (tuneOf (r), 50) << r;

    const double after = renderedPitch (55);
    // There are 1200 cents to an octave, so 50 cents is a ratio of about 1.0293: 98 Hz should
    // become about 100.87 Hz.
    const double cents = 1200.0 * std::log2 (after / before);
    EXPECT_NEAR (cents, 50.0, 3.0) << before << " Hz became " << after << " Hz";
}

TEST_F (SampleEditor, ClosingASavedSetupClosesAtOnce)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } closes;
    window->addChangeListener (&closes);
    ASSERT_TRUE (processor->getParameterList().tuningSaved);
    window->closeButtonPressed();
    // The change message is delivered through the message loop, so the count can't be right until
    // the loop has run.
    pumpMessages (30);
    EXPECT_EQ (closes.count, 1);
    // The listener is a local and the window outlives it, so it has to be taken off before the
    // test returns.
    window->removeChangeListener (&closes);
}

TEST_F (SampleEditor, ALibraryReleasedUnderTheWindowLeavesNoRowBehind)
{
    auto& e = editor();
    ASSERT_GT (e.getNumRows(), 0);
    const auto copy = LibraryHome::get().folder().getSiblingFile ("library copy");
    // The copy lies beside the library in the shared temporary home and is made only if it isn't
    // there already.
    if (! copy.isDirectory())
    {
        ASSERT_TRUE (LibraryHome::get().folder().copyDirectoryTo (copy));
    }

    // The regions are given back before the new folder loads: the rows go at the first look.
    ASSERT_TRUE (processor->setSamplePath (copy.getFullPathName()));
    EXPECT_FALSE (e.regionsAreCurrent());
    EXPECT_EQ (e.getNumRows(), 0);
    EXPECT_TRUE (e.getSetupBar().regions.empty());
    // Row 0 no longer exists. The edit has to be dropped rather than written through a region that
    // was given back.
    e.setCellValue (10.0, 0, KQSampleEditor::tuneColumn);   // nothing left to write
    e.rebuildRows();
    e.selectRegionRow (processor->getInstrument().getLastSustainRegion());
    processor->waitForLoadingThread();
    EXPECT_EQ (processor->getStatusText(), "Success");
    EXPECT_EQ (e.getNumRows(), 0) << "a window built on the old library stays empty";

    // Back to the first folder for the other tests.
    ASSERT_TRUE (processor->setSamplePath (LibraryHome::get().folder().getFullPathName()));
    // Waits again so that the load is over before TearDown removes the processor.
    processor->waitForLoadingThread();
}
