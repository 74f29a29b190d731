/*
 * Loads embedded pictures through JUCE's cache, draws them at half size and does the frame
 * arithmetic for picture strips.
 */
#include "ui/kit/KQImageControl.h"

juce::Image loadCachedImage (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageCache::getFromMemory (data, size);
}

void drawImageHalfSize (juce::Graphics& g, int x, int y, const juce::Image& image)
{
    if (! image.isValid())
        return;
    g.drawImage (image, x, y, image.getWidth() / 2, image.getHeight() / 2, 0, 0, image.getWidth(), image.getHeight());
}

namespace KQFrames
{
int countFor (int pictureHeight, int widgetHeight) noexcept
{
    // A strip 240 pixels high on a widget 40 high has 240 / 80 = 3 frames.
    return widgetHeight > 0 ? pictureHeight / (2 * widgetHeight) : 0;
}

int frameForValue (double value, double minimum, double maximum, int frames) noexcept
{
    // Written as a negation so that a NaN bound also gives frame 0.
    if (frames < 2 || ! (maximum > minimum))
        return 0;
    // Value 5 in 0 to 10 with 4 frames gives 0.5 x 3 = 1.5, so frame 1.
    const auto k = (int) ((value - minimum) / (maximum - minimum) * (frames - 1));
    return juce::jlimit (0, frames - 1, k);
}

juce::Rectangle<int> sourceOf (const juce::Image& strip, int index, int frames) noexcept
{
    if (frames <= 0)
        return {};
    const auto h = strip.getHeight() / frames;
    return { 0, index * h, strip.getWidth(), h };
}
} // namespace KQFrames

KQImageControl::KQImageControl (const void* imageData, int imageSize)
    : image (loadCachedImage (imageData, imageSize))
{
}
