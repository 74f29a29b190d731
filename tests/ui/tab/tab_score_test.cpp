// The tab score painted into an image: what it draws nothing for, the string and bar lines, every effect's
// symbol in its place, measure headers (markers, repeats, endings, time signatures), the played beat's mark,
// click-to-seek and the follow's scrolling; a real file's beats drawn where the reader laid them out.

#include "tests/tab/readers/TabCorpus.h"
#include "tests/ui/editor/EditorFixtures.h"
#include "tests/ui/kit/KitFixtures.h"
#include "tests/ui/tab/TabScoreFixtures.h"

#include <gtest/gtest.h>

using namespace zev::test;

namespace
{
// These are compared bit for bit with painted pixels, alpha included, so they only match where the
// score paints an opaque, unblended colour. A line drawn with smoothed edges, or at a fractional
// position, would fail the checks that use them.
const juce::Colour kGrey (0xff787878), kRed (0xffff0000), kFretBox (0xffdedece);

bool isShadeOf (juce::Colour c, juce::Colour wanted) { return c.getARGB() == wanted.getARGB(); }

/** Pixels of the area drawn dark and mostly opaque: text and symbols, not lines, boxes or the play mark. */
int darkPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    // Clipping first keeps the pixel reads inside the image; an area wholly outside it counts 0.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // The conditional takes the whole && expression, so a pixel adds 1 only when it passes
            // both tests. The lines' grey has channels of 0x78, a brightness of about 0.47, so it
            // stays over the 0.3 limit and is not counted.
            n += c.getAlpha() > 0x80 && c.getBrightness() < 0.3f ? 1 : 0;
        }
    return n;
}
} // namespace

// Covers two kinds of empty: no song at all, and a song whose track has lost its measures. Both
// must paint without a single inked pixel, and the click is tried where there is no beat to look
// up.
TEST (TabScore, NoSongOrNoMeasuresDrawsNothingAndIgnoresClicks)
{
    RecordingController controller;
    ScoreRig rig (controller);
    rig.tab->updateLayout();
    EXPECT_EQ (rig.tab->getShownTrack(), nullptr);
    rig.tab->setSize (300, 150);
    EXPECT_EQ (inkedPixels (rig.paint(), { 0, 0, 300, 150 }), 0);
    // A hand-built click at (50, 60) in the tab's own coordinates, passed straight to the handler
    // without a window or the message loop.
    rig.tab->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 50.0f, 60.0f }, {}, 0.0f, 0.0f,
                                          0.0f, 0.0f, 0.0f, rig.tab.get(), rig.tab.get(), juce::Time(), { 50.0f, 60.0f },
                                          juce::Time(), 1, false));
    EXPECT_TRUE (controller.takeControlEvents().empty());

    auto song = laidOutSong (1, 1);
    // The track itself stays, so this takes a different way through the score than the missing
    // song above.
    song->tracks[0].measures.clear();
    rig.show (std::move (song));
    rig.tab->setSize (300, 150);
    EXPECT_EQ (inkedPixels (rig.paint(), { 0, 0, 300, 150 }), 0) << "a track without measures";
}

