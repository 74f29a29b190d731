#pragma once

// Constants of the rate converter and the equaliser's display axis.
// Built at library start-up (tables/TableInit.h) and never written afterwards: any thread may read it.
// Positions are identifiers that documents, settings and menus store, so entries are never inserted,
// removed or reordered.

#include <juce_core/juce_core.h>

#include <vector>

extern const std::vector<std::vector<float>> kHalfbandAllpassCoefficients; // [branch][stage]
extern const std::vector<float> kHalfbandAllpassCoefficientsFlat;          // interleaved by stage
extern const float kEqAxisLogMin;                     // log10 (20)
extern const float kEqAxisLogMax;                     // log10 (20000)
extern const std::vector<int> kEqDbGridSteps;         // range menu, item id = position + 1

/** Fills `log10Frequencies` with numPoints values spaced evenly from kEqAxisLogMin to
    kEqAxisLogMax, both ends included, the running sum kept in single precision (one point gives
    the minimum only). Any thread; allocates when the vector must grow. */
void eqAxisLog10Frequencies (int numPoints, std::vector<float>& log10Frequencies);
