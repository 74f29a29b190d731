// The right pane's three pages painted into images in English and in Chinese, over a riff with a history partly
// undone, a scale on the circle and the options as a new user has them: out/screens/right_pane_history_<en|cn>.png,
// right_pane_midi_tools_<en|cn>.png and right_pane_options_<en|cn>.png. Each picture is also checked for what
// makes the page readable: the captions and row texts are drawn (light pixels where they belong).

#include "core/base/Language.h"
#include "riffer/ZUNRiffer.h"
#include "tests/support/TempHome.h"
#include "tests/ui/kit/KitFixtures.h"
#include "ui/riffer/RifferRightPane.h"
#include "ui/riffer/SortedSelectedElements.h"

#include <gtest/gtest.h>

namespace
{
// The parameter is the language index: 1 loads the Chinese table, anything else the English one.
// It goes both to setLanguage and to JUCE's own string mappings, so the two have to agree before a
// page builds its captions.
class RightPaneScreens : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        setLanguage (GetParam());
        const auto file = zev::test::sourceDir().getChildFile ("core/translations")
                              .getChildFile (GetParam() == 1 ? "Translation_CN.txt" : "Translation_EN.txt");
        // JUCE takes ownership of the mappings object, so the fixture does not delete it. The
        // table comes from the source tree, and the false keeps the key lookup case-sensitive.
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (file.loadFileAsString(), false));
    }
    // The mappings are global to the process. Without this reset the last language would leak into
    // whatever test runs next in the same program.
    void TearDown() override { juce::LocalisedStrings::setCurrentMappings (nullptr); }

    juce::File screen (const juce::String& name) const
    {
        return zev::test::screensFolder().getChildFile (name + (GetParam() == 1 ? "_cn" : "_en") + ".png");
    }

    static bool save (const juce::Image& image, const juce::File& file)
    {
        // FileOutputStream appends to a file that exists, so an old picture has to go first or the
        // new PNG would land behind its bytes.
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }

    /** Light pixels (text) inside a rectangle of the pane, at scale 1. */
    static int lightPixels (const juce::Image& image, juce::Rectangle<int> area, int scale)
    {
        int n = 0;
        // The area is given in pane coordinates and multiplied up to image pixels. With scale 2
        // the area { 9, 47, 100, 14 } covers x 18 to 217 and y 94 to 121.
        for (int y = area.getY() * scale; y < area.getBottom() * scale; ++y)
            for (int x = area.getX() * scale; x < area.getRight() * scale; ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
        return n;
    }

    zev::test::TempHome home;
};
} // namespace

