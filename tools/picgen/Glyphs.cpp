/*
 * Turns an icon name into filled paths on a juce::Graphics context. A name is resolved in a fixed
 * order: the "curve:" prefix, then the table from builders(), then a text label. The first two
 * routes fill a fresh Shape through its small drawing helpers, and drawGlyph outlines the strokes,
 * scales everything to the target square and paints it. The table is built once, on first use, and
 * only read afterwards; a Shape lives for a single drawGlyph call. hasDrawing repeats the name
 * test without drawing, so the two have to agree on which names have a shape.
 */
#include "Glyphs.h"

#include <functional>
#include <map>

namespace picgen
{
namespace
{
using juce::Path;

// A glyph is a list of strokes and fills in unit coordinates.
struct Shape
{
    // Open or closed lines go into stroked and get their thickness later in drawGlyph; solid areas
    // go into filled and are painted exactly as given. The strokes are painted first, whatever
    // order a builder adds things in. Both paths are painted in the one style colour, so a fill
    // cannot cut a hole in a stroke.
    Path stroked, filled;

    // Starts a sub-path of its own, so consecutive calls give separate lines with no join between
    // them.
    void line (float x0, float y0, float x1, float y1)
    {
        stroked.startNewSubPath (x0, y0);
        stroked.lineTo (x1, y1);
    }
    // Takes x, y pairs and needs at least one pair, because the first two values are read without
    // a check. With close set, the last point is joined back to the first and that corner gets a
    // proper join instead of two line ends.
    void poly (std::initializer_list<float> xy, bool close = false)
    {
        auto it = xy.begin();
        stroked.startNewSubPath (it[0], it[1]);
        // The test on i + 1 keeps both halves of a pair inside the list, so an odd value at the
        // end is ignored: with 5 values only the pairs at 0 and 2 are used.
        for (size_t i = 2; i + 1 < xy.size(); i += 2)
            stroked.lineTo (it[i], it[i + 1]);
        if (close)
            stroked.closeSubPath();
    }
    void rect (float x, float y, float w, float h, float r = 0.06f) { stroked.addRoundedRectangle (x, y, w, h, r); }
    // The radius is that of the stroke's centre line, so the painted ring reaches half a stroke
    // width further out: 0.3625 for r = 0.32 with a stroke of 0.085.
    void circle (float cx, float cy, float r) { stroked.addEllipse (cx - r, cy - r, 2 * r, 2 * r); }
    // Angles follow JUCE's arc convention: radians clockwise from the top, so a point lies at (cx
    // + r sin a, cy - r cos a). This differs from head(), where 0 points right. The final true
    // starts a new sub-path, which avoids a line from whatever was drawn before.
    void arc (float cx, float cy, float r, float a0, float a1) { stroked.addCentredArc (cx, cy, r, r, 0.0f, a0, a1, true); }
    void dot (float cx, float cy, float r) { filled.addEllipse (cx - r, cy - r, 2 * r, 2 * r); }
    void tri (float x0, float y0, float x1, float y1, float x2, float y2) { filled.addTriangle (x0, y0, x1, y1, x2, y2); }
    void box (float x, float y, float w, float h, float r = 0.04f) { filled.addRoundedRectangle (x, y, w, h, r); }

