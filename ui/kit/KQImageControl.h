#pragma once

// The skin of every image-drawn widget. Pictures are made at twice the screen resolution and drawn at half
// size; pictures with several looks are vertical strips of equal frames, frame 0 at the top. They are loaded
// through JUCE's image cache by the address of their embedded data, so widgets built from the same data share
// one decoded copy.

#include <juce_gui_basics/juce_gui_basics.h>

/** The picture for embedded data, decoded once per data address through JUCE's image cache. Null data, a
    non-positive size or data that does not decode give a null image. Message thread; may allocate. */
juce::Image loadCachedImage (const void* data, int size);

/** Draws the whole image with its top-left corner at (x, y) at half its pixel size (integer halves); a null
    image draws nothing. Message thread. */
void drawImageHalfSize (juce::Graphics& g, int x, int y, const juce::Image& image);

/** Frame arithmetic of picture strips. Any thread; no allocation. */
namespace KQFrames
{
/** Frames of a strip for a widget `widgetHeight` screen pixels high: picture height / (2 x widget height);
    0 when the widget has no height. */
int countFor (int pictureHeight, int widgetHeight) noexcept;

/** The frame shown for a value of a continuous control: (value - minimum) / (maximum - minimum) x (frames - 1)
    truncated, kept within 0 to frames - 1; 0 for an empty range or fewer than two frames. */
int frameForValue (double value, double minimum, double maximum, int frames) noexcept;

/** Source rectangle of frame `index` in a strip of `frames` equal frames. */
juce::Rectangle<int> sourceOf (const juce::Image& strip, int index, int frames) noexcept;
}

/** The mix-in that holds a widget's skin and the style of the text the widget draws over it. */
class KQImageControl
{
public:
    /** Loads the skin through the image cache; null data leaves the image null. Message thread. */
    KQImageControl (const void* imageData, int imageSize);
    virtual ~KQImageControl() = default;

    juce::Image image;
    juce::Font textFont { 11.0f };
    juce::Colour textColour { 0xffffffff };
    int textOffsetX = 0;
    int textOffsetY = 0;
    juce::Justification textJustification { juce::Justification::centred };

    /** The rectangle a widget of that size writes its text into. */
    juce::Rectangle<int> textArea (int width, int height) const noexcept
    {
        return { textOffsetX, textOffsetY, width, height };
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQImageControl)
};