TEST_P (RightPaneScreens, EachPageLooksFinished)
{
    ZUNRiffer riffer;
    riffer.setGeneratorHeld (true);
    auto& edits = riffer.getEditController();
    SortedSelectedElements selection { {}, {}, {} };
    // The pane's links keep pointers to these variables, so they are declared before the pane and
    // outlive it.
    int page = 0, exportMode = 1, noteDisplay = 1, metronomeSound = 0, metronomeVelocity = 100, cursor = 0;
    bool feedback = true, staysAtStop = false;

    RifferRightPane::Links links;
    links.pageIndex = &page;
    links.historyChanged = [] {};
    links.midi.measureCountHandler = [&riffer] (int m) { riffer.resizeMeasures (m); };
    links.midi.repaintMaps = [] {};
    links.midi.swingQuantize = [] (int) {};
    links.midi.selectionRefresh = [&] { selection.removeMissing (riffer); };
    links.midi.chordQuery = [] { return ChordBlockPtr(); };
    links.midi.cursorTick = [&cursor] { return cursor; };
    links.midi.afterEdit = [] {};
    links.midi.showMessage = [] (const juce::String&) {};
    links.options = { &exportMode, &feedback, &noteDisplay, &metronomeSound, &metronomeVelocity, &staysAtStop };

    // Scale and key are set before the pane is built, because the MIDI tools take their first root
    // from the riff's key while they are constructed.
    riffer.generatorScale.setScaleIndex (43); // minor pentatonic
    riffer.getContent().keyIndex = 9;          // A
    RifferRightPane pane (riffer, selection, links);
    pane.setSize (156, 660);

    // A history: a few edits through the pages themselves, the last two undone.
    auto& tools = pane.getMidiPage().getWidgets();
    // The fixed seed makes the dice produce the same line on each run, so pictures can be
    // compared.
    tools.seedDice (2024);
    tools.generateRiff();
    edits.beginTransaction ("Add Note", true);
    auto note = edits.addNewToneNote (2, 4, 1920);
    edits.setNoteEnd (note, 2400);
    // Humanize works on the selection and makes no history entry when it is empty, so the notes
    // are selected first.
    selection.selectAllNotes (riffer.getContent());
    tools.getPositionsSlider().setValue (12.0, juce::dontSendNotification);
    tools.humanize();
    edits.beginTransaction ("Move Notes", true);
    edits.moveNotesX (selection.getSelectedNotes().getNotes(), 120);
    tools.getTimeStretchBox().setSelectedItemIndex (5, juce::dontSendNotification);
    tools.timeStretch();
    edits.beginTransaction ("Change Riffer's Tempo", true);
    edits.setTempo (96.0f);
    // Six entries exist by now: dice, added note, humanize, move, stretch and tempo. Two undos
    // take back the tempo and the stretch, which leaves four done rows, the ones counted below.
    edits.undo();
    edits.undo();
    // The history list follows change messages, which arrive through the message queue, so the
    // queue has to run before the picture is taken.
    zev::test::pumpMessages (50);
    // Humanize sets its sliders back to 0, so they get new values here to show the page with its
    // controls in use.
    tools.getPositionsSlider().setValue (10.0, juce::dontSendNotification);
    tools.getVelocitiesSlider().setValue (8.0, juce::dontSendNotification);
    tools.getSwingSlider().setValue (30.0, juce::dontSendNotification);
    tools.getTimeStretchBox().setSelectedItemIndex (2, juce::dontSendNotification);

    constexpr int scale = 2;
    struct Shot
    {
        int page;
        const char* name;
    };
    for (const auto& shot : { Shot { 0, "right_pane_history" }, Shot { 1, "right_pane_midi_tools" }, Shot { 2, "right_pane_options" } })
    {
        pane.showPage (shot.page);
        // Rows are 26 pixels high, so y = 30 hovers over row 1 and the picture shows the hover
        // colour as well.
        if (shot.page == 0)
            pane.getHistoryPage().getList().mouseMove (zev::test::mouseEvent (pane.getHistoryPage().getList(), { 20.0f, 30.0f }));
        const auto image = pane.createComponentSnapshot (pane.getLocalBounds(), true, (float) scale);
        EXPECT_TRUE (save (image, screen (shot.name))) << shot.name;

        if (shot.page == 0)
        {
            // The pages begin at y = 41, below the black line at y = 40. Row 2 therefore starts at
            // 41 + 52 = 93, and its text is looked for from y = 99 to 112.
            for (int row = 0; row < 4; ++row)
                EXPECT_GT (lightPixels (image, { 9, 41 + 26 * row + 6, 100, 14 }, scale), 10) << "done row " << row << " names its entry";
        }
        else if (shot.page == 1)
        {
            EXPECT_GT (lightPixels (image, { 6, 41 + 331, 120, 28 }, scale), 10) << "the humanize caption";
        }
        else
        {
            // Each caption sits above its control: the searched strip starts 28 pixels above the
            // control's top and is 26 high, so it ends 2 pixels short of the control itself.
            for (int i = 0; i < 6; ++i)
                EXPECT_GT (lightPixels (image, { 0, 41 + RifferOptionPanel::controlTop (i) - 28, 150, 26 }, scale), 10)
                    << "caption " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Languages, RightPaneScreens, ::testing::Values (0, 1));
