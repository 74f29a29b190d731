#include "ui/riffer/NoteStamps.h"

#include <cmath>

namespace
{
constexpr int kPhases = 16;
/** Caps on what the caches hold before they start over (a long session of zooms and theme changes). */
constexpr size_t kMaxBarStyles = 256, kMaxShortBars = 1024, kMaxLabels = 512, kMaxLabelPictures = 256;

/** A coordinate as a whole pixel and a sixteenth offset in it. */
std::pair<int, int> split (float v) noexcept
{
    int whole = (int) std::floor (v);
    int phase = juce::roundToInt ((v - (float) whole) * (float) kPhases);
    if (phase == kPhases)
    {
        ++whole;
        phase = 0;
    }
    return { whole, phase };
}

/** Pixels around a bar its picture keeps: the glow reaches 6 px, the outline half a pixel. */
int marginOf (const NoteBarStyle& s) noexcept { return s.glow ? 8 : 2; }

/** Columns from a bar's first (or to its last) whole pixel that differ from its middle: the corners, the glow's
    corners (4 px in) and the antialiased edge. */
int endColumnsOf (const NoteBarStyle& s) noexcept
{
    int c = s.rounded ? (int) std::ceil (noteBarRadius ((float) s.height)) + 2 : 2;
    return s.glow ? juce::jmax (c, 6) : c;
}

juce::Image renderBar (int width, int height, juce::Rectangle<float> r, const NoteBarStyle& s)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    if (s.glow)
        paintNoteGlow (g, r);
    paintNoteBarShape (g, r, s, false, false);
    return image;
}

void stamp (juce::Graphics& g, const juce::Image& image, int x, int y)
{
    g.setColour (juce::Colours::black);   // pictures are drawn at the context's opacity
    g.drawImageAt (image, x, y);
}
} // namespace

float noteBarRadius (float height) noexcept { return juce::jmin (height >= 16.0f ? 8.0f : 7.0f, height / 2.0f); }

void paintNoteGlow (juce::Graphics& g, juce::Rectangle<float> r)
{
    // A few fading rings: a blurred shadow per note would cost more than the rest of a paint.
    for (int i = 3; i >= 1; --i)
    {
        const float grow = 2.0f * (float) i;
        g.setColour (juce::Colours::white.withAlpha (0.09f));
        g.fillRoundedRectangle (r.expanded (grow), 4.0f + grow);
    }
}

