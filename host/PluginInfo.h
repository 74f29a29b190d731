#pragma once

// The product information in the host's bottom row: the chosen product's name and one-line description,
// and a "Product Page>>" link to its page on the maker's site, placed just after the description. Message
// thread only.

#include "host/HostWidgets.h"
#include "host/ProductTable.h"

#include <functional>

namespace tessary
{
class PluginInfo : public MouseTransparentComponent,
                   public KQImageControl
{
public:
    PluginInfo();

    /** Shows the product of a plug-in name (a key of the product table, exact case); a name the table lacks
        empties the texts and leaves the link where it was. */
    void setProduct (const juce::String& pluginName);

    const juce::String& getProductName() const noexcept { return productName; }
    const juce::String& getProductDescription() const noexcept { return productDescription; }
    const juce::String& getProductPageUrl() const noexcept { return productPageUrl; }
    KQClickButton& getProductPageButton() noexcept { return productPageButton; }

    /** Opens an address in the user's web browser; replaceable for tests. */
    std::function<void (const juce::String&)> openUrl;

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    KQClickButton productPageButton;
    juce::String productName;
    juce::String productDescription;
    juce::String productPageUrl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginInfo)
};
} // namespace tessary
