// picgen: draws every picture of the interface from a manifest, procedurally with JUCE's Graphics, and writes
// them as PNG files. The look is our own: a dark instrument panel with blue light, warm wood for the bass.
//
// usage: picgen MANIFEST OUTPUT_FOLDER --font NAME=FILE ...
// Manifest lines: identifier  WxH  frames  style  [argument]   ('#' starts a comment)

#include "Glyphs.h"
#include "HostStyles.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>
#include <map>

namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Path;
using Rect = juce::Rectangle<float>;
// JUCE's addCentredArc and addPieSegment count angles in radians clockwise from twelve o'clock, so
// -pi / 2 to pi / 2 is the upper half of a circle and pi / 2 to 3 * pi / 2 the lower half.
constexpr float pi = juce::MathConstants<float>::pi;

// Palette.
const Colour panelTop (0xff34373c), panelBottom (0xff26282c), panelEdge (0xff17181a);
// textLight is the ink of idle controls on the dark panels, textDim that of unlit or secondary
// lettering.
const Colour textLight (0xffd9dadc), textDim (0xff8d9096);
// accent marks the lit state on the dark panels, so a change here recolours lit buttons, knob
// arcs, fader fills and lamps together. accentDeep is the outer end of the gradient in
// styleDiceNote.
const Colour accent (0xff00b0ec), accentDeep (0xff006092), amber (0xffe8a23a);
// The pair for the light dialogs: whiteGrey at rest, whiteBlue when pressed, lit or ticked.
const Colour whiteGrey (0xff5f6368), whiteBlue (0xff00a3da);

// Loaded faces by the NAME part of the --font options. run() fills the map before it draws the
// first picture and font() reads it, so a style must not touch it before that.
std::map<juce::String, juce::Font> fonts;

// Looks a loaded face up and resizes it. The height is in the units of the current transform:
// under the doubled transform of styleCaptions, a height of 8.6 becomes 17.2 pixels in the
// picture.
juce::Font font (const juce::String& name, float height)
{
    auto it = fonts.find (name);
    // A name that was not given with --font falls back to JUCE's default font, so a missing option
    // changes the lettering but does not stop the run.
    auto f = it != fonts.end() ? it->second : juce::Font();
    return f.withHeight (height);
}

// One manifest line after parse() has accepted it. With 40x80 and 2 frames it is a strip of two 40
// x 40 frames, one above the other.
struct Entry
{
    juce::String id;
    // h is the height of the whole strip, not of one frame; the styles get the single frame
    // through their rectangle instead.
    int w = 0, h = 0, frames = 1;
    // style is a key of the table in styles(). arg is one token of the line, so it cannot hold
    // spaces; its meaning is up to the style.
    juce::String style, arg;
    // parse() rejects a height that the frame count does not divide, so this division leaves no
    // remainder: 80 / 2 gives 40.
    int frameHeight() const { return h / frames; }
};

// The lettering of a glyph takes 0.4 of the side, so a box 50 high gets a font 20 high.
// styleCursor starts from this style and then widens the stroke.
picgen::GlyphStyle glyphStyle (Colour c, float side)
{
    return { c, font ("bold", side * 0.4f), 0.085f };
}

// The side comes from the height of the box, so in a wide box, such as the plate of styleIcon, the
// lettering follows the height and not the width.
void drawGlyph (Graphics& g, const juce::String& name, Rect box, Colour c)
{
    picgen::drawGlyph (g, name, box, glyphStyle (c, box.getHeight()));
}

// Has to run before the caller fills the same path: the shadow is painted under the shape as well,
// and the fill then covers that part. The radius is cut to a whole number, so 4.8 becomes 4.
void softShadow (Graphics& g, const Path& p, float radius, Colour c, juce::Point<int> offset = { 0, 2 })
{
    juce::DropShadow (c, (int) radius, offset).drawForPath (g, p);
}

// A dark, slightly domed button face: gradient, a light top edge and a dark rim.
void darkFace (Graphics& g, Rect r, float corner, bool pressed)
{
    Path p;
    p.addRoundedRectangle (r, corner);
    // Comes before the fill so that the face covers the inner part of the shadow and just the soft
    // rim outside it remains.
    softShadow (g, p, r.getHeight() * 0.12f, Colour (0x90000000));
    g.setGradientFill (juce::ColourGradient (pressed ? Colour (0xff202226) : panelTop.brighter (0.08f), r.getX(), r.getY(),
                                             pressed ? Colour (0xff2a2c31) : panelBottom, r.getX(), r.getBottom(), false));
    g.fillPath (p);
    g.setColour (panelEdge);
    // The rim is 3% of the height but at least one pixel wide: a face 60 high gets 1.8, a face 20
    // high would get 0.6 and is raised to 1.
    g.strokePath (p, juce::PathStrokeType (juce::jmax (1.0f, r.getHeight() * 0.03f)));
    // A pressed face has its darker end at the top and loses the light edge, which makes it look
    // sunk instead of domed.
    if (! pressed)
    {
        g.setColour (Colour (0x22ffffff));
        // The line keeps clear of the rounded corners at both ends. On a square face with a corner
        // of half its side, as styleSwitch uses, it shrinks to no length.
        g.drawLine (r.getX() + corner, r.getY() + 1.5f, r.getRight() - corner, r.getY() + 1.5f, 1.2f);
    }
}

// Lays light over what is already drawn, so the calling order matters: a symbol that should stay
// crisp is drawn after it. The rectangle is the full extent of the light, not the lit object.
void glow (Graphics& g, Rect r, Colour c, float strength = 0.5f)
{
    // The radial gradient starts with the given alpha in the centre and reaches zero at half the
    // width, so on a square rectangle the ellipse has no visible edge.
    g.setGradientFill (juce::ColourGradient (c.withAlpha (strength), r.getCentreX(), r.getCentreY(), c.withAlpha (0.0f),
                                             r.getCentreX() + r.getWidth() * 0.5f, r.getCentreY(), true));
    g.fillEllipse (r);
}

//==============================================================================
// Styles. Each draws one frame into r (the frame's rectangle in the picture).

void styleButton (Graphics& g, const Entry& e, int frame, Rect r)
{
    // Frame 1 is the lit look; another frame number gives the normal one.
    const bool lit = frame == 1;
    // The margin gives the shadow of darkFace room, because run() clips the drawing to the frame.
    // A frame 100 wide leaves a face of 88.
    const auto face = r.reduced (r.getWidth() * 0.06f);
    darkFace (g, face, face.getHeight() * 0.18f, lit);
    const auto box = face.reduced (face.getWidth() * 0.2f);
    // The light goes under the glyph and stays within the face: for a face of 88 the box is 52.8
    // and the glow about 84.5 wide.
    if (lit)
        glow (g, box.expanded (box.getWidth() * 0.3f), accent, 0.25f);
    drawGlyph (g, e.arg, box, lit ? accent : textLight);
}

// A round toggle: a corner of half the height turns the square face into a disc, and a ring inside
// it carries the state. The argument names the glyph in the middle.
void styleSwitch (Graphics& g, const Entry& e, int frame, Rect r)
{
    const bool on = frame == 1;
    const auto face = r.reduced (r.getWidth() * 0.07f);
    darkFace (g, face, face.getHeight() * 0.5f, on);
    Path ring;
    ring.addEllipse (face.reduced (face.getWidth() * 0.08f));
    g.setColour (on ? accent : Colour (0xff45484e));
    // The ring is 5% of the face wide, but never under 1.5, so that it stays visible on small
    // switches.
    g.strokePath (ring, juce::PathStrokeType (juce::jmax (1.5f, face.getWidth() * 0.05f)));
    if (on)
        glow (g, face.expanded (face.getWidth() * 0.1f), accent, 0.3f);
    // Drawn after the glow so that the light does not wash over the symbol; lit, it is nearly
    // white because the accent is already taken by the ring.
    drawGlyph (g, e.arg, face.reduced (face.getWidth() * 0.24f), on ? Colour (0xffe8f8ff) : textDim);
}

// The argument "solo" gives a yellow lamp with an S. Another argument, or none, gives the
// orange-red lamp with an M.
void styleLed (Graphics& g, const Entry& e, int frame, Rect r)
{
    const bool on = frame == 1;
    const auto lit = e.arg == "solo" ? Colour (0xffe8c23a) : Colour (0xffe8553a);
    const auto face = r.reduced (r.getWidth() * 0.08f);
    Path p;
    p.addRoundedRectangle (face, face.getHeight() * 0.2f);
    g.setGradientFill (juce::ColourGradient (on ? lit.brighter (0.2f) : Colour (0xff3a3d42), face.getX(), face.getY(),
                                             on ? lit.darker (0.3f) : Colour (0xff2a2c30), face.getX(), face.getBottom(), false));
    g.fillPath (p);
    g.setColour (panelEdge);
    g.strokePath (p, juce::PathStrokeType (1.5f));
    // The lit face is bright, so its letter turns dark; on the dark idle face the letter is light.
    g.setColour (on ? Colour (0xff1a1a1a) : textDim);
    g.setFont (font ("bold", face.getHeight() * 0.62f));
    g.drawText (e.arg == "solo" ? "S" : "M", face, juce::Justification::centred);
}

void styleArt (Graphics& g, const Entry& e, int frame, Rect r)
{
    // Articulation buttons: off, hovered, on.
    const auto face = r.reduced (r.getWidth() * 0.06f);
    // Just frame 2 sinks the face. The hovered frame 1 keeps the raised face and differs by a
    // lighter ring and lighter text.
    darkFace (g, face, face.getHeight() * 0.5f, frame == 2);
    Path ring;
    ring.addEllipse (face.reduced (3.0f));
    g.setColour (frame == 2 ? accent : frame == 1 ? Colour (0xff6a6e76) : Colour (0xff44474d));
    g.strokePath (ring, juce::PathStrokeType (frame == 2 ? 3.0f : 2.0f));
    if (frame == 2)
        glow (g, face, accent, 0.35f);
    // The label is what follows the first colon. An argument without a colon leaves it empty, and
    // the button then has no text.
    auto text = e.arg.fromFirstOccurrenceOf (":", false, false);
    g.setColour (frame == 2 ? juce::Colours::white : frame == 1 ? textLight.brighter (0.3f) : textLight);
    // Longer labels get smaller type: up to two characters 0.36 of the face height, up to four
    // 0.28, beyond that 0.22. On a face 50 high that is 18, 14 and 11.
    g.setFont (font ("bold", face.getHeight() * (text.length() <= 2 ? 0.36f : text.length() <= 4 ? 0.28f : 0.22f)));
    // Keeps the label on one line and may squeeze it to half its width before it gets cut, which
    // holds long names inside the ring.
    g.drawFittedText (text.toUpperCase(), face.reduced (6.0f).toNearestInt(), juce::Justification::centred, 1, 0.5f);
}