TEST (TabScore, StringLinesBarLinesAndTheFirstMeasuresThickBar)
{
    RecordingController controller;
    ScoreRig rig (controller);
    rig.show (laidOutSong (3, 4));
    // The song was moved into the rig, so its width has to be read back through the player.
    const int w = rig.run.getPlayer().getSong()->tracks[0].layoutWidth;
    EXPECT_EQ (rig.tab->getWidth(), w);
    // The tab is as high as the viewport less its scroll bar, so the horizontal bar hides none of
    // it.
    EXPECT_EQ (rig.tab->getHeight(), rig.viewport.getHeight() - rig.viewport.getScrollBarThickness());
    const auto image = rig.paint();

    // Four strings 16 pixels apart: string n has its line at 16 * n + 27, which gives 43 for
    // string 1 and 91 for string 4. The probe 8 pixels lower falls halfway to the next line, or
    // just under the last one, where the image must stay fully transparent.
    for (int y : { 43, 59, 75, 91 })
    {
        EXPECT_TRUE (isShadeOf (image.getPixelAt (70, y), kGrey)) << "string line at " << y;
        EXPECT_EQ (image.getPixelAt (70, y + 8).getAlpha(), 0) << "nothing between the lines";
    }
    // The first bar: three columns; the others one; the final double bar at the end.
    for (int dx : { 0, 1, 3 })
        EXPECT_TRUE (isShadeOf (image.getPixelAt (20 + dx, 50), kGrey)) << dx;
    // Column 22 is the gap that parts the double column 20 and 21 from the single one at 23.
    EXPECT_FALSE (isShadeOf (image.getPixelAt (22, 50), kGrey));
    // Measure 1 starts where measure 0 ends: the first bar's x of 20, the lead before the first
    // beat, then four beats of one gap each.
    const int second = 20 + kMeasureLead + 4 * kBeatGap;
    EXPECT_TRUE (isShadeOf (image.getPixelAt (second, 50), kGrey));
    EXPECT_FALSE (isShadeOf (image.getPixelAt (second + 1, 50), kGrey));
    // Counted back from the track's right edge, so the check holds for any track width.
    for (int dx : { 12, 10, 9 })
        EXPECT_TRUE (isShadeOf (image.getPixelAt (w - dx, 50), kGrey)) << "final bar " << dx;
    // Measure numbers in red, every fret on its box on the string.
    EXPECT_GT (inkedPixels (image, { second - 12, 32, 24, 12 }), 0);
    // The probe is 3 pixels left of the beat and at y 87, 4 pixels above string 4's line at 91, so
    // it meets the box and not the line. Measure 1 is used because the play mark of a freshly
    // loaded song lies on the first beat of measure 0.
    for (int b = 0; b < 4; ++b)
        EXPECT_TRUE (isShadeOf (image.getPixelAt (rig.beat (1, b).layoutX - 3, 16 * 4 + 23), kFretBox)) << b;
}

