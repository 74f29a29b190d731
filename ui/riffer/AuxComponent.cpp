/*
 * Turns a zoom factor into two row ranges that both paint and getRow work from, so the frames stay
 * level with the ranges callers are told; mouse clicks pass through to what lies beneath.
 */
#include "ui/riffer/AuxComponent.h"

#include "ui/riffer/RifferImages.h"

AuxComponent::AuxComponent (const float* zoom) : verticalZoom (zoom)
{
    setInterceptsMouseClicks (false, false);
    setVerticalZoom (verticalZoom != nullptr ? *verticalZoom : 1.0f);
}

void AuxComponent::setVerticalZoom (float zoom)
{
    // Casting a non-finite float to int is undefined, so such a zoom gives two empty rows instead.
    // Zoom 0.9375 gives 45 px: rows 0 to 23 and 23 to 45, height 50.
    const int total = std::isfinite (zoom) && zoom > 0.0f ? (int) (zoom * 48.0f) : 0;
    const int second = total / 2;
    const int first = total - second;
    rows[0] = { 0, first };
    rows[1] = { first, first + second };
    setBounds (getX(), getY(), 74, rows[1].getEnd() + 5);
}

void AuxComponent::paint (juce::Graphics& g)
{
    const int x = getWidth() - 30;
    for (int row = 0; row < 2; ++row)
    {
        const auto r = rows[(size_t) row];
        // Centred in its row when the row is taller than the frame.
        const int y = r.getLength() > 20 ? r.getStart() + (r.getLength() - 20) / 2 : r.getStart();
        g.setColour (juce::Colour (0xff5a5a5a));
        g.drawRoundedRectangle ((float) x + 0.5f, (float) y + 0.5f, 19.0f, 19.0f, 1.5f, 1.0f);
        const auto image = RifferImages::rowMark (row == 0 ? 0 : 1);
        if (image.isValid())
            g.drawImage (image, x, y, image.getWidth() / 2, image.getHeight() / 2, 0, 0, image.getWidth(), image.getHeight());
    }
}
