// The note maps in a real window under a private X server, in English and in Chinese: a bass line from a MIDI
// file written by another program, imported into the riffer, shows on the string view with every note on the
// string the import chose (its fret in the label) and on the piano roll on its key row; a real click on an empty
// fret cell adds a note there and sounds it through the plug-in controller's queue; a real right click opens
// the map's menu. Screenshots: out/screens/string_view_<en|cn>.png and piano_roll_<en|cn>.png.

#include "core/base/Language.h"
#include "riffer/RiffMidiImport.h"
#include "tests/support/TempHome.h"
#include "tests/ui/kit/XvfbSession.h"
#include "tests/ui/riffer/NoteMapRig.h"

using zev::test::NoteMapRig;

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new zev::test::XvfbEnvironment ("1600x900x24"));

void pump (int ms) { zev::test::pumpMessages (ms); }
using zev::test::pumpUntil;

/** The riff page's map area as the viewer lays it out: ruler on top, the left pane, the map, the scroll bars. */
class MapsWindow final : public juce::Component
{
public:
    explicit MapsWindow (NoteMapRig& r) : rig (r)
    {
        for (juce::Component* c : { (juce::Component*) &rig.headView, (juce::Component*) &rig.hbar, (juce::Component*) &rig.stringPane,
                                    (juce::Component*) &rig.stringView, (juce::Component*) &rig.paneView, (juce::Component*) &rig.pianoView,
                                    (juce::Component*) &rig.vbar })
            addChildComponent (c);
        setOpaque (true);
        setBounds (40, 40, 1400, 420);
    }

    void showPage (bool pianoRoll)
    {
        piano = pianoRoll;
        for (juce::Component* c : { (juce::Component*) &rig.stringPane, (juce::Component*) &rig.stringView })
            c->setVisible (! piano);
        for (juce::Component* c : { (juce::Component*) &rig.paneView, (juce::Component*) &rig.pianoView, (juce::Component*) &rig.vbar })
            c->setVisible (piano);
        rig.headView.setVisible (true);
        rig.hbar.setVisible (true);
        resized();
        repaint();
    }

    void resized() override
    {
        const int w = getWidth(), h = getHeight(), mapH = h - 56 - 14;
        rig.headView.setBounds (89, 0, w - 89, 56);
        rig.hbar.setBounds (89, h - 14, w - 89, 14);
        if (! piano)
        {
            rig.stringPane.setBounds (0, 56, 89, mapH);
            rig.stringPane.setVerticalZoom ((float) mapH / 222.0f);
            rig.stringView.setBounds (89, 56, w - 89, mapH);
            rig.stringMap.updateWidth();
        }
        else
        {
            rig.paneView.setBounds (0, 56, 89, mapH);
            rig.pianoView.setBounds (89, 56, w - 89 - 14, mapH);
            rig.vbar.setBounds (w - 14, 56, 14, mapH);
            rig.pianoPane.updateSize();
            rig.pianoMap.updateWidth();
        }
        rig.head.setSize (rig.stringMap.getWidth(), MapHeadComponent::headHeight);
        rig.head.updateBarLines();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff282828)); }

private:
    NoteMapRig& rig;
    bool piano = false;
};

class NoteMapsWindow : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ZEV_REQUIRE_XVFB();
        setLanguage (GetParam());
        const auto file = zev::test::sourceDir().getChildFile ("core/translations")
                              .getChildFile (GetParam() == 1 ? "Translation_CN.txt" : "Translation_EN.txt");
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (file.loadFileAsString(), false));
    }
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pump (50);
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    juce::File screen (const juce::String& name) const
    {
        return zev::test::screensFolder().getChildFile (name + (GetParam() == 1 ? "_cn" : "_en") + ".png");
    }

    static void xdo (const juce::StringArray& args)
    {
        juce::StringArray all { "/usr/bin/xdotool" };
        all.addArray (args);
        zev::test::XvfbSession::run (all);
    }
    static void clickAt (juce::Point<int> screenPoint, int button)
    {
        xdo ({ "mousemove", juce::String (screenPoint.x), juce::String (screenPoint.y) });
        pump (150);
        xdo ({ "click", juce::String (button) });
    }

    zev::test::TempHome home;
};

juce::File swingBass()
{
    // Beside the Guitar Pro corpus when that is elsewhere, else beside the source tree.
    const auto gp = juce::SystemStats::getEnvironmentVariable ("ZEV_GP_TESTDATA", {});
    const auto base = gp.isNotEmpty() ? juce::File (gp).getSiblingFile ("midi")
                                      : juce::File (ZEV_SOURCE_DIR).getParentDirectory().getChildFile ("shared/testdata/midi");
    return base.getChildFile ("swing-bass-lilypond.midi");
}
} // namespace

