// The fretboard: its hit test over the neck's column and zone tables, the notes and messages a press, a
// drag and a release give (with and without a capo), the overlay's hand window, marks and note label, the
// strings' vibration and the note label's texts in both languages.
#include "core/base/Language.h"
#include "tests/support/TempHome.h"
#include "tests/ui/editor/EditorFixtures.h"
#include "tests/ui/kit/KitFixtures.h"
#include "ui/editor/ZUNFretBoard.h"

#include <gtest/gtest.h>

using zev::test::paintInto;
using zev::test::RecordingController;

namespace
{
struct Neck : ::testing::Test
{
    Neck()
    {
        sources.handPosition = [this] { return hand; };
        sources.capoLogic = [this] { return capoLogic; };
        sources.articulationState = [this] { return articulation; };
        sources.soundingNotes = &notes;
        board = std::make_unique<ZUNFretBoard> (juce::Image(), &controller, sources, 0);
        board->setBounds (210, 140, 1018, 127);
        board->noteLabel = &label;
        board->addActionListener (&messages);
    }

    struct Messages : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& m) override { received.add (m); }
        juce::StringArray received;
    };

    // A point of the instrument body, in the fretboard's coordinates.
    static juce::Point<int> body (int x, int y) { return { x - 210, y - 140 }; }

    juce::StringArray takeMessages()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        auto m = messages.received;
        messages.received.clear();
        return m;
    }

    int hand = 0, capoLogic = 1, articulation = 62;
    std::vector<KQInstrumentEvent> notes;
    KQPerformanceSources sources;
    RecordingController controller;
    NoteLabel label;
    Messages messages;
    std::unique_ptr<ZUNFretBoard> board;
};

KQInstrumentEvent sounding (int string, int fret, int note, int articulation = 0, int slide = 0)
{
    KQInstrumentEvent e;
    e.type = KQEventType::noteOn;
    e.voiceString = string;
    e.voiceFret = fret;
    e.note = note;
    e.articulation = articulation;
    e.slideFrets = slide;
    e.stringNote = true;
    return e;
}
} // namespace

TEST_F (Neck, CellsFollowTheColumnAndZoneTables)
{
    struct Case
    {
        int x, y, string, fret;
    } cases[] = {
        { 220, 205, 3, 0 },    // open-string zone, top string
        { 234, 238, 0, 0 },    // last pixel of column 0, lowest zone
        { 240, 220, -1, -1 },  // the nut gap belongs to no column
        { 245, 202, 3, 1 },    // first pixel of column 1, boundary 0 itself
        { 246, 235, 0, 1 },
        { 299, 211, 2, 1 },    // boundary 1 of column 1 starts string 2
        { 300, 211, -1, -1 },  // the right edge is outside the column: a one-pixel gap
        { 301, 211, 2, 2 },
        { 460, 230, 1, 5 },
        { 460, 196, -1, 5 },   // above boundary 0 of column 5
        { 460, 247, -1, 5 },   // boundary 4 is outside
        { 917, 250, 0, 22 },
        { 918, 250, -1, -1 },  // the right edge of the last column is outside
    };
    for (const auto& c : cases)
    {
        const auto cell = board->stringAndFretAt (body (c.x, c.y).x, body (c.x, c.y).y);
        EXPECT_EQ (cell.string, c.string) << c.x << "," << c.y;
        EXPECT_EQ (cell.fret, c.fret) << c.x << "," << c.y;
    }

    struct Hit
    {
        int x, y;
        bool inside;
    } hits[] = { { 209, 183, true }, { 208, 200, false }, { 918, 261, true }, { 919, 220, false },
                 { 500, 182, false }, { 500, 262, false }, { 240, 220, true } };
    for (const auto& h : hits)
        EXPECT_EQ (board->hitTest (body (h.x, h.y).x, body (h.x, h.y).y), h.inside) << h.x << "," << h.y;
}