// Works by comparing pictures: one plain song is painted once, then each case paints the same song
// with one beat altered. A differing pixel in the case's area proves that something is drawn
// there, not that the symbol has the right shape.
TEST (TabScore, EveryEffectDrawsItsSymbolInItsPlace)
{
    // Beat 1 of measure 0 carries the effect; its picture is compared with the plain one in the effect's area.
    struct Case
    {
        const char* name;
        // Gets the beat and its first note, because many effects are held twice, as a flag on the
        // beat and as details on the note, and a case has to set both alike.
        std::function<void (TabBeat&, TabNote&)> shape;
        int dx, y, w, h;   // the area, x relative to the beat
    };
    // An effect with two drawn parts has two rows with the same shape and different areas, such as
    // the slide's stroke at y 89 and its label at y 22. The y values are absolute, while dx counts
    // from the beat: "stroke" looks at the single column x + 8 from y 45 to 91, and "staccato" at
    // two columns either side of the beat's centre line, x - 1 and x.
    const Case cases[] = {
        { "palm mute", [] (TabBeat& b, TabNote& n) { b.hasPalmMute = n.effect.palmMute = true; }, -24, 22, 48, 12 },
        { "natural harmonic", [] (TabBeat& b, TabNote&) { b.hasHarmonic = true; }, -24, 22, 48, 12 },
        { "staccato", [] (TabBeat& b, TabNote&) { b.hasStaccato = true; }, -1, 36, 2, 2 },
        { "accent", [] (TabBeat& b, TabNote&) { b.hasAccent = true; }, -12, 30, 24, 12 },
        { "fade in", [] (TabBeat& b, TabNote&) { b.fadeIn = true; }, -12, 30, 24, 12 },
        { "stroke", [] (TabBeat& b, TabNote&) { b.strokeDirection = 2; }, 8, 45, 1, 47 },
        { "let ring", [] (TabBeat&, TabNote& n) { n.effect.letRing = true; }, 4, 75, 5, 2 },
        { "slide out", [] (TabBeat& b, TabNote& n) { n.effect.slide = b.hasSlide = true; n.effect.slideType = b.slideType = 2; }, 5, 89, 7, 6 },
        { "slide out label", [] (TabBeat& b, TabNote& n) { n.effect.slide = b.hasSlide = true; n.effect.slideType = b.slideType = 2; }, -24, 22, 48, 12 },
        { "bend glyph", [] (TabBeat& b, TabNote& n) { n.effect.bend = b.hasBend = true; n.effect.bendType = 1; n.effect.bendValue = 100; }, 5, 79, 12, 12 },
        { "bend amount", [] (TabBeat& b, TabNote& n) { n.effect.bend = b.hasBend = true; n.effect.bendType = 1; n.effect.bendValue = 100; }, -8, 70, 40, 10 },
        { "trill fret", [] (TabBeat& b, TabNote& n) { n.effect.trill = b.hasTrill = true; n.effect.trillFret = 5; }, 8, 86, 14, 10 },
        { "trill sign", [] (TabBeat& b, TabNote& n) { n.effect.trill = b.hasTrill = true; n.effect.trillFret = 5; }, -24, 19, 48, 12 },
        { "grace", [] (TabBeat&, TabNote& n) { n.effect.grace = true; n.effect.graceFret = 2; }, -12, 85, 6, 10 },
        { "tremolo picking", [] (TabBeat& b, TabNote&) { b.hasTremoloPicking = true; b.tremoloPickingDuration.value = 16; }, -15, 63, 30, 30 },
        { "tremolo bar", [] (TabBeat& b, TabNote&) { b.tremoloBar = true; b.tremoloBarType = 6; b.tremoloBarValue = 150; }, -27, 19, 48, 20 },
        { "slap", [] (TabBeat& b, TabNote&) { b.slapping = true; }, -24, 22, 48, 12 },
        { "pop", [] (TabBeat& b, TabNote&) { b.popping = true; }, -24, 22, 48, 12 },
        { "tap", [] (TabBeat& b, TabNote&) { b.tapping = true; }, -24, 22, 48, 12 },
        { "dead note", [] (TabBeat& b, TabNote& n) { n.effect.deadNote = b.hasDeadNote = true; }, -12, 85, 24, 12 },
        { "ghost note", [] (TabBeat&, TabNote& n) { n.effect.ghostNote = true; }, -8, 86, 16, 10 },
        { "chord name", [] (TabBeat& b, TabNote&) { b.chord.name = "tAm"; }, -24, 7, 48, 12 },
        { "beat text", [] (TabBeat& b, TabNote&) { b.text = "tSoftly"; }, 0, 0, 200, 12 },
        { "vibrato", [] (TabBeat& b, TabNote&) { b.hasVibrato = true; }, -24, 9, 48, 12 },
        { "wide vibrato", [] (TabBeat& b, TabNote&) { b.vibrato = true; }, -24, 9, 48, 12 },
        { "dotted", [] (TabBeat& b, TabNote&) { b.voices[0].duration.dotted = true; }, 4, 120, 2, 2 },
        { "eighth flag", [] (TabBeat& b, TabNote&) { b.voices[0].duration.value = 8; }, 1, 123, 5, 2 },
        { "sixteenth flags", [] (TabBeat& b, TabNote&) { b.voices[0].duration.value = 16; }, 1, 117, 5, 5 },
        { "half-note stem, short", [] (TabBeat& b, TabNote&) { b.voices[0].duration.value = 2; }, 0, 95, 1, 20 },
    };
    RecordingController controller;
    ScoreRig plain (controller);
    plain.show (laidOutSong (2, 4));
    // The play mark sits on beat 0: the effect beat is beat 1.
    const auto before = plain.paint();
    // Taken from the plain song and used for the altered ones too, which works because they are
    // all laid out with four beats a measure and so have this beat at the same x.
    const int x = plain.beat (0, 1).layoutX;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScoreRig rig (controller);
        // The callback is run for the song's beats in turn; the test on m and i lets the shape
        // touch beat 1 of measure 0 alone, so that a difference elsewhere can only come from that
        // beat.
        rig.show (laidOutSong (2, 4, [&c] (TabBeat& b, int m, int i) { if (m == 0 && i == 1) c.shape (b, b.voices[0].notes[0]); }));
        const auto after = rig.paint();
        EXPECT_GT (differingPixels (before, after, { x + c.dx, c.y, c.w, c.h }), 0);
        // Nothing of it reaches the next beat's string area.
        EXPECT_EQ (differingPixels (before, after, { x + kBeatGap - 5, 40, 10, 56 }), 0);
    }

    // Harmonic kinds and slap variants tell themselves apart.
    const auto labelOf = [&] (std::function<void (TabBeat&)> shape)
    {
        // One measure is enough here: beat 1 of the first measure has the same x as in the
        // two-measure song, so x still fits.
        ScoreRig rig (controller);
        rig.show (laidOutSong (1, 4, [&shape] (TabBeat& b, int, int i) { if (i == 1) shape (b); }));
        // The rig dies on return, but a juce::Image shares its pixel data by reference count, so
        // the picture outlives it.
        return rig.paint();
    };
    const auto natural = labelOf ([] (TabBeat& b) { b.hasHarmonic = true; });
    const auto artificial = labelOf ([] (TabBeat& b) { b.hasHarmonic = true; b.harmonicType = 1; });
    EXPECT_GT (differingPixels (natural, artificial, { x - 24, 22, 48, 12 }), 0) << "NH against AH";
    const auto slap = labelOf ([] (TabBeat& b) { b.slapping = true; });
    const auto deadSlap = labelOf ([] (TabBeat& b) { b.slapping = b.hasDeadNote = true; b.voices[0].notes[0].effect.deadNote = true; });
    // Only the label row, y 22 to 33, is compared. The dead note's own symbol down at y 85 would
    // differ in any case and prove nothing about the label.
    EXPECT_GT (differingPixels (slap, deadSlap, { x - 24, 22, 48, 12 }), 0) << "S against FX";
}

