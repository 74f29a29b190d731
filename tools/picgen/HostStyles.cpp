/*
 * Paints the pictures of a host's user interface with JUCE drawing calls: instrument thumbnails,
 * and the skins of buttons, fields, keys and small icons. drawHostPicture is the way in; it splits
 * its argument at colons, and the first token picks the painter while later tokens supply a
 * category, instrument key, glyph name or legend. For most thumbnails designFor turns the key into
 * a Design, bodyOutline turns that into a path, drawThumb fits the path into the picture, and
 * drawInstrument paints it layer by layer in the instrument's own units. A few instruments have
 * painters of their own that work directly in pixels. Frame 1 selects the lit, open or pressed
 * look, and any other frame the resting one. Nothing is kept between calls: the shared data are
 * constants.
 */
#include "HostStyles.h"

#include "Glyphs.h"

#include <cmath>
#include <map>
#include <vector>

namespace picgen
{
namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Path;
using Point = juce::Point<float>;
using Rect = juce::Rectangle<float>;
constexpr float pi = juce::MathConstants<float>::pi;

// The host's palette (its panels are drawn in code from the same greys).
const Colour light (0xffd2d2d2), dim (0xff787878);
// accent marks the active state across the thumbnails and skins; accentDeep is the darker border
// of a lit icon button, chosen so that the border stays quieter than the glyph inside it.
const Colour accent (0xff00b0ec), accentDeep (0xff006088);

// Call this before filling the shape, since the shadow is painted over whatever is already there
// and the shape has to cover its middle. The radius loses its fraction, because juce::DropShadow
// takes whole numbers: 12.7 becomes 12.
void softShadow (Graphics& g, const Path& p, float radius, Colour c, juce::Point<int> offset = { 0, 3 })
{
    juce::DropShadow (c, (int) radius, offset).drawForPath (g, p);
}

//==============================================================================
// Smooth outlines: a closed Catmull-Rom curve through the points.

Path smoothClosed (const std::vector<Point>& pts)
{
    Path p;
    const auto n = (int) pts.size();
    // Two points or fewer enclose no area, so the caller gets an empty path, which draws nothing.
    if (n < 3)
        return p;
    p.startNewSubPath (pts[0]);
    // Each pass adds the segment from point i to its successor. With n points there are n
    // segments, and the last one ends on pts[0], so the list must not repeat its first point at
    // the end.
    for (int i = 0; i < n; ++i)
    {
        // Adding n before the remainder keeps the index from going negative: with i = 0 and n = 6
        // the neighbour before the first point is (0 + 6 - 1) % 6 = 5, the last one.
        const auto& p0 = pts[(size_t) ((i + n - 1) % n)];
        const auto& p1 = pts[(size_t) i];
        const auto& p2 = pts[(size_t) ((i + 1) % n)];
        const auto& p3 = pts[(size_t) ((i + 2) % n)];
        // The tangent at a point is half the vector between its neighbours, and a Bezier handle is
        // a third of the tangent, hence the division by 6. For p0 (0, 0), p1 (1, 0), p2 (1, 1), p3
        // (0, 1) the handles are (1.167, 0.167) and (1.167, 0.833), and the curve reaches x =
        // 1.125 halfway. An outline can therefore bulge a little beyond the points listed for it.
        p.cubicTo (p1 + (p2 - p0) / 6.0f, p2 - (p3 - p1) / 6.0f, p2);
    }
    // The curve is already back at its start, but closing it lets a stroke join there instead of
    // leaving two loose ends.
    p.closeSubPath();
    return p;
}

/** A left-right symmetric outline from its right half, listed from the top centre to the bottom centre. */
Path symmetric (const std::vector<Point>& rightHalf)
{
    std::vector<Point> all (rightHalf.begin(), rightHalf.end());
    // Walks back up the right half and mirrors each point, which continues the outline from the
    // bottom centre up the left side. The first and last points are skipped because they lie on
    // the centre line and would otherwise appear twice. Ten points give 10 + 8 = 18.
    for (int i = (int) rightHalf.size() - 2; i >= 1; --i)
        all.push_back ({ -rightHalf[(size_t) i].x, rightHalf[(size_t) i].y });
    return smoothClosed (all);
}

// The path is taken by value, so the caller's copy is untouched. Scaling comes before the move,
// which means y0 is measured in the scaled units and is not multiplied by h. Width and height
// scale separately, so round corners in the input can come out slightly elliptical.
Path scaled (Path p, float w, float h, float y0)
{
    p.applyTransform (juce::AffineTransform::scale (w, h).translated (0.0f, y0));
    return p;
}

//==============================================================================
// The instruments of the thumbnails, drawn standing along the y axis (head at the top), then turned and
// fitted into the picture.

enum class Body { acoustic, parlour, offset, singleCut, semi, pointy, vee, violin, pear, round, slab, gourd };
// six, slotted and fourByTwo share one symmetric plate and differ in width, slots and peg count.
// inline6 takes its peg count from the number of strings, so it also serves seven and eight
// strings, while inline4 has a fixed four. none gives a head length of zero, which drawInstrument
// and drawThumb must both respect.
enum class Head { six, slotted, inline6, inline4, fourByTwo, scroll, bentBack, none };
// Chooses what drawInstrument paints on the top between the finish and the neck. pickups3,
// pickups2 and pickupsBass share one branch there and stand for three, two and one pickups.
enum class Sound { rosette, fHoles, cone, pickups2, pickups3, pickupsBass, none, crescents };

// The recipe for one instrument. It describes an upright figure centred on x = 0, with the top of
// the body at y = 0, the body reaching down to bodyLength and the neck reaching up to -neckLength.
// The initial values describe a six-string acoustic, so designFor states only what differs from
// that.
struct Design
{
    Body body = Body::acoustic;
    Head head = Head::six;
    Sound sound = Sound::rosette;
    // These share one unit, roughly the width of a standard body. With the defaults the body runs
    // from y = 0 to 1.3, the neck ends at -1.1 and a head of 0.42 ends at -1.52. drawThumb finds
    // the factor that turns these units into pixels, so only the proportions matter.
    float bodyWidth = 1.0f, bodyLength = 1.3f, neckLength = 1.1f, neckWidth = 0.15f;
    // Counts single strings, also on instruments where they lie in pairs. Twelve strings with
    // twelve set, or eleven with paired set, both lead to six courses in drawInstrument.
    int strings = 6;
    // twelve and paired both add a thin companion beside each string. They differ in the count:
    // twelve fixes six courses and six pegs per side, whereas paired halves the string count and
    // rounds up. fanned matters only while frets is set.
    bool frets = true, fanned = false, guard = false, twelve = false, paired = false;
    // finishTop is the colour at the middle of the body and finishEdge the one at its rim. neck
    // colours just the plate of the flat heads; the visible neck itself is filled with board, and
    // the scroll and bent-back heads take their colours from the finish. designFor has to set all
    // five, since a default Colour is transparent.
    Colour finishTop, finishEdge, neck, board, hardware;
    // Selects the radial finish in fillFinish, dark around the rim, instead of the diagonal one.
    bool burst = false;
};

const Colour spruce (0xffe9c487), spruceEdge (0xffb07a38), cedar (0xffc67b40), cedarEdge (0xff7c3e1a);
const Colour mahogany (0xff8a4424), mahoganyEdge (0xff3e1808), maple (0xffe8c98e), rosewood (0xff3a2218);
// chrome is also used as a test: drawInstrument gives the wide pickups silver covers only when
// hardware equals this exact colour. A slightly different silver would turn them dark.
const Colour ebony (0xff1b1714), chrome (0xffd8dce2), gold (0xffe2c36a), blackHw (0xff2a2a2e);

// Starts from a plain spruce acoustic and lets one branch of the chain override what differs. Keys
// must match exactly, including case. A key without a branch is no error and simply returns the
// plain acoustic, so a misspelt key shows up as the wrong picture and not as a failure.
Design designFor (const juce::String& key)
{
    Design d;
    // The five colours are set before the chain because many branches replace only some of them;
    // without this the others would stay transparent.
    d.finishTop = spruce;
    d.finishEdge = spruceEdge;
    d.neck = mahogany;
    d.board = rosewood;
    d.hardware = chrome;
    // Captures d by reference and overwrites both finish colours, so the last call in a branch
    // wins.
    auto wood = [&d] (Colour top, Colour edgeColour) { d.finishTop = top; d.finishEdge = edgeColour; };

    // guard has two forms. On the acoustic and parlour bodies it becomes a small dark patch beside
    // the sound hole; on the others drawInstrument lays a large plate over the body.
    if (key == "ardent") { d.burst = true; wood (Colour (0xffe8b45a), Colour (0xff3a1a0a)); d.guard = true; }
    else if (key == "sable" || key == "hinge") { d.head = Head::slotted; d.neckWidth = 0.18f; wood (cedar, cedarEdge);
        // hinge shares the whole sable branch and then replaces the cedar finish set just before,
        // so this call must come after the shared one.
        if (key == "hinge") wood (Colour (0xffe6c890), Colour (0xffa8783c)); }
    else if (key == "lumen") { d.body = Body::parlour; d.bodyWidth = 0.8f; d.bodyLength = 1.2f; wood (Colour (0xffd9a86a), Colour (0xff6e3c1a)); }
    else if (key == "harrow") { d.twelve = true; d.strings = 12; wood (spruce, Colour (0xff8a5a2a)); d.hardware = gold; }
    else if (key == "verano") { d.head = Head::slotted; d.guard = true; wood (Colour (0xfff0d49a), Colour (0xffc09050)); d.board = ebony; }
    else if (key == "voltan") { d.body = Body::offset; d.head = Head::inline6; d.sound = Sound::pickups3; d.guard = true;
        d.burst = true; wood (Colour (0xffe89a3a), Colour (0xff241008)); d.neck = maple; d.board = maple; }
    else if (key == "brasso") { d.body = Body::singleCut; d.head = Head::six; d.sound = Sound::pickups2;
        wood (Colour (0xffc81e2a), Colour (0xff4a0a10)); d.board = rosewood; d.hardware = gold; }
    else if (key == "cinder") { d.body = Body::semi; d.sound = Sound::fHoles; d.bodyWidth = 1.1f; d.burst = true;
        wood (Colour (0xffd88a3a), Colour (0xff3a1408)); }
    else if (key == "riptide") { d.body = Body::offset; d.head = Head::inline6; d.sound = Sound::pickups2; d.guard = true;
        wood (Colour (0xff8fd4c2), Colour (0xff4a9a88)); d.neck = maple; d.board = rosewood; }
    else if (key == "gilt") { d.body = Body::singleCut; d.sound = Sound::pickups2; wood (Colour (0xffe6c65a), Colour (0xff9a7420));
        d.hardware = chrome; }
    else if (key == "anvil") { d.body = Body::pointy; d.head = Head::inline6; d.sound = Sound::pickups2; d.strings = 7;
        // With seven strings inline6 draws seven pegs, the pickups grow wider, and the strings no
        // longer count as a six-string set for the wide covered pickups. The near-black finish
        // also makes those pickups cream so that they remain visible.
        wood (Colour (0xff2a2c32), Colour (0xff0c0c0e)); d.board = ebony; d.hardware = blackHw; d.neck = Colour (0xff1e1e22); }
    else if (key == "basalt") { d.body = Body::pointy; d.head = Head::inline6; d.sound = Sound::pickups2; d.neckLength = 1.3f;
        wood (Colour (0xff5a5e66), Colour (0xff1a1c20)); d.board = ebony; d.hardware = blackHw; }
    else if (key == "ravager") { d.body = Body::vee; d.head = Head::inline6; d.sound = Sound::pickups2;
        wood (Colour (0xffb01818), Colour (0xff200406)); d.board = ebony; d.hardware = blackHw; }
    else if (key == "obsidian") { d.body = Body::pointy; d.head = Head::inline6; d.sound = Sound::pickups2; d.strings = 8; d.fanned = true;
        // The wider neck gives eight strings room, since the string spacing at the nut is a fixed
        // share of neckWidth.
        d.neckWidth = 0.2f; wood (Colour (0xff3a2a5a), Colour (0xff0e0818)); d.board = ebony; d.hardware = blackHw; }
    else if (key == "zev") { d.body = Body::violin; d.head = Head::scroll; d.sound = Sound::fHoles; d.strings = 4; d.frets = false;
        // The longer body matters for more than its looks: the bridge, the end of the fingerboard,
        // the f-holes and the tailpiece are all placed as fractions of it. At 1.75 the bridge sits
        // at 0.58 x 1.75 = 1.015.
        d.bodyWidth = 1.0f; d.bodyLength = 1.75f; d.neckLength = 1.05f; d.neckWidth = 0.13f;
        wood (Colour (0xffd08a3c), Colour (0xff4e2410)); d.board = ebony; d.hardware = Colour (0xffb89a5a); }
    else if (key == "timber") { d.head = Head::fourByTwo; d.strings = 4; d.neckLength = 1.35f; d.bodyWidth = 1.05f;
        wood (Colour (0xffb8743a), Colour (0xff4a2410)); }
    else if (key == "mardo") { d.head = Head::fourByTwo; d.strings = 4; d.frets = false; d.neckLength = 1.35f;
        d.burst = true; wood (Colour (0xffd8a050), Colour (0xff2a1208)); d.board = ebony; }
    else if (key == "gravel") { d.body = Body::offset; d.head = Head::inline4; d.sound = Sound::pickupsBass; d.strings = 4;
        d.neckLength = 1.5f; d.guard = true; d.burst = true; wood (Colour (0xffe0902e), Colour (0xff1e0c04)); }
    else if (key == "jetty") { d.body = Body::offset; d.head = Head::inline4; d.sound = Sound::pickups2; d.strings = 4;
        d.neckLength = 1.5f; d.guard = true; wood (Colour (0xff1e1e22), Colour (0xff050506)); d.neck = maple; d.board = maple; }
    else if (key == "fathom") { d.body = Body::offset; d.head = Head::fourByTwo; d.sound = Sound::pickups2; d.strings = 5;
        d.neckLength = 1.55f; d.neckWidth = 0.19f; wood (Colour (0xff2a5aa0), Colour (0xff0a1a3a)); d.board = ebony; d.hardware = blackHw; }
    else if (key == "pulse") { d.body = Body::offset; d.head = Head::inline4; d.sound = Sound::pickupsBass; d.strings = 4;
        d.neckLength = 1.5f; d.guard = true; wood (Colour (0xffefe6cf), Colour (0xffb8ad94)); d.neck = maple; d.board = rosewood; }
    else if (key == "tundra") { d.body = Body::offset; d.head = Head::inline4; d.sound = Sound::pickups2; d.strings = 4;
        d.neckLength = 1.5f; d.frets = false; wood (Colour (0xffe8e8ea), Colour (0xff9a9ca4)); d.board = ebony; }
    else if (key == "pipa") { d.body = Body::pear; d.head = Head::bentBack; d.sound = Sound::none; d.strings = 4;
        d.bodyWidth = 0.95f; d.bodyLength = 1.7f; d.neckLength = 0.55f; d.neckWidth = 0.16f;
        // A pale board also changes other parts: the fret dots turn dark for contrast, and the
        // pegs of the bent-back head take the colour of the board.
        wood (Colour (0xffb46a34), Colour (0xff4a2008)); d.board = Colour (0xffe8dcc0); }
    else if (key == "ruan") { d.body = Body::round; d.head = Head::bentBack; d.sound = Sound::crescents; d.strings = 4;
        d.bodyWidth = 1.1f; d.bodyLength = 1.1f; d.neckLength = 1.2f; wood (Colour (0xffa8582a), Colour (0xff401806)); }
    else if (key == "liuqin") { d.body = Body::pear; d.head = Head::bentBack; d.sound = Sound::crescents; d.strings = 4;
        d.bodyWidth = 0.8f; d.bodyLength = 1.2f; d.neckLength = 0.5f; wood (Colour (0xffc88a4a), Colour (0xff5a2c10)); }
    else if (key == "oud") { d.body = Body::pear; d.head = Head::bentBack; d.sound = Sound::rosette; d.strings = 11; d.paired = true;
        // Eleven strings halve to six courses after rounding up. The bent-back head also caps its
        // pegs at six, so the head does not get crowded.
        d.frets = false; d.bodyWidth = 1.05f; d.bodyLength = 1.45f; d.neckLength = 0.6f; d.neckWidth = 0.2f;
        wood (Colour (0xffd8b078), Colour (0xff6a3c18)); d.board = ebony; }
    else if (key == "sitar") { d.body = Body::gourd; d.head = Head::none; d.sound = Sound::none; d.strings = 7;
        // The gourd body has no head of its own; its pegs are beads along the long neck, and
        // drawInstrument adds a second, smaller gourd behind the upper end.
        d.bodyWidth = 1.0f; d.bodyLength = 1.0f; d.neckLength = 2.4f; d.neckWidth = 0.2f;
        wood (Colour (0xffa0582a), Colour (0xff3a1406)); d.board = Colour (0xff8a4a22); d.hardware = Colour (0xffe8dcc8); }
    else if (key == "bouzouki") { d.body = Body::pear; d.head = Head::six; d.sound = Sound::rosette; d.strings = 8; d.paired = true;
        d.bodyWidth = 0.9f; d.bodyLength = 1.2f; d.neckLength = 1.5f; wood (Colour (0xffe8c890), Colour (0xff7a4a1e)); }
    else if (key == "charango") { d.body = Body::parlour; d.head = Head::six; d.strings = 10; d.paired = true;
        d.bodyWidth = 0.7f; d.bodyLength = 1.0f; d.neckLength = 0.9f; wood (Colour (0xffe0b070), Colour (0xff8a5424)); }
    else if (key == "saz") { d.body = Body::pear; d.head = Head::six; d.sound = Sound::none; d.strings = 6; d.paired = true;
        d.bodyWidth = 0.75f; d.bodyLength = 1.1f; d.neckLength = 1.9f; d.neckWidth = 0.13f;
        wood (Colour (0xffb8703a), Colour (0xff48200a)); }
    else if (key == "resonator") { d.sound = Sound::cone; d.board = rosewood; wood (Colour (0xffc8ccd2), Colour (0xff6a7078));
        // Keeps the acoustic outline with a metallic finish, and the cone takes the place of the
        // sound hole.
        d.hardware = chrome; }
    else if (key == "lapsteel") { d.body = Body::slab; d.head = Head::inline6; d.sound = Sound::pickups2; d.bodyWidth = 0.55f;
        d.bodyLength = 1.0f; d.neckLength = 1.4f; d.neckWidth = 0.3f; d.frets = true;
        wood (Colour (0xff1e2a4a), Colour (0xff080c18)); d.board = Colour (0xffe8e2d0); }
    return d;
}

/** The instrument's outline of its body, in units of the body's width, with its top at y = 0. */
Path bodyOutline (const Design& d)
{
    // The outlines below are fractions: x is a share of the body width measured from the centre
    // line, y a share of the length measured from the top. A negative y is a horn that rises
    // beside the neck; -0.13 on a body 1.3 long ends at -0.169.
    const float w = d.bodyWidth, h = d.bodyLength;
    switch (d.body)
    {
        case Body::acoustic:
            // The x values carry the shape: 0.39 at the upper bout, 0.31 at the waist and 0.48 at
            // the lower bout. At width 1 the body is therefore about 0.96 wide, not exactly 1.
            return scaled (symmetric ({ { 0, 0 }, { 0.28f, 0.02f }, { 0.39f, 0.13f }, { 0.37f, 0.29f }, { 0.31f, 0.42f },
                                        { 0.37f, 0.54f }, { 0.48f, 0.7f }, { 0.47f, 0.86f }, { 0.34f, 0.97f }, { 0, 1 } }), w, h, 0);
        case Body::parlour:
            return scaled (symmetric ({ { 0, 0 }, { 0.26f, 0.02f }, { 0.36f, 0.14f }, { 0.35f, 0.3f }, { 0.31f, 0.43f },
                                        { 0.38f, 0.57f }, { 0.47f, 0.73f }, { 0.44f, 0.89f }, { 0.3f, 0.98f }, { 0, 1 } }), w, h, 0);
        case Body::semi:
            return scaled (symmetric ({ { 0, 0 }, { 0.3f, 0.03f }, { 0.42f, 0.16f }, { 0.4f, 0.32f }, { 0.36f, 0.44f },
                                        { 0.42f, 0.58f }, { 0.5f, 0.74f }, { 0.47f, 0.89f }, { 0.32f, 0.98f }, { 0, 1 } }), w, h, 0);
        case Body::violin:
            return scaled (symmetric ({ { 0, 0 }, { 0.2f, 0.0f }, { 0.34f, 0.05f }, { 0.39f, 0.16f }, { 0.36f, 0.28f },
                                        { 0.27f, 0.37f }, { 0.25f, 0.44f }, { 0.29f, 0.52f }, { 0.42f, 0.61f }, { 0.49f, 0.75f },
                                        { 0.46f, 0.9f }, { 0.3f, 0.99f }, { 0, 1 } }), w, h, 0);
        case Body::pear:
            // There is no waist here: x grows steadily to 0.49 at two thirds of the length and
            // then closes quickly, which makes the teardrop.
            return scaled (symmetric ({ { 0, 0 }, { 0.14f, 0.04f }, { 0.28f, 0.18f }, { 0.41f, 0.42f }, { 0.49f, 0.66f },
                                        { 0.44f, 0.87f }, { 0.26f, 0.99f }, { 0, 1 } }), w, h, 0);
        case Body::round:
        case Body::gourd:
        {
            // round and gourd share this ellipse, a circle when width and length are equal, and
            // are told apart only in drawInstrument.
            Path p;
            p.addEllipse (-w * 0.5f, 0, w, h);
            return p;
        }
        case Body::slab:
        {
            Path p;
            p.addRoundedRectangle (-w * 0.5f, 0, w, h, w * 0.2f);
            return p;
        }
        case Body::offset:
            // The two sides differ, so the full outline is listed instead of a mirrored half. The
            // points run from the right of the neck, down and around the bottom, and back up the
            // left, whose horn reaches -0.13 against -0.07 on the right. Keep new points in this
            // order, or the curve will cross itself.
            return scaled (smoothClosed ({ { 0.12f, 0.08f }, { 0.2f, -0.02f }, { 0.3f, -0.07f }, { 0.38f, 0.01f },
                                           { 0.35f, 0.16f }, { 0.32f, 0.29f }, { 0.42f, 0.46f }, { 0.5f, 0.66f },
                                           { 0.46f, 0.86f }, { 0.3f, 0.98f }, { 0, 1 }, { -0.3f, 0.98f }, { -0.47f, 0.86f },
                                           { -0.5f, 0.65f }, { -0.42f, 0.45f }, { -0.34f, 0.3f }, { -0.38f, 0.14f },
                                           { -0.43f, -0.01f }, { -0.37f, -0.13f }, { -0.26f, -0.1f }, { -0.17f, 0.0f },
                                           { -0.12f, 0.08f } }), w, h, 0);
        case Body::singleCut:
            // Also listed in full: the left shoulder is a rounded bout, while the right side is
            // pulled in near y = 0.2 to form the cutaway.
            return scaled (smoothClosed ({ { 0.12f, 0.06f }, { 0.21f, 0.02f }, { 0.29f, 0.08f }, { 0.31f, 0.2f },
                                           { 0.33f, 0.33f }, { 0.44f, 0.5f }, { 0.5f, 0.7f }, { 0.44f, 0.88f },
                                           { 0.26f, 0.99f }, { 0, 1 }, { -0.26f, 0.99f }, { -0.44f, 0.88f }, { -0.5f, 0.7f },
                                           { -0.44f, 0.5f }, { -0.37f, 0.36f }, { -0.42f, 0.2f }, { -0.34f, 0.06f },
                                           { -0.2f, 0.02f }, { -0.12f, 0.06f } }), w, h, 0);
        case Body::pointy:
        {
            // Built from straight lines so that the horns stay sharp; smoothClosed would turn them
            // into soft curves.
            Path p;
            p.startNewSubPath (0.11f, 0.1f);
            for (auto pt : std::vector<Point> { { 0.44f, -0.16f }, { 0.36f, 0.16f }, { 0.28f, 0.34f }, { 0.47f, 0.6f },
                                                { 0.4f, 0.88f }, { 0.12f, 1.0f }, { -0.22f, 0.97f }, { -0.45f, 0.78f },
                                                { -0.47f, 0.54f }, { -0.3f, 0.34f }, { -0.36f, 0.12f }, { -0.52f, -0.24f },
                                                { -0.2f, 0.0f }, { -0.11f, 0.1f } })
                p.lineTo (pt);
            p.closeSubPath();
            // Corners are rounded while the shape is still in fractions, so their size grows with
            // the body. On a body 1.3 long a radius of 0.05 becomes 0.065 along the length.
            return scaled (p.createPathWithRoundedCorners (0.05f), w, h, 0);
        }
        case Body::vee:
        {
            // The notch between the wings starts at y = 0.58, and the inner tips reach 1.02,
            // slightly past the nominal length. The real bounds are therefore larger than
            // bodyLength alone suggests.
            Path p;
            p.startNewSubPath (-0.11f, 0.02f);
            for (auto pt : std::vector<Point> { { 0.11f, 0.02f }, { 0.52f, 0.96f }, { 0.36f, 1.02f }, { 0.05f, 0.58f },
                                                { -0.05f, 0.58f }, { -0.36f, 1.02f }, { -0.52f, 0.96f } })
                p.lineTo (pt);
            p.closeSubPath();
            return scaled (p.createPathWithRoundedCorners (0.05f), w, h, 0);
        }
    }
    // Each enumerator returns above, so this is reached only with a value outside the enum. A new
    // Body needs its own case, or it would be drawn without a body.
    return {};
}

// Paints one wooden part in four layers: base gradient, sheen, dark rim and fine highlight. All
// sizes derive from the bounds of the path, so it serves the large body and the sitar's small
// upper gourd alike, and keeps working under the scale drawThumb puts on the context.
void fillFinish (Graphics& g, const Path& body, const Design& d, bool lit)
{
    const auto b = body.getBounds();
    if (d.burst)
    {
        // In a radial gradient the distance between the two points is the radius, here half the
        // body's width. On a body 1 wide and 1.3 long the centre is at y = 0.806 and the radius is
        // 0.5, so the top end lies beyond the last stop and takes the full edge colour.
        juce::ColourGradient burst (d.finishTop.brighter (0.15f), b.getCentreX(), b.getY() + b.getHeight() * 0.62f, d.finishEdge,
                                    b.getRight(), b.getY() + b.getHeight() * 0.62f, true);
        // The extra stops hold the plain top colour until 55 % of the radius and are already 60 %
        // of the way to the edge colour at 82 %. Without them the change would be even, and the
        // dark rim would not stand out.
        burst.addColour (0.55, d.finishTop);
        burst.addColour (0.82, d.finishTop.interpolatedWith (d.finishEdge, 0.6f));
        g.setGradientFill (burst);
    }
    else
    {
        juce::ColourGradient wood (d.finishTop.brighter (0.1f), b.getX() + b.getWidth() * 0.3f, b.getY(),
                                   d.finishTop.interpolatedWith (d.finishEdge, 0.55f), b.getRight(), b.getBottom(), false);
        g.setGradientFill (wood);
    }
    g.fillPath (body);
    // A sheen across the upper bout.
    juce::ColourGradient sheen (Colour (lit ? 0x40ffffff : 0x2cffffff), b.getX() + b.getWidth() * 0.3f,
                                b.getY() + b.getHeight() * 0.25f, Colour (0x00ffffff), b.getX() + b.getWidth() * 0.75f,
                                b.getY() + b.getHeight() * 0.6f, false);
    // Filling the same path again keeps the sheen inside the outline. Its white starts at about 25
    // % opacity when lit and 17 % otherwise, and fades to nothing toward the lower right.
    g.setGradientFill (sheen);
    g.fillPath (body);
    g.setColour (d.finishEdge.darker (0.5f));
    // Stroke widths are fractions of the body's width because the context is scaled: a plain 1.0
    // would be a line as thick as the whole body.
    g.strokePath (body, juce::PathStrokeType (b.getWidth() * 0.018f));
    g.setColour (Colour (0x30ffffff));
    // The dark stroke reaches 0.009 of the width to each side of the edge. This one is 0.006 thick
    // and moved down by 0.006, so along the top it covers 0.003 to 0.009 and falls on the inner
    // half of the dark line, like light catching the rim.
    g.strokePath (body, juce::PathStrokeType (b.getWidth() * 0.006f), juce::AffineTransform::translation (0, b.getWidth() * 0.006f));
}

/** Draws the design with its head at the top, in units where the body is `bodyWidth` wide. */
void drawInstrument (Graphics& g, const Design& d, bool lit)
{
    // The order of painting is what gives depth here: body, guard, sound hole or pickups, neck,
    // frets, head, bridge, strings, nut. Each step covers part of the one before it, so moving a
    // block changes what is hidden. y grows downward, hence the negative top of the neck.
    const float neckTop = -d.neckLength;
    const auto body = bodyOutline (d);
    const float nw = d.neckWidth;
    // drawThumb reserves 0.42 for any head except none, without asking this function. A longer
    // head here needs the same change there, or its top may leave the picture; the shorter scroll
    // fits within the reserve.
    const float headLength = d.head == Head::none ? 0.0f : d.head == Head::scroll ? 0.36f : 0.42f;
    // The bridge is a fraction of the body length, for example 0.74 x 1.3 = 0.962 for an acoustic.
    // The frets, the pickups and the ends of the strings are all measured from it, so changing a
    // fraction moves them too.
    const float bridgeY = d.body == Body::violin ? d.bodyLength * 0.58f
                        : d.body == Body::round || d.body == Body::gourd ? d.bodyLength * 0.72f
                        : d.body == Body::slab ? d.bodyLength * 0.78f
                        : d.body == Body::pear ? d.bodyLength * 0.8f
                                               : d.bodyLength * 0.74f;

    // The sitar's upper gourd sits behind its neck.
    if (d.body == Body::gourd)
    {
        Path upper;
        // These four numbers are repeated in drawThumb when it measures the instrument, and the
        // two must stay equal for the gourd to fit.
        upper.addEllipse (-0.22f, neckTop + 0.1f, 0.44f, 0.4f);
        fillFinish (g, upper, d, lit);
    }

    fillFinish (g, body, d, lit);

    // Sound holes, guards, pickups.
    const auto b = body.getBounds();
    const float cx = 0.0f;
    if (d.guard && d.body != Body::acoustic && d.body != Body::parlour)
    {
        // Given in the same fractions as the body and scaled by the same factors, so the plate
        // keeps its place on bodies of different length. Its right side is drawn further down than
        // its left to pass under the horns.
        Path pg = scaled (smoothClosed ({ { 0.13f, 0.02f }, { 0.3f, 0.2f }, { 0.28f, 0.5f }, { 0.36f, 0.7f }, { 0.18f, 0.8f },
                                          { -0.1f, 0.78f }, { -0.26f, 0.62f }, { -0.2f, 0.36f }, { -0.28f, 0.14f },
                                          { -0.13f, 0.02f } }), d.bodyWidth, d.bodyLength, 0);
        // Contrast decides the colour: a pale finish gets a dark plate and a dark finish a cream
        // one. The pale green of riptide has a perceived brightness near 0.77 and gets the dark
        // plate; the near-black of jetty gets the cream one.
        g.setColour (d.finishTop.getPerceivedBrightness() > 0.6f ? Colour (0xff2a2a2e) : Colour (0xffefe9dc));
        g.fillPath (pg);
        g.setColour (Colour (0x40000000));
        g.strokePath (pg, juce::PathStrokeType (0.01f));
    }
    switch (d.sound)
    {
        case Sound::rosette:
        {
            // The pear body carries its hole lower and smaller because it is still narrow at 36 %
            // of its height.
            const float holeY = d.body == Body::pear ? b.getHeight() * 0.45f : b.getHeight() * 0.36f;
            const float rr = d.bodyWidth * (d.body == Body::pear ? 0.1f : 0.15f);
            if (d.guard)
            {
                Path pg;
                // This patch starts 0.2 radii right of the centre and so runs under the hole. It
                // has to come before the ring and the hole, which then cut its left side into
                // shape.
                pg.addEllipse (cx + rr * 0.2f, holeY + rr * 0.3f, rr * 1.9f, rr * 2.3f);
                g.setColour (Colour (0xff2a1410).withAlpha (0.85f));
                g.fillPath (pg);
            }
            g.setColour (Colour (0xff3a2210));
            g.drawEllipse (cx - rr * 1.3f, holeY - rr * 1.3f, rr * 2.6f, rr * 2.6f, rr * 0.18f);
            g.setColour (Colour (0xff0c0806));
            g.fillEllipse (cx - rr, holeY - rr, rr * 2, rr * 2);
            break;
        }
        case Sound::crescents:
            g.setColour (Colour (0xff140a06));
            // JUCE measures arc angles clockwise from twelve o'clock. On the right the arc runs
            // from 0.2 to pi - 0.2, the right half of an ellipse; on the left from pi + 0.2 to 2
            // pi - 0.2, the left half. Both crescents therefore bulge outward, and the 0.2 leaves
            // room for their rounded ends.
            for (float s : { -1.0f, 1.0f })
            {
                Path c;
                c.addCentredArc (cx + s * d.bodyWidth * 0.2f, b.getHeight() * 0.42f, d.bodyWidth * 0.06f, d.bodyWidth * 0.09f,
                                 0.0f, s > 0 ? 0.2f : pi + 0.2f, s > 0 ? pi - 0.2f : 2 * pi - 0.2f, true);
                g.strokePath (c, juce::PathStrokeType (d.bodyWidth * 0.022f, juce::PathStrokeType::curved,
                                                        juce::PathStrokeType::rounded));
            }
            break;
        case Sound::fHoles:
            for (float s : { -1.0f, 1.0f })
            {
                Path f;
                // s is -1 for the left hole and 1 for the right. Multiplying each sideways offset
                // by it mirrors the S-curve, so one set of numbers serves both.
                const float fx = cx + s * d.bodyWidth * 0.2f, y0 = b.getHeight() * 0.4f, y1 = b.getHeight() * 0.66f;
                f.startNewSubPath (fx - s * 0.04f, y0);
                f.cubicTo (fx + s * 0.06f, y0 + (y1 - y0) * 0.3f, fx - s * 0.06f, y0 + (y1 - y0) * 0.7f, fx + s * 0.04f, y1);
                g.setColour (Colour (0xff120a06));
                g.strokePath (f, juce::PathStrokeType (d.bodyWidth * 0.028f, juce::PathStrokeType::curved,
                                                        juce::PathStrokeType::rounded));
                // The round eyes have a radius of 0.022, and that radius is subtracted because
                // fillEllipse takes a corner, not a centre. They sit exactly on the two ends of
                // the curve.
                g.fillEllipse (fx - s * 0.04f - 0.022f, y0 - 0.022f, 0.044f, 0.044f);
                g.fillEllipse (fx + s * 0.04f - 0.022f, y1 - 0.022f, 0.044f, 0.044f);
            }
            break;
        case Sound::cone:
        {
            const float rr = d.bodyWidth * 0.3f, y = b.getHeight() * 0.64f;
            juce::ColourGradient metal (Colour (0xfff0f2f6), cx - rr, y - rr, Colour (0xff6a7078), cx + rr, y + rr, false);
            g.setGradientFill (metal);
            g.fillEllipse (cx - rr, y - rr, rr * 2, rr * 2);
            g.setColour (Colour (0xff4a5058));
            // The rings have 0.9, 0.65 and 0.4 of the cone's radius. A fourth pass would give 0.15
            // and vanish under the cover plate painted next.
            for (int i = 0; i < 3; ++i)
                g.drawEllipse (cx - rr * (0.9f - i * 0.25f), y - rr * (0.9f - i * 0.25f), rr * 2 * (0.9f - i * 0.25f),
                               rr * 2 * (0.9f - i * 0.25f), 0.008f);
            g.fillRoundedRectangle (cx - 0.05f, y - rr * 0.35f, 0.1f, rr * 0.7f, 0.02f);
            break;
        }
        case Sound::pickups2:
        case Sound::pickups3:
        case Sound::pickupsBass:
        {
            const int n = d.sound == Sound::pickups3 ? 3 : d.sound == Sound::pickups2 ? 2 : 1;
            // Wide covered pickups need all three conditions: the two-pickup layout, exactly six
            // strings and a body other than offset. Everything else gets the narrow form, 0.3
            // instead of 0.55 of the neck's width.
            const bool humbucker = d.sound == Sound::pickups2 && d.strings == 6 && d.body != Body::offset;
            const float span = bridgeY - b.getHeight() * 0.38f;
            for (int i = 0; i < n; ++i)
            {
                // Places the pickups from the bridge toward the neck as shares of span: two give
                // 0.2 and 1.0, three give 0.2, 0.6 and 1.0. A single one is at 0.2 x 0.45 = 0.09,
                // close to the bridge. jmax keeps the divisor at 1 when n is 1, which would
                // otherwise divide by zero.
                const float y = bridgeY - span * (0.2f + 0.8f * (float) i / (float) juce::jmax (1, n - 1)) * (n == 1 ? 0.45f : 1.0f);
                const float pw = nw * (d.strings >= 7 ? 1.45f : 1.25f), ph = humbucker ? nw * 0.55f : nw * 0.3f;
                const bool darkGuard = d.guard && d.finishTop.getPerceivedBrightness() > 0.6f;
                // The tests run in order: silver covers first, then cream where the pickup would
                // lie on a dark plate or a very dark finish, and near-black for the rest.
                // darkGuard must use the same 0.6 limit as the plate's colour above, or pickup and
                // plate could both come out dark.
                g.setColour (humbucker && d.hardware == chrome ? Colour (0xffc8ccd2)
                             : darkGuard || d.finishTop.getPerceivedBrightness() < 0.25f ? Colour (0xffefe9dc)
                                                                                        : Colour (0xff141416));
                g.fillRoundedRectangle (cx - pw * 0.5f, y - ph * 0.5f, pw, ph, ph * 0.3f);
                g.setColour (Colour (0x60ffffff));
                // Pole pieces stop at six even when there are more strings. The divisor 5 spreads
                // those six from -0.4 to 0.4 of the pickup's width.
                for (int s = 0; s < juce::jmin (d.strings, 6); ++s)
                    g.fillEllipse (cx - pw * 0.4f + pw * 0.8f * (float) s / 5.0f - 0.008f, y - 0.008f, 0.016f, 0.016f);
            }
            break;
        }
        case Sound::none:
            break;
    }

    // Neck and fingerboard.
    const float boardBottom = d.body == Body::violin ? d.bodyLength * 0.38f
                            : d.body == Body::round || d.body == Body::gourd ? d.bodyLength * 0.35f
                            : d.body == Body::pear ? d.bodyLength * 0.2f
                            : d.body == Body::slab ? d.bodyLength * 0.6f
                                                   : d.bodyLength * 0.3f;
    // The board continues over the body and is painted after the sound hole on purpose. On the
    // default acoustic it ends at y = 0.39 while the hole begins near 0.32, so the board hides the
    // top of the hole and its ring.
    Path neck;
    neck.addRoundedRectangle (-nw * 0.5f, neckTop, nw, boardBottom - neckTop, nw * 0.08f);
    g.setGradientFill (juce::ColourGradient (d.board.brighter (0.2f), -nw * 0.5f, 0, d.board.darker (0.3f), nw * 0.5f, 0, false));
    g.fillPath (neck);
    g.setColour (Colour (0x50000000));
    g.strokePath (neck, juce::PathStrokeType (0.008f));
    if (d.frets)
    {
        const float scale = (bridgeY - neckTop) * 2.0f;
        for (int f = 1; f <= 22; ++f)
        {
            // Each gap is the one before divided by the twelfth root of two, about 1.059, so frets
            // get closer toward the body. On the default acoustic scale is 4.124: the first fret
            // falls at -1.1 + 4.124 x 0.056 = -0.87 and the seventh at 0.27.
            const float y = neckTop + scale * (1.0f - std::pow (2.0f, -(float) f / 12.0f));
            // The positions only increase, so the loop can stop at the first fret past the board.
            // The margin of 0.01 keeps a fret from lying on the board's end. On the default
            // acoustic the eighth would be at 0.43, beyond 0.39, so seven are drawn.
            if (y >= boardBottom - 0.01f)
                break;
            // The tilt changes sign between frets 8 and 9, where f / 22 passes 0.4. With a neck
            // 0.2 wide, fret 1 gets 0.1 x (0.045 - 0.4) = -0.035 and leans one way, while frets
            // past the ninth lean the other, which makes the fan.
            const float slant = d.fanned ? nw * 0.5f * ((float) f / 22.0f - 0.4f) : 0.0f;
            g.setColour (Colour (0xffc8c4bc).withAlpha (0.9f));
            g.drawLine (-nw * 0.5f, y - slant, nw * 0.5f, y + slant, 0.01f);
            if (f == 3 || f == 5 || f == 7 || f == 9 || f == 12 || f == 15)
            {
                g.setColour (d.board.getPerceivedBrightness() > 0.5f ? Colour (0xff202020) : Colour (0xffe8e4da));
                // Using f - 0.5 puts the dot between this fret and the one before it, where
                // position marks belong, instead of on the wire.
                const float y2 = neckTop + scale * (1.0f - std::pow (2.0f, -((float) f - 0.5f) / 12.0f));
                g.fillEllipse (-0.014f, y2 - 0.014f, 0.028f, 0.028f);
            }
        }
    }

    // Head.
    const float headTop = neckTop - headLength;
    // Pegs on each side for the symmetric heads: seven or eight single strings give four, twelve
    // gives six, and the rest give three. Paired sets of more than six strings and the four-string
    // head replace this value below.
    const int perSide = d.strings > 6 && ! d.twelve && ! d.paired ? (d.strings + 1) / 2 : d.twelve ? 6 : 3;
    switch (d.head)
    {
        case Head::six:
        case Head::slotted:
        case Head::fourByTwo:
        {
            const float hw = nw * (d.head == Head::fourByTwo ? 1.6f : 1.55f);
            // The middle point lifts the top edge by 0.06 of the head's length, about 0.025 above
            // headTop. That stays within the extra 0.06 drawThumb leaves above the head. The first
            // and last points are the corners of the neck, so the plate joins it without a step.
            Path h = smoothClosed ({ { -nw * 0.5f, neckTop }, { -hw * 0.5f, neckTop - headLength * 0.35f },
                                     { -hw * 0.52f, headTop + headLength * 0.05f }, { 0, headTop - headLength * 0.06f },
                                     { hw * 0.52f, headTop + headLength * 0.05f }, { hw * 0.5f, neckTop - headLength * 0.35f },
                                     { nw * 0.5f, neckTop } });
            g.setColour (d.neck.darker (0.2f));
            g.fillPath (h);
            g.setColour (Colour (0x40000000));
            g.strokePath (h, juce::PathStrokeType (0.008f));
            if (d.head == Head::slotted)
            {
                g.setColour (Colour (0xff0c0806));
                for (float s : { -1.0f, 1.0f })
                    g.fillRoundedRectangle (s * hw * 0.16f - nw * 0.12f, headTop + headLength * 0.15f, nw * 0.24f,
                                            headLength * 0.7f, nw * 0.1f);
            }
            // The four-string head has two pegs per side whatever strings says. Paired sets above
            // six use half the count rounded up: eight strings give four a side and ten give five.
            // Six paired strings keep the three from perSide.
            const int pegs = d.head == Head::fourByTwo ? 2 : d.strings > 6 && d.paired ? (d.strings + 1) / 2 : perSide;
            for (int i = 0; i < pegs; ++i)
            {
                // Spreads the pegs from 22 % to 90 % of the head's length, counted up from the
                // nut. jmax guards the division in case there is a single peg.
                const float y = neckTop - headLength * (0.22f + 0.68f * (float) i / (float) juce::jmax (1, pegs - 1));
                for (float s : { -1.0f, 1.0f })
                {
                    g.setColour (d.hardware);
                    // The button stands just outside the plate, its centre 0.035 beyond the edge,
                    // and the darker dot drawn after it is the post on the plate's face.
                    g.fillEllipse (s * (hw * 0.5f + 0.035f) - 0.03f, y - 0.022f, 0.06f, 0.044f);
                    g.setColour (d.hardware.darker (0.5f));
                    g.fillEllipse (s * hw * 0.28f - 0.015f, y - 0.015f, 0.03f, 0.03f);
                }
            }
            break;
        }
        case Head::inline6:
        case Head::inline4:
        {
            // The row follows the string count, so seven- and eight-string designs get one peg per
            // string from the same head.
            const int pegs = d.head == Head::inline4 ? 4 : d.strings;
            const float hw = nw * 1.7f;
            // The plate is lopsided on purpose: the left edge stays almost straight, since the
            // pegs line up along it, and the right edge flares out and back to the neck.
            Path h = smoothClosed ({ { -nw * 0.5f, neckTop }, { -nw * 0.55f, headTop + headLength * 0.5f },
                                     { -nw * 0.45f, headTop }, { nw * 0.2f, headTop - 0.02f },
                                     { hw * 0.55f, headTop + headLength * 0.1f }, { hw * 0.45f, neckTop - headLength * 0.2f },
                                     { nw * 0.5f, neckTop } });
            g.setColour (d.neck.darker (0.1f));
            g.fillPath (h);
            g.setColour (Colour (0x40000000));
            g.strokePath (h, juce::PathStrokeType (0.008f));
            for (int i = 0; i < pegs; ++i)
            {
                const float y = neckTop - headLength * (0.12f + 0.8f * (float) i / (float) juce::jmax (1, pegs - 1));
                g.setColour (d.hardware);
                g.fillEllipse (-nw * 0.62f - 0.07f, y - 0.022f, 0.07f, 0.044f);
                g.setColour (d.hardware.darker (0.4f));
                g.fillEllipse (-nw * 0.25f - 0.016f, y - 0.016f, 0.032f, 0.032f);
            }
            break;
        }
        case Head::scroll:
        {
            Path box;
            // The pegbox takes the lower 70 % of the head; the scroll's disc is painted after it
            // and overlaps its upper end.
            box.addRoundedRectangle (-nw * 0.55f, headTop + headLength * 0.3f, nw * 1.1f, headLength * 0.7f, nw * 0.2f);
            g.setColour (d.finishTop.darker (0.25f));
            g.fillPath (box);
            g.setColour (d.finishEdge.darker (0.4f));
            g.strokePath (box, juce::PathStrokeType (0.01f));
            g.setGradientFill (juce::ColourGradient (d.finishTop.brighter (0.1f), 0, headTop, d.finishEdge, nw, headTop + 0.2f, true));
            g.fillEllipse (-nw * 0.6f, headTop - 0.04f, nw * 1.2f, nw * 1.2f);
            g.setColour (d.finishEdge.darker (0.6f));
            Path spiral;
            for (int i = 0; i <= 60; ++i)
            {
                // The angle runs to 3.4 pi, or 1.7 turns, while the radius shrinks from 0.55 to
                // 0.11 of the neck's width. With a neck of 0.13 that is from 0.0715 to 0.0143.
                // Sixty short lines are enough to look round at this size.
                const float t = (float) i / 60.0f, a = t * pi * 3.4f, rr = nw * 0.55f * (1.0f - 0.8f * t);
                const Point q (rr * std::cos (a), headTop - 0.04f + nw * 0.6f + rr * std::sin (a));
                // Only the first point opens the path; the others must extend it, or the stroke
                // would have no lines to follow.
                i == 0 ? spiral.startNewSubPath (q) : spiral.lineTo (q);
            }
            g.strokePath (spiral, juce::PathStrokeType (0.012f));
            for (int i = 0; i < 2; ++i)
                for (float s : { -1.0f, 1.0f })
                {
                    const float y = headTop + headLength * (0.5f + 0.3f * (float) i);
                    g.setColour (d.hardware);
                    g.fillRoundedRectangle (s > 0 ? nw * 0.55f : -nw * 0.55f - 0.09f, y - 0.025f, 0.09f, 0.05f, 0.02f);
                }
            break;
        }
        case Head::bentBack:
        {
            Path h;
            // The extra 0.02 pushes the lower end past the nut, so no gap shows between head and
            // neck.
            h.addRoundedRectangle (-nw * 0.45f, headTop, nw * 0.9f, headLength + 0.02f, nw * 0.25f);
            g.setColour (d.finishEdge.brighter (0.2f));
            g.fillPath (h);
            const int pegs = juce::jmin (d.strings, 6);
            for (int i = 0; i < pegs; ++i)
            {
                // Integer division puts two neighbouring pegs in one row, and the parity of i
                // below sends them to opposite sides. Four pegs have rows 0, 0, 1, 1 at 15 % and
                // 85 % of the head; six have three rows at 15, 50 and 85 %. The divisor is the
                // index of the last row, and jmax keeps it from being zero.
                const float y = headTop + headLength * (0.15f + 0.7f * (float) (i / 2) / (float) juce::jmax (1, (pegs - 1) / 2));
                const float s = (i % 2 == 0) ? -1.0f : 1.0f;
                g.setColour (d.board.getPerceivedBrightness() > 0.5f ? d.board : Colour (0xffe8dcc0));
                g.fillRoundedRectangle (s > 0 ? nw * 0.4f : -nw * 0.4f - 0.11f, y - 0.018f, 0.11f, 0.036f, 0.015f);
            }
            break;
        }
        case Head::none:
            break;
    }
    if (d.body == Body::gourd)
    {
        // The sitar's curved frets and peg row along its neck.
        for (int i = 0; i < 7; ++i)
        {
            const float y = neckTop + 0.15f + (float) i * 0.22f;
            g.setColour (d.hardware);
            // Seven beads stand against the right edge of the neck, 0.22 apart. With a neck of 2.4
            // they run from y = -2.25 to -0.93, well above the body.
            g.fillEllipse (nw * 0.5f, y - 0.02f, 0.08f, 0.04f);
        }
    }

    // Bridge and strings.
    const float bridgeWidth = nw * (d.strings > 8 ? 1.7f : 1.4f);
    g.setColour (d.body == Body::violin ? Colour (0xffe0c08a) : Colour (0xff1a1210));
    // The slab body gets no bridge bar, but its strings still end at bridgeY, so that value
    // matters there too.
    if (d.body != Body::slab)
        g.fillRoundedRectangle (-bridgeWidth * 0.5f, bridgeY - 0.025f, bridgeWidth, 0.05f, 0.015f);
    if (d.body == Body::violin)
    {
        // The tailpiece under the bridge.
        Path tail;
        // The triangle points down: its wide side is 0.12 under the bridge and its tip at 96 % of
        // the body. For zev that is from 1.135 to 1.68.
        tail.addTriangle (-nw * 0.55f, bridgeY + 0.12f, nw * 0.55f, bridgeY + 0.12f, 0, d.bodyLength * 0.96f);
        g.setColour (ebony);
        g.fillPath (tail.createPathWithRoundedCorners (0.04f));
    }
    // The number of courses, not of strings: twelve gives six, eight paired strings give four.
    // Eleven also give six, because adding one before halving rounds up.
    const int drawn = d.paired ? (d.strings + 1) / 2 : d.twelve ? 6 : d.strings;
    // On the violin body the strings pass over the bridge and end 0.14 below it, a little inside
    // the tailpiece that starts at 0.12, so that no gap shows.
    const float stringEnd = d.body == Body::violin ? bridgeY + 0.14f : bridgeY;
    for (int i = 0; i < drawn; ++i)
    {
        // Runs from 0 at the left string to 1 at the right. A lone string takes 0.5 and sits in
        // the middle, which also avoids dividing by zero.
        const float t = drawn > 1 ? (float) i / (float) (drawn - 1) : 0.5f;
        const float xNut = -nw * 0.38f + nw * 0.76f * t;
        // Both ends use the same 0.76 share, once of the neck and once of the bridge. Since the
        // bridge is 1.4 or 1.7 times as wide, the strings spread toward it.
        const float xBridge = -bridgeWidth * 0.38f + bridgeWidth * 0.76f * t;
        g.setColour (Colour (lit ? 0xfff4f0e8 : 0xd0e8e4dc));
        // The leftmost string is the thickest. With five strings or fewer the width falls from
        // 0.012 to 0.006, otherwise from 0.009 to 0.006, so basses look heavier.
        const float thick = 0.006f + (d.strings <= 5 ? 0.006f * (1.0f - t) : 0.003f * (1.0f - t));
        g.drawLine (xNut, neckTop, xBridge, stringEnd, thick);
        if (d.paired || d.twelve)
            g.drawLine (xNut + 0.012f, neckTop, xBridge + 0.014f, stringEnd, thick * 0.7f);
    }
    // The nut.
    g.setColour (Colour (0xfff0e8d8));
    // Painted last so that it covers the upper ends of the strings and the seam between head and
    // neck. It is centred on neckTop, 0.012 to each side.
    g.fillRect (-nw * 0.5f, neckTop - 0.012f, nw, 0.024f);
}

/** The guzheng: a long board lying across the picture, with its bridges and strings. */
void drawZither (Graphics& g, Rect box, bool lit)
{
    // Works directly in the pixels of box. The saved state undoes the rotation on return, so what
    // the caller draws afterwards is not turned.
    const auto c = box.getCentre();
    const Graphics::ScopedSaveState s (g);
    g.addTransform (juce::AffineTransform::rotation (-0.55f, c.x, c.y));
    // The length may exceed the box because the board is tilted: cos 0.55 is about 0.85, so 1.08
    // of the width covers only some 0.92 of it horizontally. A smaller tilt would need a shorter
    // board.
    const float len = box.getWidth() * 1.08f, w = box.getWidth() * 0.22f;
    Path board = smoothClosed ({ { c.x - len * 0.5f, c.y - w * 0.42f }, { c.x, c.y - w * 0.55f }, { c.x + len * 0.5f, c.y - w * 0.4f },
                                 { c.x + len * 0.52f, c.y + w * 0.45f }, { c.x, c.y + w * 0.5f }, { c.x - len * 0.52f, c.y + w * 0.45f } });
    softShadow (g, board, 14, Colour (0xc0000000), { 0, 6 });
    g.setGradientFill (juce::ColourGradient (Colour (0xff9a4a22), c.x, c.y - w, Colour (0xff3a1406), c.x, c.y + w, false));
    g.fillPath (board);
    g.setColour (Colour (0x30ffffff));
    g.strokePath (board, juce::PathStrokeType (2.0f));
    // Ends in lighter wood with a carved pattern.
    for (float e : { -1.0f, 1.0f })
    {
        g.setColour (Colour (0xffd8b070));
        g.fillRoundedRectangle (c.x + e * len * 0.44f - len * 0.04f, c.y - w * 0.42f, len * 0.08f, w * 0.84f, 6.0f);
    }
    for (int i = 0; i < 13; ++i)
    {
        const float y = c.y - w * 0.34f + w * 0.68f * (float) i / 12.0f;
        g.setColour (Colour (lit ? 0xfff8f4ec : 0xd0e8e2d6));
        g.drawLine (c.x - len * 0.42f, y, c.x + len * 0.42f, y, 1.1f);
        // The movable bridges make a diagonal row.
        const float bx = c.x - len * 0.05f + len * 0.25f * ((float) i / 12.0f - 0.5f);
        // One bridge per string, each further right than the one above: from 0.175 of the length
        // left of the centre at the first string to 0.075 right of it at the last.
        g.setColour (Colour (0xfff0e6d0));
        g.fillRoundedRectangle (bx - 4, y - 3, 8, 6, 2);
    }
}

/** The yangqin: a trapezoid box of strings with two hammers. */
void drawDulcimer (Graphics& g, Rect box, bool lit)
{
    // No transform is set here, so there is no state to save; the coordinates are pixels around
    // the centre of the box.
    const auto c = box.getCentre();
    const float wTop = box.getWidth() * 0.62f, wBottom = box.getWidth() * 0.94f, h = box.getHeight() * 0.56f;
    Path p;
    p.addQuadrilateral (c.x - wTop * 0.5f, c.y - h * 0.5f, c.x + wTop * 0.5f, c.y - h * 0.5f, c.x + wBottom * 0.5f,
                        c.y + h * 0.5f, c.x - wBottom * 0.5f, c.y + h * 0.5f);
    p = p.createPathWithRoundedCorners (10.0f);
    softShadow (g, p, 14, Colour (0xc0000000), { 0, 6 });
    g.setGradientFill (juce::ColourGradient (Colour (0xff8a3a1a), c.x, c.y - h, Colour (0xff2a0e04), c.x, c.y + h, false));
    g.fillPath (p);
    Path inner;
    inner.addQuadrilateral (c.x - wTop * 0.44f, c.y - h * 0.38f, c.x + wTop * 0.44f, c.y - h * 0.38f, c.x + wBottom * 0.44f,
                            c.y + h * 0.38f, c.x - wBottom * 0.44f, c.y + h * 0.38f);
    g.setColour (Colour (0xffd8b070));
    g.fillPath (inner);
    for (int i = 0; i < 14; ++i)
    {
        const float t = (float) i / 13.0f, y = c.y - h * 0.34f + h * 0.68f * t;
        // Follows the slanting sides, so lower strings are longer. At t = 0 the width is 12 % of
        // the way from the top width to the bottom one, at t = 1 it is 88 %. In widths of the box,
        // half runs from 0.66 x 0.44 = 0.29 to 0.90 x 0.44 = 0.40. The 0.44 is the same inset the
        // inner panel uses.
        const float half = (wTop + (wBottom - wTop) * (0.12f + 0.76f * t)) * 0.44f;
        g.setColour (Colour (lit ? 0xff4a4036 : 0xff5a4e40));
        g.drawLine (c.x - half, y, c.x + half, y, 1.0f);
    }
    for (float bx : { -0.18f, 0.2f })
    {
        g.setColour (Colour (0xff2a1a10));
        g.fillRect (c.x + bx * wBottom - 3, c.y - h * 0.36f, 6.0f, h * 0.72f);
    }
    // Two bamboo hammers resting across it.
    for (float e : { -1.0f, 1.0f })
    {
        // e mirrors the pair. Each handle starts below the lower edge of the box, at 0.62 of its
        // height against 0.5, and rises outward across the strings to a head at b. The offsets of
        // 18 and 70 are pixels and do not scale with the picture.
        const Point a (c.x + e * 18, c.y + h * 0.62f), b (c.x + e * 70, c.y - h * 0.2f);
        g.setColour (Colour (0xffe8d4a0));
        g.drawLine ({ a, b }, 3.0f);
        g.setColour (Colour (0xff3a2a1a));
        g.fillEllipse (b.x - 5, b.y - 5, 10, 10);
    }
}

/** The pedal steel: a long body on legs, with its pedals below. */
void drawPedalSteel (Graphics& g, Rect box, bool lit)
{
    const auto c = box.getCentre();
    const float len = box.getWidth() * 0.92f, w = box.getHeight() * 0.22f;
    // Placed mostly above the centre, its lower edge only a tenth of its height below it, which
    // leaves the lower half of the picture to the legs and pedals.
    const auto top = Rect (c.x - len * 0.5f, c.y - w * 0.9f, len, w);
    g.setColour (Colour (0xff7a7e86));
    for (float x : { 0.08f, 0.92f })
    {
        // Legs, bar and pedals come before the body, whose shadow then falls on the tops of the
        // legs.
        g.fillRect (top.getX() + len * x - 3, top.getBottom(), 6.0f, box.getHeight() * 0.36f);
    }
    g.fillRect (top.getX() + len * 0.08f, top.getBottom() + box.getHeight() * 0.3f, len * 0.84f, 5.0f);
    for (int i = 0; i < 4; ++i)
    {
        g.setColour (Colour (0xffb8bcc4));
        // Left edges are at -40, -18, 4 and 26 pixels from the centre. The last pedal ends at 40,
        // so the row is centred.
        g.fillRoundedRectangle (c.x - 40 + (float) i * 22, top.getBottom() + box.getHeight() * 0.32f, 14, 8, 2);
    }
    Path body;
    body.addRoundedRectangle (top, 8.0f);
    softShadow (g, body, 12, Colour (0xc0000000), { 0, 6 });
    g.setGradientFill (juce::ColourGradient (Colour (0xff2a4a8a), top.getX(), top.getY(), Colour (0xff0a1430), top.getX(),
                                             top.getBottom(), false));
    g.fillPath (body);
    const auto neck = top.reduced (len * 0.1f, w * 0.22f);
    g.setColour (Colour (0xffe8e2d0));
    g.fillRect (neck);
    // These marks are evenly spaced, 23 of them in 24 equal parts, unlike the narrowing frets of
    // drawInstrument. They are pixel-thin rectangles because this painter works without a scale.
    for (int f = 1; f < 24; ++f)
    {
        g.setColour (Colour (0xff303030));
        g.fillRect (neck.getX() + neck.getWidth() * (float) f / 24.0f, neck.getY(), 1.0f, neck.getHeight());
    }
    for (int i = 0; i < 10; ++i)
    {
        g.setColour (Colour (lit ? 0xffffffff : 0xe0e0e0e0));
        // The margin of two pixels keeps the first and last of the ten strings inside the pale
        // fingerboard.
        const float y = neck.getY() + 2 + (neck.getHeight() - 4) * (float) i / 9.0f;
        g.drawLine (top.getX() + 8, y, top.getRight() - 8, y, 0.8f);
    }
    g.setColour (Colour (0xff141416));
    // Painted after the strings so that they seem to end underneath it.
    g.fillRoundedRectangle (top.getRight() - len * 0.09f, top.getY() + 4, 14, w - 8, 3);
}

// Must be painted first, since its opening fill is opaque and covers the whole rectangle. A tinted
// glow, a darkening toward the floor and the frame follow in that order.
void thumbBackground (Graphics& g, Rect r, Colour tint, bool lit)
{
    g.setGradientFill (juce::ColourGradient (Colour (0xff2a2c30), r.getX(), r.getY(), Colour (0xff141518), r.getX(), r.getBottom(), false));
    g.fillRect (r);
    // The glow starts a little right of and below the middle and reaches zero about half a picture
    // width away. The lit frame raises its opacity from 0.26 to 0.42.
    g.setGradientFill (juce::ColourGradient (tint.withAlpha (lit ? 0.42f : 0.26f), r.getCentreX() + r.getWidth() * 0.08f,
                                             r.getCentreY() + r.getHeight() * 0.08f, tint.withAlpha (0.0f),
                                             r.getCentreX() + r.getWidth() * 0.62f, r.getCentreY(), true));
    g.fillRect (r);
    // A floor line under the instrument and a quiet frame.
    g.setGradientFill (juce::ColourGradient (Colour (0x00000000), r.getX(), r.getBottom() - r.getHeight() * 0.3f, Colour (0x70000000),
                                             r.getX(), r.getBottom(), false));
    g.fillRect (r);
    g.setColour (lit ? accent : Colour (0xff34363a));
    // The rectangle is shrunk by a pixel and drawRect paints its line inward, so even the thicker
    // lit frame stays inside the picture.
    g.drawRect (r.reduced (1.0f), lit ? 3.0f : 2.0f);
}

// One tint for each category from 0 to 9. drawThumb clamps its index to exactly this range, so
// adding or removing an entry means changing that limit as well.
const Colour kCategoryTints[] = { Colour (0xffe8a23a), Colour (0xffe8553a), Colour (0xff8a6ae8), Colour (0xffd08a3c),
                                  Colour (0xff00b0ec), Colour (0xff3ac08a), Colour (0xffe8c23a), Colour (0xff6aa8d8),
                                  Colour (0xff5ad86a), Colour (0xff8d9096) };

// Expects parts to hold "thumb", a category number and an instrument key, as in "thumb:2:sable".
// The category sets only the background tint and the badge; the key alone decides which instrument
// appears.
void drawThumb (Graphics& g, const juce::StringArray& parts, int frame, Rect r)
{
    // The clamp keeps the table lookup in bounds: 12 becomes 9 and -1 becomes 0.
    const int category = juce::jlimit (0, 9, parts[1].getIntValue());
    const auto key = parts[2];
    const bool lit = frame == 1;
    thumbBackground (g, r, kCategoryTints[category], lit);

    // Room at the top left for the name the browser writes there.
    const auto box = Rect (r.getX() + r.getWidth() * 0.07f, r.getY() + r.getHeight() * 0.15f, r.getWidth() * 0.86f,
                           r.getHeight() * 0.8f);
    // The keys with painters of their own must be caught before designFor, which does not know
    // them and would return the plain acoustic.
    if (key == "guzheng")
        return drawZither (g, box, lit);
    if (key == "yangqin")
        return drawDulcimer (g, box, lit);
    if (key == "pedalsteel")
        return drawPedalSteel (g, box, lit);
    if (key == "default")
    {
        // A plug-in the catalogue does not know: a socket with a plug, in the category grey.
        const auto c = box.getCentre();
        Path plug;
        plug.addRoundedRectangle (c.x - 36, c.y - 30, 72, 60, 14);
        softShadow (g, plug, 12, Colour (0xc0000000));
        g.setGradientFill (juce::ColourGradient (Colour (0xff4a4d52), c.x, c.y - 30, Colour (0xff2a2c30), c.x, c.y + 30, false));
        g.fillPath (plug);
        g.setColour (lit ? accent : Colour (0xff8d9096));
        g.strokePath (plug, juce::PathStrokeType (3.0f));
        // The prongs reach from 58 to 28 pixels above the centre. The plug's top edge is at 30, so
        // they overlap it by two pixels and look attached.
        for (float x : { -14.0f, 14.0f })
            g.fillRoundedRectangle (c.x + x - 5, c.y - 58, 10, 30, 3);
        g.drawLine (c.x, c.y + 30, c.x, c.y + 70, 6.0f);
        return;
    }

    const auto d = designFor (key);
    // Collects the silhouette for measuring and for the shadow; it is not what finally gets
    // painted. The neck and head are approximated by one rectangle, 1.6 neck widths wide. With the
    // defaults it runs from y = -1.58 to 0.04, so it leaves 0.06 above the head and overlaps the
    // body slightly.
    Path whole = bodyOutline (d);
    const float headLength = d.head == Head::none ? 0.0f : 0.42f;
    whole.addRectangle (-d.neckWidth * 0.8f, -d.neckLength - headLength - 0.06f, d.neckWidth * 1.6f,
                        d.neckLength + headLength + 0.1f);
    // The upper gourd is wider than the neck's rectangle, so without it neither the measurement
    // nor the shadow would include its sides.
    if (d.body == Body::gourd)
        whole.addEllipse (-0.22f, -d.neckLength + 0.1f, 0.44f, 0.4f);
    // Radians, clockwise: about 24 degrees for the violin body and 41 for the others, so the head
    // leans to the right. The diagonal lets a long neck appear larger in the picture.
    const float angle = d.body == Body::violin ? 0.42f : 0.72f;
    const auto turn = juce::AffineTransform::rotation (angle);
    const auto bounds = whole.getBoundsTransformed (turn);
    // The smaller ratio makes both dimensions fit. A box of 240 by 180 around bounds of 2 by 2
    // gives min (120, 90) = 90 pixels per unit.
    const float scale = juce::jmin (box.getWidth() / bounds.getWidth(), box.getHeight() / bounds.getHeight());
    // Turns, scales, then moves, in that order. Scaling also moves the centre of the bounds, which
    // is why it is multiplied by scale: a centre of (0.5, -0.2) at 90 lies at (45, -18), and a box
    // centred on (150, 100) needs a move of (105, 118).
    const auto place = turn.scaled (scale).translated (box.getCentreX() - bounds.getCentreX() * scale,
                                                       box.getCentreY() - bounds.getCentreY() * scale);
    // A transformed copy is used while the context still works in pixels, so the blur of 16 and
    // the offset of 6 have the same size for every instrument. After addTransform they would be
    // turned and enlarged with it.
    Path shadow (whole);
    shadow.applyTransform (place);
    softShadow (g, shadow, 16.0f, Colour (0xb0000000), { 0, 6 });
    const Graphics::ScopedSaveState s (g);
    g.addTransform (place);
    drawInstrument (g, d, lit);
    if (category == 8)
    {
        // The free product carries a star badge.
        g.addTransform (place.inverted());
        const Point c (r.getRight() - r.getWidth() * 0.2f, r.getY() + r.getHeight() * 0.2f);
        Path star;
        star.addStar (c, 5, 12.0f, 26.0f, 0.0f);
        g.setColour (Colour (0xff5ad86a));
        g.fillPath (star);
        g.setColour (Colour (0xff1e4a24));
        g.strokePath (star, juce::PathStrokeType (2.0f));
    }
}

//==============================================================================
// Skins.

/** A dark field: closed (frame 0) or open and lit (frame 1), with a small triangle near the right end. */
void drawComboSkin (Graphics& g, int frame, Rect r, bool mark)
{
    const bool open = frame == 1;
    // The margin leaves room for the border. At a height of 50 it is 3 pixels, and the open border
    // of 4 reaches 2 pixels outside the face.
    const auto face = r.reduced (r.getHeight() * 0.06f);
    const float corner = face.getHeight() * 0.14f;
    Path p;
    p.addRoundedRectangle (face, corner);
    g.setGradientFill (juce::ColourGradient (open ? Colour (0xff44474d) : Colour (0xff303236), face.getX(), face.getY(),
                                             open ? Colour (0xff383b40) : Colour (0xff26282b), face.getX(), face.getBottom(),
                                             false));
    g.fillPath (p);
    g.setColour (open ? accent : Colour (0xff4b4b4b));
    g.strokePath (p, juce::PathStrokeType (open ? 4.0f : 3.0f));
    g.setColour (Colour (0x12ffffff));
    g.drawLine (face.getX() + corner, face.getY() + 4, face.getRight() - corner, face.getY() + 4, 2.0f);
    // drawTextField asks for no mark because it puts a folder in that place.
    if (! mark)
        return;
    // The mark sits in the last 70 pixels of a 311-pixel control, scaled to the picture.
    const float unit = r.getHeight() / 50.0f;
    // One unit is a pixel at a height of 50. In a picture 100 high it is 2, so the mark is centred
    // 68 pixels from the right edge of the face. Measuring from the height keeps the mark's
    // proportions in wide and narrow fields alike.
    const float mx = face.getRight() - 34.0f * unit, my = face.getCentreY();
    g.setColour (Colour (0xff2a2c30));
    g.fillRect (mx - 16.0f * unit, face.getY() + 10 * unit, 1.0f * unit, face.getHeight() - 20 * unit);
    Path tri;
    const float s = 6.0f * unit;
    // The triangle points up while the list is open and down while it is closed. y grows downward,
    // so the tip at my - 0.6 s is the upper one.
    if (open)
        tri.addTriangle (mx - s, my + s * 0.5f, mx + s, my + s * 0.5f, mx, my - s * 0.6f);
    else
        tri.addTriangle (mx - s, my - s * 0.5f, mx + s, my - s * 0.5f, mx, my + s * 0.6f);
    g.setColour (open ? accent : light);
    g.fillPath (tri);
}

/** A square icon button: a quiet plate with a glyph; frame 1 is lit. */
void drawIconButton (Graphics& g, const juce::String& glyph, int frame, Rect r, const FontLookup& font)
{
    const bool on = frame == 1;
    const auto face = r.reduced (r.getWidth() * 0.06f);
    Path p;
    p.addRoundedRectangle (face, face.getWidth() * 0.16f);
    g.setGradientFill (juce::ColourGradient (on ? Colour (0xff1e2a32) : Colour (0xff35373b), face.getX(), face.getY(),
                                             on ? Colour (0xff162028) : Colour (0xff2a2c30), face.getX(), face.getBottom(), false));
    g.fillPath (p);
    g.setColour (on ? accentDeep : Colour (0xff4b4b4b));
    g.strokePath (p, juce::PathStrokeType (2.0f));
    // The glyph gets a fifth of the face as margin on each side. Its colour changes with the
    // frame, while the font and the final factor stay the same.
    picgen::drawGlyph (g, glyph, face.reduced (face.getWidth() * 0.2f),
                       { on ? accent : light, font ("bold", face.getHeight() * 0.4f), 0.085f });
}

void drawRecord (Graphics& g, int frame, Rect r)
{
    // The two frames show different symbols: a red disc at rest, and two upright bars on a glowing
    // disc when lit.
    const bool on = frame == 1;
    const auto face = r.reduced (r.getWidth() * 0.06f);
    Path p;
    p.addRoundedRectangle (face, face.getWidth() * 0.16f);
    g.setGradientFill (juce::ColourGradient (Colour (0xff35373b), face.getX(), face.getY(), Colour (0xff2a2c30), face.getX(),
                                             face.getBottom(), false));
    g.fillPath (p);
    g.setColour (on ? Colour (0xffe8553a) : Colour (0xff4b4b4b));
    g.strokePath (p, juce::PathStrokeType (2.0f));
    const auto c = face.getCentre();
    const float s = face.getWidth() * 0.2f;
    if (! on)
    {
        juce::ColourGradient red (Colour (0xffff6a5a), c.x - s, c.y - s, Colour (0xffc0201a), c.x + s, c.y + s, false);
        g.setGradientFill (red);
        g.fillEllipse (c.x - s, c.y - s, 2 * s, 2 * s);
        return;
    }
    g.setColour (Colour (0xffe8553a).withAlpha (0.25f));
    // The halo has 1.8 times the disc's radius and must come before the bars, which would
    // otherwise be tinted by it.
    g.fillEllipse (c.x - s * 1.8f, c.y - s * 1.8f, 3.6f * s, 3.6f * s);
    g.setColour (Colour (0xffe8e8e8));
    // The left bar covers -0.8 s to -0.25 s and the right one 0.25 s to 0.8 s, which leaves an
    // even gap around the centre.
    g.fillRoundedRectangle (c.x - s * 0.8f, c.y - s, s * 0.55f, 2 * s, 2.0f);
    g.fillRoundedRectangle (c.x + s * 0.25f, c.y - s, s * 0.55f, 2 * s, 2.0f);
}

/** A key of the on-screen keyboard: a keycap with its legend; frame 1 pressed and lit. */
void drawKeycap (Graphics& g, const juce::String& legend, int frame, Rect r, const FontLookup& font, bool blank)
{
    const bool down = frame == 1;
    // The cap's dark base stays put in both frames; only the lighter face moves over it, and that
    // is what makes the key seem to go down.
    auto cap = r.reduced (r.getWidth() * 0.05f, r.getHeight() * 0.05f);
    Path base;
    base.addRoundedRectangle (cap, cap.getWidth() * 0.14f);
    g.setColour (Colour (0xff141416));
    g.fillPath (base);
    // On a square cap of 100 the resting face covers 6 to 87 from the top, leaving a thick dark
    // edge below. Pressed, it is not trimmed but shifted by 4, so it covers 10 to 98 and hides
    // most of that edge.
    const auto top = cap.reduced (cap.getWidth() * 0.06f).withTrimmedBottom (down ? 0.0f : cap.getHeight() * 0.07f)
                         .translated (0.0f, down ? cap.getHeight() * 0.04f : 0.0f);
    Path face;
    face.addRoundedRectangle (top, top.getWidth() * 0.12f);
    g.setGradientFill (juce::ColourGradient (down ? Colour (0xff23323a) : Colour (0xff4a4d52), top.getX(), top.getY(),
                                             down ? Colour (0xff1a262e) : Colour (0xff393c41), top.getX(), top.getBottom(), false));
    g.fillPath (face);
    g.setColour (down ? accent : Colour (0x1effffff));
    g.strokePath (face, juce::PathStrokeType (down ? 2.0f : 1.2f));
    // Leaves before any text is set, for plain keys and for drawSustain, which paints its own
    // symbol on the cap.
    if (blank)
        return;
    g.setColour (down ? accent.brighter (0.4f) : light);
    g.setFont (font ("medium", top.getHeight() * 0.46f));
    g.drawText (legend, top.translated (0.0f, -top.getHeight() * 0.02f), juce::Justification::centred, false);
}

void drawSustain (Graphics& g, int frame, Rect r, const FontLookup& font)
{
    // The cap comes first as the ground for the pedal. It receives the same frame, so cap and
    // pedal change together.
    drawKeycap (g, {}, frame, r, font, true);
    // A pedal glyph: the sustain pedal seen from the side.
    const bool on = frame == 1;
    const auto c = r.getCentre();
    const float s = r.getHeight() * 0.16f;
    Path pedal;
    pedal.startNewSubPath (c.x - s * 1.6f, c.y + s * 0.7f);
    // Pressing lowers the free end from 0.6 s above the centre to the centre itself, while the
    // other end stays at 0.7 s below it. The bar becomes flatter, as a pedal does under the foot.
    pedal.lineTo (c.x + s * 1.2f, c.y - s * (on ? 0.0f : 0.6f));
    g.setColour (on ? accent : light);
    g.strokePath (pedal, juce::PathStrokeType (s * 0.45f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.fillEllipse (c.x - s * 1.9f, c.y + s * 0.4f, s * 0.7f, s * 0.7f);
    g.fillRect (c.x - s * 2.0f, c.y + s * 1.1f, s * 3.8f, s * 0.35f);
}

void drawEnable (Graphics& g, int frame, Rect r, const FontLookup& font)
{
    drawIconButton (g, "keys", frame, r, font);
}

void drawCheck (Graphics& g, int frame, Rect r)
{
    const bool on = frame == 1;
    // The margin of 0.08 holds the border, which is 0.06 wide and reaches 0.03 beyond the box.
    const auto box = r.reduced (r.getWidth() * 0.08f);
    g.setColour (on ? accent : Colour (0xff2a2c30));
    g.fillRoundedRectangle (box, box.getWidth() * 0.2f);
    g.setColour (on ? accent.brighter (0.3f) : Colour (0xff6a6d72));
    g.drawRoundedRectangle (box, box.getWidth() * 0.2f, r.getWidth() * 0.06f);
    if (! on)
        return;
    Path tick;
    // The tick goes from the left at mid-height down to its low corner and up to the right, in
    // fractions of the box, so it keeps its shape at any size.
    tick.startNewSubPath (box.getX() + box.getWidth() * 0.22f, box.getCentreY());
    tick.lineTo (box.getX() + box.getWidth() * 0.43f, box.getBottom() - box.getHeight() * 0.24f);
    tick.lineTo (box.getRight() - box.getWidth() * 0.2f, box.getY() + box.getHeight() * 0.24f);
    g.setColour (juce::Colours::white);
    g.strokePath (tick, juce::PathStrokeType (r.getWidth() * 0.11f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawLogo (Graphics& g, Rect r, const FontLookup& font)
{
    // The program's mark: a ring with a note head, and its name.
    const float h = r.getHeight();
    // All sizes come from the height; the width only limits the two text areas. A wider picture
    // gains room to the right and does not enlarge the mark.
    const auto mark = Rect (r.getX() + h * 0.1f, r.getY() + h * 0.1f, h * 0.8f, h * 0.8f);
    g.setGradientFill (juce::ColourGradient (Colour (0xff19c0f5), mark.getX(), mark.getY(), Colour (0xff0078b0), mark.getX(),
                                             mark.getBottom(), false));
    g.fillEllipse (mark);
    g.setColour (Colour (0xff0d0f12));
    // The dark disc covers the middle of the coloured one and leaves a ring 0.12 of the height
    // thick. The note is drawn on top of it afterwards.
    g.fillEllipse (mark.reduced (h * 0.12f));
    g.setColour (Colour (0xff19c0f5));
    g.fillEllipse (mark.getCentreX() - h * 0.13f, mark.getCentreY() - h * 0.02f, h * 0.22f, h * 0.16f);
    // The stem overlaps the right side of the note head, which ends 0.09 right of the centre while
    // the stem begins at 0.06, so the two read as one shape.
    g.fillRect (mark.getCentreX() + h * 0.06f, mark.getCentreY() - h * 0.22f, h * 0.035f, h * 0.24f);
    g.setColour (light);
    g.setFont (font ("bold", h * 0.6f).withExtraKerningFactor (0.08f));
    g.drawText ("TESSARY", Rect (mark.getRight() + h * 0.22f, r.getY(), r.getWidth() - h, h * 0.72f),
                juce::Justification::centredLeft, false);
    g.setColour (dim);
    g.setFont (font ("regular", h * 0.22f).withExtraKerningFactor (0.16f));
    // This line starts at 66 % of the height and the name's area ends at 72 %. The areas overlap
    // slightly, but the text is centred in each, which keeps the lines apart.
    g.drawText ("QUORL DARIV", Rect (mark.getRight() + h * 0.25f, r.getY() + h * 0.66f, r.getWidth() - h, h * 0.3f),
                juce::Justification::centredLeft, false);
}

/** The icons at the left of the tempo and volume fields: a glyph in the first 58 of 180 pixels. */
void drawFieldIcon (Graphics& g, const juce::String& glyph, Rect r, const FontLookup& font)
{
    const auto box = Rect (r.getX() + r.getHeight() * 0.18f, r.getY() + r.getHeight() * 0.14f, r.getHeight() * 0.72f,
                           r.getHeight() * 0.72f);
    // Any other name goes to the shared glyph painter in the same box and grey, so both routes
    // give icons of matching weight.
    if (glyph != "speaker")
    {
        picgen::drawGlyph (g, glyph, box, { Colour (0xffb4b4b4), font ("bold", box.getHeight() * 0.4f), 0.09f });
        return;
    }
    // A loudspeaker with two sound waves (the shared glyphs have only the muted one).
    auto at = [&box] (float x, float y) { return Point (box.getX() + x * box.getWidth(), box.getY() + y * box.getHeight()); };
    Path cone;
    cone.startNewSubPath (at (0.12f, 0.38f));
    for (const auto& q : { at (0.3f, 0.38f), at (0.52f, 0.18f), at (0.52f, 0.82f), at (0.3f, 0.62f), at (0.12f, 0.62f) })
        cone.lineTo (q);
    cone.closeSubPath();
    const float stroke = box.getWidth() * 0.075f;
    g.setColour (Colour (0xffb4b4b4));
    g.strokePath (cone, juce::PathStrokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    // Two arcs around the mouth of the cone. Measured clockwise from the top, 0.22 pi to 0.78 pi
    // is about 40 to 140 degrees, so they open to the right, away from the cone.
    for (const float radius : { 0.18f, 0.32f })
    {
        Path wave;
        wave.addCentredArc (at (0.52f, 0.5f).x, at (0.52f, 0.5f).y, radius * box.getWidth(), radius * box.getHeight(), 0.0f,
                            pi * 0.22f, pi * 0.78f, true);
        g.strokePath (wave, juce::PathStrokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void drawRectField (Graphics& g, const juce::String& glyph, Rect r, const FontLookup& font)
{
    // The background of a numeric field of the keyboard panel: a recessed window with its glyph at the left.
    const auto well = r.reduced (r.getHeight() * 0.1f);
    Path p;
    p.addRoundedRectangle (well, well.getHeight() * 0.14f);
    g.setColour (Colour (0xff3c3c3c));
    // Fills the whole rectangle before the rounded well is drawn; otherwise the corners outside
    // the well would stay unpainted.
    g.fillRect (r);
    g.setGradientFill (juce::ColourGradient (Colour (0xff1a1b1e), well.getX(), well.getY(), Colour (0xff26282b), well.getX(),
                                             well.getBottom(), false));
    g.fillPath (p);
    g.setColour (Colour (0xff4b4b4b));
    g.strokePath (p, juce::PathStrokeType (2.0f));
    // The glyph is a square sized by the well's height, which leaves the rest of the width free
    // for the number.
    const auto box = Rect (well.getX() + well.getHeight() * 0.14f, well.getY() + well.getHeight() * 0.2f, well.getHeight() * 0.6f,
                           well.getHeight() * 0.6f);
    picgen::drawGlyph (g, glyph, box, { Colour (0xff6a6d72), font ("bold", box.getHeight() * 0.4f), 0.09f });
}

void drawInfoIcon (Graphics& g, Rect r, const FontLookup& font)
{
    g.setColour (accent);
    g.fillEllipse (r.reduced (r.getWidth() * 0.06f));
    g.setColour (juce::Colours::white);
    g.setFont (font ("bold", r.getHeight() * 0.72f));
    g.drawText ("i", r, juce::Justification::centred, false);
}

void drawTextField (Graphics& g, int frame, Rect r)
{
    // Reuses the combo field without its triangle, so both kinds of field share one face and one
    // way of lighting up.
    drawComboSkin (g, frame, r, false);
    // A folder mark at the right end shows that a click chooses a folder.
    const float unit = r.getHeight() / 50.0f;
    // Uses the same unit as drawComboSkin, a fiftieth of the height. The folder is 26 by 22 units
    // and ends 18 units before the right edge.
    const auto box = Rect (r.getRight() - 44.0f * unit, r.getCentreY() - 11.0f * unit, 26.0f * unit, 22.0f * unit);
    picgen::drawGlyph (g, "folder", box, { frame == 1 ? accent : dim, {}, 0.09f });
}
} // namespace

// Returns true when the kind is known and something was painted, and false, with the context
// untouched, when it is not, so the caller can tell the two apart. The unnamed int is accepted but
// not used. A new kind needs a branch here besides its painter.
bool drawHostPicture (Graphics& g, const juce::String& argument, int frame, int, Rect r, const FontLookup& font)
{
    // Splits at each colon and gives no character a quoting role, so a token cannot contain a
    // colon. Legends of punctuation keys arrive as words and are replaced when the key is drawn:
    // "key:bracketleft" shows "[".
    const auto parts = juce::StringArray::fromTokens (argument, ":", "");
    const auto kind = parts[0];
    if (kind == "thumb")
        drawThumb (g, parts, frame, r);
    else if (kind == "combo")
        drawComboSkin (g, frame, r, true);
    else if (kind == "field")
        drawTextField (g, frame, r);
    else if (kind == "icon")
        drawIconButton (g, parts[1], frame, r, font);
    else if (kind == "record")
        drawRecord (g, frame, r);
    else if (kind == "key")
        drawKeycap (g, parts[1].replace ("bracketleft", "[").replace ("bracketright", "]").replace ("colon", ";").replace ("quote", "'"), frame, r, font, false);
    else if (kind == "keyblank")
        drawKeycap (g, {}, 0, r, font, true);
    else if (kind == "sustain")
        drawSustain (g, frame, r, font);
    else if (kind == "enable")
        drawEnable (g, frame, r, font);
    else if (kind == "check")
        drawCheck (g, frame, r);
    else if (kind == "logo")
        drawLogo (g, r, font);
    else if (kind == "fieldicon")
        drawFieldIcon (g, parts[1], r, font);
    else if (kind == "rectfield")
        drawRectField (g, parts[1], r, font);
    else if (kind == "info")
        drawInfoIcon (g, r, font);
    else
        return false;
    return true;
}
} // namespace picgen
