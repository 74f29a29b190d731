#pragma once

// The icon glyphs of the generated pictures, drawn as vector shapes in a unit square (0..1, y down) and
// placed into a box. A name without a drawing of its own is written as a short text label instead.

#include <juce_graphics/juce_graphics.h>

namespace picgen
{
/** Where a glyph is drawn and in which colour; `font` writes text glyphs ("text:..." and unknown names). */
struct GlyphStyle
{
    juce::Colour colour;
    juce::Font font;
    float stroke = 0.085f; // in units of the box side
};

/** True when `name` has a vector drawing (text glyphs do not). */
bool hasDrawing (const juce::String& name);

/** Draws glyph `name` centred in `box` (a square is used; the shorter side). */
void drawGlyph (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> box, const GlyphStyle& style);
} // namespace picgen