TEST_F (Neck, PressesPlayNotesRelativeToTheCapo)
{
    struct Case
    {
        int capo, x, y;
        bool plays;
        int string, offset;
        const char* message;
    } cases[] = {
        { 0, 460, 240, true, 0, 5, "0:5" },    // fret 5 of the lowest string: MIDI 45
        { 3, 460, 230, true, 1, 2, "1:2" },    // capo 3, fret 5 of string 1
        { 3, 330, 230, false, 1, -1, "" },     // fret 2 lies below the capo
        { 0, 240, 220, false, -1, 0, "" },     // the nut gap
        { 0, 460, 196, false, -1, 0, "" },     // above the top string's zone
    };
    for (const auto& c : cases)
    {
        board->setCapoFret (c.capo);
        board->pressAt (body (c.x, c.y));
        auto on = controller.takeControlEvents();
        if (c.plays)
        {
            ASSERT_EQ (on.size(), 1u);
            EXPECT_EQ (on[0].type, KQEventType::noteOn);
            EXPECT_EQ (on[0].velocity, 80);
            EXPECT_EQ (on[0].string, c.string);
            EXPECT_EQ (on[0].fret, c.offset);
            EXPECT_EQ (on[0].recomputeFlags, 1);
            EXPECT_EQ (on[0].note, -1);
            EXPECT_EQ (takeMessages(), juce::StringArray (c.message));
        }
        else
        {
            EXPECT_TRUE (on.empty());
            EXPECT_TRUE (takeMessages().isEmpty());
        }

        board->release();
        auto off = controller.takeControlEvents();
        // A press below the capo still ends with a note-off (negative offset) so nothing hangs.
        const bool releases = c.string >= 0;
        ASSERT_EQ (off.size(), releases ? 1u : 0u) << c.x;
        if (releases)
        {
            EXPECT_EQ (off[0].type, KQEventType::noteOff);
            EXPECT_EQ (off[0].string, c.string);
            EXPECT_EQ (off[0].fret, c.offset);
            EXPECT_EQ (off[0].recomputeFlags, 0);
        }
        EXPECT_EQ (board->getPressedCell(), KQFretBoardV4::Cell {});
    }
}

TEST_F (Neck, DraggingMovesTheNoteAndLeavingEndsIt)
{
    board->pressAt (body (370, 240));               // string 0, fret 3
    controller.takeControlEvents();
    takeMessages();
    board->dragTo (body (380, 239));                // same cell: nothing
    EXPECT_TRUE (controller.takeControlEvents().empty());
    board->dragTo (body (410, 240));                // fret 4
    auto moved = controller.takeControlEvents();
    ASSERT_EQ (moved.size(), 2u);
    EXPECT_EQ (moved[0].type, KQEventType::noteOff);
    EXPECT_EQ (moved[0].fret, 3);
    EXPECT_EQ (moved[1].type, KQEventType::noteOn);
    EXPECT_EQ (moved[1].fret, 4);
    EXPECT_TRUE (takeMessages().isEmpty());         // dragging sends no action message
    board->dragTo (body (240, 220));                // the nut gap keeps the note
    EXPECT_TRUE (controller.takeControlEvents().empty());

    board->mouseExit (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                        board.get(), board.get(), juce::Time(), {}, juce::Time(), 1, false));
    auto ended = controller.takeControlEvents();
    ASSERT_EQ (ended.size(), 1u);
    EXPECT_EQ (ended[0].type, KQEventType::noteOff);
    EXPECT_EQ (ended[0].fret, 4);
}

TEST_F (Neck, MarksFollowTheArticulationGroupAndSlide)
{
    struct Case
    {
        int group, slide;
        bool marked;
        bool slideMark;
    } cases[] = { { 0, 0, true, false }, { 3, 1, true, true }, { 58, -1, true, true }, { 10, 0, true, false },
                  { 24, 2, true, true }, { 32, 0, true, false }, { 28, 1, true, false }, { 45, -1, true, false },
                  { 53, 0, true, false }, { 4, 0, false, false }, { 60, 0, false, false }, { 35, 0, false, false } };
    const auto* up = board->markFor (0, 1);
    const auto* down = board->markFor (0, -1);
    ASSERT_NE (up, down);
    for (const auto& c : cases)
    {
        const auto* mark = board->markFor (c.group, c.slide);
        EXPECT_EQ (mark != nullptr, c.marked) << c.group;
        if (mark != nullptr)
        {
            EXPECT_TRUE (mark->isValid());
            EXPECT_EQ (mark == up || mark == down, c.slideMark) << c.group;
        }
    }
}

