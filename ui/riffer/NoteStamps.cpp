/*
 * Draws note bars and labels by rendering each distinct look once into a small picture and then
 * copying its pixels straight into an RGB bitmap. drawBar() splits a bar into glow, band and body;
 * for each, drawLayer() finds the cached set and stamps a left end, a filled middle and a right
 * end, or one whole picture where a bar cannot be split. Body pictures hold coverage instead of
 * colour, so one set serves all colours, while label pictures are kept per colour. The free paint
 * functions draw the same shapes through juce::Graphics and also supply the pictures.
 */
#include "ui/riffer/NoteStamps.h"

#include <cmath>
#include <cstring>

namespace
{
// Edges are placed to the nearest sixteenth of a pixel, and each offset has its own picture.
constexpr int kPhases = 16;
/** Caps on what the caches hold before they start over (a long session of zooms and theme changes). */
constexpr size_t kMaxBarStyles = 256, kMaxShortBars = 1024, kMaxLabels = 512, kMaxLabelPictures = 256;

/** A coordinate as a whole pixel and a sixteenth offset in it. */
std::pair<int, int> split (float v) noexcept
{
    // Rounding down keeps the offset positive left of zero: -0.25 gives pixel -1 and offset 12.
    int whole = (int) std::floor (v);
    int phase = juce::roundToInt ((v - (float) whole) * (float) kPhases);
    // Rounding can reach a whole pixel: 3.98 gives 15.68, rounded to 16, and becomes pixel 4 with
    // offset 0. The offset is used as an index and must stay below 16.
    if (phase == kPhases)
    {
        ++whole;
        phase = 0;
    }
    return { whole, phase };
}

juce::Image blankPicture (int width, int height)
{
    // An image needs at least one pixel each way. It starts out cleared, and crop() relies on
    // untouched pixels having alpha 0.
    return juce::Image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
}

} // namespace

// Height 20 gives 8, height 15 gives 7 and height 10 gives 5.
float noteBarRadius (float height) noexcept { return juce::jmin (height >= 16.0f ? 8.0f : 7.0f, height / 2.0f); }

void paintNoteGlow (juce::Graphics& g, juce::Rectangle<float> r)
{
    // A few fading rings: a blurred shadow per note would cost more than the rest of a paint.
    for (int i = 3; i >= 1; --i)
    {
        const float grow = 2.0f * (float) i;
        // The alpha is the same for each ring; the fading comes from overlap. The outermost 2 px
        // get one coat of 0.09, the next 2 px two coats (about 0.17) and the innermost three
        // (about 0.25).
        g.setColour (juce::Colours::white.withAlpha (0.09f));
        g.fillRoundedRectangle (r.expanded (grow), 4.0f + grow);
    }
}

// Linked ends lean the same way on both sides, the bottom corner lying `slant` px left of the top
// one, so the facing ends of two linked bars run parallel. The links count only for a rounded
// style; otherwise the shape is a plain rectangle. The stroke is centred on the path and reaches
// half a pixel outside `r`.
void paintNoteBarShape (juce::Graphics& g, juce::Rectangle<float> r, const NoteBarStyle& style)
{
    juce::Path outline;
    const float radius = noteBarRadius (r.getHeight());
    const bool leftLinked = style.leftLinked, rightLinked = style.rightLinked;
    if (style.rounded && ! rightLinked && ! leftLinked)
        outline.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius, true, true, true, true);
    else if (style.rounded)
    {
        const float slant = style.slant;
        outline.startNewSubPath (r.getX() + (leftLinked ? slant : radius), r.getY());
        outline.lineTo (r.getRight() - (rightLinked ? 0.0f : radius), r.getY());
        if (rightLinked)
            outline.lineTo (r.getRight() - slant, r.getBottom());
        else
            outline.addRoundedRectangle (r.getRight() - 2.0f * radius, r.getY(), 2.0f * radius, r.getHeight(), radius, radius, false, true, false, true);
        outline.lineTo (r.getX() + (leftLinked ? 0.0f : radius), r.getBottom());
        if (! leftLinked)
            outline.quadraticTo (r.getX(), r.getBottom(), r.getX(), r.getCentreY());
        outline.lineTo (r.getX() + (leftLinked ? slant : radius), r.getY());
        outline.closeSubPath();
    }
    else
        outline.addRectangle (r);
    g.setColour (style.fill);
    g.fillPath (outline);
    g.setColour (style.outline);
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}

