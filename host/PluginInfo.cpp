/*
 * Looks up a plug-in name in the product table and shows the product's texts with a link after
 * them. setProduct copies the texts, then lays out and repaints; the link's click handler reads
 * the stored address at the moment of the click, so it needs no update when the product changes.
 * resized measures the description with the same font that paint draws it in, and the link's
 * position depends on that match.
 */
#include "host/PluginInfo.h"

#include "host/HostFonts.h"
#include "host/HostSystem.h"

#include <TessaryPictures.h>

#include <cmath>

namespace tessary
{
PluginInfo::PluginInfo()
    : KQImageControl (TessaryPictures::InfoIcon_png, TessaryPictures::InfoIcon_pngSize),
      productPageButton (nullptr, nullptr, 0, TRANS ("Product Page>>"))
{
    openUrl = openInWebBrowser;
    productPageButton.font = getBaseFont (16.0f);
    productPageButton.setTextJustification (juce::Justification::centred);
    productPageButton.textColour = juce::Colour (0xff787878);
    productPageButton.setTitle (TRANS ("Product Page>>"));
    productPageButton.onClick = [this]
    {
        if (openUrl)
            openUrl (productPageUrl);
    };
    addAndMakeVisible (productPageButton);
    setTitle (TRANS ("Product information"));
}

void PluginInfo::setProduct (const juce::String& pluginName)
{
    // An unknown name gives null, and the texts are then cleared so that nothing of the previous
    // product remains.
    if (const auto* product = findProduct (pluginName))
    {
        productName = product->productName;
        productDescription = product->description;
        productPageUrl = product->productPageUrl;
    }
    else
    {
        productName.clear();
        productDescription.clear();
        productPageUrl.clear();
    }
    setDescription (productDescription);
    // Called directly because the link's place depends on the text, which changes without a change
    // of bounds.
    resized();
    repaint();
}

void PluginInfo::resized()
{
    if (productName.isEmpty())
        return;
    const auto width = fontForText (getBaseFont (16.0f), productDescription).getStringWidthFloat (productDescription);
    // At least 100 wide, and wide enough for its whole caption.
    const auto caption = productPageButton.getButtonText();
    const auto captionWidth = fontForText (productPageButton.font, caption).getStringWidthFloat (caption);
    // The description is drawn from 56, so 64 leaves a gap of about 8. A description 200.3 wide
    // puts the link at 201 + 64 = 265, and a caption 90 wide still gets the minimum of 100.
    productPageButton.setBounds ((int) std::ceil (width) + 64, 48, juce::jmax (100, (int) std::ceil (captionWidth) + 2), 16);
}

void PluginInfo::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (juce::Colour (0xff4b4b4b));
    g.drawRect (0, 0, w, h, 1);
    g.setColour (juce::Colour (0xff3c3c3c));
    g.fillRect (1, 1, juce::jmax (0, w - 2), juce::jmax (0, h - 2));
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (image, juce::Rectangle<int> (20, 35, 16, 16).toFloat());
    }
    g.setColour (juce::Colour (0xff787878));
    g.setFont (fontForText (getBaseFont (18.0f), productName));
    g.drawText (productName, 56, 24, w - 56, 18, juce::Justification::centredLeft, true);
    g.setFont (fontForText (getBaseFont (16.0f), productDescription));
    g.drawText (productDescription, 56, 48, w - 56, 16, juce::Justification::centredLeft, true);
}
} // namespace tessary
