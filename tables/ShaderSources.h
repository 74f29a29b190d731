#pragma once

// The effect views' shader sources (older GLSL dialect, translated by the views before compiling).
// Built at library start-up (tables/TableInit.h) and never written afterwards: any thread may read it.
// Positions are identifiers that documents, settings and menus store, so entries are never inserted,
// removed or reordered.

#include <juce_core/juce_core.h>

extern const juce::String kSpectrumVertexShader;
extern const juce::String kClipBelowFragmentShader;
extern const juce::String kCircleVertexShader;
extern const juce::String kFillFragmentShader;
extern const juce::String kAmplitudeLineVertexShader;
