#pragma once

// A function sampled at a uniform spacing, read with linear interpolation. Outside the covered
// range the end segments extend as straight lines.

#include <cstddef>
#include <vector>

class KQInterpolatedTable
{
public:
    /** Values stay empty; the builder fills them. Any thread. */
    KQInterpolatedTable (double start, double step) noexcept;

    /** Needs at least two values. Any thread once filled; no allocation. Inline: the compressor reads it
        for every sample. */
    double lookup (double x) const noexcept
    {
        const int n = (int) values.size();

        if (n < 2)
            return n == 1 ? values[0] : 0.0;

        const double pos = (x - start) * inverseStep;
        // Truncation is floor from 0 on; anything below (or not a number) takes the first segment.
        const int i = ! (pos >= 0.0) ? 0 : (pos > (double) (n - 2) ? n - 2 : (int) pos);
        const double xi = start + i * step;
        return ((xi + step - x) * values[(std::size_t) i] + (x - xi) * values[(std::size_t) i + 1]) * inverseStep;
    }

    std::vector<double> values;
    double start;
    double step;
    double inverseStep;
};