void paintNoteBarShape (juce::Graphics& g, juce::Rectangle<float> r, const NoteBarStyle& style, bool leftLinked, bool rightLinked)
{
    juce::Path outline;
    const float radius = noteBarRadius (r.getHeight());
    if (style.rounded && ! rightLinked && ! leftLinked)
        outline.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius, true, true, true, true);
    else if (style.rounded)
    {
        // A linked end slants toward its neighbour over 8 px.
        const float slant = juce::jmin (8.0f, r.getWidth() / 3.0f);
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

//==============================================================================
bool NoteStamps::canStamp (juce::Graphics& g) { return g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f; }

NoteStamps::BarSet& NoteStamps::barSet (const NoteBarStyle& s)
{
    const BarKey key { s.fill.getARGB(), s.outline.getARGB(), s.height, (s.glow ? 1 : 0) | (s.rounded ? 2 : 0) };
    if (lastBar != nullptr && key == lastBarKey)
        return *lastBar;
    if (bars.size() >= kMaxBarStyles && bars.find (key) == bars.end())
        bars.clear();
    lastBarKey = key;
    lastBar = &bars[key];
    return *lastBar;
}

bool NoteStamps::drawBar (juce::Graphics& g, juce::Rectangle<float> r, const NoteBarStyle& s)
{
    if (s.height <= 0 || s.height > 512 || r.getHeight() != (float) s.height || r.getY() != std::floor (r.getY()))
        return false;
    auto& set = barSet (s);
    const int m = marginOf (s), c = endColumnsOf (s), h = s.height, y = (int) r.getY();
    const auto [x0, p] = split (r.getX());
    const auto [x1, q] = split (r.getRight());
    // Long enough that the bar's middle lies clear of both ends' pictures: the shape is drawn that long.
    const float length = (float) (2 * c + 2 * m + 32);
    if (x1 - x0 >= 2 * c - 1)
    {
        auto& left = set.left[(size_t) p];
        if (! left.isValid())
            left = renderBar (m + c, h + 2 * m, { (float) m + (float) p / kPhases, (float) m, length, (float) h }, s);
        auto& right = set.right[(size_t) q];
        if (! right.isValid())
            right = renderBar (c + m, h + 2 * m, { (float) (c - 1) + (float) q / kPhases - length, (float) m, length, (float) h }, s);
        if (! set.middleMade)
        {
            const int width = 2 * (c + m) + 8;
            const auto bar = renderBar (width, h + 2 * m, { (float) m, (float) m, (float) (width - 2 * m), (float) h }, s);
            for (int row = 0; row < bar.getHeight(); ++row)
            {
                const auto colour = bar.getPixelAt (width / 2, row);
                if (colour.getAlpha() == 0)
                    continue;
                if (! set.middle.empty() && set.middle.back().colour == colour && set.middle.back().top + set.middle.back().height == row)
                    ++set.middle.back().height;
                else
                    set.middle.push_back ({ row, 1, colour });
            }
            set.middleMade = true;
        }
        stamp (g, left, x0 - m, y - m);
        const int middleX = x0 + c, middleWidth = x1 - c + 1 - middleX;
        if (middleWidth > 0)
            for (const auto& run : set.middle)
            {
                g.setColour (run.colour);
                g.fillRect (middleX, y - m + run.top, middleWidth, run.height);
            }
        stamp (g, right, x1 - c + 1, y - m);
        return true;
    }
    // Too short for two ends: one picture per width (in sixteenths) and offset.
    const int width16 = juce::jmax (1, juce::roundToInt (r.getWidth() * (float) kPhases));
    if (set.whole.size() >= kMaxShortBars)
        set.whole.clear();
    auto& whole = set.whole[width16 * kPhases + p];
    if (! whole.isValid())
    {
        const float x = (float) m + (float) p / kPhases;
        const float w = (float) width16 / kPhases;
        whole = renderBar ((int) std::ceil (x + w) + m + 1, h + 2 * m, { x, (float) m, w, (float) h }, s);
    }
    stamp (g, whole, x0 - m, y - m);
    return true;
}

//==============================================================================
void NoteStamps::setLabelFont (const juce::Font& f)
{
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
    font.getGlyphPositions (text, glyphs, l.offsets);
    return l;
}

float NoteStamps::textWidth (const juce::String& text) { return label (text).width; }

bool NoteStamps::drawLabel (juce::Graphics& g, const juce::String& text, juce::Colour colour, juce::Rectangle<float> area)
{
    if (text.isEmpty())
        return true;
    if (area.getY() != std::floor (area.getY()) || area.getHeight() != std::floor (area.getHeight()) || area.getHeight() > 512.0f)
        return false;
    if (! g.getClipBounds().intersects (area.getSmallestIntegerContainer()))
        return true;
    auto& l = label (text);
    // The glyphs drawText keeps: those ending within a pixel of the width.
    int kept = 0;
    while (kept + 1 < l.offsets.size() && l.offsets[kept + 1] <= area.getWidth() + 1.0f)
        ++kept;
    if (kept == 0)
        return true;
    const auto [x, p] = split (area.getX());
    const int h = (int) area.getHeight();
    const int pad = (int) std::ceil (font.getHeight()) + 2;
    if (l.pictures.size() >= kMaxLabelPictures)
        l.pictures.clear();
    auto& picture = l.pictures[{ kept, p, h, colour.getARGB() }];
    if (! picture.isValid())
    {
        picture = juce::Image (juce::Image::ARGB, 2 + (int) std::ceil (l.offsets[kept]) + 4, h + 2 * pad, true);
        juce::Graphics pg (picture);
        pg.setColour (colour);
        pg.setFont (font);
        pg.drawText (text, juce::Rectangle<float> (2.0f + (float) p / kPhases, (float) pad, area.getWidth(), area.getHeight()),
                     juce::Justification::centredLeft, false);
    }
    stamp (g, picture, x - 2, (int) area.getY() - pad);
    return true;
}
