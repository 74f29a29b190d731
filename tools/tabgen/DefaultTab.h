#pragma once

// Our own default tab: a short walking bass line written as a Guitar Pro 7 score document and zipped into a
// GP container. New instances load it, so it is small and carries what the player follows: a tempo
// automation and a dynamic on every beat.

#include <juce_core/juce_core.h>

namespace zev::tabgen
{
/** The file name the plug-in looks for in its tab folder. */
inline constexpr const char* kDefaultTabName = "Acoustic Bass Tab.gp";

/** The score document ("Content/score.gpif") of the default tab. */
juce::String makeDefaultScore();

/** The whole GP container, byte for byte the same on every run. */
juce::MemoryBlock makeDefaultTab();

/** Writes the container to `target` through a temporary file beside it; false when it could not. */
bool writeDefaultTab (const juce::File& target);
} // namespace zev::tabgen