TEST_P (NoteMapsWindow, AnImportedBassLineOnBothMapsAndAClickThatSounds)
{
    const auto midi = swingBass();
    if (! midi.existsAsFile())
        GTEST_SKIP() << "no MIDI test data at " << midi.getFullPathName();
    juce::MemoryBlock bytes;
    ASSERT_TRUE (midi.loadFileAsData (bytes));

    NoteMapRig rig;
    MidiFileRiff made;
    juce::String error;
    ASSERT_TRUE (makeRiffFromMidiFile (rig.riffer, bytes.getData(), bytes.getSize(), {}, false, made, error)) << error;
    rig.edits.beginTransaction ("Load New Riff From Midi", true);
    installMidiFileRiff (rig.riffer, made, "swing bass", false);
    rig.shared.labelMode = 0;

    MapsWindow window (rig);
    window.showPage (false);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }));
    for (int waited = 0; waited < 6000 && ! juce::Process::isForegroundProcess(); waited += 50)
    {
        window.toFront (true);
        pump (50);
    }

    // Every imported tone note lies on the row of the string the import gave it, and the map finds it there.
    const auto& content = rig.riffer.getContent();
    int checked = 0;
    for (int s = 0; s < 4; ++s)
        for (const auto& n : content.getLane (kRiffFirstStringLane + s).getNotes())
        {
            const int x = (int) rig.xOf ((n->begin + n->end) / 2);
            const auto cell = rig.stringMap.cellAt (x, (int) rig.stringY (s));
            EXPECT_EQ (cell.row, s);
            rig.stringMap.updateHover ({ (float) x, rig.stringY (s) });
            EXPECT_TRUE (rig.tools.noteUnderMouse != nullptr && rig.tools.noteUnderMouse->string == s);
            EXPECT_EQ (rig.stringMap.getNoteLabel (*n), juce::String (n->getProperty (RiffNoteProperty::fret)));
            EXPECT_EQ (rig.pianoMap.cellAt (x, (int) rig.keyY (n->pitchIndex)).row, (int) n->pitchIndex);
            ++checked;
        }
    EXPECT_GT (checked, 10);

    // A real click with the Draw tool on an empty cell of string 2, in the second bar's first beat.
    rig.setTool (EditTool::Draw);
    rig.controller.take();
    int tick = 1920 + 240;
    while (content.getLane (kRiffFirstStringLane + 2).getNoteContaining (tick) != nullptr && tick < 1920 * 3)
        tick += 240;
    const auto point = rig.stringMap.localPointToGlobal (juce::Point<int> ((int) rig.xOf (tick) + 2, (int) rig.stringY (2)));
    const int before = rig.notesInRiff();
    clickAt (point, 1);
    ASSERT_TRUE (pumpUntil ([&] { return rig.notesInRiff() == before + 1; })) << "the click added no note";
    const auto added = rig.selection.getSelectedNotes().first();
    ASSERT_NE (added, nullptr);
    EXPECT_EQ (added->string, 2);
    EXPECT_NEAR (added->begin, tick, 40);
    const auto sent = rig.controller.take();
    bool sounded = false;
    for (const auto& m : sent)
        sounded = sounded || (m.status == 0x90 && m.data1 == added->getKeyNumber() && m.data2 > 0);
    EXPECT_TRUE (sounded) << "the new note is heard";
    EXPECT_EQ (added->getMidiNote(), rig.riffer.getOpenStringNote (2) + added->getProperty (RiffNoteProperty::fret));

    // The menu of a note, opened by a real right click, in the window's language.
    rig.setTool (EditTool::Select);
    const auto& first = content.getLane (kRiffFirstStringLane + added->string).getNotes().front();
    const auto onNote = rig.stringMap.localPointToGlobal (juce::Point<int> ((int) rig.xOf ((first->begin + first->end) / 2), (int) rig.stringY (first->string)));
    clickAt (onNote, 3);
    pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }, 3000);
    pump (300);
    EXPECT_TRUE (zev::test::sharedXvfb()->screenshot (screen ("string_view")));
    juce::PopupMenu::dismissAllActiveMenus();
    pump (200);

    // The piano roll of the same riff, scrolled to the notes, with the string paths.
    rig.shared.connectNotes = true;
    window.showPage (true);
    int lowest = 39;
    for (int p = 0; p < 40; ++p)
        if (! content.getLane (p).isEmpty())
        {
            lowest = p;
            break;
        }
    rig.pianoMap.scrollToY (juce::jmax (0, rig.pianoMap.getRowBounds (lowest).getEnd() - rig.pianoView.getHeight() + 60));
    rig.selection.selectNote (true, true, added);
    window.repaint();
    pump (300);
    EXPECT_TRUE (zev::test::sharedXvfb()->screenshot (screen ("piano_roll")));
    window.removeFromDesktop();
}

INSTANTIATE_TEST_SUITE_P (Languages, NoteMapsWindow, ::testing::Values (0, 1),
                          [] (const auto& p) { return p.param == 1 ? std::string ("Chinese") : std::string ("English"); });