TEST_F (Neck, OverlayDrawsTheHandWindowAndKeepsTheLabelOnTheLastNote)
{
    auto lit = [&] (int x, int y) {
        const auto image = paintInto (1018, 127, [&] (juce::Graphics& g) { board->getOverlay()->paint (g); });
        return image.getPixelAt (x, y).getBrightness() > 0.3f;
    };
    // Capo logic on, hand at 5: dots at the right edges of columns 5 and 9 (dot centre 4 px in).
    hand = 5;
    EXPECT_TRUE (lit (480 - 220 + 4, 20 + 4));
    EXPECT_TRUE (lit (624 - 220 + 4, 24));
    EXPECT_FALSE (lit (698 - 220 + 4, 24));
    // Capo logic off: the window spans 22 frets (from column 5 it stops at column 22).
    capoLogic = 0;
    hand = 0;
    EXPECT_TRUE (lit (235 - 220 + 4, 24));
    EXPECT_TRUE (lit (918 - 220 + 4, 24));
    EXPECT_FALSE (lit (624 - 220 + 4, 24));

    // Two sounding notes: the label shows the later one; a fret past 22 changes nothing; an unmarked
    // articulation still reaches the label.
    notes = { sounding (0, 3, 43), sounding (2, 5, 55) };
    lit (0, 0);
    EXPECT_EQ (label.getString(), 2);
    EXPECT_EQ (label.getFret(), 5);
    EXPECT_EQ (label.getNote(), 55);
    notes.push_back (sounding (1, 23, 68));
    lit (0, 0);
    EXPECT_EQ (label.getNote(), 55);
    notes.push_back (sounding (1, 7, 52, 60));
    lit (0, 0);
    EXPECT_EQ (label.getNote(), 52);

    // A mark sits on its string's centre line at its fret.
    notes = { sounding (3, 12, 67) };
    const int x = 712 - 210 - 11 + 5, y = 195 - 140 - 5 + 5;
    EXPECT_TRUE (lit (x, y));
    notes.clear();
    EXPECT_FALSE (lit (x, y));
}

TEST_F (Neck, NaturalHarmonicStripOnlyInThatArticulation)
{
    auto strip = [&] {
        return paintInto (1018, 127, [&] (juce::Graphics& g) { board->paint (g); }).getClippedImage ({ 161, 99, 331, 14 });
    };
    auto brightness = [] (const juce::Image& im) {
        float sum = 0;
        for (int y = 0; y < im.getHeight(); ++y)
            for (int x = 0; x < im.getWidth(); ++x)
                sum += im.getPixelAt (x, y).getBrightness();
        return sum;
    };
    articulation = 62;
    EXPECT_EQ (brightness (strip()), 0.0f);
    articulation = 63;
    EXPECT_GT (brightness (strip()), 10.0f);
}

TEST_F (Neck, StringsVibrateOnlyWhileActive)
{
    auto* s = board->getString (0);
    ASSERT_NE (s, nullptr);
    EXPECT_EQ (s->getBounds(), juce::Rectangle<int> (36, 87, 971, 43));
    EXPECT_EQ (board->getString (3)->getBounds(), juce::Rectangle<int> (36, 35, 971, 43));
    std::vector<int> frames;
    EXPECT_FALSE (s->isAnimating());    // a still string has no timer running
    s->setActive (true);
    EXPECT_TRUE (s->isAnimating());
    for (int i = 0; i < 4; ++i)
    {
        s->step();
        frames.push_back (s->getFrame());
    }
    EXPECT_EQ (frames, (std::vector<int> { 1, 2, 0, 1 }));
    s->setActive (false);
    s->step();
    EXPECT_EQ (s->getFrame(), 0);
    EXPECT_FALSE (s->isAnimating());
    s->step();
    EXPECT_EQ (s->getFrame(), 0);
}

TEST (NoteLabelText, ShowsTheNoteInBothLanguages)
{
    zev::test::TempHome home;
    struct Case
    {
        int language, string, fret, note;
        const char* text;
    } cases[] = {
        { 0, 0, 3, 43, "String 4, Fret 3, G1" },
        { 0, 3, 0, 55, "String 1, Fret 0, G2" },
        { 1, 0, 3, 43, "4\xe5\xbc\xa6, 3\xe5\x93\x81, G1" },
        { 0, 0, 0, 39, "--" },
        { 0, 0, 0, 78, "--" },
        { 0, 4, 0, 50, "--" },
    };
    for (const auto& c : cases)
    {
        setLanguage (c.language);
        NoteLabel label;
        EXPECT_EQ (label.getDisplayText(), "--");
        label.setNote (c.string, c.fret, c.note);
        EXPECT_EQ (label.getDisplayText(), juce::String (juce::CharPointer_UTF8 (c.text)));
    }
    setLanguage (0);

    NoteLabel label;
    label.setNote (1, 2, 47);
    label.setText ("String 2, Tune -1, G#1");
    EXPECT_EQ (label.getDisplayText(), "String 2, Tune -1, G#1");
    label.setNote (1, 2, 47);                      // the same note keeps the text
    EXPECT_EQ (label.getText(), "String 2, Tune -1, G#1");
    label.setNote (-1, 2, 47);                     // negative values are ignored
    EXPECT_EQ (label.getString(), 1);
    label.setNote (1, 3, 48);                      // a new note clears it
    EXPECT_EQ (label.getDisplayText(), "String 3, Fret 3, C2");
}
