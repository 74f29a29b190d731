#pragma once

// The pictures of the standalone host (manifest host.txt, style "host"): product thumbnails, the skins of
// its widgets, its logo and icons. The manifest argument names the kind of picture and its details,
// separated by ':' (for example "thumb:3:zev" or "key:W").

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace picgen
{
/** A face of the generator by its name ("regular", "medium", "bold", "condensed", "chinese") at a height. */
using FontLookup = std::function<juce::Font (const juce::String& name, float height)>;

/** Draws frame `frame` of `frames` of the host picture `argument` into `r`. False for an unknown kind. */
bool drawHostPicture (juce::Graphics& g, const juce::String& argument, int frame, int frames, juce::Rectangle<float> r,
                      const FontLookup& font);
} // namespace picgen
