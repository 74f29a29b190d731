// What the note maps and their left panes paint, into images with no display: note colours by velocity, mute and
// selection, a zero-length note, labels by mode, only the visible notes painted, the static layer cached and a
// drag repainting only its band; the string markers and dots, the keyboard's keys with their previews (velocity
// across the key, a drag across keys, Ctrl selecting a pitch), and the piano roll's string paths.

#include "tests/ui/riffer/NoteMapRig.h"

using zev::test::NoteMapRig;

namespace
{
juce::Image paintMap (RiffMapBase& map, juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::ARGB, map.getWidth(), map.getHeight(), true);
    juce::Graphics g (image);
    g.reduceClipRegion (area);
    map.paint (g);
    return image;
}

juce::Colour at (const juce::Image& image, float x, float y) { return image.getPixelAt ((int) x, (int) y); }
} // namespace

TEST (NoteMapPaint, ColoursByVelocityMuteAndSelection)
{
    EXPECT_EQ (velocityColour (0), juce::Colour (0, 23, 255));
    EXPECT_EQ (velocityColour (127), juce::Colour (254, 23, 1));

    NoteMapRig rig;
    rig.shared.labelMode = 6;
    rig.shared.darkTheme = false;   // no glow around the selected note
    auto soft = rig.tone (0, 3, 0, 960, 0);
    auto loud = rig.tone (1, 3, 0, 960, 127);
    auto muted = rig.tone (2, 3, 0, 960, 90);
    auto zero = rig.tone (3, 3, 1920, 1920);
    muted->muted = true;
    rig.selection.selectNote (true, false, muted);
    const auto image = paintMap (rig.stringMap, rig.stringMap.getLocalBounds().withWidth (NoteMapRig::viewWidth));
    const float x = rig.xOf (480);
    EXPECT_TRUE (zev::test::near (at (image, x, rig.stringY (0)), velocityColour (0))) << zev::test::hex (at (image, x, rig.stringY (0)));
    EXPECT_TRUE (zev::test::near (at (image, x, rig.stringY (1)), velocityColour (127)));
    EXPECT_TRUE (zev::test::near (at (image, x, rig.stringY (2)), juce::Colour (0xff787878)));
    // The selected muted note keeps its white outline.
    const auto row = rig.stringMap.getRowBounds (2);
    const auto edge = at (image, x, (float) row.getStart());
    EXPECT_GT (edge.getBrightness(), juce::Colour (0xff787878).getBrightness() + 0.1f) << zev::test::hex (edge);
    EXPECT_NEAR (edge.getSaturation(), 0.0f, 0.05f);
    // A zero-length note is one pixel with its outline, not nothing.
    const auto zrow = rig.stringMap.getRowBounds (3);
    EXPECT_NE (at (image, rig.xOf (1920), (float) (zrow.getStart() + zrow.getEnd()) / 2.0f), at (image, rig.xOf (1920) + 4.0f, (float) (zrow.getStart() + zrow.getEnd()) / 2.0f));
    juce::ignoreUnused (soft, loud, zero);
}

TEST (NoteMapPaint, LabelsByMode)
{
    NoteMapRig rig;
    auto a = rig.tone (0, 5, 130, 600);   // A1 on E, fret 5
    struct Case
    {
        int mode;
        const char* text;
    } cases[] = { { 0, "5" }, { 1, "A1" }, { 2, "A1,5" }, { 3, "80" }, { 4, "65" }, { 5, "10" }, { 6, "" } };
    for (const auto& c : cases)
    {
        rig.shared.labelMode = c.mode;
        EXPECT_EQ (rig.stringMap.getNoteLabel (*a), juce::String (c.text)) << c.mode;
    }
    // Natural harmonics: the fret of the position on the note's string with its sign, "*" outside the range.
    rig.shared.labelMode = 0;
    auto h = rig.tone (0, 1, 960, 1200);   // 41 on E
    asToneNote (h.get())->articulation = 2;
    EXPECT_EQ (rig.stringMap.getNoteLabel (*h), juce::String ("12+"));
    h->string = 2;
    EXPECT_EQ (rig.stringMap.getNoteLabel (*h), juce::String ("+"));
    h->pitchIndex = 80 - 38;
    EXPECT_EQ (rig.stringMap.getNoteLabel (*h), juce::String ("*"));
    h->pitchIndex = 41 - 38;
    h->string = 0;
}

