/*
 * Holds fixed filter and display constants, and computes display-axis points by repeated addition
 * in the logarithmic domain.
 */
#include "tables/DspTables.h"
#include "tables/TableInit.h"

const std::vector<std::vector<float>> kHalfbandAllpassCoefficients ZEV_TABLE_INIT {
    { 0.1108f, 0.6428f },
    { 0.3651f, 0.8853f }
};

// Repeats the four values of the nested table, so a change to one must be made in both.
const std::vector<float> kHalfbandAllpassCoefficientsFlat ZEV_TABLE_INIT { 0.1108f, 0.3651f, 0.6428f, 0.8853f };

// Single-precision log10 (20) and log10 (20000), as constants so that no start-up order matters.
const float kEqAxisLogMin = 1.30103003978729248046875f;
const float kEqAxisLogMax = 4.301030158996582031250f;

const std::vector<int> kEqDbGridSteps ZEV_TABLE_INIT { 6, 12, 18, 24, 30, 36 };

void eqAxisLog10Frequencies (int numPoints, std::vector<float>& log10Frequencies)
{
    log10Frequencies.clear();

    if (numPoints <= 0)
        return;

    log10Frequencies.reserve ((size_t) numPoints);
    // A single point has no gap to divide by. Three points give steps of about 1.5: 1.301, 2.801,
    // 4.301.
    const float step = numPoints > 1 ? (kEqAxisLogMax - kEqAxisLogMin) / (float) (numPoints - 1) : 0.0f;
    float value = kEqAxisLogMin;

    for (int i = 0; i < numPoints; ++i)
    {
        log10Frequencies.push_back (value);
        value += step;
    }
}