namespace
{
const juce::Colour kBandColour = juce::Colours::white.withAlpha ((juce::uint8) 0x40);

// The band of a left-linked bar starts 8 px in. A bar only 6 px wide is left with a band of width
// 0.
juce::Rectangle<float> bandOf (juce::Rectangle<float> r, const NoteBarStyle& s) { return s.leftLinked ? r.withTrimmedLeft (8.0f) : r; }
} // namespace

// The band lies under the bar and shows where the slanted end leaves the rectangle bare. drawBar()
// repeats these layers in the same order and under the same conditions, so a change here has to be
// made there too.
void paintNoteBar (juce::Graphics& g, juce::Rectangle<float> r, juce::Rectangle<float> glowRect, const NoteBarStyle& style)
{
    if (style.glow)
        paintNoteGlow (g, glowRect);
    if (style.rightLinked)
    {
        g.setColour (kBandColour);
        g.fillRect (bandOf (r, style));
    }
    paintNoteBarShape (g, r, style);
}

//==============================================================================
bool NoteStamps::canStamp (juce::Graphics& g) { return g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f; }

// Keeps the smallest rectangle holding all pixels that are not fully transparent, and its offset
// in the image, so that callers go on placing the picture by its uncropped corner. The image must
// be ARGB, since its bytes are read as such.
NoteStamps::Picture NoteStamps::crop (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // Right and bottom are one past the last pixel. If no pixel is found, left stays at the width
    // and right at 0, which the test below recognizes.
    int left = image.getWidth(), right = 0, top = image.getHeight(), bottom = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getAlpha() != 0)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x + 1);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y + 1);
            }
    Picture p;
    // Set for an empty picture too, so a blank one is not rendered again; with its zero size it
    // draws nothing.
    p.made = true;
    if (left >= right)
        return p;
    p.x = left;
    p.y = top;
    p.width = right - left;
    p.height = bottom - top;
    p.pixels.reserve ((size_t) (p.width * p.height));
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            p.pixels.push_back (*reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y)));
    return p;
}

// Here x and y place the corner of the uncropped picture. The clip is the only bound checked
// before writing, so it must lie inside the bitmap.
void NoteStamps::blend (const StampTarget& t, const Picture& p, int x, int y)
{
    // As the renderer draws an ARGB image onto RGB at full opacity.
    const juce::Rectangle<int> placed (x + p.x, y + p.y, p.width, p.height);
    const auto area = placed.getIntersection (t.clip);
    if (area.isEmpty())
        return;
    jassert (t.pixels->pixelStride == (int) sizeof (juce::PixelRGB));
    // Skips what the clip cuts off: a picture placed at 95 with a clip starting at 100 is read
    // from 5 pixels into each row.
    const auto* src = p.pixels.data() + (area.getY() - placed.getY()) * p.width + (area.getX() - placed.getX());
    // The origin is where the bitmap's first pixel lies in the clip's coordinates.
    auto* line = t.pixels->getPixelPointer (area.getX() - t.origin.x, area.getY() - t.origin.y);
    const int width = area.getWidth();
    for (int row = area.getHeight(); --row >= 0; src += p.width, line += t.pixels->lineStride)
    {
        auto* dst = reinterpret_cast<juce::PixelRGB*> (line);
        for (int i = 0; i < width; ++i)
        {
            const auto a = src[i].getAlpha();
            if (a == 0xff)
                dst[i].set (src[i]);
            else if (a != 0)
                dst[i].blend (src[i]);
        }
    }
}

// Red holds the fill's coverage and green the outline's, as drawLayer() packs them. The outline
// comes second so that it lies over the fill.
void NoteStamps::blendCoverage (juce::PixelRGB& dst, juce::PixelARGB coverage, const Paints& paints) noexcept
{
    // As the renderer fills an edge table: an opaque colour at full coverage replaces, others blend by coverage.
    const auto fill = coverage.getRed(), outline = coverage.getGreen();
    if (fill == 0xff)
    {
        if (paints.fill.getAlpha() == 0xff)
            dst.set (paints.fill);
        else
            dst.blend (paints.fill);
    }
    else if (fill != 0)
        dst.blend (paints.fill, fill);
    if (outline == 0xff)
    {
        if (paints.outline.getAlpha() == 0xff)
            dst.set (paints.outline);
        else
            dst.blend (paints.outline);
    }
    else if (outline != 0)
        dst.blend (paints.outline, outline);
}