TEST (NoteMapPaint, OnlyVisibleNotesAndADragRepaintsItsBand)
{
    NoteMapRig rig (64);
    for (int i = 0; i < 64 * 16; ++i)
        for (int s = 0; s < 4; ++s)
        {
            auto n = rig.riffer.makeToneNote (i * 120, 90, s, (i + s) % 12);
            n->end = n->begin + 120;
            n->buildMidiMessages();
            rig.riffer.getContent().addNote (n);
        }
    paintMap (rig.stringMap, rig.stringMap.getLocalBounds().withWidth (NoteMapRig::viewWidth));
    // 800 px at zoom 1 is about 57 sixteenths on four strings.
    EXPECT_GT (rig.stringMap.getNotesPaintedLastTime(), 200);
    EXPECT_LT (rig.stringMap.getNotesPaintedLastTime(), 4 * 62);

    // A band of one note's width paints a handful.
    paintMap (rig.stringMap, { (int) rig.xOf (1200), 0, 14, rig.stringMap.getHeight() });
    EXPECT_LE (rig.stringMap.getNotesPaintedLastTime(), 4 * 3);

    // The static layer drawn from the cache gives the same pixels as a full paint.
    const auto full = paintMap (rig.stringMap, rig.stringMap.getLocalBounds().withWidth (NoteMapRig::viewWidth));
    const auto band = paintMap (rig.stringMap, { 300, 0, 40, rig.stringMap.getHeight() });
    for (int y = 0; y < rig.stringMap.getHeight(); y += 7)
        EXPECT_EQ (full.getPixelAt (310, y), band.getPixelAt (310, y)) << y;
}

TEST (NoteMapPaint, NotesFromPicturesLookLikeTheirShapes)
{
    // Bars of many widths at many sub-pixel offsets (too short for corners, just long enough, long), plain,
    // selected with the glow, playing, muted and linked, with labels cut short by narrow bars: painted from the cached
    // pictures and as shapes and text, in both maps, themes and two zooms. Edges may move by 1/32 px (a few
    // levels of an edge pixel); a bar or label off by a pixel, or a wrong colour, is far more.
    NoteMapRig rig (16);
    const int lengths[] = { 1, 9, 40, 90, 120, 150, 161, 175, 240, 700, 133, 77 };
    int tick = 0;
    for (int i = 0; i < 96; ++i)
    {
        const int length = lengths[i % 12];
        auto n = rig.tone (i % 4, (i * 5) % 25, tick, tick + length, (i * 37) % 128);
        if (i % 5 == 1)
            rig.selection.selectNote (true, false, n);
        n->muted = i % 7 == 3;
        if (i % 11 == 4)
            asToneNote (n.get())->articulation = 2;
        asToneNote (n.get())->slideOutType = i % 3 == 0 ? 1 : 0;
        tick += length / 3 + 29 + i % 5;
    }
    // Long notes overlap the next on their string: bars linked on the right, and on the left after a slide.
    rig.riffer.getContent().relinkStringNotes ({ 0, tick + 1000 });
    int linked = 0;
    for (int lane = kRiffFirstStringLane; lane < kRiffFirstStringLane + 4; ++lane)
        for (const auto& n : rig.riffer.getContent().getLane (lane).getNotes())
            linked += asToneNote (n.get())->nextLinked != nullptr ? 1 : 0;
    ASSERT_GT (linked, 5);
    rig.shared.playing = true;
    rig.shared.playTick = 2000;
    for (float zoom : { 1.0f, 2.7f })
        for (bool dark : { true, false })
            for (int mode : { 0, 2 })
            {
                rig.scale.setZoom (zoom);
                rig.stringMap.updateWidth();
                rig.pianoMap.updateWidth();
                rig.shared.darkTheme = dark;
                rig.shared.labelMode = mode;
                for (RiffMapBase* map : { (RiffMapBase*) &rig.stringMap, (RiffMapBase*) &rig.pianoMap })
                {
                    const auto area = map->getLocalBounds().withWidth (juce::jmin (map->getWidth(), (int) rig.xOf (tick) + 20));
                    map->setStampsAllowed (false);
                    const auto shapes = paintMap (*map, area);
                    map->setStampsAllowed (true);
                    paintMap (*map, area);   // the pictures made
                    const auto stamped = paintMap (*map, area);
                    int largest = 0, drawn = 0;
                    for (int y = 0; y < area.getHeight(); ++y)
                        for (int x = 0; x < area.getWidth(); ++x)
                        {
                            const auto a = shapes.getPixelAt (x, y), b = stamped.getPixelAt (x, y);
                            const int d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                                      std::abs (a.getBlue() - b.getBlue()));
                            largest = juce::jmax (largest, d);
                            drawn += a != shapes.getPixelAt (0, 0) ? 1 : 0;
                        }
                    const auto where = "zoom " + std::to_string (zoom) + (dark ? " dark" : " light") + " mode " + std::to_string (mode)
                                       + (map->isPianoRollMap() ? " piano roll" : " strings");
                    EXPECT_GT (drawn, 10000) << where;
                    EXPECT_LE (largest, 16) << where;
                }
            }
}

TEST (NoteMapPaint, SplitLineAndPianoRollColourByString)
{
    NoteMapRig rig;
    auto a = rig.tone (2, 3, 0, 960);
    rig.shared.colourByString = true;
    rig.setTool (EditTool::Split);
    rig.pianoMap.updateHover ({ rig.xOf (480), rig.keyY (a->pitchIndex) });
    const auto image = paintMap (rig.pianoMap, rig.pianoMap.getLocalBounds().withWidth (NoteMapRig::viewWidth));
    EXPECT_TRUE (zev::test::near (at (image, rig.xOf (240), rig.keyY (a->pitchIndex)), juce::Colour (kStringColours[2])));
    const int splitX = (int) rig.xOf (rig.pianoMap.getCellUnderMouse().tick);
    EXPECT_EQ (image.getPixelAt (splitX, 5), juce::Colours::white);
}

