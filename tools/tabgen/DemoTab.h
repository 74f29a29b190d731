#pragma once

// The demo's tab (examples/tab-demo.gp): a short detached bass line written as a Guitar Pro 7 score document
// that carries what the tab player follows beyond a plain line: a repeat with two endings, a tempo change in the
// middle of a bar and another at a bar, a bar of two voices, and a D.C. al Fine that ends in the second
// ending. It plays, in bars: 1 2 1 3 4 5 6 1 3.

#include <juce_core/juce_core.h>

namespace zev::tabgen
{
/** The score document ("Content/score.gpif") of the demo tab. */
juce::String makeDemoScore();

/** The whole GP container, byte for byte the same on every run. */
juce::MemoryBlock makeDemoTab();

/** Writes the container to `target` through a temporary file beside it; false when it could not. */
bool writeDemoTab (const juce::File& target);
} // namespace zev::tabgen