// Places and clips like blend(), but the picture holds coverage that takes its colours from
// `paints`. Alpha is the larger of the two coverages, so zero means that neither touches the
// pixel.
void NoteStamps::blendCoverage (const StampTarget& t, const Picture& p, int x, int y, const Paints& paints)
{
    const juce::Rectangle<int> placed (x + p.x, y + p.y, p.width, p.height);
    const auto area = placed.getIntersection (t.clip);
    if (area.isEmpty())
        return;
    const auto* src = p.pixels.data() + (area.getY() - placed.getY()) * p.width + (area.getX() - placed.getX());
    auto* line = t.pixels->getPixelPointer (area.getX() - t.origin.x, area.getY() - t.origin.y);
    const int width = area.getWidth();
    for (int row = area.getHeight(); --row >= 0; src += p.width, line += t.pixels->lineStride)
    {
        auto* dst = reinterpret_cast<juce::PixelRGB*> (line);
        for (int i = 0; i < width; ++i)
            if (src[i].getAlpha() != 0)
                blendCoverage (dst[i], src[i], paints);
    }
}

// Colours are left out because glow and band have fixed ones and body pictures hold coverage. The
// last two entries are flags and the slant in sixteenths, which drawLayer() reads back: a rounded
// bar linked on the right with slant 6.5 gives 1 + 4 = 5 and 104. Whatever else comes to change a
// layer's look must join the key, or two looks would share one picture.
NoteStamps::BarKey NoteStamps::keyOf (Layer layer, const NoteBarStyle& s) noexcept
{
    // Only what the layer's pictures depend on.
    if (layer == glowLayer)
        return { layer, 0, 0, s.height, 0, 0 };
    if (layer == bandLayer)
        return { layer, 0, 0, s.height, 0, 0 };
    const bool linked = s.rounded && (s.leftLinked || s.rightLinked);
    return { layer, 0, 0, s.height,
             (s.rounded ? 1 : 0) | (s.rounded && s.leftLinked ? 2 : 0) | (s.rounded && s.rightLinked ? 4 : 0),
             linked ? juce::roundToInt (s.slant * (float) kPhases) : 0 };
}

void NoteStamps::renderLayer (juce::Graphics& g, Layer layer, juce::Rectangle<float> r, const NoteBarStyle& s)
{
    if (layer == glowLayer)
        paintNoteGlow (g, r);
    else if (layer == bandLayer)
    {
        g.setColour (kBandColour);
        g.fillRect (r);
    }
    else
        paintNoteBarShape (g, r, s);
}

NoteStamps::BarSet& NoteStamps::barSet (const BarKey& key)
{
    // A run of layers with the same key skips the map lookup.
    if (lastBar != nullptr && key == lastBarKey)
        return *lastBar;
    // Clearing destroys the set lastBar points to, so lastBar must be assigned again below before
    // it is used. References returned earlier end here too.
    if (bars.size() >= kMaxBarStyles && bars.find (key) == bars.end())
        bars.clear();
    lastBarKey = key;
    lastBar = &bars[key];
    return *lastBar;
}

bool NoteStamps::drawBar (const StampTarget& t, juce::Rectangle<float> r, juce::Rectangle<float> glowRect, const NoteBarStyle& s)
{
    // Pictures exist for horizontal offsets only, so the top must be a whole pixel, the height
    // must equal the style's integer height, and the glow must cover the same rows. The test
    // precedes all drawing: after false, nothing of the bar is on the bitmap.
    if (s.height <= 0 || s.height > 512 || r.getHeight() != (float) s.height || r.getY() != std::floor (r.getY())
        || glowRect.getY() != r.getY() || glowRect.getHeight() != r.getHeight())
        return false;
    if (s.glow)
        drawLayer (t, glowLayer, glowRect, s);
    // An empty band has to be dropped here, because drawLayer() gives a picture at least a
    // sixteenth of a pixel of width.
    if (s.rightLinked && bandOf (r, s).getWidth() > 0.0f)
        drawLayer (t, bandLayer, bandOf (r, s), s);
    drawLayer (t, barLayer, r, s);
    return true;
}