// Picks a colour and then a symbol from the part of the argument after the colon. The drawn
// symbols are collected in one path that is filled at the end; the letter and the wave leave
// early.
void styleMark (Graphics& g, const Entry& e, int, Rect r)
{
    // Small marks (10 x 10 on screen): a coloured disc with a white symbol.
    const auto kind = e.arg.fromFirstOccurrenceOf (":", false, false);
    // A picture that is not square is taken for the wave, whatever its argument says. The test
    // compares the whole picture, so a disc mark has to be a single square frame.
    if (e.w != e.h)
    {
        // The vibrato mark: a wave across the strip.
        Path w;
        // Fifty-one points over an angle of 4 * pi give two full waves; point 25 lies at 2 * pi,
        // the middle of the strip.
        for (int i = 0; i <= 50; ++i)
        {
            const float x = r.getX() + r.getWidth() * (float) i / 50.0f;
            // The swing is 0.32 of the height to either side, 6.4 pixels in a strip 20 high, which
            // leaves room for the stroke.
            const float y = r.getCentreY() - r.getHeight() * 0.32f * std::sin ((float) i / 50.0f * 4.0f * pi);
            i == 0 ? w.startNewSubPath (x, y) : w.lineTo (x, y);
        }
        g.setColour (amber);
        g.strokePath (w, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }
    const auto k = kind.toLowerCase();
    // The tests below run in order and a later match replaces an earlier one, so their order
    // matters: "slap" first turns green for its s and then orange.
    Colour c = accent;
    if (k.startsWith ("sli") || k.startsWith ("gli") || k.startsWith ("s"))
        c = Colour (0xff3ac28c);
    if (k.contains ("nh") || k.contains ("ah") || k.contains ("ph") || k.startsWith ("tap"))
        c = Colour (0xffb36ae8);
    if (k.startsWith ("pm") || k.startsWith ("dn") || k.startsWith ("slap") || k.startsWith ("pop"))
        c = Colour (0xffe8773a);
    // The test for a leading s has already turned "sus" green, so it is set back to the accent
    // here.
    if (k.startsWith ("ho") || k.startsWith ("po") || k == "sus")
        c = k == "sus" ? accent : Colour (0xffe8c23a);
    const auto disc = r.reduced (1.0f);
    // A darker disc first and the coloured one 1.5 pixels smaller on top of it: what remains
    // visible of the first is the rim.
    g.setColour (c.darker (0.4f));
    g.fillEllipse (disc);
    g.setColour (c);
    g.fillEllipse (disc.reduced (1.5f));

    g.setColour (juce::Colours::white);
    // s is half the extent of the symbol: 5.2 on a mark 20 wide, so the symbol stays well inside
    // the disc.
    const auto cx = r.getCentreX(), cy = r.getCentreY(), s = r.getWidth() * 0.26f;
    Path p;
    if (k == "nh" || k == "ah" || k == "ph")
        p.addQuadrilateral (cx, cy - s, cx + s, cy, cx, cy + s, cx - s, cy);
    else if (k.startsWith ("sliu") || k == "gliu" || k.startsWith ("slid") || k == "glid")
    {
        // Slides and glides up or down: an arrow across the disc.
        const bool up = k.startsWith ("sliu") || k == "gliu";
        // y grows downwards, so an upward arrow starts at cy + s on the left and ends at cy - s on
        // the right; a downward one is its mirror image.
        p.addArrow ({ cx - s, up ? cy + s : cy - s, cx + s, up ? cy - s : cy + s }, r.getWidth() * 0.1f, r.getWidth() * 0.34f,
                    r.getWidth() * 0.28f);
    }
    else if (k == "sliib" || k == "sliia" || k == "sliou" || k == "sliod")
    {
        // Slides into the note (from below or above) and out of it (up or down): the note's level as a line,
        // the slide as a line that meets it at the middle.
        const bool into = k.startsWith ("slii");
        // The sign says on which side of the note the slide lies. It is positive, that is lower on
        // the screen, for a slide in from below and for one out upwards.
        const float rise = (k == "sliib" || k == "sliou") ? s : -s;
        Path line;
        if (into)
        {
            // With s = 5 and a slide from below, the line starts 4 under the centre, climbs to 1
            // above it at the middle and stays on that level to the right.
            line.startNewSubPath (cx - s, cy + rise * 0.8f);
            line.lineTo (cx, cy - rise * 0.2f);
            line.lineTo (cx + s, cy - rise * 0.2f);
        }
        else
        {
            // The mirror case: the level comes first, and the line leaves it at the middle. With s
            // = 5 and a slide upwards it runs 1 under the centre and ends 4 above it.
            line.startNewSubPath (cx - s, cy + rise * 0.2f);
            line.lineTo (cx, cy + rise * 0.2f);
            line.lineTo (cx + s, cy - rise * 0.8f);
        }
        // Turns the line into an outline in p, so that the shared fill at the end can paint it
        // like the other symbols.
        juce::PathStrokeType (r.getWidth() * 0.11f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded)
            .createStrokedPath (p, line);
    }
    else if (k == "sus")
        p.addEllipse (cx - s * 0.6f, cy - s * 0.6f, s * 1.2f, s * 1.2f);
    else
    {
        // A mark without a symbol of its own shows the first letter of its name. It returns here
        // because there is no path to fill.
        g.setFont (font ("bold", r.getHeight() * 0.62f));
        g.drawText (kind.substring (0, 1).toUpperCase(), r, juce::Justification::centred);
        return;
    }
    g.fillPath (p);
}

void styleIcon (Graphics& g, const Entry& e, int, Rect r)
{
    // A drawn glyph stands alone; a word gets a quiet plate so that it reads as a label of the panel.
    if (! picgen::hasDrawing (e.arg))
    {
        // The height of the plate also sets the size of the word, since drawGlyph takes its
        // lettering from the box height; a taller plate means larger type.
        const auto plate = r.reduced (r.getWidth() * 0.06f, r.getHeight() * 0.22f);
        g.setColour (Colour (0xff1c1d20));
        g.fillRoundedRectangle (plate, plate.getHeight() * 0.3f);
        g.setColour (Colour (0xff3a3d42));
        g.drawRoundedRectangle (plate, plate.getHeight() * 0.3f, 1.5f);
        drawGlyph (g, e.arg, plate.reduced (3.0f), textLight);
        return;
    }
    drawGlyph (g, e.arg, r.reduced (r.getWidth() * 0.16f), textLight);
}

void styleWhiteIcon (Graphics& g, const Entry& e, int frame, Rect r)
{
    // Icons of the light dialogs: grey, blue when pressed (or selected: the middle frame of three is hovered).
    const bool pressed = frame == e.frames - 1 && e.frames > 1;
    // The pressed test has to come first. In a strip of two frames, frame 1 is the pressed one and
    // would also match the hover test; in a strip of three, frame 1 is hovered and frame 2
    // pressed. A single frame stays grey.
    const auto c = pressed ? whiteBlue : frame == 1 ? whiteGrey.darker (0.3f) : whiteGrey;
    drawGlyph (g, e.arg, r.reduced (r.getWidth() * 0.2f), c);
}

void styleTitle (Graphics& g, const Entry& e, int, Rect r)
{
    // Corner and glyph inset are fractions of the width, so the badge keeps its proportions at
    // different sizes.
    const auto face = r.reduced (2.0f);
    Path p;
    p.addRoundedRectangle (face, face.getWidth() * 0.22f);
    g.setGradientFill (juce::ColourGradient (Colour (0xff19c0f5), face.getX(), face.getY(), Colour (0xff0087c0), face.getX(),
                                             face.getBottom(), false));
    g.fillPath (p);
    drawGlyph (g, e.arg, face.reduced (face.getWidth() * 0.2f), juce::Colours::white);
}

void styleMenu (Graphics& g, const Entry& e, int frame, Rect r)
{
    // Page tabs: a glyph (or name) over a quiet face; the lit frame has a blue underline and blue ink.
    const bool lit = frame == 1;
    const auto face = r.reduced (2.0f);
    if (lit)
    {
        // Fades from a faint accent to the same hue with no alpha, so the tint disappears
        // downwards without going through grey.
        g.setGradientFill (juce::ColourGradient (Colour (0x3000b0ec), face.getX(), face.getY(), Colour (0x0000b0ec), face.getX(),
                                                 face.getBottom(), false));
        g.fillRoundedRectangle (face, 6.0f);
        g.setColour (accent);
        // The underline is shortened by 6 pixels at each end, the corner radius of the tint, so it
        // does not stick out past the rounded corners.
        g.fillRoundedRectangle (face.getX() + 6, face.getBottom() - 4, face.getWidth() - 12, 3.5f, 1.5f);
    }
    // "text:" asks for a plain word; another argument is passed on as a glyph name. The two get
    // different boxes, a wide flat one for the word and an evenly inset one for the glyph.
    const bool text = e.arg.startsWith ("text:");
    const auto box = text ? face.reduced (4.0f, face.getHeight() * 0.3f) : face.reduced (face.getWidth() * 0.24f);
    if (text)
    {
        g.setColour (lit ? accent : textLight);
        // The type is limited by the height and by the width: on a face of 96 x 56 the limits are
        // 24.96 and 19.04, and the smaller one wins.
        g.setFont (font ("medium", juce::jmin (face.getHeight() * 0.34f, face.getWidth() * 0.26f)));
        g.drawFittedText (e.arg.fromFirstOccurrenceOf (":", false, false), box.toNearestInt(), juce::Justification::centred, 1, 0.6f);
    }
    else
        drawGlyph (g, e.arg, box, lit ? accent : textLight);
}

void styleWhiteMenu (Graphics& g, const Entry& e, int frame, Rect r)
{
    // The unlit frame paints no face, so its ground stays transparent and the dialog shows through
    // around the glyph.
    const bool lit = frame == 1;
    const auto face = r.reduced (3.0f);
    if (lit)
    {
        g.setColour (Colour (0xffd0f0fa));
        g.fillRoundedRectangle (face, 8.0f);
    }
    drawGlyph (g, e.arg, face.reduced (face.getWidth() * 0.24f), lit ? whiteBlue : whiteGrey);
}

void stylePanel (Graphics& g, const Entry& e, int frame, Rect r)
{
    // Wide mode buttons with a name and a small lamp.
    const bool on = frame == 1;
    const auto face = r.reduced (4.0f);
    darkFace (g, face, 8.0f, on);
    // The lamp is 10 wide and starts 10 from the left edge of the face. It ends at 20, before the
    // label's area, which begins at 26.
    const auto lamp = Rect (face.getX() + 10, face.getCentreY() - 5, 10, 10);
    g.setColour (on ? accent : Colour (0xff44474d));
    g.fillEllipse (lamp);
    if (on)
        glow (g, lamp.expanded (8.0f), accent, 0.5f);
    g.setColour (on ? juce::Colours::white : textLight);
    g.setFont (font ("medium", face.getHeight() * 0.36f));
    // The name is the part after the first colon. It is centred in the space right of the lamp,
    // not on the whole face.
    g.drawFittedText (e.arg.fromFirstOccurrenceOf (":", false, false),
                      face.withTrimmedLeft (26.0f).withTrimmedRight (6.0f).toNearestInt(), juce::Justification::centred, 1, 0.6f);
}

// The argument lists the mode names separated by commas, one for each frame. Frame 1 of "A,B,C"
// lights the second lamp and shows B. Frames beyond the list would light no lamp and show no name.
void styleModes (Graphics& g, const Entry& e, int frame, Rect r)
{
    const auto names = juce::StringArray::fromTokens (e.arg, ",", "");
    const auto face = r.reduced (4.0f);
    darkFace (g, face, 8.0f, false);
    // A row of lamps, the one of this frame lit, and the frame's name.
    const int n = names.size();
    for (int i = 0; i < n; ++i)
    {
        // Lamps 8 wide follow each other every 13 pixels: 12, 25 and 38 from the left for three
        // modes. The row does not shrink, so many modes need a wider picture.
        const auto lamp = Rect (face.getX() + 12 + (float) i * 13, face.getY() + 10, 8, 8);
        g.setColour (i == frame ? accent : Colour (0xff44474d));
        g.fillEllipse (lamp);
        if (i == frame)
            glow (g, lamp.expanded (6.0f), accent, 0.5f);
    }
    g.setColour (textLight);
    g.setFont (font ("medium", face.getHeight() * 0.34f));
    // The name gets the lower 62% of the face so that it stays clear of the lamps.
    g.drawFittedText (names[frame], face.withTrimmedTop (face.getHeight() * 0.38f).reduced (6.0f, 2.0f).toNearestInt(),
                      juce::Justification::centred, 1, 0.6f);
}

void stylePedal (Graphics& g, const Entry&, int frame, Rect r)
{
    // The hold pedal: a sustain pedal seen from above, pressed in the lower frame.
    const bool down = frame == 1;
    const auto face = r.reduced (3.0f, 6.0f);
    Path p;
    // The pressed pedal loses 10 pixels at its upper end while the lower end stays put, which
    // reads as tipping down.
    p.addRoundedRectangle (face.withTrimmedTop (down ? 10.0f : 0.0f), 10.0f);
    softShadow (g, p, 8, Colour (0xa0000000));
    g.setGradientFill (juce::ColourGradient (down ? Colour (0xff7a6a4a) : Colour (0xffb59a62), face.getX(), face.getY(),
                                             Colour (0xff5a4c34), face.getRight(), face.getY(), false));
    g.fillPath (p);
    g.setColour (Colour (0x40000000));
    // The grooves are measured from the full face and not from the shortened pedal, so they stay
    // in place when the frame changes. They start 30 below the top and stop 20 before the bottom,
    // which keeps the lamp free.
    for (float y = face.getY() + 30; y < face.getBottom() - 20; y += 12)
        g.drawLine (face.getX() + 8, y, face.getRight() - 8, y, 2.0f);
    g.setColour (down ? accent : Colour (0xff303236));
    g.fillEllipse (face.getCentreX() - 5, face.getBottom() - 18, 10, 10);
}

void styleTextButton (Graphics& g, const Entry& e, int frame, Rect r)
{
    // Three frames (normal, hovered, down) of a 90 x 20 text button.
    const bool dark = e.arg == "dark";
    const auto face = r.reduced (2.0f);
    Path p;
    p.addRoundedRectangle (face, 8.0f);
    // The dark and the light theme differ just in these three colours; the drawing after them is
    // shared. The dark look needs the exact argument "dark".
    Colour top, bottom, edge;
    if (dark)
    {
        top = frame == 2 ? Colour (0xff1f2125) : frame == 1 ? Colour (0xff45484e) : Colour (0xff3a3d42);
        bottom = frame == 2 ? Colour (0xff2b2d31) : Colour (0xff2a2c30);
        // In the dark theme hovering brightens the upper end of the face and leaves the edge
        // alone; in the light theme the edge darkens too.
        edge = frame == 2 ? accent : panelEdge;
    }
    else
    {
        top = frame == 2 ? Colour (0xffd6eef7) : frame == 1 ? Colour (0xffffffff) : Colour (0xfffbfbfb);
        bottom = frame == 2 ? Colour (0xffc4e6f3) : frame == 1 ? Colour (0xfff0f0f0) : Colour (0xffe6e6e6);
        edge = frame == 2 ? accent : frame == 1 ? Colour (0xff8a8a8a) : Colour (0xffb4b4b4);
    }
    g.setGradientFill (juce::ColourGradient (top, face.getX(), face.getY(), bottom, face.getX(), face.getBottom(), false));
    g.fillPath (p);
    g.setColour (edge);
    g.strokePath (p, juce::PathStrokeType (2.0f));
}

// Serves two styles of the table, "checkbox" and "radio", and tells them apart by the style name
// because the argument is not used.
void styleCheckbox (Graphics& g, const Entry& e, int frame, Rect r)
{
    const auto box = r.reduced (r.getWidth() * 0.18f);
    const bool radio = e.style == "radio";
    Path p;
    radio ? p.addEllipse (box) : p.addRoundedRectangle (box, 4.0f);
    g.setColour (juce::Colours::white);
    g.fillPath (p);
    // This colour also serves the dot of the radio button further down, which is filled without
    // setting one of its own.
    g.setColour (frame == 1 ? whiteBlue : Colour (0xff9a9a9a));
    g.strokePath (p, juce::PathStrokeType (2.0f));
    if (frame == 1)
    {
        if (radio)
            g.fillEllipse (box.reduced (box.getWidth() * 0.28f));
        else
            drawGlyph (g, "ok", box.reduced (1.0f), whiteBlue);
    }
}

void styleTick (Graphics& g, const Entry&, int, Rect r)
{
    drawGlyph (g, "ok", r.reduced (6.0f), Colour (0xff0087c0));
}

// The flag decides on the digit: "point" passes false and gets a bare disc, "whitepoint" passes
// true and gets its number in white.
void stylePoint (Graphics& g, const Entry& e, int frame, Rect r, bool white)
{
    // Equaliser and echo handles: a coloured disc with its number; the lower frame is the grabbed look.
    static const juce::uint32 colours[] = { 0xff00b0ec, 0xffecb400, 0xff00ecb4, 0xffb0ec00, 0xffec0038,
                                            0xff7800ec, 0xff003aec, 0xffec00b0, 0xffec3c00 };
    // Point n takes colour n - 1: the compressor's and the first echo tap's the accent, equaliser band b's
    // (point b + 2) the band's colour. The coloured points carry no digit: their views number them.
    const int n = e.arg.getIntValue();
    // The limit keeps the index within the nine colours: point 1 takes the first, point 9 the
    // last. A missing or non-numeric argument reads as 0 and also takes the first.
    const auto c = Colour (colours[juce::jlimit (0, 8, n - 1)]);
    const auto disc = r.reduced (r.getWidth() * 0.12f);
    // The light of the grabbed look fills the whole frame and goes under the disc, so it shows as
    // a halo around it.
    if (frame == 1)
        glow (g, r, c, 0.6f);
    g.setColour (c.darker (0.5f));
    g.fillEllipse (disc);
    g.setColour (frame == 1 ? c.brighter (0.25f) : c);
    g.fillEllipse (disc.reduced (2.0f));
    if (! white)
        return;
    g.setColour (juce::Colours::white);
    g.setFont (font ("bold", disc.getHeight() * 0.6f));
    g.drawText (juce::String (n), disc, juce::Justification::centred);
}

void styleFilter (Graphics& g, const Entry& e, int frame, Rect r)
{
    const bool on = frame == 1;
    const auto face = r.reduced (3.0f);
    darkFace (g, face, 8.0f, on);
    // The plot is inset by 12 pixels, since the stroke of the curve is 3 wide and would otherwise
    // run into the rim of the face.
    const auto a = face.reduced (12.0f, 12.0f);
    Path c;
    const auto k = e.arg;
    // Gives the height of the curve for a position t from 0 (left) to 1 (right). The result is a
    // fraction of the plot from its top, so a smaller value means a higher point.
    auto y = [&] (float t) {
        const float x = t;
        // Lies at 0.85 up to t = 0.1, rises in a straight line and stays at 0.3 from about t =
        // 0.43 on.
        if (k == "locut") return 0.85f - 0.55f * juce::jlimit (0.0f, 1.0f, (x - 0.1f) * 3.0f);
        // The mirror image: 0.3 up to about t = 0.57, then down to 0.85 at t = 0.9.
        if (k == "hicut") return 0.85f - 0.55f * juce::jlimit (0.0f, 1.0f, (0.9f - x) * 3.0f);
        // A smooth step around t = 0.45: about 0.37 at the left end, where the shelf is raised,
        // and about 0.62 at the right.
        if (k == "loshelf") return 0.5f - 0.25f * (1.0f - 1.0f / (1.0f + std::exp (-(x - 0.45f) * 14.0f))) + 0.12f;
        // The same step the other way round, about 0.62 on the left and 0.37 on the right, with
        // its middle at t = 0.55.
        if (k == "hishelf") return 0.5f - 0.25f / (1.0f + std::exp (-(x - 0.55f) * 14.0f)) + 0.12f;
        if (k == "peak") return 0.62f - 0.42f * std::exp (-std::pow ((x - 0.5f) * 5.0f, 2.0f));
        // Names not handled above get a wider bell that starts near the bottom, about 0.85 at the
        // ends, and reaches 0.26 in the middle.
        return 0.86f - 0.6f * std::exp (-std::pow ((x - 0.5f) * 4.0f, 2.0f));
    };
    for (int i = 0; i <= 40; ++i)
    {
        const float t = (float) i / 40.0f;
        // y (t) is scaled to the plot here, so the shapes above do not depend on the size of the
        // button.
        const float px = a.getX() + a.getWidth() * t, py = a.getY() + a.getHeight() * y (t);
        i == 0 ? c.startNewSubPath (px, py) : c.lineTo (px, py);
    }
    g.setColour (on ? accent : textLight);
    g.strokePath (c, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void styleRoom (Graphics& g, const Entry& e, int frame, Rect r)
{
    const bool on = frame == 1;
    const auto face = r.reduced (4.0f);
    darkFace (g, face, 10.0f, on);
    // A hall drawn as a roof line whose size grows with the room.
    const float scale = e.arg == "room" ? 0.45f : e.arg == "smallhall" ? 0.6f : e.arg == "hall" ? 0.75f : 0.9f;
    // On a face 100 wide the outline is 36 wide for "room" and 60 for "hall". It stays centred, so
    // the rooms compare by size alone.
    const auto a = face.reduced (10.0f).withSizeKeepingCentre (face.getWidth() * 0.8f * scale, face.getHeight() * 0.6f * scale);
    Path h;
    h.startNewSubPath (a.getX(), a.getBottom());
    // The walls end at 40% of the height below the ridge; the outline stays open at the floor,
    // where the arcs start.
    h.lineTo (a.getX(), a.getY() + a.getHeight() * 0.4f);
    h.lineTo (a.getCentreX(), a.getY());
    h.lineTo (a.getRight(), a.getY() + a.getHeight() * 0.4f);
    h.lineTo (a.getRight(), a.getBottom());
    g.setColour (on ? accent : textLight);
    g.strokePath (h, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    for (int i = 1; i <= 3; ++i)
    {
        Path arc;
        // Sound waves that rise from the middle of the floor: radii of 12, 24 and 36% of the
        // hall's width, each opening 72 degrees to either side of upright.
        arc.addCentredArc (a.getCentreX(), a.getBottom(), a.getWidth() * 0.12f * (float) i, a.getWidth() * 0.12f * (float) i, 0,
                           -pi * 0.4f, pi * 0.4f, true);
        // The waves fade as they spread: alpha 0.75, 0.5 and 0.25.
        g.setColour ((on ? accent : textDim).withAlpha (1.0f - 0.25f * (float) i));
        g.strokePath (arc, juce::PathStrokeType (2.0f));
    }
}

void styleCursor (Graphics& g, const Entry& e, int, Rect r)
{
    // Edit-tool cursors: the glyph with a dark halo so it reads on any background.
    const auto box = r.reduced (4.0f);
    auto halo = glyphStyle (Colour (0xc0000000), box.getHeight());
    // Nearly twice the stroke of the normal glyph, 0.16 against 0.085. The halo has to be drawn
    // first, so that the white glyph covers its middle and leaves a dark border.
    halo.stroke = 0.16f;
    picgen::drawGlyph (g, e.arg, box, halo);
    drawGlyph (g, e.arg, box, juce::Colours::white);
}

//==============================================================================
// Film strips.

void styleKnob (Graphics& g, const Entry& e, int frame, Rect r)
{
    // A machined knob with a value arc of 270 degrees; frame k is the value k / (frames - 1).
    const float v = (float) frame / (float) (e.frames - 1);
    const auto ring = e.arg == "amber" ? amber : accent;
    const auto area = r.withSizeKeepingCentre (juce::jmin (r.getWidth(), r.getHeight()), juce::jmin (r.getWidth(), r.getHeight()));
    // The radius stays under half the side, which leaves a margin for the round stroke ends and
    // the shadow.
    const float cx = area.getCentreX(), cy = area.getCentreY(), R = area.getWidth() * 0.46f;
    // The arc starts at -135 degrees, lower left, and covers 270. At v = 0.5 the end angle is 0,
    // straight up; at v = 1 it is 135 degrees, lower right.
    const float a0 = -pi * 0.75f, a1 = a0 + v * pi * 1.5f;

    Path track;
    track.addCentredArc (cx, cy, R - 3, R - 3, 0, -pi * 0.75f, pi * 0.75f, true);
    g.setColour (Colour (0xff141517));
    g.strokePath (track, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    // At zero the arc has no length, so the dark track stands alone.
    if (v > 0.0f)
    {
        Path value;
        value.addCentredArc (cx, cy, R - 3, R - 3, 0, a0, a1, true);
        g.setColour (ring);
        g.strokePath (value, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const float body = R * 0.74f;
    Path cap;
    cap.addEllipse (cx - body, cy - body, 2 * body, 2 * body);
    softShadow (g, cap, 10, Colour (0xc0000000), { 0, 4 });
    g.setGradientFill (juce::ColourGradient (Colour (0xff55585e), cx, cy - body, Colour (0xff1e1f22), cx, cy + body, false));
    g.fillPath (cap);
    // Brushed top: concentric faint rings.
    for (float rr = body * 0.86f; rr > 4; rr -= 3.0f)
    {
        g.setColour (Colour (rr / body > 0.5f ? 0x0cffffff : 0x08000000));
        g.drawEllipse (cx - rr, cy - rr, 2 * rr, 2 * rr, 1.0f);
    }
    g.setGradientFill (juce::ColourGradient (Colour (0xff4a4d53), cx, cy - body * 0.8f, Colour (0xff2c2e32), cx, cy + body * 0.8f, false));
    g.fillEllipse (cx - body * 0.8f, cy - body * 0.8f, body * 1.6f, body * 1.6f);
    g.setColour (Colour (0x30ffffff));
    g.drawEllipse (cx - body * 0.8f, cy - body * 0.8f, body * 1.6f, body * 1.6f, 1.0f);

    Path pointer;
    // The pointer is built standing upright above the centre; the rotation below turns it.
    pointer.addRoundedRectangle (cx - 2.5f, cy - body * 0.78f, 5.0f, body * 0.42f, 2.0f);
    g.setColour (juce::Colours::white);
    // Uses the end angle of the value arc, so pointer and arc agree in all frames. The rotation is
    // about the knob's centre and not about the origin of the picture.
    g.fillPath (pointer, juce::AffineTransform::rotation (a1, cx, cy));
}

void styleFader (Graphics& g, const Entry& e, int frame, Rect r)
{
    // A vertical fader: slot with a blue fill below the cap; frame k puts the cap at value k / (frames - 1).
    const float v = (float) frame / (float) (e.frames - 1);
    const float cx = r.getCentreX();
    // Half the cap plus 2 pixels is taken off the travel at both ends so that the cap never leaves
    // the frame. With a frame 200 high the cap is 30 high and its centre moves between 17 and 183.
    const float capH = r.getHeight() * 0.15f, top = r.getY() + capH * 0.5f + 2, bottom = r.getBottom() - capH * 0.5f - 2;
    // y grows downwards, so the value is subtracted from the bottom: v = 0.5 in that frame puts
    // the cap's centre at 100.
    const float y = bottom - v * (bottom - top);
    g.setColour (Colour (0xff111214));
    g.fillRoundedRectangle (cx - 3, top, 6, bottom - top, 3);
    g.setColour (accent.withAlpha (0.85f));
    // The fill runs from the cap's centre down to the end of the slot. The cap is drawn later and
    // hides the upper end; at v = 0 the fill has no height.
    g.fillRoundedRectangle (cx - 2, y, 4, bottom - y, 2);
    const auto capR = Rect (r.getX() + 1, y - capH * 0.5f, r.getWidth() - 2, capH);
    Path cap;
    cap.addRoundedRectangle (capR, 3.0f);
    softShadow (g, cap, 6, Colour (0xd0000000), { 0, 3 });
    g.setGradientFill (juce::ColourGradient (Colour (0xffeeeeee), capR.getX(), capR.getY(), Colour (0xff9a9ca0), capR.getX(),
                                             capR.getBottom(), false));
    g.fillPath (cap);
    g.setColour (Colour (0xff2a2c30));
    g.drawLine (capR.getX() + 3, capR.getCentreY(), capR.getRight() - 3, capR.getCentreY(), 2.0f);
}

void styleWheel (Graphics& g, const Entry& e, int frame, Rect r)
{
    // A pitch or modulation wheel seen edge-on: ribs that roll with the value.
    const float v = (float) frame / (float) (e.frames - 1);
    Path slot;
    slot.addRoundedRectangle (r.reduced (1.0f), 5.0f);
    g.setGradientFill (juce::ColourGradient (Colour (0xff0d0e10), r.getX(), r.getY(), Colour (0xff0d0e10), r.getX(), r.getBottom(), false));
    g.fillPath (slot);
    const auto w = r.reduced (3.0f, 4.0f);
    g.setGradientFill (juce::ColourGradient (Colour (0xff1c1d20), w.getX(), w.getY(), Colour (0xff1c1d20), w.getX(), w.getBottom(), false));
    auto grad = juce::ColourGradient (Colour (0xff1a1b1e), w.getX(), w.getY(), Colour (0xff1a1b1e), w.getX(), w.getBottom(), false);
    // The brighter stop in the middle between two dark ends makes the flat rectangle read as a
    // rounded rim.
    grad.addColour (0.5, Colour (0xff5a5d63));
    g.setGradientFill (grad);
    g.fillRoundedRectangle (w, 4.0f);
    const float phase = (1.0f - v) * pi;
    for (int k = 0; k < 14; ++k)
    {
        const float a = phase + (float) k * pi / 14.0f;
        // The cosine projects a rib's angle onto the flat picture: 0 is the top edge, pi / 2 the
        // centre and pi the bottom edge, so ribs crowd together towards the edges.
        const float yy = w.getCentreY() - std::cos (a) * w.getHeight() * 0.5f;
        const float shade = std::sin (a);
        if (shade <= 0.05f)
            continue;
        g.setColour (Colour (0xff000000).withAlpha (0.35f * shade));
        g.drawLine (w.getX() + 1, yy, w.getRight() - 1, yy, 1.5f);
    }
    // The centre mark.
    const float my = w.getCentreY() - std::cos (phase + pi * 0.5f) * w.getHeight() * 0.5f;
    g.setColour (accent);
    g.fillRect (w.getX() + 1, my - 1.5f, w.getWidth() - 2, 3.0f);
}

// "bg" draws the empty slot. Another argument draws the bar at full level, with nothing painted
// between its segments.
void styleMeter (Graphics& g, const Entry& e, int, Rect r)
{
    if (e.arg == "bg")
    {
        g.setColour (Colour (0xff0e0f11));
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (Colour (0xff2a2c30));
        for (float y = r.getY() + 6; y < r.getBottom() - 4; y += 6)
            g.drawLine (r.getX() + 4, y, r.getRight() - 4, y, 1.0f);
        return;
    }
    // The lit bar: green to amber to red from the bottom, cut in segments.
    for (float y = r.getY() + 3; y < r.getBottom() - 3; y += 6)
    {
        // t is the level, 1 at the top and 0 at the bottom. In a bar 200 high, a segment 20 from
        // the top has 0.9 and is red, one at 50 has 0.75 and is amber, one at 100 has 0.5 and is
        // green.
        const float t = 1.0f - (y - r.getY()) / r.getHeight();
        const auto c = t > 0.86f ? Colour (0xffec3a3a) : t > 0.7f ? Colour (0xffe8c23a) : Colour (0xff3ad17a);
        g.setColour (c);
        // Segments are 4 high and repeat every 6, which leaves gaps of 2 that stay transparent.
        g.fillRect (r.getX() + 4, y, r.getWidth() - 8, 4.0f);
    }
}

void styleKey (Graphics& g, const Entry& e, int frame, Rect r)
{
    // Keyboard keys: "setN:colour:W1".."W6" (white shapes) or "B1" (the black key); frame 1 pressed.
    const auto parts = juce::StringArray::fromTokens (e.arg, ":", "");
    // The set is the number at the end of the first part: "set1:blue:W3" means set 1, a blue key,
    // white shape 3. Set 3 has white keys without notches, set 4 dark ones.
    const auto set = parts[0].getTrailingIntValue();
    const auto colourName = parts[1];
    const bool black = parts[2].startsWith ("B");
    const int shape = parts[2].getTrailingIntValue();
    const bool down = frame == 1;

    // "white" and "black" need entries because the lookup below throws for a missing name. Their
    // tint is not used: plain selects neutral shades wherever the tint would come in.
    const std::map<juce::String, juce::uint32> tints = { { "blue", 0xff2fb6ef }, { "green", 0xff39c98a }, { "red", 0xffef5a4a },
                                                         { "yellow", 0xfff2c84b }, { "white", 0xfff4f4f4 }, { "black", 0xfff4f4f4 } };
    // The second part of the argument has to be one of the six names above, since at() throws for
    // another one.
    auto tint = Colour (tints.at (colourName));
    const bool plain = colourName == "black" || colourName == "white";
    const bool dark = set == 4;

    auto key = r.reduced (1.0f, 0.0f);
    if (black)
    {
        key = r.reduced (1.0f, 0.0f).withTrimmedBottom (2.0f);
        Colour top = plain ? Colour (0xff2e3034) : tint.darker (0.55f);
        if (down)
            top = top.brighter (0.15f);
        Path p;
        // The shape starts 6 pixels above the key, so its upper corners fall outside the clipped
        // frame and only the lower ones look round. This relies on the clip that run() sets for
        // the frame.
        p.addRoundedRectangle (key.getX(), key.getY() - 6, key.getWidth(), key.getHeight() + 6, 5.0f);
        g.setGradientFill (juce::ColourGradient (top.darker (0.3f), key.getX(), key.getY(), top, key.getX(), key.getBottom(), false));
        g.fillPath (p);
        g.setColour (Colour (0x50ffffff));
        // The light patch marks the front edge. Pressed, it is flatter and closer to the bottom,
        // as if the key had tipped: 6 high from 10 above the bottom instead of 10 high from 16.
        g.fillRoundedRectangle (key.getX() + 3, key.getBottom() - (down ? 10.0f : 16.0f), key.getWidth() - 6, down ? 6.0f : 10.0f, 3.0f);
        if (! plain)
        {
            g.setColour (tint.withAlpha (down ? 1.0f : 0.85f));
            // Coloured black keys stay dark and show their colour as a band near the top, stronger
            // while pressed.
            g.fillRoundedRectangle (key.getX() + 3, key.getY() + 6, key.getWidth() - 6, 6.0f, 2.0f);
        }
        return;
    }

    // White keys: the notch where a black key sits is cut out of the top part.
    Path p;
    // The narrow part takes the upper 62% of the key. Set 3 has none and is drawn as a plain
    // rounded rectangle further down.
    const float notch = r.getHeight() * (set == 3 ? 0.0f : 0.62f);
    const float cut = r.getWidth() * 0.3f;
    // Shape 3 is cut on the left, shapes 1 and 4 on the right, and shapes 2, 5 and 6 on both
    // sides.
    const bool left = shape == 2 || shape == 3 || shape == 5 || shape == 6;
    const bool right = shape == 1 || shape == 2 || shape == 5 || shape == 6 || shape == 4;
    // A cut takes 30% of the width. Shape 6 on its left and shape 5 on its right lose a fifth
    // more: 18 instead of 15 on a frame 50 wide.
    const float lx = left ? key.getX() + cut * (shape == 6 ? 1.2f : 1.0f) : key.getX();
    const float rx = right ? key.getRight() - cut * (shape == 5 ? 1.2f : 1.0f) : key.getRight();
    if (set == 3)
        p.addRoundedRectangle (key.reduced (1.0f, 0.0f), 6.0f);
    else
    {
        // Runs clockwise from the upper left. On a side without a cut, lx or rx equals the key's
        // own edge, the step has no width and the edge runs straight down, so one outline serves
        // all shapes.
        p.startNewSubPath (lx, key.getY());
        p.lineTo (rx, key.getY());
        p.lineTo (rx, key.getY() + notch);
        p.lineTo (key.getRight(), key.getY() + notch);
        p.lineTo (key.getRight(), key.getBottom() - 6);
        p.quadraticTo (key.getRight(), key.getBottom(), key.getRight() - 6, key.getBottom());
        p.lineTo (key.getX() + 6, key.getBottom());
        p.quadraticTo (key.getX(), key.getBottom(), key.getX(), key.getBottom() - 6);
        p.lineTo (key.getX(), key.getY() + notch);
        p.lineTo (lx, key.getY() + notch);
        p.closeSubPath();
    }
    Colour faceTop = dark ? Colour (0xff3a3c41) : Colour (0xfff7f7f5);
    Colour faceBottom = dark ? Colour (0xff2a2c30) : Colour (0xffdedcd8);
    if (! plain)
    {
        // Idle coloured keys are mostly white at the top, 75%, and 45% white at the bottom, so
        // that the full tint is left for the pressed state.
        faceTop = dark ? tint.darker (0.6f) : tint.interpolatedWith (juce::Colours::white, 0.75f);
        faceBottom = dark ? tint.darker (0.8f) : tint.interpolatedWith (juce::Colours::white, 0.45f);
    }
    if (down)
    {
        // Replaces the idle colours set above. Neutral keys just get a little darker, while
        // coloured ones end in the pure tint at the front.
        faceTop = plain ? faceTop.darker (0.12f) : tint.interpolatedWith (juce::Colours::white, dark ? 0.1f : 0.3f);
        faceBottom = plain ? faceBottom.darker (0.12f) : tint;
    }
    g.setGradientFill (juce::ColourGradient (faceTop, key.getX(), key.getY(), faceBottom, key.getX(), key.getBottom(), false));
    g.fillPath (p);
    g.setColour (dark ? Colour (0xff141517) : Colour (0xff9a9894));
    g.strokePath (p, juce::PathStrokeType (1.5f));
    // The strip at the front is a dark shade on a pressed key and a highlight on an idle one.
    g.setColour (Colour (down ? 0x18000000 : 0x30ffffff));
    g.fillRoundedRectangle (key.getX() + 3, key.getBottom() - 10, key.getWidth() - 6, 6.0f, 3.0f);
}

void styleKeyName (Graphics& g, const Entry&, int frame, Rect r)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    darkFace (g, r.reduced (6.0f), 14.0f, false);
    g.setColour (textLight);
    g.setFont (font ("bold", r.getHeight() * 0.44f));
    // The names repeat after twelve frames: frame 0 is C, frame 11 is B and a frame 12 would be C
    // again.
    g.drawText (names[frame % 12], r, juce::Justification::centred);
}

//==============================================================================
// Backgrounds and small pieces.

void grain (Graphics& g, Rect r, int seed, float alpha, int count)
{
    // A fixed seed puts the specks in the same places on each run. run() compares the encoded
    // pictures with the files on disk, so an unseeded generator would make the backgrounds differ
    // every time.
    juce::Random rnd (seed);
    for (int i = 0; i < count; ++i)
    {
        const float x = r.getX() + rnd.nextFloat() * r.getWidth(), y = r.getY() + rnd.nextFloat() * r.getHeight();
        g.setColour ((rnd.nextBool() ? Colour (0xffffffff) : Colour (0xff000000)).withAlpha (alpha * rnd.nextFloat()));
        g.fillRect (x, y, 1.5f, 1.5f);
    }
}

// The raised panel on which the page backgrounds are built. Its rectangle is in pixels of the
// picture, so callers with page coordinates double them first.
void section (Graphics& g, Rect r, float corner = 16.0f)
{
    Path p;
    p.addRoundedRectangle (r, corner);
    g.setGradientFill (juce::ColourGradient (Colour (0xff2c2e33), r.getX(), r.getY(), Colour (0xff232529), r.getX(), r.getBottom(), false));
    g.fillPath (p);
    g.setColour (Colour (0xff151618));
    g.strokePath (p, juce::PathStrokeType (2.0f));
    g.setColour (Colour (0x14ffffff));
    g.drawLine (r.getX() + corner, r.getY() + 2, r.getRight() - corner, r.getY() + 2, 1.5f);
}

// The slot runs diagonally over 0.6 of the radius to either side of the centre, so it stays inside
// the head.
void screw (Graphics& g, float cx, float cy, float rr)
{
    g.setGradientFill (juce::ColourGradient (Colour (0xff6a6d73), cx, cy - rr, Colour (0xff2a2c30), cx, cy + rr, false));
    g.fillEllipse (cx - rr, cy - rr, 2 * rr, 2 * rr);
    g.setColour (Colour (0xff17181a));
    g.drawLine (cx - rr * 0.6f, cy - rr * 0.6f, cx + rr * 0.6f, cy + rr * 0.6f, rr * 0.3f);
}

// The echo page (page coordinates x2): the tap half-disc with its eight time rings and base line, centred at page
// (626, 242); the faint rims of the two send half-discs that hang from (344, 30) and (909, 30); the tempo, note
// value and tap row strips; the meters' slots.
void echoBackground (Graphics& g, Rect r)
{
    // Most positions here are fixed numbers in picture pixels, measured from the origin and not
    // from r, so the page has to be a single frame and its layout does not scale.
    section (g, { 8, 8, r.getWidth() - 16, r.getHeight() - 16 }, 18.0f);
    section (g, { 150, 190, 112, 190 }, 12.0f);
    section (g, { 2284, 56, 268, 496 }, 14.0f);
    // Three meters with two bars each, the second 46 pixels right of the first. Page position 1150
    // gives slots at 2298 and 2344, each 28 wide.
    for (float x : { 1150.0f, 1196.0f, 1242.0f })
        for (float bar : { 0.0f, 46.0f })
        {
            g.setColour (Colour (0xff121315));
            g.fillRoundedRectangle (2 * x + bar - 2, 76, 28, 458, 6.0f);
            g.setColour (Colour (0x10ffffff));
            g.drawRoundedRectangle (2 * x + bar - 2, 76, 28, 458, 6.0f, 1.5f);
        }
    section (g, { 648, 526, 1290, 76 }, 10.0f);
    section (g, { 498, 452, 206, 72 }, 10.0f);
    section (g, { 1860, 452, 148, 72 }, 10.0f);

    // The tap half-disc: a dark well, the rings (one per time step), spokes every eighth of the way, the base.
    const float cx = 1252.0f, cy = 484.0f;
    Path well;
    // The upper half of a disc of radius 430, a little more than the outermost ring at 400, so
    // that ring lies on the dark ground.
    well.addPieSegment (cx - 430, cy - 430, 860, 860, -pi / 2, pi / 2, 0.0f);
    g.setColour (Colour (0xff121315));
    g.fillPath (well);
    g.setColour (Colour (0xff2c2f33));
    g.strokePath (well, juce::PathStrokeType (2.0f));
    // Ring radii in page pixels; they are doubled where used. They also place the numbers under
    // the base line, so rings and numbers move together.
    const float radii[8] = { 24, 49, 74, 100, 125, 150, 175, 200 };
    for (int i = 0; i < 8; ++i)
    {
        const float rr = 2 * radii[i];
        Path ring;
        ring.addCentredArc (cx, cy, rr, rr, 0.0f, -pi / 2, pi / 2, true);
        // The outermost ring is the limit of the area and gets the accent; the others are just
        // guides.
        g.setColour (i == 7 ? accent.withAlpha (0.35f) : Colour (0xff2a2d31));
        g.strokePath (ring, juce::PathStrokeType (i == 7 ? 2.5f : 2.0f));
    }
    g.setColour (Colour (0xff1f2124));
    for (int k = 1; k < 8; ++k)
    {
        // Seven spokes, 22.5 degrees apart, from k = 1 on the left over k = 4 straight up to k = 7
        // on the right.
        const float a = pi * (float) k / 8.0f;
        // The spokes run from the innermost ring (48) to the outermost (400), which keeps the
        // middle free.
        g.drawLine (cx - std::cos (a) * 48, cy - std::sin (a) * 48, cx - std::cos (a) * 400, cy - std::sin (a) * 400, 1.5f);
    }
    g.setColour (Colour (0xff3a3d42));
    g.drawLine (cx - 420, cy, cx + 420, cy, 2.5f);
    g.setColour (textDim);
    g.setFont (font ("bold", 22));
    g.drawText ("L", juce::Rectangle<int> ((int) cx - 452, (int) cy - 30, 24, 24), juce::Justification::centred);
    g.drawText ("R", juce::Rectangle<int> ((int) cx + 428, (int) cy - 30, 24, 24), juce::Justification::centred);
    g.setFont (font ("medium", 16));
    // Each number is centred under the point where its ring meets the right half of the base line:
    // ring 1 at 1252 + 48 = 1300, in a box 20 wide from 1290.
    for (int i = 0; i < 8; ++i)
        g.drawText (juce::String (i + 1), juce::Rectangle<int> ((int) (cx + 2 * radii[i]) - 10, (int) cy + 4, 20, 18),
                    juce::Justification::centred);

    // The send half-discs open downwards from the top edge: their base and their 0 dB rims.
    for (float sx : { 688.0f, 1818.0f })
        for (float rr : { 48.0f, 352.0f })
        {
            Path rim;
            rim.addCentredArc (sx, 60.0f, rr, rr, 0.0f, pi / 2, 3 * pi / 2, true);
            // The small inner rim is twice as strong as the wide outer one, which should stay in
            // the background.
            g.setColour (accent.withAlpha (rr < 100 ? 0.30f : 0.14f));
            g.strokePath (rim, juce::PathStrokeType (2.0f));
        }
}

// An empty plot: nine vertical and five horizontal lines divide it into ten columns and six rows.
// The lines stop 4 pixels before the border.
void graphArea (Graphics& g, Rect a)
{
    g.setColour (Colour (0xff121315));
    g.fillRoundedRectangle (a, 12.0f);
    g.setColour (Colour (0xff1f2124));
    for (int i = 1; i < 10; ++i)
        g.drawVerticalLine ((int) (a.getX() + a.getWidth() * (float) i / 10.0f), a.getY() + 4, a.getBottom() - 4);
    for (int i = 1; i < 6; ++i)
        g.drawHorizontalLine ((int) (a.getY() + a.getHeight() * (float) i / 6.0f), a.getX() + 4, a.getRight() - 4);
    g.setColour (Colour (0xff2c2f33));
    g.drawRoundedRectangle (a, 12.0f, 2.0f);
}

/** The equaliser page and the channel equaliser window, laid out under their controls: the plot with its
    0, +-6 and +-12 dB lines and frequency labels, the row of band controls, and (page) the switch strip and
    the meter column. `plot` and `row` are in view pixels; the picture is twice as large. */
void equaliserBackground (Graphics& g, Rect r, bool page)
{
    const Rect plot = page ? Rect { 130, 44, 1032, 211 } : Rect { 27, 54, 1032, 211 };
    const Rect row = page ? Rect { 458, 266, 366, 32 } : Rect { 372, 276, 366, 32 };
    section (g, { 8, 8, r.getWidth() - 16, r.getHeight() - 16 }, 18.0f);
    // The dark ground reaches 5 view pixels beyond the plot on all sides, 10 in the picture.
    const Rect well { 2 * plot.getX() - 10, 2 * plot.getY() - 10, 2 * plot.getWidth() + 20, 2 * plot.getHeight() + 20 };
    g.setColour (Colour (0xff121315));
    g.fillRoundedRectangle (well, 12.0f);
    g.setColour (Colour (0xff2c2f33));
    g.drawRoundedRectangle (well, 12.0f, 2.0f);
    g.setFont (font ("medium", 17.0f));
    for (int db : { 12, 6, 0, -6, -12 })
    {
        // The plot covers 36 dB, from +18 at its top to -18 at its bottom. With a height of 211,
        // +12 dB lies 35 view pixels below the top and 0 dB 105; on the page, where the plot
        // starts at 44, the 0 dB line is at 2 * 149 = 298 in the picture.
        const float y = 2.0f * (plot.getY() + (18.0f - (float) db) / 36.0f * (plot.getHeight() - 1.0f));
        g.setColour (db == 0 ? Colour (0x24ffffff) : Colour (0x12ffffff));
        g.fillRect (2 * plot.getX(), y - 1.0f, 2 * plot.getWidth(), 2.0f);
        g.setColour (textDim.withAlpha (0.7f));
        g.drawText ((db > 0 ? "+" : "") + juce::String (db), (int) (2 * plot.getX() + 6), (int) y - 20, 60, 18,
                    juce::Justification::left);
    }
    const struct { double f; const char* text; } marks[] = { { 50, "50" }, { 100, "100" }, { 200, "200" }, { 500, "500" },
                                                             { 1000, "1k" }, { 2000, "2k" }, { 5000, "5k" }, { 10000, "10k" } };
    for (const auto& m : marks)
    {
        // The frequency axis is logarithmic and covers three decades from 20 Hz to 20 kHz. For 1
        // kHz the fraction is log10 (50) / 3, about 0.566, so on a plot 1032 wide it lies about
        // 584 view pixels from the left.
        const float x = 2.0f * (plot.getX() + (float) (std::log10 (m.f / 20.0) / 3.0 * plot.getWidth()));
        g.setColour (textDim.withAlpha (0.7f));
        g.drawText (m.text, (int) x + 4, (int) (2 * plot.getBottom() - 24), 60, 18, juce::Justification::left);
    }
    section (g, { 2 * row.getX(), 2 * row.getY(), 2 * row.getWidth(), 2 * row.getHeight() }, 10.0f);
    if (page)
    {
        section (g, { 150, 190, 112, 190 }, 12.0f);
        section (g, { 2 * 1226.0f, 2 * 30.0f, 2 * 48.0f, 2 * 272.0f }, 14.0f);
        for (float bar : { 0.0f, 46.0f })
        {
            g.setColour (Colour (0xff121315));
            // The slot is 2 view pixels larger than the bar above and below: 40 and 225 in the
            // view become 76 and 458 in the picture.
            g.fillRoundedRectangle (2 * 1234.0f + bar - 2, 2 * 40.0f - 4, 28, 2 * 225.0f + 8, 6.0f);
            g.setColour (Colour (0x10ffffff));
            g.drawRoundedRectangle (2 * 1234.0f + bar - 2, 2 * 40.0f - 4, 28, 2 * 225.0f + 8, 6.0f, 1.5f);
        }
    }
    else
    {
        // The switch and the title left of the band row.
        section (g, { 2 * 22.0f, 2 * 276.0f, 2 * 246.0f, 2 * 32.0f }, 10.0f);
    }
}

// Paints a common ground first and then the parts of the page named by the argument. A kind
// without a branch below keeps the bare ground.
void styleBackground (Graphics& g, const Entry& e, int, Rect r)
{
    // For "fx:EQ" the kind is "fx"; an argument without a colon is the kind itself.
    const auto kind = e.arg.upToFirstOccurrenceOf (":", false, false);
    g.setGradientFill (juce::ColourGradient (Colour (0xff2a2c30), r.getX(), r.getY(), Colour (0xff1b1c1f), r.getX(), r.getBottom(), false));
    g.fillRect (r);
    // The seed comes from the identifier, so each background has its own grain and keeps it from
    // run to run. There is one speck for 60 pixels: a picture of 2000 x 600 gets 20000.
    grain (g, r, e.id.hashCode(), 0.05f, (int) (r.getWidth() * r.getHeight() / 60.0f));
    g.setColour (Colour (0x18ffffff));
    g.fillRect (r.getX(), r.getY(), r.getWidth(), 2.0f);
    g.setColour (Colour (0xff101113));
    g.fillRect (r.getX(), r.getBottom() - 2, r.getWidth(), 2.0f);

    if (kind == "main")
    {
        // Sections of the main page (screen coordinates x2): articulations, mixer, knobs, gains, modes, keyboard.
        section (g, { 40, 40, 380, 270 });
        section (g, { 520, 40, 1560, 270 });
        section (g, { 2170, 40, 360, 270 });
        section (g, { 40, 340, 300, 270 });
        section (g, { 340, 322, 2020, 286 }, 12.0f);
        section (g, { 2380, 340, 140, 270 });
        // Dividers in the mixer section: a dark line with a faint light one right beside it reads
        // as an engraved groove.
        for (float x : { 1070.0f, 1530.0f, 1760.0f })
        {
            g.setColour (Colour (0xff17181a));
            g.fillRect (x, 70.0f, 2.0f, 210.0f);
            g.setColour (Colour (0x12ffffff));
            g.fillRect (x + 2, 70.0f, 2.0f, 210.0f);
        }
        for (auto p : { juce::Point<float> (16, 16), { 2544, 16 }, { 16, 604 }, { 2544, 604 } })
            screw (g, p.x, p.y, 7);
    }
    else if (e.arg == "fx:EQ" || e.arg == "channel:EQ")
    {
        equaliserBackground (g, r, e.arg == "fx:EQ");
    }
    else if (e.arg == "fx:Compressor" || e.arg == "fx:Reverb")
    {
        // Laid out under the page's own controls (page coordinates x2): the switches, the plot, the knobs, the
        // meters' slots and the strip of value fields.
        const bool compressor = e.arg == "fx:Compressor";
        section (g, { 8, 8, r.getWidth() - 16, r.getHeight() - 16 }, 18.0f);
        section (g, { 150, 190, 112, 190 }, 12.0f);
        // Takes page coordinates and doubles them: a meter at 1148 with top 40 and height 225
        // gives two slots at 2294 and 2340, starting at 76 and 458 high.
        auto slots = [&] (std::initializer_list<float> xs, float top, float height) {
            for (float x : xs)
                for (float bar : { 0.0f, 46.0f })
                {
                    g.setColour (Colour (0xff121315));
                    g.fillRoundedRectangle (2 * x + bar - 2, 2 * top - 4, 28, 2 * height + 8, 6.0f);
                    g.setColour (Colour (0x10ffffff));
                    g.drawRoundedRectangle (2 * x + bar - 2, 2 * top - 4, 28, 2 * height + 8, 6.0f, 1.5f);
                }
        };
        if (compressor)
        {
            graphArea (g, { 244, 72, 1788, 456 });
            // The curve's square and the level display share the plot: a line between them, the unity diagonal.
            g.setColour (Colour (0xff24262a));
            g.fillRect (682.0f, 80.0f, 2.0f, 440.0f);
            g.setColour (Colour (0x16ffffff));
            // The diagonal spans 418 pixels both ways, so it runs at exactly 45 degrees: output
            // equals input. It ends at the dividing line.
            g.drawLine (264.0f, 508.0f, 682.0f, 90.0f, 2.0f);
            section (g, { 2080, 80, 196, 450 }, 14.0f);
            section (g, { 2284, 56, 266, 496 }, 14.0f);
            slots ({ 1148.0f, 1191.0f, 1234.0f }, 40.0f, 225.0f);
            section (g, { 924, 528, 708, 72 }, 10.0f);
        }
        else
        {
            section (g, { 376, 136, 328, 328 }, 14.0f);
            graphArea (g, { 744, 80, 1010, 400 });
            section (g, { 1860, 140, 340, 360 }, 14.0f);
            section (g, { 2372, 56, 180, 496 }, 14.0f);
            slots ({ 1196.0f, 1242.0f }, 64.0f, 201.0f);
            section (g, { 740, 528, 1080, 72 }, 10.0f);
        }
    }
    else if (e.arg == "fx:Echo")
    {
        echoBackground (g, r);
    }
    else if (kind == "fx" || kind == "channel")
    {
        // Takes the fx and channel pages that have no layout of their own. It has to stay after
        // the branches for single pages, since those share the same kinds.
        const float w = r.getWidth(), h = r.getHeight();
        section (g, { 24, 24, w - 48, h - 48 }, 18.0f);
        graphArea (g, { 60, 60, w * 0.62f, h - 120 });
        // Starts 40 pixels right of the plot and ends 60 before the right edge, the same margin as
        // the plot has on the left.
        section (g, { w * 0.62f + 100, 60, w - (w * 0.62f + 160), h - 120 }, 14.0f);
        g.setColour (textDim.withAlpha (0.5f));
        g.setFont (font ("bold", 40));
        g.drawText (e.arg.fromFirstOccurrenceOf (":", false, false).toUpperCase(), (int) (w * 0.62f + 120), 80, 600, 60,
                    juce::Justification::left);
    }
    else if (kind == "tab")
    {
        // A sheet of score paper where the tab viewer sits (84, 80, 2376 x 414 here), over the page's
        // section, and the row of controls below it.
        section (g, { 24, 24, r.getWidth() - 48, r.getHeight() - 48 }, 16.0f);
        const Rect sheet { 72, 60, r.getWidth() - 144, 440 };
        Path paper;
        paper.addRoundedRectangle (sheet, 10.0f);
        softShadow (g, paper, 14, Colour (0xa0000000), { 0, 4 });
        g.setGradientFill (juce::ColourGradient (Colour (0xfff7f4ec), sheet.getX(), sheet.getY(), Colour (0xffece7da),
                                                 sheet.getX(), sheet.getBottom(), false));
        g.fillPath (paper);
        // Kept 6 pixels inside the sheet so that no speck falls beyond its rounded corners.
        grain (g, sheet.reduced (6.0f), 31, 0.025f, (int) (sheet.getWidth() * sheet.getHeight() / 90.0f));
        g.setColour (Colour (0xffc9c2b0));
        g.strokePath (paper, juce::PathStrokeType (2.0f));
        g.setColour (Colour (0xff17181a));
        // A groove below the sheet, whose lower edge is at 500, separates it from the row of
        // controls.
        g.fillRect (48.0f, 530.0f, r.getWidth() - 96, 2.0f);
        g.setColour (Colour (0x12ffffff));
        g.fillRect (48.0f, 532.0f, r.getWidth() - 96, 2.0f);
    }
    else if (kind == "riffer")
    {
        // Covers the common ground completely, its edge lines included, with a warmer one and a
        // grain of its own.
        g.setGradientFill (juce::ColourGradient (Colour (0xff2c2a28), 0, 0, Colour (0xff161514), 0, r.getHeight(), false));
        g.fillRect (r);
        grain (g, r, 7, 0.05f, (int) (r.getWidth() * r.getHeight() / 80.0f));
    }
}

void stylePlate (Graphics& g, const Entry& e, int, Rect r)
{
    section (g, r.reduced (2.0f), 10.0f);
    g.setColour (textLight);
    g.setFont (font ("medium", r.getHeight() * 0.4f));
    g.drawText (e.arg.fromFirstOccurrenceOf (":", false, false), r, juce::Justification::centred);
}

void styleThumb (Graphics& g, const Entry&, int, Rect r)
{
    // The cap takes the middle 40% of the height; the rest of the frame stays free for the shadow
    // and for what lies behind it.
    const auto cap = r.reduced (2.0f, r.getHeight() * 0.3f);
    Path p;
    p.addRoundedRectangle (cap, 4.0f);
    softShadow (g, p, 6, Colour (0xc0000000));
    g.setGradientFill (juce::ColourGradient (Colour (0xffeeeeee), cap.getX(), cap.getY(), Colour (0xff9a9ca0), cap.getX(), cap.getBottom(), false));
    g.fillPath (p);
    g.setColour (accent);
    g.fillRect (cap.getX() + 3, cap.getCentreY() - 1.5f, cap.getWidth() - 6, 3.0f);
}

void styleMarker (Graphics& g, const Entry&, int, Rect r)
{
    Path p;
    // A triangle with its tip at the left centre. The margins are uneven to leave room for the
    // shadow.
    p.addTriangle (r.getX() + 2, r.getCentreY(), r.getRight() - 3, r.getY() + 4, r.getRight() - 3, r.getBottom() - 4);
    softShadow (g, p, 4, Colour (0xc0000000), { 0, 1 });
    g.setColour (accent);
    g.fillPath (p);
}

void styleMeasure (Graphics& g, const Entry&, int, Rect r)
{
    g.setGradientFill (juce::ColourGradient (Colour (0xff3a3d42), 0, r.getY(), Colour (0xff2a2c30), 0, r.getBottom(), false));
    g.fillRoundedRectangle (r.reduced (1.0f), 6.0f);
    g.setColour (Colour (0xff17181a));
    g.drawRoundedRectangle (r.reduced (1.0f), 6.0f, 2.0f);
}

// The scale circle: twelve ring segments, C at twelve o'clock and clockwise; frame i of the note strip lights
// segment i alone, so the lit frames drawn over the background show the scale. The middle stays free for the
// dice button.
const char* const kRingNoteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// One segment of the ring. The background and the lit notes both draw with it, so a lit frame
// covers its segment exactly as long as both pass the same gap.
juce::Path ringSegment (Rect r, int segment, float gapRadians)
{
    const auto c = r.getCentre();
    const float outer = r.getWidth() * 0.47f, inner = r.getWidth() * 0.25f;
    const float step = juce::MathConstants<float>::twoPi / 12.0f;
    // A segment is centred on its number times 30 degrees and reaches 15 to either side, less the
    // gap. Segment 0 therefore straddles twelve o'clock, and segment 3 lies around 90 degrees, on
    // the right. Neighbours are two gaps apart.
    const float from = step * ((float) segment - 0.5f) + gapRadians, to = step * ((float) segment + 0.5f) - gapRadians;
    juce::Path p;
    // The last argument is the size of the hole in relation to the outer circle: 0.25 / 0.47,
    // about 0.53.
    p.addPieSegment (c.x - outer, c.y - outer, 2.0f * outer, 2.0f * outer, from, to, inner / outer);
    return p;
}

void ringLabel (Graphics& g, Rect r, int segment, Colour colour)
{
    const auto c = r.getCentre();
    // Halfway between the inner radius 0.25 and the outer radius 0.47 used by ringSegment; it has
    // to follow if those change.
    const float radius = r.getWidth() * 0.36f;
    const float angle = juce::MathConstants<float>::twoPi / 12.0f * (float) segment;
    // Sine for x and minus cosine for y make the angle count clockwise from twelve o'clock, as the
    // pie segments do.
    const juce::Point<float> at (c.x + radius * std::sin (angle), c.y - radius * std::cos (angle));
    g.setColour (colour);
    g.setFont (font ("bold", r.getHeight() * 0.075f));
    g.drawText (kRingNoteNames[segment], Rect (0.0f, 0.0f, r.getWidth() * 0.16f, r.getHeight() * 0.1f).withCentre (at),
                juce::Justification::centred);
}

void styleDiceBackground (Graphics& g, const Entry&, int, Rect r)
{
    const auto c = r.getCentre();
    // Slightly larger than the segments' 0.47, so a dark rim remains outside the ring.
    const float outer = r.getWidth() * 0.49f;
    g.setColour (Colour (0xff1b1c1f));
    g.fillEllipse (c.x - outer, c.y - outer, 2.0f * outer, 2.0f * outer);
    for (int i = 0; i < 12; ++i)
    {
        g.setColour (Colour (0xff3a3d43));
        g.fillPath (ringSegment (r, i, 0.02f));
        ringLabel (g, r, i, textDim);
    }
}

void styleDiceNote (Graphics& g, const Entry&, int frame, Rect r)
{
    const int segment = frame % 12;
    // Same gap as in styleDiceBackground. The rest of the frame stays transparent, so several lit
    // notes can be laid over one background.
    const auto shape = ringSegment (r, segment, 0.02f);
    g.setGradientFill (juce::ColourGradient (accent.brighter (0.15f), r.getCentre(), accentDeep, r.getTopLeft(), true));
    g.fillPath (shape);
    g.setColour (accent.brighter (0.4f));
    g.strokePath (shape, juce::PathStrokeType (2.0f));
    // The label is drawn again because the lit segment covers the one in the background.
    ringLabel (g, r, segment, juce::Colours::white);
}

void styleStars (Graphics& g, const Entry&, int frame, Rect r)
{
    // Frame k shows k of five stars filled.
    const float s = r.getWidth() / 5.0f;
    for (int i = 0; i < 5; ++i)
    {
        Path star;
        // The outer points reach 0.44 of a star's slot, less than half of it, so neighbouring
        // stars do not touch.
        star.addStar ({ r.getX() + s * ((float) i + 0.5f), r.getCentreY() }, 5, s * 0.2f, s * 0.44f, 0.0f);
        // Frame 0 shows no filled star and frame 3 the first three, so the full range needs six
        // frames.
        g.setColour (i < frame ? Colour (0xfff2b632) : Colour (0xffc8c8c8));
        g.fillPath (star);
    }
}

void styleLogo (Graphics& g, const Entry&, int, Rect r)
{
    // The first line is nearly black on a transparent picture, so the logo needs a light ground.
    g.setColour (Colour (0xff1e1f22));
    g.setFont (font ("bold", r.getHeight() * 0.42f));
    g.drawText ("ZEV", r.withTrimmedBottom (r.getHeight() * 0.3f), juce::Justification::centred);
    g.setColour (whiteBlue);
    g.setFont (font ("medium", r.getHeight() * 0.16f));
    g.drawText ("QUORL DARIV", r.withTrimmedTop (r.getHeight() * 0.62f), juce::Justification::centredTop);
}

//==============================================================================
// The instrument: a double bass lying on its side, neck to the left. Screen coordinates of the instrument
// view are used below and doubled for the picture (the string, tuner and fretboard positions are fixed by
// the views that draw over the body).

const Colour woodLight (0xffd08a3c), woodMid (0xffa45a22), woodDark (0xff4e2410), ebony (0xff1b1714);

// Does not clamp t. boardTop() and boardBottom() rely on that: the board is drawn to x = 1080,
// beyond the 910 their slopes are given for.
float lerp (float a, float b, float t) { return a + (b - a) * t; }

// Edges of the fingerboard: the outer strings run from (222, 207 / 234) to (910, 190 / 251).
float boardTop (float x) { return lerp (198.0f, 181.0f, (x - 222.0f) / 688.0f); }
// Stays 9 below the outer string along its length, 243 against 234 at the nut end and 260 against
// 251 at the other, as boardTop() stays 9 above its string.
float boardBottom (float x) { return lerp (243.0f, 260.0f, (x - 222.0f) / 688.0f); }

Path bassBody()
{
    // Upper bout near the neck, the C-bout waist, the wide lower bout, in screen coordinates.
    const float cy = 222.0f;
    Path p;
    // Starts at the neck end on the axis, follows the upper edge to the right and comes back along
    // the lower one. The second half mirrors the first about cy, so a control point has to be
    // changed on both sides.
    p.startNewSubPath (905, cy);
    p.cubicTo (905, cy - 120, 960, cy - 168, 1040, cy - 168);
    p.cubicTo (1110, cy - 168, 1130, cy - 150, 1150, cy - 132);
    p.cubicTo (1175, cy - 112, 1215, cy - 112, 1240, cy - 132);
    p.cubicTo (1290, cy - 175, 1340, cy - 205, 1460, cy - 205);
    p.cubicTo (1640, cy - 205, 1718, cy - 130, 1718, cy);
    p.cubicTo (1718, cy + 130, 1640, cy + 205, 1460, cy + 205);
    p.cubicTo (1340, cy + 205, 1290, cy + 175, 1240, cy + 132);
    p.cubicTo (1215, cy + 112, 1175, cy + 112, 1150, cy + 132);
    p.cubicTo (1130, cy + 150, 1110, cy + 168, 1040, cy + 168);
    p.cubicTo (960, cy + 168, 905, cy + 120, 905, cy);
    p.closeSubPath();
    return p;
}

Path fHole (float x, float y, bool upper)
{
    // An f-hole lying along the body: a slim S with round eyes at both ends.
    const float s = upper ? -1.0f : 1.0f;
    // s flips the shape vertically. The two holes are placed at 135 and 309, equally far from the
    // axis at 222, and so come out as mirror images.
    Path p;
    p.startNewSubPath (x - 55, y + s * 12);
    p.cubicTo (x - 20, y + s * 26, x + 20, y - s * 26, x + 55, y - s * 12);
    // Replaces the open line by its outline, so that the S and the eyes added next form one path
    // that can be filled.
    juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (p, p);
    p.addEllipse (x - 62, y + s * 12 - 6, 12, 12);
    p.addEllipse (x + 50, y - s * 12 - 6, 12, 12);
    return p;
}

void styleBody (Graphics& g, const Entry&, int, Rect)
{
    // From here on the numbers are view coordinates. The frame rectangle is ignored, so the
    // picture has to be a single frame. The parts are painted from back to front: body, holes,
    // tailpiece, strings, bridge, neck, board, dots and nut.
    g.addTransform (juce::AffineTransform::scale (2.0f));
    const auto body = bassBody();
    softShadow (g, body, 30, Colour (0xd0000000), { 0, 10 });

    // Ribs and top: warm varnish, lighter in the middle, with fine spruce grain along the length.
    g.setColour (woodDark);
    g.fillPath (body);
    auto top = body;
    // Shrinks the top about the middle of the body, and the darker shape beneath shows as the
    // edge. The body is about twice as long as high, so the factors differ to leave some 6 pixels
    // both ways.
    top.applyTransform (juce::AffineTransform::scale (0.985f, 0.97f, 1310, 222));
    juce::ColourGradient varnish (woodLight, 1380, 200, woodDark, 1380, 430, true);
    varnish.addColour (0.55, woodMid);
    g.setGradientFill (varnish);
    g.fillPath (top);
    {
        // Limits the clip to the grain and the sheen. Without the restore, the neck, which reaches
        // far beyond the body, would be cut off.
        Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (top);
        // The fixed seed makes the wood the same on each run.
        juce::Random rnd (11);
        // The gaps between the grain lines vary from 2.6 to 5 pixels, so they do not look ruled.
        for (float y = 10; y < 440; y += 2.6f + rnd.nextFloat() * 2.4f)
        {
            g.setColour (Colour (0xff2a1206).withAlpha (0.05f + 0.07f * rnd.nextFloat()));
            Path line;
            line.startNewSubPath (900, y);
            line.cubicTo (1100, y + rnd.nextFloat() * 3, 1400, y - rnd.nextFloat() * 3, 1720, y + rnd.nextFloat() * 2);
            g.strokePath (line, juce::PathStrokeType (0.8f));
        }
        // Wear and sheen: a soft highlight across the upper half.
        g.setGradientFill (juce::ColourGradient (Colour (0x30fff0d8), 1380, 60, Colour (0x00fff0d8), 1380, 230, false));
        // The highlight has faded out completely at 230, so the lower edge of this rectangle does
        // not show.
        g.fillRect (880, 0, 860, 240);
    }
    // Purfling: a dark line with a light one beside it, just inside the edge.
    auto purfling = body;
    // Again different factors for the two directions: the dark line lies about 14 to 15 pixels
    // inside the edge all round.
    purfling.applyTransform (juce::AffineTransform::scale (0.965f, 0.925f, 1310, 222));
    g.setColour (Colour (0xc0140804));
    g.strokePath (purfling, juce::PathStrokeType (2.2f));
    g.setColour (Colour (0x60f0c890));
    auto inner = body;
    // A little smaller still, which puts the light line about 3 pixels inside the dark one.
    inner.applyTransform (juce::AffineTransform::scale (0.958f, 0.912f, 1310, 222));
    g.strokePath (inner, juce::PathStrokeType (0.8f));
    g.setColour (Colour (0xff2a1206));
    g.strokePath (body, juce::PathStrokeType (2.0f));

    g.setColour (Colour (0xff120804));
    g.fillPath (fHole (1228, 135, true));
    g.fillPath (fHole (1228, 309, false));

    // Tailpiece and the strings' after-length to it; the tail gut to the end pin.
    Path tail;
    tail.startNewSubPath (1300, 186);
    tail.lineTo (1560, 204);
    tail.quadraticTo (1575, 222, 1560, 240);
    tail.lineTo (1300, 258);
    tail.quadraticTo (1290, 222, 1300, 186);
    softShadow (g, tail, 8, Colour (0xa0000000), { 0, 4 });
    g.setGradientFill (juce::ColourGradient (Colour (0xff3a322c), 1300, 190, ebony, 1300, 258, false));
    g.fillPath (tail);
    g.setColour (Colour (0x40ffffff));
    g.strokePath (tail, juce::PathStrokeType (1.0f));
    g.setColour (Colour (0xff9a8a70));
    g.drawLine (1568, 222, 1712, 222, 3.0f);
    g.setColour (Colour (0xff2a2420));
    g.fillEllipse (1704, 214, 16, 16);

    // For each string its height at the bridge and its relative thickness, from the lowest and
    // thickest on the screen to the highest and thinnest.
    const float bridgeStrings[4][2] = { { 258.6f, 1.0f }, { 232.2f, 0.85f }, { 207.3f, 0.72f }, { 182.4f, 0.6f } };
    for (int i = 0; i < 4; ++i)
    {
        // The first string ends at 248 on the tailpiece and the last at 196, in the same order as
        // at the bridge, so the strings do not cross.
        const float y0 = bridgeStrings[i][0], y1 = lerp (196.0f, 248.0f, (float) (3 - i) / 3.0f);
        g.setColour (Colour (0xffb8b2a6));
        g.drawLine (1226, y0, 1300, y1, 2.0f + 2.5f * bridgeStrings[i][1]);
    }

    // Bridge: light maple across the strings, with its feet on the top.
    Path bridge;
    // Covers x from 1214 to 1228 and is drawn after the strings, whose ends at 1226 it hides.
    bridge.addRoundedRectangle (1214, 172, 14, 96, 4);
    softShadow (g, bridge, 10, Colour (0xc0000000), { 4, 2 });
    g.setGradientFill (juce::ColourGradient (Colour (0xffefd9a8), 1214, 172, Colour (0xffc29a5c), 1228, 172, false));
    g.fillPath (bridge);
    g.setColour (Colour (0x80000000));
    g.strokePath (bridge, juce::PathStrokeType (1.0f));

    // Neck (maple) under the fingerboard (ebony), from the nut into the body.
    Path neck;
    // The neck shows 2 pixels above the board and 5 below it. The wider lower strip looks like its
    // side and carries the position dots.
    neck.startNewSubPath (236, boardTop (236) - 2);
    neck.lineTo (1080, boardTop (1080) - 2);
    neck.lineTo (1080, boardBottom (1080) + 5);
    neck.lineTo (236, boardBottom (236) + 5);
    neck.closeSubPath();
    softShadow (g, neck, 12, Colour (0xd0000000), { 0, 6 });
    g.setGradientFill (juce::ColourGradient (Colour (0xffb87a40), 0, 200, Colour (0xff6a3a18), 0, 265, false));
    g.fillPath (neck);

    Path board;
    board.startNewSubPath (236, boardTop (236));
    board.lineTo (1080, boardTop (1080));
    // Closes the far end of the board with a slight outward curve instead of a straight cut.
    board.quadraticTo (1088, 222, 1080, boardBottom (1080));
    board.lineTo (236, boardBottom (236));
    board.closeSubPath();
    juce::ColourGradient ebonyShine (Colour (0xff2e2824), 0, 190, Colour (0xff141210), 0, 262, false);
    ebonyShine.addColour (0.35, Colour (0xff3a332e));
    g.setGradientFill (ebonyShine);
    g.fillPath (board);
    g.setColour (Colour (0x28ffffff));
    g.drawLine (236, boardTop (236) + 1, 1080, boardTop (1080) + 1, 1.0f);

    // Position marks along the side of the board (a bass has no frets; players use these dots).
    const float marks[] = { 440, 557, 656, 739, 810, 869 };
    for (float x : marks)
    {
        g.setColour (Colour (0xffe6dccb));
        // The dots start 1 pixel below the board and are 3 high, so they fit on the 5 pixels of
        // neck that show there.
        g.fillEllipse (x + 8, boardBottom (x + 8) + 1, 4.5f, 3.0f);
    }

    // Nut: bone, across the strings at 235 to 244.
    Path nut;
    // Stands out 3 pixels beyond the board on both sides. It is drawn last because it overlaps the
    // board's end, which starts at 236.
    nut.addRoundedRectangle (235, boardTop (235) - 3, 9, boardBottom (235) - boardTop (235) + 6, 2);
    g.setGradientFill (juce::ColourGradient (Colour (0xfff4efe2), 235, 0, Colour (0xffc9c0ad), 244, 0, false));
    g.fillPath (nut);
}

void styleHead (Graphics& g, const Entry&, int, Rect)
{
    // Scroll and pegbox, in screen coordinates of the head (236 x 81, placed at 40, 182); the nut is at 196.
    g.addTransform (juce::AffineTransform::scale (2.0f));
    Path box;
    box.startNewSubPath (86, 24);
    box.lineTo (200, 16);
    box.lineTo (200, 63);
    box.lineTo (86, 58);
    box.closeSubPath();
    softShadow (g, box, 10, Colour (0xd0000000), { 0, 4 });
    g.setGradientFill (juce::ColourGradient (woodLight, 0, 16, woodDark, 0, 64, false));
    g.fillPath (box);
    Path cavity;
    cavity.addRoundedRectangle (98, 27, 92, 28, 8);
    g.setColour (Colour (0xff1a0c05));
    g.fillPath (cavity);
    // Peg shafts across the cavity with the strings wound on them.
    for (float x : { 104.0f, 120.0f, 154.0f, 183.0f })
    {
        // The gradient runs across the 4 pixels of a shaft, light to dark, which makes the bar
        // look round.
        g.setGradientFill (juce::ColourGradient (Colour (0xffd8d2c4), x - 2, 0, Colour (0xff7a746a), x + 2, 0, false));
        g.fillRect (x - 2, 24.0f, 4.0f, 34.0f);
        g.setColour (Colour (0xffb0a894));
        g.fillRoundedRectangle (x - 4, 35, 8, 10, 2);
    }
    // The volute: a spiral that tightens towards its eye.
    Path spiral;
    const float cx = 46, cy = 40;
    // The points run through 3.6 * pi, 1.8 turns, starting on the left, while the radius shrinks
    // from 36 to about 8. With 121 points the line looks smooth.
    for (int i = 0; i <= 120; ++i)
    {
        const float t = (float) i / 120.0f;
        const float a = t * pi * 3.6f;
        const float rr = 36.0f * (1.0f - 0.78f * t);
        const float x = cx + rr * std::cos (a + pi), y = cy + rr * std::sin (a + pi) * 0.95f;
        i == 0 ? spiral.startNewSubPath (x, y) : spiral.lineTo (x, y);
    }
    Path scroll;
    scroll.addEllipse (cx - 37, cy - 35, 74, 70);
    // The disc is painted after the spiral was computed but before it is stroked, so the carving
    // lies on top of it.
    softShadow (g, scroll, 10, Colour (0xd0000000), { 0, 4 });
    juce::ColourGradient carved (woodLight.brighter (0.1f), cx - 10, cy - 20, woodDark, cx + 30, cy + 40, true);
    g.setGradientFill (carved);
    g.fillPath (scroll);
    g.setColour (Colour (0xff2a1206));
    g.strokePath (spiral, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (Colour (0x50ffe0b0));
    // A thin light copy, shifted up and to the left by 1.2, looks like light on the edge of a
    // carved groove.
    g.strokePath (spiral, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (-1.2f, -1.2f));
    g.setColour (Colour (0xff2a1206));
    g.strokePath (scroll, juce::PathStrokeType (1.5f));
}

void styleTuner (Graphics& g, const Entry& e, int frame, Rect r)
{
    // A brass machine key: a round boss where the shaft enters the pegbox and a paddle pointing away from
    // the neck. The three frames turn the paddle (tuning -2, -1, 0).
    const bool lower = e.arg == "lower";
    // Moves the origin to the corner of the frame, so the numbers below start at zero in all three
    // frames. run() restores the state after each frame.
    g.addTransform (juce::AffineTransform::translation (r.getX(), r.getY()).scaled (1.0f));
    const float w = r.getWidth(), h = r.getHeight();
    // The boss sits near the edge that faces the pegbox: at 17% of the height for a lower key, at
    // 83% for an upper one.
    const float bx = w * 0.26f, by = lower ? h * 0.17f : h * 0.83f;
    // About 24 degrees, downwards for a lower key and upwards for an upper one.
    const float angle = lower ? 0.42f : -0.42f;
    const float ex = bx + std::cos (angle) * w * 0.52f, ey = by + std::sin (angle) * w * 0.52f;
    // Turning is shown by squashing the paddle: 0.56 of its height in frame 0, 0.78 in frame 1 and
    // full in frame 2.
    const float turn = 1.0f - 0.22f * (float) (2 - frame);

    Path shaft;
    shaft.startNewSubPath (bx, by);
    shaft.lineTo (ex, ey);
    g.setColour (Colour (0xff5c4a2a));
    g.strokePath (shaft, juce::PathStrokeType (9.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    Path paddle;
    paddle.addEllipse (-30.0f, -22.0f * turn, 60.0f, 44.0f * turn);
    // The paddle is built around the origin, so it has to be rotated first and then moved to the
    // end of the shaft; in the other order it would swing away from it.
    const auto place = juce::AffineTransform::rotation (angle).translated (ex, ey);
    Path placed (paddle);
    placed.applyTransform (place);
    softShadow (g, placed, 8, Colour (0xd0000000), { 0, 4 });
    g.setGradientFill (juce::ColourGradient (Colour (0xfff3d58a), ex - 20, ey - 20, Colour (0xff8a6420), ex + 24, ey + 20, false));
    g.fillPath (placed);
    g.setColour (Colour (0xff5c4212));
    g.strokePath (placed, juce::PathStrokeType (1.5f));
    g.setColour (Colour (0x60ffffff));
    g.fillEllipse (ex - 14, ey - 12 * turn, 12, 6 * turn);

    g.setGradientFill (juce::ColourGradient (Colour (0xffe8c878), bx - 8, by - 8, Colour (0xff7a5a1c), bx + 8, by + 8, false));
    // Drawn last so that the boss covers the inner end of the shaft.
    g.fillEllipse (bx - 11, by - 11, 22, 22);
    g.setColour (Colour (0xff4a3410));
    g.drawEllipse (bx - 11, by - 11, 22, 22, 1.5f);
}

void styleString (Graphics& g, const Entry& e, int frame, Rect r)
{
    // A wound string across its box: "y0,y1,thickness" in screen pixels; frames: still, vibrating wide, narrow.
    const auto v = juce::StringArray::fromTokens (e.arg, ",", "");
    // The values are doubled for the picture: "10,14,1.5" gives a line from 20 to 28 that is 3
    // thick.
    const float y0 = v[0].getFloatValue() * 2, y1 = v[1].getFloatValue() * 2, t = v[2].getFloatValue() * 2;
    const float w = r.getWidth();
    // The swing follows the thickness. A string 3 thick swings 4.8 to either side in frame 1 and
    // 2.4 in frame 2.
    const float amplitude = frame == 1 ? t * 1.6f : frame == 2 ? t * 0.8f : 0.0f;
    auto lineAt = [&] (float offset) {
        Path p;
        for (int i = 0; i <= 64; ++i)
        {
            const float x = w * (float) i / 64.0f;
            // Half a sine wave: zero at both ends and one in the middle, so a displaced string
            // stays fixed where it is held.
            const float env = std::sin (pi * (float) i / 64.0f);
            const float y = r.getY() + lerp (y0, y1, (float) i / 64.0f) + offset * env;
            i == 0 ? p.startNewSubPath (r.getX() + x, y) : p.lineTo (r.getX() + x, y);
        }
        return p;
    };
    g.setColour (Colour (0x70000000));
    g.strokePath (lineAt (0.0f), juce::PathStrokeType (t + 2), juce::AffineTransform::translation (0, t * 0.9f));
    if (amplitude > 0)
    {
        // The two extreme positions, half transparent, under a fainter band that covers the sweep
        // between them.
        for (float o : { -amplitude, amplitude })
        {
            g.setColour (Colour (0x60c8c2b4));
            g.strokePath (lineAt (o), juce::PathStrokeType (t));
        }
        g.setColour (Colour (0x40c8c2b4));
        // The band is as wide as the string plus the swing on both sides.
        g.strokePath (lineAt (0), juce::PathStrokeType (t + amplitude * 2));
    }
    g.setColour (Colour (0xff8c867a));
    g.strokePath (lineAt (0), juce::PathStrokeType (t));
    g.setColour (Colour (0xffe8e2d4));
    // The highlight is a thinner line slightly above the middle. It goes through the same envelope
    // and so joins the centre line at the ends.
    g.strokePath (lineAt (-t * 0.18f), juce::PathStrokeType (t * 0.38f));
    // Winding: fine dark ticks along the string.
    for (float x = 3; x < w; x += 4)
    {
        const float y = r.getY() + lerp (y0, y1, x / w) + (amplitude > 0 ? 0.0f : 0.0f);
        g.setColour (Colour (0x38000000));
        g.drawLine (r.getX() + x, y - t * 0.45f, r.getX() + x + 2, y + t * 0.45f, 0.8f);
    }
}

void styleNaturalHarmonics (Graphics& g, const Entry&, int, Rect r)
{
    // Diamonds where the harmonics lie along the strip.
    const float positions[] = { 0.06f, 0.2f, 0.33f, 0.5f, 0.66f, 0.78f, 0.9f };
    for (float p : positions)
    {
        // The positions are fractions of the width, while the size follows the height, so the
        // diamonds keep their shape on a longer strip.
        const float cx = r.getX() + r.getWidth() * p, cy = r.getCentreY(), s = r.getHeight() * 0.36f;
        Path d;
        d.addQuadrilateral (cx, cy - s, cx + s, cy, cx, cy + s, cx - s, cy);
        g.setColour (Colour (0xffb36ae8));
        g.fillPath (d);
        g.setColour (Colour (0xc0ffffff));
        g.strokePath (d, juce::PathStrokeType (1.5f));
    }
}

void styleCapo (Graphics& g, const Entry&, int, Rect r)
{
    const auto bar = r.reduced (3.0f, 10.0f);
    Path p;
    p.addRoundedRectangle (bar, 5.0f);
    softShadow (g, p, 6, Colour (0xd0000000), { 2, 2 });
    g.setGradientFill (juce::ColourGradient (Colour (0xff3a3a3e), bar.getX(), 0, Colour (0xff141416), bar.getRight(), 0, false));
    g.fillPath (p);
    // The metal ends are 12 high and lie 4 pixels inside the frame. They are drawn over the bar
    // and hide its ends.
    for (float y : { r.getY() + 4.0f, r.getBottom() - 16.0f })
    {
        g.setGradientFill (juce::ColourGradient (Colour (0xffe0e2e6), r.getX(), y, Colour (0xff8a8c92), r.getX(), y + 12, false));
        g.fillRoundedRectangle (r.getX() + 1, y, r.getWidth() - 2, 12, 3);
    }
}

void styleTitleStrip (Graphics& g, const Entry&, int, Rect r)
{
    g.setColour (accent);
    g.fillEllipse (r.getX() + 4, r.getCentreY() - 5, 10, 10);
    g.setColour (textLight);
    g.setFont (font ("medium", r.getHeight() * 0.78f).withExtraKerningFactor (0.12f));
    // The offsets 24 and 100 are fixed pixels, so this name has 76 pixels before the second text
    // begins.
    g.drawText ("ZEV", r.withTrimmedLeft (24), juce::Justification::centredLeft);
    g.setColour (textDim);
    g.setFont (font ("regular", r.getHeight() * 0.62f).withExtraKerningFactor (0.1f));
    g.drawText ("UPRIGHT BASS  |  QUORL DARIV", r.withTrimmedLeft (100), juce::Justification::centredLeft);
}

void styleCaptions (Graphics& g, const Entry& e, int, Rect r)
{
    // Captions over the main page's controls: x is the control's centre in the captions' screen coordinates.
    const bool chinese = e.arg == "cn";
    // x is where the caption is centred; both texts are UTF-8 and the argument picks one of them.
    struct Caption { float x; const char* en; const char* cn; };
    static const Caption captions[] = {
        { 20.5f, "NECK", "\xe7\x90\xb4\xe9\xa2\x88" }, { 60.5f, "ROOM", "\xe7\x8e\xaf\xe5\xa2\x83" },
        { 119.5f, "BODY", "\xe7\x90\xb4\xe8\xba\xab" }, { 178.5f, "DI", "DI" },
        { 237.5f, "MASTER", "\xe6\x80\xbb\xe9\x9f\xb3\xe9\x87\x8f" }, { 301.0f, "PAN", "\xe5\xa3\xb0\xe5\x83\x8f" },
        { 367.0f, "DI DELAY", "DI\xe5\xbb\xb6\xe8\xbf\x9f" }, { 433.0f, "BUZZ", "\xe5\x97\xa1\xe9\xb8\xa3" },
        { 535.0f, "CAPO", "\xe5\x8f\x98\xe8\xb0\x83\xe5\xa4\xb9" }, { 635.5f, "RELEASE", "\xe9\x87\x8a\xe6\x94\xbe" },
        { 675.5f, "EFFECT", "\xe6\x95\x88\xe6\x9e\x9c" }, { 715.5f, "FRET ON", "\xe6\x8c\x89\xe5\xbc\xa6" },
        { 755.5f, "FRET OFF", "\xe7\xa6\xbb\xe5\xbc\xa6" },
    };
    // Scales first and moves afterwards, so the corner of the frame counts in picture pixels and
    // is not doubled.
    g.addTransform (juce::AffineTransform::scale (2.0f).translated (r.getX(), r.getY()));
    g.setColour (textDim.brighter (0.35f));
    for (const auto& c : captions)
    {
        // The Chinese texts are written as UTF-8 bytes and need this explicit conversion to become
        // characters.
        const auto text = juce::String::fromUTF8 (chinese ? c.cn : c.en);
        // "cn" relies on a face loaded under the name "chinese"; without it font() returns the
        // default font, which may lack the characters.
        g.setFont (chinese ? font ("chinese", 10.5f) : font ("condensed", 8.6f).withExtraKerningFactor (0.04f));
        // Neighbouring captions can be 40 apart while the boxes are 48 wide, so the boxes overlap
        // and a longer text could run into the next one.
        g.drawText (text, juce::Rectangle<float> (c.x - 24, 2, 48, 14), juce::Justification::centred);
    }
    g.setColour (accent.withAlpha (0.5f));
    for (float x0 : { 0.0f, 290.0f, 612.0f })
        g.fillRect (x0 + 2, 18.5f, 2.0f, 2.0f);
}

void styleStage (Graphics& g, const Entry& e, int, Rect r)
{
    // The editor's backdrop: a dark room with warm light behind the instrument.
    g.setColour (Colour (0xff121214));
    g.fillRect (r);
    // A radial light around (1300, 420) that reaches the colour of the room 880 pixels away, so it
    // has no visible border.
    juce::ColourGradient light (Colour (0xff3a2c22), 1300, 420, Colour (0xff121214), 1300, 1300, true);
    g.setGradientFill (light);
    g.fillRect (r);
    // Darkens the floor from 900 down to 1280. These positions are fixed and do not follow the
    // size of the picture.
    g.setGradientFill (juce::ColourGradient (Colour (0x00000000), 0, 900, Colour (0x90000000), 0, 1280, false));
    g.fillRect (r);
    grain (g, r, e.id.hashCode(), 0.04f, 60000);
    g.setGradientFill (juce::ColourGradient (Colour (0xff1d1e21), 0, 0, Colour (0xff141517), 0, 80, false));
    // The strip for the header is painted after the grain, so it stays smooth.
    g.fillRect (0.0f, 0.0f, r.getWidth(), 80.0f);
    g.setColour (Colour (0xff0b0b0c));
    g.fillRect (0.0f, 80.0f, r.getWidth(), 2.0f);
}

// The standalone host's pictures (tools/picgen/HostStyles.cpp).
void styleHost (Graphics& g, const Entry& e, int frame, Rect r)
{
    // An unknown kind is reported but does not stop the run: the file is still written, without
    // that drawing, and the exit code does not change. The message comes once for each frame.
    if (! picgen::drawHostPicture (g, e.arg, frame, e.frames, r, font))
        std::cerr << "picgen: unknown host picture " << e.arg << "\n";
}

//==============================================================================

using StyleFn = void (*) (Graphics&, const Entry&, int, Rect);

// Connects the style names of the manifest with their functions. parse() checks a name against
// this table and run() looks it up, so a new style needs an entry here to be accepted.
const std::map<juce::String, StyleFn>& styles()
{
    // Built on the first call and kept. The entries are plain function pointers, so a lambda in
    // the table must not capture anything.
    static const std::map<juce::String, StyleFn> table = {
        { "button", styleButton }, { "switch", styleSwitch }, { "led", styleLed }, { "art", styleArt }, { "mark", styleMark },
        { "icon", styleIcon }, { "whiteicon", styleWhiteIcon }, { "title", styleTitle }, { "menu", styleMenu },
        { "whitemenu", styleWhiteMenu }, { "panel", stylePanel }, { "modes", styleModes }, { "pedal", stylePedal },
        { "textbutton", styleTextButton }, { "checkbox", styleCheckbox }, { "radio", styleCheckbox }, { "tick", styleTick },
        { "point", [] (Graphics& g, const Entry& e, int f, Rect r) { stylePoint (g, e, f, r, false); } },
        { "whitepoint", [] (Graphics& g, const Entry& e, int f, Rect r) { stylePoint (g, e, f, r, true); } },
        { "filter", styleFilter }, { "room", styleRoom }, { "cursor", styleCursor }, { "knob", styleKnob },
        { "fader", styleFader }, { "wheel", styleWheel }, { "meter", styleMeter }, { "key", styleKey },
        { "keyname", styleKeyName }, { "bg", styleBackground }, { "plate", stylePlate }, { "thumb", styleThumb },
        { "marker", styleMarker }, { "measure", styleMeasure }, { "dicebg", styleDiceBackground },
        { "dicenote", styleDiceNote }, { "stars", styleStars }, { "logo", styleLogo }, { "body", styleBody },
        { "head", styleHead }, { "tuner", styleTuner }, { "string", styleString }, { "nh", styleNaturalHarmonics },
        { "capo", styleCapo }, { "titlestrip", styleTitleStrip }, { "captions", styleCaptions }, { "stage", styleStage },
        { "host", styleHost },
    };
    return table;
}

// Turns an identifier into its file name: "knob_png" becomes "knob.png" and "_12_png" becomes
// "12.png". It drops four characters unseen, which is why parse() insists on the "_png" ending.
juce::String fileNameFor (const juce::String& identifier)
{
    auto stem = identifier.dropLastCharacters (4);
    // An identifier cannot begin with a digit, so such names carry a leading underscore. It is
    // removed just before a digit; "_a_png" keeps it and becomes "_a.png".
    if (stem.startsWithChar ('_') && juce::CharacterFunctions::isDigit (stem[1]))
        stem = stem.substring (1);
    return stem + ".png";
}

// Has three outcomes: true with a filled entry, false with an empty error for a blank or comment
// line, and false with a message for a bad one. The caller has to pass an empty error, since the
// result depends on it.
bool parse (const juce::String& line, Entry& e, juce::String& error)
{
    // A '#' cuts the line wherever it stands, so an argument cannot contain one.
    auto tokens = juce::StringArray::fromTokens (line.upToFirstOccurrenceOf ("#", false, false), " \t", "");
    tokens.removeEmptyStrings();
    if (tokens.isEmpty())
        return false;
    if (tokens.size() < 4)
    {
        error = "needs identifier, size, frames and style: " + line;
        return false;
    }
    e.id = tokens[0];
    // "180x360" gives 180 and 360. Without an x the height reads as 0 and the check below rejects
    // the line.
    e.w = tokens[1].upToFirstOccurrenceOf ("x", false, false).getIntValue();
    e.h = tokens[1].fromFirstOccurrenceOf ("x", false, false).getIntValue();
    e.frames = tokens[2].getIntValue();
    e.style = tokens[3];
    // The argument is optional, and tokens after it are ignored.
    e.arg = tokens.size() > 4 ? tokens[4] : juce::String();
    // The test for a positive frame count has to stand before the remainder, which would otherwise
    // divide by zero.
    if (! e.id.endsWith ("_png") || e.w <= 0 || e.h <= 0 || e.frames <= 0 || e.h % e.frames != 0 || styles().count (e.style) == 0)
        error = "bad entry: " + line;
    return error.isEmpty();
}
} // namespace

// Declared ahead so that main(), which sets JUCE up and down around it, can come first.
int run (int argc, char** argv);

int main (int argc, char** argv)
{
    // Typefaces and glyph caches are JUCE singletons: they go before JUCE shuts down.
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = run (argc, argv);
    // The map lives at namespace scope and would otherwise release its typefaces after main() has
    // returned, when JUCE is already shut down.
    fonts.clear();
    return result;
}

// Returns 0 when the manifest was worked through, 1 for an unreadable font, a bad line or a file
// that cannot be written, and 2 for missing arguments.
int run (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: picgen MANIFEST OUTPUT_FOLDER --font NAME=FILE ...\n";
        return 2;
    }
    const juce::File manifest (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    // Reads the options in pairs. A pair that does not begin with --font is skipped, and so is a
    // single argument left at the end.
    for (int i = 3; i + 1 < argc; i += 2)
    {
        if (juce::String (argv[i]) != "--font")
            continue;
        const juce::String spec (argv[i + 1]);
        juce::MemoryBlock data;
        if (! juce::File (spec.fromFirstOccurrenceOf ("=", false, false)).loadFileAsData (data))
        {
            std::cerr << "picgen: cannot read font " << spec << "\n";
            return 1;
        }
        // Data that gives no typeface registers nothing, and font() then uses the default for that
        // name.
        if (auto face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize()))
            fonts[spec.upToFirstOccurrenceOf ("=", false, false)] = juce::Font (face);
    }

    out.createDirectory();
    juce::StringArray lines;
    manifest.readLines (lines);
    int written = 0;
    for (const auto& line : lines)
    {
        // A fresh entry for each line, so that nothing of the line before carries over.
        Entry e;
        juce::String error;
        if (! parse (line, e, error))
        {
            // A bad line ends the run at once; pictures of the lines before it are already
            // written.
            if (error.isNotEmpty())
            {
                std::cerr << "picgen: " << manifest.getFileName() << ": " << error << "\n";
                return 1;
            }
            continue;
        }

        // The image starts fully transparent, which the styles rely on when they leave parts of a
        // frame unpainted.
        juce::Image image (juce::Image::ARGB, e.w, e.h, true);
        {
            Graphics g (image);
            // parse() has already checked the name, so at() finds it.
            const auto draw = styles().at (e.style);
            for (int f = 0; f < e.frames; ++f)
            {
                // Restores clip and transform after each frame. Without it the clips would add up
                // and leave nothing of the second frame, and the scaling some styles apply would
                // reach the next one.
                Graphics::ScopedSaveState state (g);
                // Frames are stacked from top to bottom: with a frame height of 40, frame 2 starts
                // at 80.
                const Rect frame (0.0f, (float) (f * e.frameHeight()), (float) e.w, (float) e.frameHeight());
                // Keeps shadows and glows from spilling into the neighbouring frame.
                g.reduceClipRegion (frame.toNearestInt());
                draw (g, e, f, frame);
            }
        }

        const auto file = out.getChildFile (fileNameFor (e.id));
        // The picture is encoded in memory first, so that it can be compared with the file before
        // anything is written.
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);
        // An unchanged picture keeps its file, so the embedding step after it has nothing to redo.
        juce::MemoryBlock existing;
        const juce::MemoryBlock fresh (png.getData(), png.getDataSize());
        // Writes when the file is missing, unreadable or different. The error branch is reached
        // only if that write fails.
        if (! (file.loadFileAsData (existing) && existing == fresh) && ! file.replaceWithData (fresh.getData(), fresh.getSize()))
        {
            std::cerr << "picgen: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        // Counts unchanged pictures too, so the total is the number of entries handled and not of
        // files touched.
        ++written;
    }
    std::cout << "picgen: " << written << " pictures from " << manifest.getFileName() << "\n";
    return 0;
}
