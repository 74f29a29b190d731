#pragma once

// The note maps' bars and labels stamped from small cached pictures. Filling and stroking a path per bar and laying
// out a label's glyphs per note cost most of a paint once hundreds of notes are in view; a picture drawn at a whole
// pixel is a plain blend. A bar is its left end, a middle of one-colour rows and its right end; each end is drawn
// at one of 16 sub-pixel offsets, so its edges land within 1/32 px of the path's. Bars too short for two ends are
// one picture per width. Labels are a picture per text, glyphs kept and offset.
//
// Stamps are blended straight into an RGB picture of the map's frame (the renderer's set-up per draw would cost
// more than the blend of a few hundred pixels), as the renderer blends: the caller draws the frame into the context.
// Pictures are made at one device pixel per unit: callers paint the vector shapes in a scaled context (canStamp).
// Message thread only.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <map>
#include <tuple>
#include <vector>

/** How a note bar looks, apart from where it is. */
struct NoteBarStyle
{
    juce::Colour fill, outline;
    /** Whole pixels. */
    int height = 0;
    /** The fading rings around a selected or playing note. */
    bool glow = false;
    /** Rounded ends; a plain rectangle when false (bars too short for the corners). */
    bool rounded = true;
    /** Ends joined to the previous and next note on the string: slanted over `slant` px (rounded bars). A bar
        linked on the right has a light band under it. */
    bool leftLinked = false, rightLinked = false;
    float slant = 8.0f;
};

/** Corner radius of a bar of this height. */
float noteBarRadius (float height) noexcept;
/** The rings of the glow around r. */
void paintNoteGlow (juce::Graphics& g, juce::Rectangle<float> r);
/** The bar's fill and outline (no glow, no band). */
void paintNoteBarShape (juce::Graphics& g, juce::Rectangle<float> r, const NoteBarStyle& style);
/** The glow around glowRect (when the style has it), the band under a bar linked on the right, the bar at r. */
void paintNoteBar (juce::Graphics& g, juce::Rectangle<float> r, juce::Rectangle<float> glowRect, const NoteBarStyle& style);

/** Where stamps land: an RGB bitmap whose pixel (0, 0) is `origin` in map coordinates, clipped to `clip`. */
struct StampTarget
{
    juce::Image::BitmapData* pixels = nullptr;
    juce::Point<int> origin;
    juce::Rectangle<int> clip;
};

class NoteStamps
{
public:
    /** The context draws at one device pixel per unit. */
    static bool canStamp (juce::Graphics& g);

    /** As paintNoteBar; false when r is not on whole pixels vertically (nothing drawn then). */
    bool drawBar (const StampTarget& t, juce::Rectangle<float> r, juce::Rectangle<float> glowRect, const NoteBarStyle& style);

    /** The labels' font; a new one empties the label pictures. */
    void setLabelFont (const juce::Font& f);
    /** As Graphics::drawText (text, box narrowed to the text's width, centredLeft, false) in the label font and
        colour; false when the box is not on whole pixels vertically (nothing drawn then). */
    bool drawLabel (const StampTarget& t, const juce::String& text, juce::Colour colour, juce::Rectangle<float> box);

private:
    /** A rendered picture cropped to its visible pixels (premultiplied); x, y its offset in the rendering. */
    struct Picture
    {
        int x = 0, y = 0, width = 0, height = 0;
        std::vector<juce::PixelARGB> pixels;
        bool made = false;
    };
    static Picture crop (const juce::Image& image);
    static void blend (const StampTarget& t, const Picture& p, int x, int y);
    /** A bar's pictures hold coverage, not colour (red the fill's, green the outline's), so that one set serves
        every fill: the pixels get the fill, then the outline, as the renderer fills the two shapes. */
    struct Paints
    {
        juce::PixelARGB fill, outline;
    };
    static void blendCoverage (juce::PixelRGB& dst, juce::PixelARGB coverage, const Paints& paints) noexcept;
    static void blendCoverage (const StampTarget& t, const Picture& p, int x, int y, const Paints& paints);

    struct Run
    {
        int top, height;
        juce::PixelARGB colour;
    };
    struct BarSet
    {
        std::array<Picture, 16> left, right;
        std::vector<Run> middle;
        bool middleMade = false;
        std::map<int, Picture> whole;
    };
    /** A bar is drawn as layers (glow, band, bar), each from its own pictures. */
    enum Layer { glowLayer, bandLayer, barLayer };
    using BarKey = std::tuple<int, juce::uint32, juce::uint32, int, int, int>;
    static BarKey keyOf (Layer layer, const NoteBarStyle& s) noexcept;
    static void renderLayer (juce::Graphics& g, Layer layer, juce::Rectangle<float> r, const NoteBarStyle& s);
    bool drawLayer (const StampTarget& t, Layer layer, juce::Rectangle<float> r, const NoteBarStyle& s);
    struct Label
    {
        float width = 0.0f;
        juce::Array<float> offsets;
        std::map<std::tuple<int, int, int, juce::uint32>, Picture> pictures;
    };

    BarSet& barSet (const BarKey& key);
    Label& label (const juce::String& text);

    std::map<BarKey, BarSet> bars;
    BarKey lastBarKey {};
    BarSet* lastBar = nullptr;
    std::map<juce::String, Label> labels;
    juce::Font font;
};