bool NoteStamps::drawLayer (const StampTarget& t, Layer layer, juce::Rectangle<float> r, const NoteBarStyle& s)
{
    const auto key = keyOf (layer, s);
    auto& set = barSet (key);
    // Pixels around the layer its pictures keep (the glow reaches 6 px, an outline half a pixel), and columns from
    // its first (or to its last) whole pixel that differ from its middle: corners, slants, the glow's corners
    // (4 px in) and the antialiased edge.
    const int m = layer == glowLayer ? 8 : 2;
    int c = 2;
    if (layer == glowLayer)
        c = 6;
    else if (layer == barLayer && s.rounded)
    {
        // A linked bar's unlinked right end is a box of twice the radius, its inner side stroked too.
        const float radius = noteBarRadius ((float) s.height);
        const bool linked = (std::get<4> (key) & 6) != 0;
        // At height 20 the radius is 8: an unlinked bar gets 8 + 1 = 9 columns, one linked with
        // slant 6 gets max(16, 6) + 2 = 18.
        c = (int) std::ceil (linked ? juce::jmax (2.0f * radius, (float) std::get<5> (key) / (float) kPhases) : radius) + (linked ? 2 : 1);
    }
    const int h = s.height, y = (int) r.getY();
    auto shape = s;
    // Taken from the key instead of the style, so the cached picture does not depend on which bar
    // asked for it first.
    shape.slant = (float) std::get<5> (key) / (float) kPhases;
    // Coverage pictures are drawn in opaque white: fill into one picture, outline into another.
    if (layer == barLayer)
        shape.fill = shape.outline = juce::Colours::white;
    // Draws the layer on a blank picture with `m` spare rows above and below. Glow and band come
    // back as finished colours; the body comes back as two coverages packed into one image.
    const auto paint = [&] (int width, juce::Rectangle<float> at)
    {
        auto image = blankPicture (width, h + 2 * m);
        if (layer != barLayer)
        {
            juce::Graphics g (image);
            renderLayer (g, layer, at, shape);
            return image;
        }
        auto outline = blankPicture (width, h + 2 * m);
        {
            auto fillOnly = shape, outlineOnly = shape;
            fillOnly.outline = juce::Colours::transparentBlack;
            outlineOnly.fill = juce::Colours::transparentBlack;
            // Both contexts end with this block, so their drawing is done before the pixels are
            // read.
            juce::Graphics fg (image), og (outline);
            paintNoteBarShape (fg, at, fillOnly);
            paintNoteBarShape (og, at, outlineOnly);
        }
        juce::Image::BitmapData fd (image, juce::Image::BitmapData::readWrite), od (outline, juce::Image::BitmapData::readOnly);
        for (int py = 0; py < image.getHeight(); ++py)
            for (int px = 0; px < image.getWidth(); ++px)
            {
                auto* f = reinterpret_cast<juce::PixelARGB*> (fd.getPixelPointer (px, py));
                const auto a = f->getAlpha(), b = reinterpret_cast<const juce::PixelARGB*> (od.getPixelPointer (px, py))->getAlpha();
                // Opaque white leaves the plain coverage in alpha. Fill 200 and outline 90 are
                // stored as alpha 200, red 200, green 90; taking the larger as alpha makes crop()
                // keep pixels that only one of them touches.
                f->setARGB ((juce::uint8) juce::jmax (a, b), a, b, 0);
            }
        return image;
    };
    const auto render = [&] (int width, juce::Rectangle<float> at) { return crop (paint (width, at)); };
    const Paints paints { s.fill.getPixelARGB(), s.outline.getPixelARGB() };
    const auto stampPicture = [&] (const Picture& picture, int px, int py)
    {
        if (layer == barLayer)
            blendCoverage (t, picture, px, py, paints);
        else
            blend (t, picture, px, py);
    };
    const auto [x0, p] = split (r.getX());
    const auto [x1, q] = split (r.getRight());
    // Long enough that the middle lies clear of both ends' pictures: the layer is drawn that long.
    const float length = (float) (2 * c + 2 * m + 32);
    // A bar linked on the left only is a triangle to its right end's box: it does not split into ends.
    const bool splits = ! (layer == barLayer && (std::get<4> (key) & 6) == 2);
    // Each end takes `c` columns. With c = 9, x0 = 100 and x1 = 140 the left picture reaches
    // column 108, the middle covers 109 to 131 and the right picture starts at 132. At a distance
    // of 17 the middle is empty and the ends just meet.
    if (splits && x1 - x0 >= 2 * c - 1)
    {
        auto& left = set.left[(size_t) p];
        // The bar is drawn longer than the picture is wide, so its far end falls outside and only
        // the left end remains.
        if (! left.made)
            left = render (m + c, { (float) m + (float) p / kPhases, (float) m, length, (float) h });
        auto& right = set.right[(size_t) q];
        // The bar starts left of the picture and its right edge lands at c - 1 + q/16. Stamped at
        // x1 - c + 1, that edge comes to x1 + q/16.
        if (! right.made)
            right = render (c + m, { (float) (c - 1) + (float) q / kPhases - length, (float) m, length, (float) h });
        if (! set.middleMade)
        {
            // Between the two ends lie 8 more columns, so the centre column is clear of both. It
            // does not depend on the offset, and one middle serves all sixteen.
            const int width = 2 * (c + m) + 8;
            const auto bar = paint (width, { (float) m, (float) m, (float) (width - 2 * m), (float) h });
            const juce::Image::BitmapData data (bar, juce::Image::BitmapData::readOnly);
            for (int row = 0; row < bar.getHeight(); ++row)
            {
                const auto colour = *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (width / 2, row));
                if (colour.getAlpha() == 0)
                    continue;
                // Neighbouring rows of equal colour join into one run, so the plain inside of a
                // bar is filled in one go.
                if (! set.middle.empty() && set.middle.back().colour.getNativeARGB() == colour.getNativeARGB() && set.middle.back().top + set.middle.back().height == row)
                    ++set.middle.back().height;
                else
                    set.middle.push_back ({ row, 1, colour });
            }
            set.middleMade = true;
        }
        stampPicture (left, x0 - m, y - m);
        // Starts at the picture's top including the margin, because the runs count their rows from
        // there.
        const juce::Rectangle<int> middle (x0 + c, y - m, x1 - c + 1 - (x0 + c), h + 2 * m);
        const auto visible = middle.getIntersection (t.clip);
        if (! visible.isEmpty())
            for (const auto& run : set.middle)
            {
                const int top = juce::jmax (visible.getY(), middle.getY() + run.top);
                const int bottom = juce::jmin (visible.getBottom(), middle.getY() + run.top + run.height);
                if (top >= bottom)
                    continue;
                auto colour = run.colour;
                const int width = visible.getWidth();
                auto* line = t.pixels->getPixelPointer (visible.getX() - t.origin.x, top - t.origin.y);
                if (layer == barLayer && colour.getRed() == 0xff && paints.fill.getAlpha() == 0xff)
                {
                    // Fully filled rows come out one colour whatever lay under them.
                    juce::PixelRGB pixel;
                    // The pixel needs no starting value: full coverage with an opaque fill
                    // replaces it before the outline is blended. The result is opaque and takes
                    // the row-copying path below.
                    blendCoverage (pixel, colour, paints);
                    colour = juce::PixelARGB (0xff, pixel.getRed(), pixel.getGreen(), pixel.getBlue());
                }
                else if (layer == barLayer)
                {
                    // Partial coverage or a translucent fill depends on what lies beneath, so each
                    // pixel is mixed on its own.
                    for (int row = top; row < bottom; ++row, line += t.pixels->lineStride)
                    {
                        auto* dst = reinterpret_cast<juce::PixelRGB*> (line);
                        for (int i = 0; i < width; ++i)
                            blendCoverage (dst[i], colour, paints);
                    }
                    continue;
                }
                if (colour.getAlpha() == 0xff)
                {
                    // One row set pixel by pixel, the others copied from it.
                    auto* first = reinterpret_cast<juce::PixelRGB*> (line);
                    for (int i = 0; i < width; ++i)
                        first[i].set (colour);
                    for (int row = top + 1; row < bottom; ++row)
                        std::memcpy (line + (row - top) * t.pixels->lineStride, first, (size_t) width * sizeof (juce::PixelRGB));
                }
                else
                    for (int row = top; row < bottom; ++row, line += t.pixels->lineStride)
                    {
                        auto* dst = reinterpret_cast<juce::PixelRGB*> (line);
                        for (int i = 0; i < width; ++i)
                            dst[i].blend (colour);
                    }
            }
        stampPicture (right, x1 - c + 1, y - m);
        return true;
    }
    // Too short for two ends: one picture per width (in sixteenths) and offset.
    const int width16 = juce::jmax (1, juce::roundToInt (r.getWidth() * (float) kPhases));
    // Cleared before the reference below is taken, which would otherwise be left dangling.
    if (set.whole.size() >= kMaxShortBars)
        set.whole.clear();
    // The offset is below 16, so width and offset share one number without clashing: 5.5 px at
    // offset 8 gives 88 * 16 + 8 = 1416.
    auto& whole = set.whole[width16 * kPhases + p];
    if (! whole.made)
    {
        const float x = (float) m + (float) p / kPhases;
        const float w = (float) width16 / kPhases;
        whole = render ((int) std::ceil (x + w) + m + 1, { x, (float) m, w, (float) h });
    }
    stampPicture (whole, x0 - m, y - m);
    return true;
}

