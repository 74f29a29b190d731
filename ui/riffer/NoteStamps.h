#pragma once

// The note maps' bars and labels stamped from small cached pictures. Filling and stroking a path per bar and laying
// out a label's glyphs per note cost most of a paint once hundreds of notes are in view; a picture drawn at a whole
// pixel is a plain blend. A bar is its left end, a middle of one-colour rows and its right end; each end is drawn
// at one of 16 sub-pixel offsets, so its edges land within 1/32 px of the path's. Bars too short for two ends are
// one picture per width. Labels are a picture per text, glyphs kept and offset.
//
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
};

/** Corner radius of a bar of this height. */
float noteBarRadius (float height) noexcept;
/** The rings of the glow around r. */
void paintNoteGlow (juce::Graphics& g, juce::Rectangle<float> r);
/** The bar's fill and outline; a linked end slants toward its neighbour. */
void paintNoteBarShape (juce::Graphics& g, juce::Rectangle<float> r, const NoteBarStyle& style, bool leftLinked, bool rightLinked);

class NoteStamps
{
public:
    /** The context draws at one device pixel per unit. */
    static bool canStamp (juce::Graphics& g);

    /** Draws the glow (when the style has it) and the bar at r, as paintNoteGlow and paintNoteBarShape would
        (unlinked); false when r is not on whole pixels vertically (nothing drawn then). */
    bool drawBar (juce::Graphics& g, juce::Rectangle<float> r, const NoteBarStyle& style);

    /** The labels' font; a new one empties the label pictures. */
    void setLabelFont (const juce::Font& f);
    /** The label's width in the label font. */
    float textWidth (const juce::String& text);
    /** As Graphics::drawText (text, area, centredLeft, false) in the label font and colour; false when the area is
        not on whole pixels vertically (nothing drawn then). */
    bool drawLabel (juce::Graphics& g, const juce::String& text, juce::Colour colour, juce::Rectangle<float> area);

private:
    struct Run
    {
        int top, height;
        juce::Colour colour;
    };
    struct BarSet
    {
        std::array<juce::Image, 16> left, right;
        std::vector<Run> middle;
        bool middleMade = false;
        std::map<int, juce::Image> whole;
    };
    using BarKey = std::tuple<juce::uint32, juce::uint32, int, int>;
    struct Label
    {
        float width = 0.0f;
        juce::Array<float> offsets;
        std::map<std::tuple<int, int, int, juce::uint32>, juce::Image> pictures;
    };

    BarSet& barSet (const NoteBarStyle& style);
    Label& label (const juce::String& text);

    std::map<BarKey, BarSet> bars;
    BarKey lastBarKey {};
    BarSet* lastBar = nullptr;
    std::map<juce::String, Label> labels;
    juce::Font font;
};