// Each block paints a song of one measure and holds it against the same plain picture. The beats'
// x values also come from the plain song.
TEST (TabScore, RestsLegatoTiesBeamsAndTuplets)
{
    RecordingController controller;
    ScoreRig plain (controller);
    plain.show (laidOutSong (1, 4));
    const auto before = plain.paint();
    const int x1 = plain.beat (0, 1).layoutX, x2 = plain.beat (0, 2).layoutX;

    {
        SCOPED_TRACE ("a rest: its glyph, no stem, no accent");
        ScoreRig rig (controller);
        rig.show (laidOutSong (1, 4, [] (TabBeat& b, int, int i) {
            if (i == 1)
            {
                b.voices[0].notes.clear();
                // The accent is set on purpose on a beat without notes: the flag alone must not
                // bring the symbol out.
                b.hasAccent = true;
            }
        }));
        const auto after = rig.paint();
        EXPECT_GT (differingPixels (before, after, { x1 - 13, 31, 26, 26 }), 0);
        // The column where a beat's stem runs, y 100 to 123, below the string lines, so any ink in
        // it would be a stem.
        EXPECT_EQ (inkedPixels (after, { x1, 100, 1, 24 }), 0) << "no stem";
        ScoreRig plainRest (controller);
        plainRest.show (laidOutSong (1, 4, [] (TabBeat& b, int, int i) { if (i == 1) b.voices[0].notes.clear(); }));
        // Compares the entire picture with a rest that has no accent. Zero differing pixels shows
        // that the accent is drawn neither in its usual place nor anywhere else.
        EXPECT_EQ (differingPixels (plainRest.paint(), after, { 0, 0, after.getWidth(), after.getHeight() }), 0) << "no accent on a rest";
    }
    {
        SCOPED_TRACE ("a hammer-on and a tie to the next beat");
        ScoreRig rig (controller);
        rig.show (laidOutSong (1, 4, [] (TabBeat& b, int, int i) {
            if (i == 1)
                b.voices[0].notes[0].effect.hammer = b.hasHammer = true;
            if (i == 2)
                b.voices[0].notes[0].fret = 5;
            if (i == 3)
            {
                // The tie points backwards: beat 3 names measure 0, beat 2 as its origin, and both
                // notes have fret 5. The flag on the beat and the one on the note are set
                // together.
                auto& n = b.voices[0].notes[0];
                n.fret = 5;
                n.tied = b.hasTiedNote = true;
                n.tiedMeasure = 0;
                n.tiedBeat = 2;
            }
        }));
        const auto after = rig.paint();
        // The area leaves out 5 pixels at both ends, so changes at the two beats themselves do not
        // count, only what spans the space between them.
        EXPECT_GT (differingPixels (before, after, { x1 + 5, 95, x2 - x1 - 10, 6 }), 0) << "the slur under the bottom line";
        // The label is centred midway between the two beats, 24 pixels to either side, and not
        // over the beat that has the hammer-on.
        EXPECT_GT (differingPixels (before, after, { (x1 + x2) / 2 - 24, 22, 48, 12 }), 0) << "H";
        const int x3 = plain.beat (0, 3).layoutX;
        EXPECT_GT (differingPixels (before, after, { x2 + 5, 97, x3 - x2 - 10, 4 }), 0) << "the tie arc";
        // The same probe point that finds the box colour on an ordinary note of string 4: 3 pixels
        // left of the beat, y 87.
        EXPECT_FALSE (isShadeOf (after.getPixelAt (x3 - 3, 16 * 4 + 23), kFretBox)) << "a tied note shows no fret";
    }
    {
        SCOPED_TRACE ("eighths beamed, a triplet run");
        // The beam and tuplet data are filled in by hand, so the beats' flags and the measure's
        // lists have to agree. Beats 0, 1 and 2 name the link that leaves them, 0, 1 and 2; beat 3
        // has none leaving and names link 2, the one that reaches it.
        auto song = laidOutSong (1, 4, [] (TabBeat& b, int, int i) {
            b.voices[0].duration.value = 8;
            b.voices[0].duration.tupletEnters = 3;
            b.beamIn = i > 0;
            b.beamOut = i < 3;
            b.beamLink = i < 3 ? i : 2;
        });
        auto& m = song->tracks[0].measures[0];
        // Both lists hold pairs of beat indexes with the last one included: four beats give three
        // links, and the run { 0, 2 } covers beats 0, 1 and 2. Beat 3 also has the triplet
        // duration but belongs to no run.
        m.beamLinks = { { 0, 1 }, { 1, 2 }, { 2, 3 } };
        m.tupletRuns = { { 0, 2 } };
        ScoreRig rig (controller);
        rig.show (std::move (song));
        const auto after = rig.paint();
        // An exact count, not just some ink: both rows, y 123 and 124, must be filled from 3
        // pixels after beat 1 to 3 pixels before beat 2, so a single hole in the beam fails.
        EXPECT_EQ (inkedPixels (after, { x1 + 3, 123, kBeatGap - 6, 2 }), 2 * (kBeatGap - 6)) << "the beam joins the beats";
        EXPECT_GT (inkedPixels (after, { x1 - 12, 126, 24, 12 }), 0) << "the triplet's number";
        // One row at y 132 from beat 0 to beat 2. The + 1 counts both end columns: two gaps apart
        // means 2 * kBeatGap + 1 pixels.
        EXPECT_EQ (inkedPixels (after, { plain.beat (0, 0).layoutX, 132, 2 * kBeatGap + 1, 1 }), 2 * kBeatGap + 1) << "its bracket";
    }
}

