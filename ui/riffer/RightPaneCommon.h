#pragma once

// What the pages of the riff editor's right pane share: their colours, the caption font, the pictures they take
// by name and the scroll range rule of their vertical bars. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace RightPane
{
inline constexpr juce::uint32 background = 0xff282828;
inline constexpr juce::uint32 buttonStrip = 0xff1e1e1e;

/** The captions' font: DIN Medium 14 in English, FZHei-B01S 14 in Chinese, JUCE's default at 14 otherwise. */
juce::Font captionFont();

/** An embedded picture by its resource name ("IconSelection_png"); a null image when there is none. */
juce::Image picture (const char* name);
/** The picture's bytes for the kit's skinned widgets; null and 0 when there is none. */
const void* pictureData (const char* name, int& size);

/** A caption: white, left-aligned, vertically centred, shortened with an ellipsis. */
void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area);

/** The bar's limits become 0..contentHeight; a visible range reaching past them is moved back inside, else it
    takes the view's height from where it starts. */
void updateScrollRange (juce::ScrollBar& bar, int contentHeight, int viewHeight);
} // namespace RightPane
