#pragma once

// The product information in the host's bottom row: the chosen product's name and description. Message
// thread only.

#include "host/HostWidgets.h"
#include "host/ProductTable.h"

namespace tessary
{
class PluginInfo : public MouseTransparentComponent,
                   public KQImageControl
{
public:
    PluginInfo();

    /** Shows the product of a plug-in name (the default row's empty texts when the table lacks it). */
    void setProduct (const juce::String& pluginName);
    const juce::String& getProductName() const noexcept { return name; }

    void paint (juce::Graphics&) override;

private:
    juce::String name, description;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginInfo)
};
} // namespace tessary
