/*
 * Caption font, embedded pictures and scroll range arithmetic for the right pane's pages. The font
 * is chosen from the language index on every call, and picture() decodes the bytes pictureData()
 * finds through JUCE's image cache, so drawing the same picture again needs no new decoding.
 */
#include "ui/riffer/RightPaneCommon.h"

#include "core/base/Language.h"
#include "tables/FontTables.h"
#include "ui/kit/KQFonts.h"

#include <ZevPictures.h>

namespace RightPane
{
juce::Font captionFont()
{
    switch (getLanguageIndex())
    {
        case 0: return getFont (KQFontSpec { "DINPro", "Medium", 14.0f });
        case 1: return getFont (kFontFzHeiRegular14);
        default: return juce::Font (14.0f);
    }
}

const void* pictureData (const char* name, int& size)
{
    size = 0;
    const auto* data = ZevPictures::getNamedResource (name, size);
    if (data == nullptr)
        size = 0;
    return data;
}

juce::Image picture (const char* name)
{
    int size = 0;
    const auto* data = pictureData (name, size);
    return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}

void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    g.setColour (juce::Colours::white);
    g.setFont (captionFont());
    g.drawText (text, area, juce::Justification::centredLeft, true);
}

void updateScrollRange (juce::ScrollBar& bar, int contentHeight, int viewHeight)
{
    // Read before the limits change, because setRangeLimits may already move the bar's current
    // range. With content 500, view 200 and a visible range of 400 to 600, the end lies past 500,
    // so the start becomes 300 and the length stays 200.
    const auto visible = bar.getCurrentRange();
    bar.setRangeLimits (0.0, (double) contentHeight, juce::sendNotificationSync);
    if (visible.getEnd() > contentHeight)
    {
        const double start = juce::jmax (contentHeight - viewHeight, 0);
        if (start != visible.getStart())
            bar.setCurrentRange (start, visible.getLength(), juce::sendNotificationSync);
    }
    else
        bar.setCurrentRange (visible.getStart(), (double) viewHeight, juce::sendNotificationSync);
}
} // namespace RightPane