TEST (TabScore, MeasureHeadersShowMarkersRepeatsEndingsAndMetreChanges)
{
    RecordingController controller;
    ScoreRig plain (controller);
    plain.show (laidOutSong (3, 4));
    const auto before = plain.paint();
    const auto& measures = plain.run.getPlayer().getSong()->tracks[0].measures;
    // The altered header belongs to the middle measure: x is its left bar, next its right one.
    // Signs that open a measure are looked for after x, signs that close it before next.
    const int x = measures[1].layoutX, next = measures[2].layoutX;

    // Paints the three-measure song with only measure 1's header changed, so each picture differs
    // from the plain one by that header alone.
    const auto headed = [&] (std::function<void (TabMeasureHeader&)> shape)
    {
        auto song = laidOutSong (3, 4);
        shape (song->tracks[0].measures[1].header);
        auto rig = std::make_unique<ScoreRig> (controller);
        rig->show (std::move (song));
        return rig->paint();
    };

    const auto marker = headed ([] (TabMeasureHeader& h) { h.markerName = "tVerse"; });
    EXPECT_TRUE (isShadeOf (marker.getPixelAt (x + 1, 7), kRed)) << "the marker's triangle";
    EXPECT_GT (differingPixels (before, marker, { x + 6, 0, 60, 12 }), 0) << "its name";
    // The probe lies two columns before the measure's own x, within the width of the measure
    // before it.
    EXPECT_TRUE (isShadeOf (marker.getPixelAt (x - 2, 50), kGrey)) << "the bar line before a marked bar";
    const auto foreign = headed ([] (TabMeasureHeader& h) { h.markerName = juce::String::fromUTF8 ("t\xe5\x89\xaf\xe6\xad\x8c"); });
    // The compared area starts at x + 6, right of the triangle probed at x + 1, so this speaks for
    // the name only and not for the marker's triangle.
    EXPECT_EQ (differingPixels (before, foreign, { x + 6, 0, 60, 12 }), 0) << "a name that is not plain text is not drawn";

    const auto open = headed ([] (TabMeasureHeader& h) { h.repeatOpen = true; });
    // The single column 3 pixels in, at the same offset as the one in the song's first bar.
    EXPECT_TRUE (isShadeOf (open.getPixelAt (x + 3, 50), kGrey));
    EXPECT_GT (differingPixels (before, open, { x + 5, 40, 10, 40 }), 0) << "the repeat dots";

    // The field holds a number and not just a flag: 1 gives the dots alone, while 3 also writes a
    // count centred above the closing bar, 12 pixels to either side of it.
    const auto once = headed ([] (TabMeasureHeader& h) { h.repeatClose = 1; });
    const auto thrice = headed ([] (TabMeasureHeader& h) { h.repeatClose = 3; });
    EXPECT_GT (differingPixels (before, once, { next - 11, 40, 10, 40 }), 0) << "the closing dots";
    EXPECT_EQ (differingPixels (before, once, { next - 12, 18, 24, 12 }), 0) << "no count for one repeat";
    EXPECT_GT (differingPixels (before, thrice, { next - 12, 18, 24, 12 }), 0) << "3x";

    // A bit mask, here with only its second bit set.
    const auto ending = headed ([] (TabMeasureHeader& h) { h.alternateEndings = 0b10; });
    // Two probes for two strokes: the upright at the measure's x, then the horizontal one at y 11,
    // 20 pixels further on.
    EXPECT_EQ (ending.getPixelAt (x, 15).getARGB(), 0xff000000u);
    EXPECT_EQ (ending.getPixelAt (x + 20, 11).getARGB(), 0xff000000u) << "the bracket to the next bar";

    // Dark pixels are counted and not all ink, because the grey string lines at y 59 and 75 run
    // through this area and would make any measure look as if it had a metre.
    EXPECT_GT (darkPixels (before, { measures[0].layoutX + 3, 50, 30, 34 }), 0) << "the first bar shows its metre";
    EXPECT_EQ (darkPixels (before, { x + 1, 50, 25, 34 }), 0) << "a bar in the same metre shows none";
    // Only measure 1 becomes a 3; measure 2 keeps the old numerator. A metre is shown where it
    // differs from the measure before, so this one change must appear twice.
    const auto waltz = headed ([] (TabMeasureHeader& h) { h.timeSignature.numerator = 3; });
    EXPECT_GT (darkPixels (waltz, { x + 1, 50, 25, 34 }), 0) << "a change of metre shows";
    EXPECT_GT (darkPixels (waltz, { next + 1, 50, 25, 34 }), 0) << "and so does the change back";
}