    // An arrow head at (x, y) pointing along angle a (radians, 0 = right, y down).
    void head (float x, float y, float a, float s = 0.16f)
    {
        // b looks back from the tip. The two rear corners lie at distance s from the tip, 0.5
        // radians to either side of b, so the default s of 0.16 gives a head about 0.14 deep and
        // 0.15 wide.
        const float b = a + juce::MathConstants<float>::pi;
        tri (x, y, x + s * std::cos (b + 0.5f), y + s * std::sin (b + 0.5f), x + s * std::cos (b - 0.5f), y + s * std::sin (b - 0.5f));
    }
    // The two points must differ, since the direction is taken from them, and should be more than
    // 0.08 apart so that the shaft does not run backwards.
    void arrow (float x0, float y0, float x1, float y1)
    {
        const float a = std::atan2 (y1 - y0, x1 - x0);
        // The shaft ends 0.08 before the tip, inside the head. Drawn to the full length, its
        // rounded end would stick out past the point of the triangle and blunt it.
        line (x0, y0, x1 - 0.08f * std::cos (a), y1 - 0.08f * std::sin (a));
        head (x1, y1, a);
    }
};

constexpr float pi = juce::MathConstants<float>::pi;

// Negating both angles mirrors the arc left to right. Clockwise it runs from the lower left over
// the top to just below the middle of the right side, a sweep of 1.3 pi or 234 degrees.
void curvedArrow (Shape& s, bool clockwise)
{
    // Three quarters of a circle with a head at its end: redo (clockwise) and undo.
    const float a0 = clockwise ? -pi * 0.75f : pi * 0.75f;
    const float a1 = clockwise ? pi * 0.55f : -pi * 0.55f;
    s.arc (0.5f, 0.55f, 0.28f, a0, a1);
    // Finds the arc's end in the clockwise-from-top convention, hence sine for x and minus cosine
    // for y. The centre and radius must match the arc call above; for clockwise the end is near
    // (0.777, 0.594).
    const float ex = 0.5f + 0.28f * std::sin (a1), ey = 0.55f - 0.28f * std::cos (a1);
    s.head (ex, ey, clockwise ? a1 + pi * 0.5f + 0.1f : a1 - pi * 0.5f - 0.1f, 0.2f);
}

// The top edge stops at 68% of the width and slants to the right edge a quarter of the way down,
// which gives the cut corner. Both are fractions of w and h, so the cut keeps its proportions at
// any page size.
void page (Shape& s, float x, float y, float w, float h)
{
    s.poly ({ x, y, x + w * 0.68f, y, x + w, y + h * 0.25f, x + w, y + h, x, y + h }, true);
}

// The step from y = 0.28 down to 0.36 forms the tab at the upper left.
void folder (Shape& s)
{
    s.poly ({ 0.1f, 0.28f, 0.38f, 0.28f, 0.46f, 0.36f, 0.9f, 0.36f, 0.9f, 0.8f, 0.1f, 0.8f }, true);
}

// The upper right corner is cut off. The upper rectangle shares the body's top edge at 0.14 and
// the lower one ends on its bottom edge, 0.56 + 0.3 = 0.86, so those strokes coincide instead of
// doubling up.
void floppy (Shape& s)
{
    s.poly ({ 0.14f, 0.14f, 0.74f, 0.14f, 0.86f, 0.26f, 0.86f, 0.86f, 0.14f, 0.86f }, true);
    s.rect (0.3f, 0.14f, 0.36f, 0.22f, 0.02f);
    s.rect (0.28f, 0.56f, 0.44f, 0.3f, 0.02f);
}

// The three dividers split the 0.76 wide frame into four equal keys of 0.19: 0.12 + 0.19 = 0.31,
// then 0.5 and 0.69.
void keys (Shape& s)
{
    s.rect (0.12f, 0.22f, 0.76f, 0.56f, 0.05f);
    for (float x : { 0.31f, 0.5f, 0.69f })
        s.line (x, 0.5f, x, 0.78f);
    // The black keys are 0.08 wide and start 0.04 left of a divider, which centres them on it.
    // They reach down to 0.52, just past the divider's start at 0.5, so no gap shows.
    for (float x : { 0.27f, 0.46f, 0.65f })
        s.box (x, 0.22f, 0.08f, 0.3f, 0.01f);
}

// Walks once round the centre in 16 steps of 22.5 degrees, alternating between radius 0.4 for a
// tooth and 0.3 for a gap, which gives eight teeth.
void gear (Shape& s)
{
    Path teeth;
    const int n = 8;
    for (int k = 0; k < 2 * n; ++k)
    {
        const float a = (float) k * pi / n;
        const float r = (k % 2) == 0 ? 0.4f : 0.3f;
        const float a2 = a + pi / n;
        if (k == 0)
            teeth.startNewSubPath (0.5f + r * std::cos (a), 0.5f + r * std::sin (a));
        else
            teeth.lineTo (0.5f + r * std::cos (a), 0.5f + r * std::sin (a));
        // Each step adds both of its ends at the same radius. The next step starts at this same
        // angle with the other radius, so the line between them becomes the straight side of a
        // tooth.
        teeth.lineTo (0.5f + r * std::cos (a2), 0.5f + r * std::sin (a2));
    }
    // The last gap ends at angle 2 pi and radius 0.3; closing adds the missing side back to the
    // first tooth at radius 0.4.
    teeth.closeSubPath();
    s.stroked.addPath (teeth);
    s.circle (0.5f, 0.5f, 0.12f);
}

void bassOutline (Shape& s)
{
    // A double bass seen from the front: scroll, neck, the two bouts and the f-holes.
    s.circle (0.5f, 0.08f, 0.05f);
    // The neck starts on the lower edge of the scroll, 0.08 + 0.05 = 0.13, and runs a little into
    // the body, whose top is at 0.38, so the strokes overlap.
    s.line (0.5f, 0.13f, 0.5f, 0.42f);
    Path body;
    body.startNewSubPath (0.5f, 0.38f);
    // Goes down the right side through the waist at (0.66, 0.6) to the bottom, then up the left.
    // The left points mirror the right ones about x = 0.5, such as 0.72 and 0.28, so a change on
    // one side needs its partner changed too.
    body.cubicTo (0.72f, 0.38f, 0.74f, 0.5f, 0.66f, 0.6f);
    body.cubicTo (0.8f, 0.66f, 0.8f, 0.95f, 0.5f, 0.95f);
    body.cubicTo (0.2f, 0.95f, 0.2f, 0.66f, 0.34f, 0.6f);
    body.cubicTo (0.26f, 0.5f, 0.28f, 0.38f, 0.5f, 0.38f);
    s.stroked.addPath (body);
    s.line (0.4f, 0.66f, 0.4f, 0.8f);
    s.line (0.6f, 0.66f, 0.6f, 0.8f);
}

// Samples a sine at 41 points from x = 0.12 to 0.88. The sine is subtracted because y points down,
// so a positive amplitude starts with a crest. The number of points is fixed, so more cycles make
// a coarser line: 4 cycles leave 10 segments for each. Cycles need not be whole.
void wave (Shape& s, float amplitude, float cycles, float y = 0.5f)
{
    Path w;
    for (int i = 0; i <= 40; ++i)
    {
        const float x = 0.12f + 0.76f * (float) i / 40.0f;
        const float v = y - amplitude * std::sin ((float) i / 40.0f * cycles * 2 * pi);
        if (i == 0)
            w.startNewSubPath (x, v);
        else
            w.lineTo (x, v);
    }
    s.stroked.addPath (w);
}

// (x, y) is the centre of the note head. The stem stands at x + 0.09, just inside the head's right
// edge at x + 0.1, so the two overlap. Pass false for a bare head, as "riffer" does to draw stems
// that meet its beam.
void note (Shape& s, float x, float y, bool stem = true)
{
    s.filled.addEllipse (x - 0.1f, y - 0.07f, 0.2f, 0.14f);
    if (stem)
        s.line (x + 0.09f, y, x + 0.09f, y - 0.42f);
}

// The kind is the text after "curve:". Its prefix picks the family and, in some families, an exact
// name picks the variant. Matching is case-sensitive, and an unknown kind gets the zigzag at the
// end, so something is drawn for any kind.
void curve (Shape& s, const juce::String& kind)
{
    // Controller-curve presets: the shape of the curve over a faint axis.
    s.line (0.12f, 0.86f, 0.88f, 0.86f);
    Path c;
    if (kind.startsWith ("Bend"))
    {
        c.startNewSubPath (0.14f, 0.78f);
        // An S-shaped rise to a plateau at y = 0.2. "Bend02" then falls back to the starting
        // level, and other Bend kinds hold the plateau to the right edge.
        c.cubicTo (0.4f, 0.78f, 0.42f, 0.2f, 0.62f, 0.2f);
        if (kind == "Bend02")
            c.cubicTo (0.72f, 0.2f, 0.76f, 0.78f, 0.88f, 0.78f);
        else
            c.lineTo (0.88f, 0.2f);
    }
    else if (kind.startsWith ("Exp"))
    {
        c.startNewSubPath (0.14f, 0.78f);
        // The control point sets the character: at (0.7, 0.78) for "Exp01" the curve stays low and
        // climbs late, at (0.2, 0.2) it climbs at once and then flattens. Both share the same end
        // points.
        c.quadraticTo (kind == "Exp01" ? 0.7f : 0.2f, kind == "Exp01" ? 0.78f : 0.2f, 0.88f, 0.18f);
    }
    else if (kind.startsWith ("Hold"))
    {
        c.startNewSubPath (0.14f, 0.78f);
        c.lineTo (0.3f, 0.78f);
        // Repeating the x of the previous point makes the edge vertical, so the value jumps up
        // here and drops again at x = 0.72.
        c.lineTo (0.3f, 0.24f);
        c.lineTo (0.72f, 0.24f);
        c.lineTo (0.72f, 0.78f);
        c.lineTo (0.88f, 0.78f);
    }
    else if (kind.startsWith ("Mod"))
    {
        // wave() adds its path to the shape itself, so c stays empty and the function returns
        // before the common step that adds c.
        wave (s, kind == "Mod01" ? 0.14f : 0.24f, kind == "Mod01" ? 3.0f : 2.0f, 0.5f);
        return;
    }
    else
    {
        c.startNewSubPath (0.14f, 0.78f);
        c.lineTo (0.34f, 0.3f);
        c.lineTo (0.56f, 0.62f);
        c.lineTo (0.88f, 0.22f);
    }
    s.stroked.addPath (c);
}

using Builder = std::function<void (Shape&)>;

// Maps a glyph name to the function that draws it. The static table is created on the first call
// and shared by later ones, so references and iterators into it stay valid. Lookups are
// case-sensitive and keys must be unique, as a map keeps just one entry for a key. A builder only
// adds to the Shape it is given and expects it to be empty.
const std::map<juce::String, Builder>& builders()
{
    static const std::map<juce::String, Builder> table = {
        { "close", [] (Shape& s) { s.line (0.25f, 0.25f, 0.75f, 0.75f); s.line (0.75f, 0.25f, 0.25f, 0.75f); } },
        { "max1", [] (Shape& s) { s.rect (0.24f, 0.26f, 0.52f, 0.48f); s.box (0.24f, 0.26f, 0.52f, 0.1f, 0.02f); } },
        { "max2", [] (Shape& s) { s.rect (0.32f, 0.2f, 0.46f, 0.4f); s.rect (0.2f, 0.38f, 0.46f, 0.4f); } },
        { "copy", [] (Shape& s) { s.rect (0.32f, 0.16f, 0.48f, 0.56f); s.rect (0.18f, 0.3f, 0.48f, 0.56f); } },
        { "duplicate", [] (Shape& s) { s.rect (0.34f, 0.14f, 0.48f, 0.56f); s.rect (0.18f, 0.3f, 0.48f, 0.56f);
                                       // The plus is centred on the front sheet: 0.18 + 0.48 / 2 =
                                       // 0.42 and 0.3 + 0.56 / 2 = 0.58.
                                       s.line (0.42f, 0.44f, 0.42f, 0.72f); s.line (0.28f, 0.58f, 0.56f, 0.58f); } },
        { "paste", [] (Shape& s) { s.rect (0.22f, 0.2f, 0.56f, 0.66f); s.box (0.36f, 0.14f, 0.28f, 0.12f, 0.03f);
                                   s.line (0.34f, 0.48f, 0.66f, 0.48f); s.line (0.34f, 0.64f, 0.6f, 0.64f); } },
        { "cut", [] (Shape& s) { s.circle (0.3f, 0.72f, 0.11f); s.circle (0.7f, 0.72f, 0.11f);
                                 // Each blade runs from one finger ring to a tip on the other
                                 // side, so the two cross on the centre line.
                                 s.line (0.37f, 0.63f, 0.68f, 0.16f); s.line (0.63f, 0.63f, 0.32f, 0.16f); } },
        { "delete", [] (Shape& s) { s.line (0.18f, 0.26f, 0.82f, 0.26f); s.rect (0.4f, 0.14f, 0.2f, 0.12f, 0.02f);
                                    // The can is left open at the top because the lid line above
                                    // already covers that side.
                                    s.poly ({ 0.26f, 0.3f, 0.3f, 0.86f, 0.7f, 0.86f, 0.74f, 0.3f });
                                    s.line (0.42f, 0.42f, 0.43f, 0.74f); s.line (0.58f, 0.42f, 0.57f, 0.74f); } },
        { "remove", [] (Shape& s) { s.circle (0.5f, 0.5f, 0.32f); s.line (0.34f, 0.5f, 0.66f, 0.5f); } },
        { "new", [] (Shape& s) { page (s, 0.22f, 0.14f, 0.52f, 0.72f); s.line (0.48f, 0.42f, 0.48f, 0.7f); s.line (0.34f, 0.56f, 0.62f, 0.56f); } },
        { "file", [] (Shape& s) { page (s, 0.24f, 0.14f, 0.52f, 0.72f); s.line (0.34f, 0.5f, 0.66f, 0.5f); s.line (0.34f, 0.64f, 0.66f, 0.64f); } },
        { "folder", [] (Shape& s) { folder (s); } },
        { "load", [] (Shape& s) { folder (s); s.arrow (0.5f, 0.74f, 0.5f, 0.44f); } },
        { "import", [] (Shape& s) { s.poly ({ 0.2f, 0.5f, 0.2f, 0.84f, 0.8f, 0.84f, 0.8f, 0.5f }); s.arrow (0.5f, 0.14f, 0.5f, 0.66f); } },
        { "export", [] (Shape& s) { s.poly ({ 0.2f, 0.5f, 0.2f, 0.84f, 0.8f, 0.84f, 0.8f, 0.5f }); s.arrow (0.5f, 0.66f, 0.5f, 0.14f); } },
        { "drag", [] (Shape& s) { page (s, 0.16f, 0.2f, 0.44f, 0.6f); s.arrow (0.5f, 0.56f, 0.86f, 0.56f); } },
        { "save", [] (Shape& s) { floppy (s); } },
        { "saveas", [] (Shape& s) { floppy (s); s.line (0.58f, 0.86f, 0.9f, 0.54f); } },
        { "ok", [] (Shape& s) { s.poly ({ 0.2f, 0.52f, 0.42f, 0.74f, 0.8f, 0.28f }); } },
        { "next", [] (Shape& s) { s.tri (0.34f, 0.22f, 0.34f, 0.78f, 0.74f, 0.5f); } },
        { "prev", [] (Shape& s) { s.tri (0.66f, 0.22f, 0.66f, 0.78f, 0.26f, 0.5f); } },
        { "first", [] (Shape& s) { s.tri (0.74f, 0.24f, 0.74f, 0.76f, 0.36f, 0.5f); s.box (0.24f, 0.24f, 0.08f, 0.52f, 0.01f); } },
        { "last", [] (Shape& s) { s.tri (0.26f, 0.24f, 0.26f, 0.76f, 0.64f, 0.5f); s.box (0.68f, 0.24f, 0.08f, 0.52f, 0.01f); } },
        { "play", [] (Shape& s) { s.tri (0.32f, 0.2f, 0.32f, 0.8f, 0.8f, 0.5f); } },
        { "sarrowup", [] (Shape& s) { s.tri (0.26f, 0.64f, 0.74f, 0.64f, 0.5f, 0.32f); } },
        { "sarrowdown", [] (Shape& s) { s.tri (0.26f, 0.36f, 0.74f, 0.36f, 0.5f, 0.68f); } },
        { "goto", [] (Shape& s) { s.arrow (0.2f, 0.5f, 0.78f, 0.5f); s.line (0.84f, 0.24f, 0.84f, 0.76f); } },
        { "redo", [] (Shape& s) { curvedArrow (s, true); } },
        { "undo", [] (Shape& s) { curvedArrow (s, false); } },
        { "refresh", [] (Shape& s) { s.arc (0.5f, 0.5f, 0.28f, 0.4f, 2 * pi - 0.3f); s.head (0.5f + 0.28f * std::sin (-0.3f), 0.5f - 0.28f * std::cos (-0.3f), 0.1f, 0.2f); } },
        { "loop", [] (Shape& s) { s.stroked.addRoundedRectangle (0.16f, 0.3f, 0.68f, 0.4f, 0.2f); s.head (0.56f, 0.3f, 0.0f, 0.18f); s.head (0.44f, 0.7f, pi, 0.18f); } },
        { "search", [] (Shape& s) { s.circle (0.44f, 0.44f, 0.22f); s.line (0.6f, 0.6f, 0.82f, 0.82f); } },
        { "lock", [] (Shape& s) { s.box (0.24f, 0.46f, 0.52f, 0.4f, 0.06f); s.arc (0.5f, 0.44f, 0.17f, -pi * 0.5f, pi * 0.5f);
                                  // The shackle arc ends at x = 0.5 - 0.17 = 0.33 and 0.5 + 0.17 =
                                  // 0.67. These legs carry it down to 0.5, into the body that
                                  // starts at 0.46, so no gap is left.
                                  s.line (0.33f, 0.44f, 0.33f, 0.5f); s.line (0.67f, 0.44f, 0.67f, 0.5f); } },
        { "history", [] (Shape& s) { s.circle (0.5f, 0.5f, 0.32f); s.poly ({ 0.5f, 0.3f, 0.5f, 0.5f, 0.64f, 0.6f }); } },
        { "group", [] (Shape& s) { s.stroked.addRectangle (0.16f, 0.16f, 0.68f, 0.68f); s.box (0.28f, 0.28f, 0.2f, 0.2f); s.box (0.52f, 0.52f, 0.2f, 0.2f); } },
        { "ungroup", [] (Shape& s) { s.box (0.18f, 0.18f, 0.26f, 0.26f); s.box (0.56f, 0.56f, 0.26f, 0.26f); s.line (0.46f, 0.54f, 0.54f, 0.46f); } },
        { "deoverlap", [] (Shape& s) { s.box (0.14f, 0.3f, 0.36f, 0.14f); s.box (0.54f, 0.56f, 0.32f, 0.14f); s.line (0.52f, 0.2f, 0.52f, 0.8f); } },
        { "rounding", [] (Shape& s) { for (float x : { 0.2f, 0.4f, 0.6f, 0.8f }) s.line (x, 0.2f, x, 0.8f); s.box (0.36f, 0.42f, 0.28f, 0.16f); } },
        { "select", [] (Shape& s) { s.stroked.addRectangle (0.18f, 0.18f, 0.5f, 0.5f); s.tri (0.46f, 0.46f, 0.84f, 0.62f, 0.62f, 0.84f); } },
        { "selectall", [] (Shape& s) { s.rect (0.16f, 0.16f, 0.68f, 0.68f); s.poly ({ 0.3f, 0.5f, 0.44f, 0.64f, 0.7f, 0.36f }); } },
        { "selectnone", [] (Shape& s) { s.rect (0.16f, 0.16f, 0.68f, 0.68f); } },
        { "cloud", [] (Shape& s) { s.arc (0.36f, 0.56f, 0.16f, pi, 2 * pi); s.arc (0.58f, 0.5f, 0.2f, -pi * 0.6f, pi * 0.5f); s.line (0.2f, 0.72f, 0.8f, 0.72f); } },
        { "youtube", [] (Shape& s) { s.rect (0.14f, 0.26f, 0.72f, 0.48f, 0.14f); s.tri (0.44f, 0.38f, 0.44f, 0.62f, 0.62f, 0.5f); } },
        { "eye", [] (Shape& s) { Path e; e.startNewSubPath (0.12f, 0.5f); e.quadraticTo (0.5f, 0.12f, 0.88f, 0.5f); e.quadraticTo (0.5f, 0.88f, 0.12f, 0.5f);
                                 // A quadratic curve gets only halfway to its control point, so
                                 // the lids reach y = 0.31 and 0.69, which leaves room for the
                                 // pupil of radius 0.11.
                                 s.stroked.addPath (e); s.dot (0.5f, 0.5f, 0.11f); } },
        { "draw", [] (Shape& s) { s.poly ({ 0.22f, 0.78f, 0.26f, 0.62f, 0.68f, 0.2f, 0.8f, 0.32f, 0.38f, 0.74f }, true); s.line (0.6f, 0.28f, 0.72f, 0.4f); } },
        { "erase", [] (Shape& s) { s.poly ({ 0.2f, 0.62f, 0.52f, 0.3f, 0.78f, 0.56f, 0.5f, 0.84f, 0.36f, 0.84f }, true); s.line (0.34f, 0.46f, 0.62f, 0.72f); } },
        { "move", [] (Shape& s) { s.arrow (0.5f, 0.5f, 0.5f, 0.12f); s.arrow (0.5f, 0.5f, 0.5f, 0.88f); s.arrow (0.5f, 0.5f, 0.12f, 0.5f); s.arrow (0.5f, 0.5f, 0.88f, 0.5f); } },
        { "hand", [] (Shape& s)
          {
              // An open hand: the palm, four fingers of their own lengths and the thumb out to the left.
              s.rect (0.3f, 0.44f, 0.44f, 0.4f, 0.14f);
              // These are the y positions of the finger ends; y points down, so the smallest
              // value, 0.16, is the longest finger.
              const float tips[] = { 0.26f, 0.16f, 0.18f, 0.28f };
              // The fingers stand 0.1 apart from x = 0.35 to 0.65 and start at 0.46, just inside
              // the palm whose top is at 0.44.
              for (int i = 0; i < 4; ++i)
                  s.line (0.35f + 0.1f * (float) i, 0.46f, 0.35f + 0.1f * (float) i, tips[i]);
              s.line (0.31f, 0.66f, 0.17f, 0.5f);
          } },
        { "copymove", [] (Shape& s)
          {
              // The duplicate glyph as a cursor draws it: the back sheet only where the front one leaves it
              // visible, so that the halo does not cross the front sheet's plus.
              s.poly ({ 0.34f, 0.3f, 0.34f, 0.14f, 0.82f, 0.14f, 0.82f, 0.7f, 0.66f, 0.7f });
              // The open outline above begins on this sheet's top edge at y = 0.3 and ends on its
              // right edge at x = 0.18 + 0.48 = 0.66. Moving this sheet means moving those two end
              // points as well.
              s.rect (0.18f, 0.3f, 0.48f, 0.56f);
              s.line (0.42f, 0.46f, 0.42f, 0.7f);
              s.line (0.3f, 0.58f, 0.54f, 0.58f);
          } },
        { "resize", [] (Shape& s) { s.arrow (0.5f, 0.5f, 0.14f, 0.5f); s.arrow (0.5f, 0.5f, 0.86f, 0.5f); s.line (0.5f, 0.24f, 0.5f, 0.76f); } },
        { "scroll", [] (Shape& s) { s.arrow (0.5f, 0.5f, 0.12f, 0.5f); s.arrow (0.5f, 0.5f, 0.88f, 0.5f); } },
        { "split", [] (Shape& s) { s.box (0.12f, 0.42f, 0.3f, 0.16f); s.box (0.58f, 0.42f, 0.3f, 0.16f); s.line (0.5f, 0.16f, 0.5f, 0.84f); } },
        { "glue", [] (Shape& s) { s.box (0.12f, 0.42f, 0.34f, 0.16f); s.box (0.54f, 0.42f, 0.34f, 0.16f); s.arrow (0.3f, 0.24f, 0.46f, 0.34f); s.arrow (0.7f, 0.24f, 0.54f, 0.34f); } },
        { "mute", [] (Shape& s) { s.poly ({ 0.14f, 0.4f, 0.3f, 0.4f, 0.5f, 0.22f, 0.5f, 0.78f, 0.3f, 0.6f, 0.14f, 0.6f }, true);
                                  s.line (0.62f, 0.38f, 0.86f, 0.62f); s.line (0.86f, 0.38f, 0.62f, 0.62f); } },
        { "grid", [] (Shape& s) { s.stroked.addRectangle (0.16f, 0.16f, 0.68f, 0.68f); s.line (0.39f, 0.16f, 0.39f, 0.84f); s.line (0.61f, 0.16f, 0.61f, 0.84f);
                                  // The inner lines sit close to the thirds of the 0.68 wide
                                  // frame, which fall at about 0.387 and 0.613.
                                  s.line (0.16f, 0.39f, 0.84f, 0.39f); s.line (0.16f, 0.61f, 0.84f, 0.61f); } },
        { "quanton", [] (Shape& s) { for (float x : { 0.2f, 0.4f, 0.6f, 0.8f }) s.line (x, 0.62f, x, 0.82f); note (s, 0.4f, 0.46f); } },
        { "quantoff", [] (Shape& s) { for (float x : { 0.2f, 0.4f, 0.6f, 0.8f }) s.line (x, 0.62f, x, 0.82f); note (s, 0.48f, 0.46f); s.line (0.2f, 0.2f, 0.8f, 0.8f); } },
        { "fixed", [] (Shape& s) { s.line (0.16f, 0.5f, 0.84f, 0.5f); s.line (0.16f, 0.3f, 0.16f, 0.7f); s.line (0.84f, 0.3f, 0.84f, 0.7f); } },
        { "metro", [] (Shape& s) { s.poly ({ 0.3f, 0.86f, 0.42f, 0.14f, 0.58f, 0.14f, 0.7f, 0.86f }, true); s.line (0.5f, 0.7f, 0.72f, 0.3f); s.line (0.3f, 0.7f, 0.7f, 0.7f); } },
        { "tempo", [] (Shape& s) { s.poly ({ 0.3f, 0.86f, 0.42f, 0.14f, 0.58f, 0.14f, 0.7f, 0.86f }, true); s.line (0.5f, 0.7f, 0.72f, 0.3f); s.line (0.3f, 0.7f, 0.7f, 0.7f); } },
        { "strum", [] (Shape& s) { for (float y : { 0.3f, 0.44f, 0.58f, 0.72f }) s.line (0.14f, y, 0.62f, y); s.arrow (0.78f, 0.2f, 0.78f, 0.82f); } },
        { "strings", [] (Shape& s) { s.line (0.12f, 0.3f, 0.88f, 0.24f); s.line (0.12f, 0.44f, 0.88f, 0.41f); s.line (0.12f, 0.58f, 0.88f, 0.59f); s.line (0.12f, 0.72f, 0.88f, 0.76f); } },
        { "keys", [] (Shape& s) { keys (s); } },
        { "midi", [] (Shape& s) { s.circle (0.5f, 0.5f, 0.34f); s.dot (0.5f, 0.3f, 0.05f); s.dot (0.31f, 0.42f, 0.05f); s.dot (0.69f, 0.42f, 0.05f);
                                  s.dot (0.36f, 0.62f, 0.05f); s.dot (0.64f, 0.62f, 0.05f); s.box (0.44f, 0.76f, 0.12f, 0.06f, 0.01f); } },
        { "settings", [] (Shape& s) { gear (s); } },
        { "color", [] (Shape& s) { s.circle (0.5f, 0.5f, 0.34f); s.dot (0.38f, 0.36f, 0.07f); s.dot (0.6f, 0.34f, 0.07f); s.dot (0.68f, 0.54f, 0.07f); s.dot (0.4f, 0.62f, 0.07f); } },
        { "dice", [] (Shape& s) { s.rect (0.18f, 0.18f, 0.64f, 0.64f, 0.12f); s.dot (0.34f, 0.34f, 0.06f); s.dot (0.66f, 0.34f, 0.06f); s.dot (0.5f, 0.5f, 0.06f);
                                  s.dot (0.34f, 0.66f, 0.06f); s.dot (0.66f, 0.66f, 0.06f); } },
        { "drum", [] (Shape& s) { Path d; d.addEllipse (0.2f, 0.28f, 0.6f, 0.2f); s.stroked.addPath (d); s.line (0.2f, 0.38f, 0.2f, 0.72f); s.line (0.8f, 0.38f, 0.8f, 0.72f);
                                  // In the clockwise-from-top convention, pi / 2 to 3 pi / 2 is
                                  // the lower half of the ellipse. It runs from x = 0.8 to 0.2 at
                                  // y = 0.72, exactly where the side lines end, and so closes the
                                  // drum's bottom.
                                  Path b; b.addCentredArc (0.5f, 0.72f, 0.3f, 0.1f, 0.0f, pi * 0.5f, pi * 1.5f, true); s.stroked.addPath (b); s.line (0.3f, 0.14f, 0.44f, 0.34f); } },
        { "host", [] (Shape& s) { s.rect (0.14f, 0.2f, 0.72f, 0.46f); s.line (0.36f, 0.82f, 0.64f, 0.82f); s.line (0.5f, 0.66f, 0.5f, 0.82f); } },
        { "riffer", [] (Shape& s) { note (s, 0.34f, 0.72f, false); note (s, 0.66f, 0.62f, false); s.line (0.43f, 0.72f, 0.43f, 0.26f); s.line (0.75f, 0.62f, 0.75f, 0.2f); s.box (0.43f, 0.2f, 0.32f, 0.1f, 0.01f); } },
        { "detect", [] (Shape& s) { s.circle (0.44f, 0.44f, 0.22f); s.line (0.6f, 0.6f, 0.82f, 0.82f); note (s, 0.4f, 0.5f, false); } },
        { "fullsize", [] (Shape& s) { s.arrow (0.42f, 0.42f, 0.16f, 0.16f); s.arrow (0.58f, 0.58f, 0.84f, 0.84f); s.arrow (0.58f, 0.42f, 0.84f, 0.16f); s.arrow (0.42f, 0.58f, 0.16f, 0.84f); } },
        { "expand", [] (Shape& s) { s.poly ({ 0.3f, 0.24f, 0.56f, 0.5f, 0.3f, 0.76f }); s.poly ({ 0.5f, 0.24f, 0.76f, 0.5f, 0.5f, 0.76f }); } },
        { "style", [] (Shape& s) { s.line (0.16f, 0.3f, 0.84f, 0.3f); s.line (0.16f, 0.5f, 0.64f, 0.5f); s.line (0.16f, 0.7f, 0.74f, 0.7f); } },
        { "winbottom", [] (Shape& s) { s.rect (0.16f, 0.16f, 0.68f, 0.68f); s.box (0.16f, 0.6f, 0.68f, 0.24f); } },
        { "wintop", [] (Shape& s) { s.rect (0.16f, 0.16f, 0.68f, 0.68f); s.box (0.16f, 0.16f, 0.68f, 0.24f); } },
        { "winleft", [] (Shape& s) { s.rect (0.16f, 0.16f, 0.68f, 0.68f); s.box (0.16f, 0.16f, 0.24f, 0.68f); } },
        { "winright", [] (Shape& s) { s.rect (0.16f, 0.16f, 0.68f, 0.68f); s.box (0.6f, 0.16f, 0.24f, 0.68f); } },
        { "amp", [] (Shape& s) { s.rect (0.14f, 0.2f, 0.72f, 0.62f); s.circle (0.5f, 0.58f, 0.16f); s.dot (0.28f, 0.3f, 0.04f); s.dot (0.4f, 0.3f, 0.04f); } },
        { "edit", [] (Shape& s) { wave (s, 0.22f, 2.5f); s.line (0.12f, 0.84f, 0.88f, 0.84f); } },
        { "wave", [] (Shape& s) { wave (s, 0.24f, 2.0f); } },
        { "vibrato", [] (Shape& s) { wave (s, 0.12f, 4.0f); } },
        { "fx", [] (Shape& s) { s.circle (0.5f, 0.5f, 0.3f); s.line (0.5f, 0.5f, 0.66f, 0.3f); for (int k = 0; k < 7; ++k) { const float a = pi * (0.75f + 1.5f * (float) k / 6.0f);
                                    // Seven dots just outside the knob cover 270 degrees in steps
                                    // of 45, from lower left over the top to lower right. Dividing
                                    // by 6 puts a dot on both ends. Here the angle counts from the
                                    // right, unlike in arc().
                                    s.dot (0.5f + 0.4f * std::cos (a), 0.5f + 0.4f * std::sin (a), 0.03f); } } },
        { "lang", [] (Shape& s) { s.circle (0.5f, 0.5f, 0.34f); s.line (0.16f, 0.5f, 0.84f, 0.5f); Path m; m.addEllipse (0.36f, 0.16f, 0.28f, 0.68f); s.stroked.addPath (m); } },
        { "bass", [] (Shape& s) { bassOutline (s); } },
        { "info", [] (Shape& s) { s.circle (0.5f, 0.5f, 0.34f); s.dot (0.5f, 0.32f, 0.05f); s.line (0.5f, 0.44f, 0.5f, 0.7f); } },
        { "display", [] (Shape& s) { s.rect (0.12f, 0.2f, 0.76f, 0.5f); s.line (0.38f, 0.82f, 0.62f, 0.82f); s.line (0.5f, 0.7f, 0.5f, 0.82f); } },
        { "preset", [] (Shape& s) { s.rect (0.2f, 0.14f, 0.6f, 0.72f); for (float y : { 0.34f, 0.5f, 0.66f }) s.line (0.32f, y, 0.68f, y); } },
        { "learn", [] (Shape& s) { s.circle (0.42f, 0.56f, 0.22f); s.dot (0.42f, 0.44f, 0.035f); s.dot (0.3f, 0.54f, 0.035f); s.dot (0.54f, 0.54f, 0.035f); s.arrow (0.64f, 0.36f, 0.86f, 0.14f); } },
        { "legato", [] (Shape& s) { note (s, 0.28f, 0.7f, false); note (s, 0.72f, 0.62f, false); Path a; a.startNewSubPath (0.22f, 0.52f); a.quadraticTo (0.5f, 0.2f, 0.8f, 0.46f); s.stroked.addPath (a); } },
        { "bend", [] (Shape& s) { Path a; a.startNewSubPath (0.16f, 0.8f); a.quadraticTo (0.66f, 0.8f, 0.68f, 0.3f); s.stroked.addPath (a); s.head (0.68f, 0.16f, -pi * 0.5f, 0.2f); } },
        { "acoustic", [] (Shape& s) { bassOutline (s); } },
        { "noteon", [] (Shape& s) { note (s, 0.44f, 0.7f); } },
        { "noteoff", [] (Shape& s) { note (s, 0.44f, 0.7f); s.line (0.2f, 0.2f, 0.8f, 0.8f); } },
        { "pitch", [] (Shape& s) { s.arrow (0.5f, 0.84f, 0.5f, 0.16f); s.line (0.3f, 0.6f, 0.7f, 0.6f); s.line (0.3f, 0.4f, 0.7f, 0.4f); } },
        { "velocity", [] (Shape& s) { s.box (0.18f, 0.62f, 0.12f, 0.2f); s.box (0.38f, 0.48f, 0.12f, 0.34f); s.box (0.58f, 0.34f, 0.12f, 0.48f); s.box (0.78f, 0.2f, 0.08f, 0.62f); } },
        { "humanize", [] (Shape& s) { s.box (0.18f, 0.5f, 0.12f, 0.32f); s.box (0.38f, 0.36f, 0.12f, 0.46f); s.box (0.58f, 0.56f, 0.12f, 0.26f); s.box (0.76f, 0.3f, 0.1f, 0.52f); s.line (0.14f, 0.2f, 0.86f, 0.2f); } },
        { "density", [] (Shape& s) { for (int i = 0; i < 3; ++i) for (int j = 0; j < 3; ++j) s.dot (0.28f + 0.22f * (float) i, 0.28f + 0.22f * (float) j, 0.06f); } },
        { "duration", [] (Shape& s) { s.arrow (0.5f, 0.5f, 0.14f, 0.5f); s.arrow (0.5f, 0.5f, 0.86f, 0.5f); s.line (0.1f, 0.3f, 0.1f, 0.7f); s.line (0.9f, 0.3f, 0.9f, 0.7f); } },
        { "gradient", [] (Shape& s) { s.poly ({ 0.14f, 0.82f, 0.86f, 0.82f, 0.86f, 0.18f }, true); } },
        { "insert", [] (Shape& s) { s.line (0.5f, 0.16f, 0.5f, 0.84f); s.line (0.16f, 0.5f, 0.84f, 0.5f); } },
        { "keysig", [] (Shape& s) { for (float y : { 0.3f, 0.42f, 0.54f, 0.66f, 0.78f }) s.line (0.14f, y, 0.86f, y); s.line (0.42f, 0.2f, 0.42f, 0.74f); s.line (0.54f, 0.16f, 0.54f, 0.7f);
                                    // These two slanted bars cross the two uprights and complete a
                                    // sharp sign on the five staff lines.
                                    s.line (0.34f, 0.4f, 0.64f, 0.34f); s.line (0.34f, 0.56f, 0.64f, 0.5f); } },
        { "scale", [] (Shape& s) { for (int i = 0; i < 5; ++i) note (s, 0.2f + 0.15f * (float) i, 0.76f - 0.1f * (float) i, false); } },
        { "power", [] (Shape& s) { s.arc (0.5f, 0.54f, 0.28f, pi * 0.2f, pi * 1.8f); s.line (0.5f, 0.14f, 0.5f, 0.5f); } },
        { "capologic", [] (Shape& s) { s.box (0.42f, 0.14f, 0.16f, 0.72f, 0.06f); s.line (0.16f, 0.32f, 0.84f, 0.32f); s.line (0.16f, 0.68f, 0.84f, 0.68f); } },
    };
    return table;
}
} // namespace

bool hasDrawing (const juce::String& name)
{
    // Any "curve:" name counts, since curve() has a fallback shape. "text:" names are not in the
    // table and so give false. Keep this test in step with the branches in drawGlyph.
    return name.startsWith ("curve:") || builders().count (name) > 0;
}

void drawGlyph (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> box, const GlyphStyle& style)
{
    // Using the shorter side keeps the glyph undistorted: a 40 by 20 box gives a 20 by 20 square
    // in its middle.
    const auto side = juce::jmin (box.getWidth(), box.getHeight());
    const auto square = juce::Rectangle<float> (side, side).withCentre (box.getCentre());
    // The colour set here, and the font on the text route, stay set on g after the call; a caller
    // that needs its own must set them again or save the state.
    g.setColour (style.colour);

    Shape s;
    if (name.startsWith ("curve:"))
        curve (s, name.fromFirstOccurrenceOf (":", false, false));
    else if (auto it = builders().find (name); it != builders().end())
        it->second (s);
    else
    {
        // Text after "text:" is used unchanged and at full length, while an unknown name is put in
        // capitals and cut to three characters, so "foobar" becomes "FOO".
        const auto text = name.startsWith ("text:") ? name.fromFirstOccurrenceOf (":", false, false) : name.toUpperCase().substring (0, 3);
        auto font = style.font;
        // Longer text gets a smaller font so that it fits the width. In a square of 20 the height
        // is 10 for up to two characters, 7.6 for three and 6 for more; only "text:" names can
        // reach the last case.
        font.setHeight (square.getHeight() * (text.length() <= 2 ? 0.5f : text.length() == 3 ? 0.38f : 0.3f));
        g.setFont (font);
        // The text is fitted to the whole box, not the square, so a wide box gives it more room.
        // It stays on one line and may be squeezed to 60% of its width.
        g.drawFittedText (text, box.toNearestInt(), juce::Justification::centred, 1, 0.6f);
        return;
    }

    // Scaling comes first, then the move, so the unit square lands on the target square. With side
    // 20 at (10, 30), the point (0.5, 0.5) goes to (20, 40).
    const auto t = juce::AffineTransform::scale (side).translated (square.getX(), square.getY());
    Path outline;
    // The outline is made in unit coordinates, before the transform, so the line thickness grows
    // with the glyph: 0.085 becomes 1.7 at side 20. Transforming the path first would turn
    // style.stroke into a width in target units. The curved joins and rounded ends also let
    // separate strokes meet without notches.
    juce::PathStrokeType (style.stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (outline, s.stroked);
    outline.applyTransform (t);
    g.fillPath (outline);
    // The fills get the same transform but no stroke width, so they keep the exact size the
    // builder gave them.
    auto filled = s.filled;
    filled.applyTransform (t);
    g.fillPath (filled);
}
} // namespace picgen
