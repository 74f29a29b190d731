#pragma once

// A function sampled at a uniform spacing, read with linear interpolation. Outside the covered
// range the end segments extend as straight lines.

#include <vector>

class KQInterpolatedTable
{
public:
    /** Values stay empty; the builder fills them. Any thread. */
    KQInterpolatedTable (double start, double step) noexcept;

    /** Needs at least two values. Any thread once filled; no allocation. */
    double lookup (double x) const noexcept;

    std::vector<double> values;
    double start;
    double step;
    double inverseStep;
};