TEST (TabScore, ThePlayedBeatIsMarkedAndFollowed)
{
    RecordingController controller;
    ScoreRig rig (controller);
    // Sixty measures make the track much wider than the view, which leaves room to scroll both
    // ways.
    rig.show (laidOutSong (60, 4));
    auto& player = rig.run.getPlayer();
    const int w = player.getSong()->tracks[0].layoutWidth;
    // Reads y 100, below the last string line at 91, where no line or fret box mixes in. The fill
    // must have alpha 0xcc, with red and blue allowed to be off by 2, since images store colours
    // multiplied by alpha and lose a little in rounding. The mark's black edge is two columns
    // further left.
    const auto marked = [&] (const TabBeat& b)
    {
        const auto image = rig.paint();
        const auto c = image.getPixelAt (b.layoutX - 5, 100);
        return c.getAlpha() == 0xcc && std::abs (c.getRed() - 0xfa) <= 2 && std::abs (c.getBlue() - 0xba) <= 2
               && image.getPixelAt (b.layoutX - 7, 100).getARGB() == 0xff000000u;
    };
    EXPECT_EQ (rig.tab->getHighlightedBeat(), &rig.beat (0, 0)) << "a loaded song is marked at its start";
    EXPECT_TRUE (marked (rig.beat (0, 0)));

    // A seek marks its target; the follow moves the mark and scrolls as the Part's table says.
    ASSERT_TRUE (player.seekTo (10, 2));
    rig.tab->followPlayPosition();
    // Compares addresses: the highlighted beat is the song's own object, not a copy.
    EXPECT_EQ (rig.tab->getHighlightedBeat(), &rig.beat (10, 2));
    EXPECT_TRUE (marked (rig.beat (10, 2)));
    EXPECT_FALSE (marked (rig.beat (0, 0)));

    const int vw = rig.viewport.getViewWidth();
    // viewX is where the view starts before the follow, expectedX where it should end up, before
    // it is limited to the track.
    struct Step
    {
        const char* what;
        int viewX, measure, beat, expectedX;
    };
    const auto hx = [&] (int m, int b) { return rig.beat (m, b).layoutX; };
    // A beat's place in the view is its x less viewX. In the second step that is vw - 30, only 30
    // pixels from the right edge, so the view moves to put the beat in its middle. In the fourth
    // the beat is 20 pixels from the left edge, and so near the track's start that the view goes
    // to 0. In the last x - 40 would pass the end, so w - vw is expected.
    const Step steps[] = {
        { "inside the view: no scroll", hx (10, 2) - 300, 10, 3, hx (10, 2) - 300 },
        { "near the right edge: centred", hx (20, 0) - vw + 30, 20, 0, hx (20, 0) - vw / 2 },
        { "before the left edge: centred", hx (40, 0) + 10, 30, 0, hx (30, 0) - vw / 2 },
        { "near the left edge at the start: to 0", hx (2, 0) - 20, 2, 0, 0 },
        { "near the right edge at the end: x - 40, kept in the track", hx (59, 3) - vw + 20, 59, 3, w - vw },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        // The order matters: the follow decides from where the view stands at that moment, so the
        // view is placed before the seek and the follow.
        rig.viewport.setViewPosition (s.viewX, 0);
        ASSERT_TRUE (player.seekTo (s.measure, s.beat));
        rig.tab->followPlayPosition();
        // The view can start no further right than w - vw, or it would show space past the track's
        // end, so the expected value gets the same limits.
        EXPECT_EQ (rig.viewport.getViewPositionX(), juce::jlimit (0, w - vw, s.expectedX));
    }

    // Laying out again centres the mark.
    ASSERT_TRUE (player.seekTo (30, 1));
    rig.tab->updateLayout();
    // No limiting is needed here: measure 30 lies in the middle of the track, with more than half
    // a view on either side.
    EXPECT_EQ (rig.viewport.getViewPositionX(), hx (30, 1) - vw / 2);
}

