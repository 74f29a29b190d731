#include "host/PluginInfo.h"

#include "host/HostFonts.h"

#include <TessaryPictures.h>

namespace tessary
{
PluginInfo::PluginInfo() : KQImageControl (TessaryPictures::InfoIcon_png, TessaryPictures::InfoIcon_pngSize)
{
    setTitle (TRANS ("Product information"));
}

void PluginInfo::setProduct (const juce::String& pluginName)
{
    const auto* product = findProduct (pluginName);
    if (product == nullptr)
        product = &kDefaultProduct;
    name = product->productName.isNotEmpty() ? product->productName : pluginName;
    description = product->description;
    setDescription (description);
    repaint();
}

void PluginInfo::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff4b4b4b));
    g.setColour (juce::Colour (0xff3c3c3c));
    g.fillRect (getLocalBounds().reduced (1));
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (image, juce::Rectangle<int> (20, 35, 16, 16).toFloat());
    }
    g.setColour (juce::Colour (0xff787878));
    g.setFont (fontForText (getBaseFont (18), name));
    g.drawText (name, 56, 24, getWidth() - 56, 18, juce::Justification::centredLeft, true);
    g.setFont (fontForText (getBaseFont (16), description));
    g.drawText (description, 56, 48, getWidth() - 56, 16, juce::Justification::centredLeft, true);
}
} // namespace tessary