//==============================================================================
void NoteStamps::setLabelFont (const juce::Font& f)
{
    // Widths, glyph offsets and pictures all belong to one font, so a different one empties them,
    // while setting the same font again keeps them.
    if (f == font)
        return;
    font = f;
    labels.clear();
}

NoteStamps::Label& NoteStamps::label (const juce::String& text)
{
    auto found = labels.find (text);
    if (found != labels.end())
        return found->second;
    if (labels.size() >= kMaxLabels)
        labels.clear();
    auto& l = labels[text];
    l.width = font.getStringWidthFloat (text);
    juce::Array<int> glyphs;
    // The offsets hold one entry more than there are glyphs, the last being the text's right end.
    // drawLabel() reads a glyph's right edge from the entry after it.
    font.getGlyphPositions (text, glyphs, l.offsets);
    return l;
}

// True also covers having nothing to draw: empty text, a box outside the clip, or no glyph that
// fits. False means that nothing was drawn and the caller has to draw the text itself.
bool NoteStamps::drawLabel (const StampTarget& t, const juce::String& text, juce::Colour colour, juce::Rectangle<float> box)
{
    if (text.isEmpty())
        return true;
    // Label pictures have no vertical offsets either, so top and height must be whole.
    if (box.getY() != std::floor (box.getY()) || box.getHeight() != std::floor (box.getHeight()) || box.getHeight() > 512.0f)
        return false;
    auto& l = label (text);
    const auto area = box.withWidth (juce::jmin (l.width, box.getWidth()));
    // Tested before a picture is rendered, so a label outside the clip costs only its measuring.
    if (! t.clip.intersects (area.getSmallestIntegerContainer()))
        return true;
    // The glyphs drawText keeps: those ending within a pixel of the width.
    int kept = 0;
    // With offsets 0, 7, 14, 21 and a width of 15 the limit is 16: the glyphs ending at 7 and 14
    // stay, the one ending at 21 goes, and `kept` is 2.
    while (kept + 1 < l.offsets.size() && l.offsets[kept + 1] <= area.getWidth() + 1.0f)
        ++kept;
    if (kept == 0)
        return true;
    const auto [x, p] = split (area.getX());
    const int h = (int) area.getHeight();
    // Leaves room for glyphs taller than the box; crop() trims what stays blank.
    const int pad = (int) std::ceil (font.getHeight()) + 2;
    if (l.pictures.size() >= kMaxLabelPictures)
        l.pictures.clear();
    // The colour is in the key because these pictures hold finished colours. The box width is not:
    // left-aligned text with the same glyphs kept looks the same at any width.
    auto& picture = l.pictures[{ kept, p, h, colour.getARGB() }];
    if (! picture.made)
    {
        juce::Image image (juce::Image::ARGB, 2 + (int) std::ceil (l.offsets[kept]) + 4, h + 2 * pad, true);
        {
            juce::Graphics pg (image);
            pg.setColour (colour);
            pg.setFont (font);
            pg.drawText (text, juce::Rectangle<float> (2.0f + (float) p / kPhases, (float) pad, area.getWidth(), area.getHeight()),
                         juce::Justification::centredLeft, false);
        }
        picture = crop (image);
    }
    // Takes back the 2 px and `pad` px margins the text was drawn with.
    blend (t, picture, x - 2, (int) area.getY() - pad);
    return true;
}