TEST (TabScore, AClickSeeksToTheNearestEarlierBeatWithinReach)
{
    RecordingController controller;
    ScoreRig rig (controller);
    rig.show (laidOutSong (2, 4, [] (TabBeat&, int, int) {}));
    // Returns the events of this one click. The loop below relies on taking the events also
    // emptying the controller, or the second click would find two.
    const auto click = [&] (int x, int y)
    {
        const juce::Point<float> at ((float) x, (float) y);
        rig.tab->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f,
                                              0.0f, 0.0f, rig.tab.get(), rig.tab.get(), juce::Time(), at, juce::Time(), 1, false));
        return controller.takeControlEvents();
    };
    const int x = rig.beat (1, 2).layoutX;
    for (const int dx : { -7, 0, 7 })
    {
        // The height changes along with dx: -7 gives y 5, 0 gives 75 and 7 gives 145, so the
        // clicks run from top to bottom of the score and show that only x decides.
        const auto events = click (x + dx, 5 + dx * 10 + 70);
        ASSERT_EQ (events.size(), 1u) << dx;
        EXPECT_EQ (events[0].type, 20);
        EXPECT_EQ (events[0].seekMeasure, 1);
        EXPECT_EQ (events[0].seekBeat, 2);
    }
    // Together with the loop above this fixes the reach: 7 pixels still hit, 8 do not, and a miss
    // sends no event at all.
    EXPECT_TRUE (click (x + 8, 60).empty()) << "8 pixels away";
    EXPECT_TRUE (click (x - 20, 60).empty()) << "between beats";

    // Two beats within reach: the earlier wins.
    int m = -1, b = -1;
    auto song = laidOutSong (1, 2);
    // Moves beat 1 to 6 pixels after beat 0. The probe at + 4 is then 4 pixels from beat 0 and
    // only 2 from beat 1, yet beat 0 must win: the search goes by order and not by distance.
    song->tracks[0].measures[0].beats[1].layoutX = song->tracks[0].measures[0].beats[0].layoutX + 6;
    ASSERT_TRUE (KQTab::findBeatNear (song->tracks[0], song->tracks[0].measures[0].beats[0].layoutX + 4, m, b));
    EXPECT_EQ (b, 0);
}

TEST (TabScore, VelocitiesShadeTheFretNumbers)
{
    // Louder notes are darker, with 0x1c added to each channel from one shade to the next: 00, 1c,
    // 38 and so on up to c4. Pairs such as 127 and 126, or 30 and 29, sit on either side of a
    // limit, so a limit moved by one is noticed.
    const struct { int velocity; juce::uint32 colour; } table[] = {
        { 127, 0xff000000 }, { 126, 0xff1c1c1c }, { 120, 0xff1c1c1c }, { 100, 0xff383838 }, { 80, 0xff545454 },
        { 60, 0xff707070 }, { 50, 0xff8c8c8c }, { 30, 0xffa8a8a8 }, { 29, 0xffc4c4c4 }, { 0, 0xffc4c4c4 },
    };
    for (const auto& row : table)
        EXPECT_EQ (KQTab::velocityColour (row.velocity).getARGB(), row.colour) << row.velocity;
}

