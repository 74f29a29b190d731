/*
 * Applies the preset limits to the shared bounded XML reader, so that files and text in memory
 * pass the same size and depth checks.
 */
#include "presets/PresetFiles.h"

#include "presets/PresetPaths.h"

namespace zev::presets
{
namespace
{
constexpr zev::platform::XmlLimits kPresetLimits { kMaxDocumentBytes, kMaxDocumentDepth };
} // namespace

std::unique_ptr<juce::XmlElement> readPresetDocument (const juce::File& file)
{
    return zev::platform::readXmlFile (file, kPresetLimits).document;
}

std::unique_ptr<juce::XmlElement> parsePresetDocument (const juce::String& text)
{
    return zev::platform::parseXmlText (text, kPresetLimits).document;
}

bool writePresetFile (const juce::XmlElement& document, const juce::File& target)
{
    return zev::platform::writeXmlFile (document, target, juce::XmlElement::TextFormat());
}

int readExistingRating (const juce::File& target)
{
    // Needs just the outer element; a missing file and a negative "Rating" both give 0, and "4.7"
    // gives 4.
    const auto outer = readOuterElement (target);
    return outer != nullptr ? juce::jmax (0, parseInteger (outer->getStringAttribute ("Rating"))) : 0;
}
} // namespace zev::presets