//==============================================================================
TEST (LeftPanes, StringMarkersAndDots)
{
    NoteMapRig rig;
    // A zoom of 2 is taken as 1.5: rows 15 px tall, 30 px apart, the first at 38.
    rig.stringPane.setVerticalZoom (2.0f);
    EXPECT_FLOAT_EQ (rig.stringPane.getVerticalZoom(), 1.5f);
    EXPECT_EQ (rig.stringPane.getLayout().rows[3], juce::Range<int> (38, 53));
    EXPECT_EQ (rig.stringPane.getLayout().rows[2].getStart(), 68);
    rig.stringPane.setVerticalZoom (1.0f);
    EXPECT_EQ (rig.stringPane.getDotsHeight(), 121);
    rig.stringPane.setSize (89, 150);
    EXPECT_EQ (rig.stringPane.getDotsY(), 0);
    rig.stringPane.setSize (89, NoteMapRig::stringHeight);

    // Each marker names its open string; the dot selects through the callback.
    auto* dots = rig.stringPane.getChildComponent (1);
    ASSERT_NE (dots, nullptr);
    auto* marker = dots->getChildComponent (2);
    auto* dot = marker->getChildComponent (0);
    dot->mouseDown (zev::test::mouseEvent (*dot, { 2.0f, 2.0f }, zev::test::leftButton));
    EXPECT_EQ (rig.dotClicks, (std::vector<int> { 2 }));
    const auto image = zev::test::paintInto (marker->getWidth(), marker->getHeight(), [&] (juce::Graphics& g) { marker->paint (g); });
    int white = 0;
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            white += image.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT (white, 10) << "the open string's name is drawn";
}

TEST (LeftPanes, KeyboardPreviewsAndSelects)
{
    NoteMapRig rig;
    auto& kb = rig.pianoPane.getKeyboard();
    auto* c60 = kb.getKey (60);
    ASSERT_NE (c60, nullptr);
    const auto row = kb.getLayout().keyExtents[60 - 38];
    const int y = (row.getStart() + row.getEnd()) / 2;
    // The velocity follows the press across the key: left edge 0, right edge 127.
    kb.mouseDown (zev::test::mouseEvent (kb, { 0.0f, (float) y }, zev::test::leftButton));
    kb.mouseUp (zev::test::mouseEvent (kb, { 0.0f, (float) y }, zev::test::leftButton));
    kb.mouseDown (zev::test::mouseEvent (kb, { 88.0f, (float) y }, zev::test::leftButton));
    // Dragging down onto the next key: its note-off before the next note-on.
    const auto below = kb.getLayout().keyExtents[59 - 38];
    kb.mouseDrag (zev::test::mouseEvent (kb, { 88.0f, (float) (below.getStart() + below.getEnd()) / 2.0f }, zev::test::leftButton, juce::Point<float> (88.0f, (float) y)));
    kb.mouseUp (zev::test::mouseEvent (kb, { 88.0f, (float) below.getStart() + 3.0f }, zev::test::leftButton));
    EXPECT_EQ (rig.keyPreviews, (std::vector<std::string> { "on 60 0", "off 60 65", "on 60 125", "off 60 65", "on 59 125", "off 59 65" }));
    // Ctrl+click selects the pitch and sounds nothing.
    rig.keyPreviews.clear();
    kb.mouseDown (zev::test::mouseEvent (kb, { 40.0f, (float) y }, zev::test::ctrlLeft));
    kb.mouseUp (zev::test::mouseEvent (kb, { 40.0f, (float) y }, zev::test::ctrlLeft));
    EXPECT_TRUE (rig.keyPreviews.empty());
    EXPECT_EQ (rig.pitchSelects, (std::vector<int> { 60 - 38 }));
}

TEST (PianoRollPaint, StringPathsCurveOnlyOnLongJumps)
{
    NoteMapRig rig;
    rig.shared.connectNotes = true;
    // String 1 alternates between fret 0 and fret 12, two quarter notes apart: jumps of 144 px and 112 px.
    for (int i = 0; i < 4; ++i)
        rig.tone (1, i % 2 == 0 ? 0 : 12, i * 960, i * 960 + 480);
    // String 2 moves by one fret: short, straight segments.
    rig.tone (2, 0, 0, 240);
    rig.tone (2, 1, 250, 480);
    paintMap (rig.pianoMap, rig.pianoMap.getLocalBounds().withWidth (NoteMapRig::viewWidth));
    // String 1: from the open string to the first note, three jumps, back to the open string after the last.
    EXPECT_GE (rig.pianoMap.getCurveSegments(), 4);
    EXPECT_GE (rig.pianoMap.getLineSegments(), 2);
}