TEST (TabScore, ARealFilesBeatsAreDrawnWhereTheReaderLaidThemOut)
{
    ZEV_SKIP_WITHOUT_GP_CORPUS();
    const auto file = zev::test::gpCorpus().getChildFile ("guitarpro5/serenade.gp5");
    if (! file.existsAsFile())
        GTEST_SKIP() << "corpus file missing";
    RecordingController controller;
    ScoreRig rig (controller);
    ASSERT_TRUE (rig.run.getPlayer().loadTabFile (file.getFullPathName()));
    ASSERT_TRUE (rig.run.getPlayer().selectTrack (2));
    // The track was chosen on the player, so the score has to lay itself out again before it shows
    // that track.
    rig.tab->updateLayout();
    const auto& track = *rig.tab->getShownTrack();
    // Fatal on purpose: the pixel reads below use the track's x values and only make sense if the
    // picture is as wide as the track.
    ASSERT_EQ (rig.tab->getWidth(), track.layoutWidth);
    const auto image = rig.paint();
    int notes = 0, onBoxes = 0;
    for (const auto& m : track.measures)
        for (const auto& b : m.beats)
            for (const auto& n : b.voices[0].notes)
                if (! n.tied && n.fret < 10 && ! n.effect.deadNote && ! n.effect.ghostNote && &b != rig.tab->getHighlightedBeat())
                {
                    ++notes;
                    // Strings count from 1, so string n's box is probed at 16 * n + 23, 4 pixels
                    // above its line. The filter above leaves out notes drawn in another way: tied
                    // ones without a fret, dead and ghost notes, two-digit frets, and the beat
                    // under the play mark.
                    onBoxes += isShadeOf (image.getPixelAt (b.layoutX - 3, 16 * n.string + 23), kFretBox) ? 1 : 0;
                }
    // The opening bars as drawn, over the page's paper colour, for a look.
    juce::Image sheet (juce::Image::RGB, 1188, image.getHeight(), true);
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xfff4f1e8));
        g.drawImageAt (image, 0, 0);
    }
    juce::PNGImageFormat png;
    juce::FileOutputStream out (screensFolder().getChildFile ("tab_score_paint.png"));
    // A picture that cannot be opened for writing is just left out; the result of the test does
    // not depend on it.
    if (out.openedOk())
    {
        // A juce::FileOutputStream opens an existing file at its end, so without going back to 0
        // and truncating, a second run would append to the old picture.
        out.setPosition (0);
        out.truncate();
        png.writeImageToStream (sheet, out);
    }
    // Guards the share checked next, which would mean little for a handful of notes.
    ASSERT_GT (notes, 50);
    // More than nine tenths must match: of 100 notes at least 91. The rest leaves room for boxes
    // that something else is drawn over.
    EXPECT_GT (onBoxes, notes * 9 / 10) << "fret boxes at the laid-out x of each beat";
}

TEST (TabScore, ASongTakenElsewhereIsNeverReadThroughTheOldLayout)
{
    // A state restore or a reload takes a new song (the old one is freed) and the play position moves before
    // the page hears of the load: the score lays out the new song rather than read the old one.
    RecordingController controller;
    ScoreRig rig (controller);
    rig.show (laidOutSong (4, 4));
    auto& player = rig.run.getPlayer();
    // Puts the mark well inside the first song, so the score holds a beat of that song when it is
    // replaced.
    ASSERT_TRUE (player.seekTo (2, 1));
    rig.tab->followPlayPosition();

    // Neither the layout nor the follow is called before the paint below, so the score has to
    // notice by itself that its song is gone.
    player.setSong (laidOutSong (6, 2));
    EXPECT_EQ (inkedPixels (rig.paint(), { 0, 0, rig.tab->getWidth(), rig.tab->getHeight() }), 0)
        << "nothing drawn from the old layout";
    rig.tab->followPlayPosition();
    EXPECT_EQ (rig.tab->getShownTrack(), &player.getSong()->tracks[0]);
    // The old mark at measure 2, beat 1 is not carried over; the new song is marked at its start.
    EXPECT_EQ (rig.tab->getHighlightedBeat(), &rig.beat (0, 0));
    EXPECT_EQ (rig.tab->getWidth(), player.getSong()->tracks[0].layoutWidth);

    // The same song taken again (a reload) is another song as well.
    player.setSong (std::make_unique<TabSong> (*player.getSong()));
    // The copy has the same contents and sizes as the song it replaces, so comparing those would
    // show no change. It was made while the old song was still alive, so its address is sure to
    // differ.
    rig.tab->followPlayPosition();
    EXPECT_EQ (rig.tab->getShownTrack(), &player.getSong()->tracks[0]);

    player.setSong (nullptr);
    rig.tab->followPlayPosition();
    EXPECT_EQ (rig.tab->getShownTrack(), nullptr);
    // Following and laying out again only read the play position; in the whole test no seek may be
    // sent to the controller.
    EXPECT_TRUE (controller.takeControlEvents().empty());
}
