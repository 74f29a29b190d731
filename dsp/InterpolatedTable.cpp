#include "dsp/InterpolatedTable.h"

#include <algorithm>
#include <cmath>

KQInterpolatedTable::KQInterpolatedTable (double s, double st) noexcept
    : start (s), step (st), inverseStep (1.0 / st)
{
}

double KQInterpolatedTable::lookup (double x) const noexcept
{
    const int n = (int) values.size();

    if (n < 2)
        return n == 1 ? values[0] : 0.0;

    const double pos = std::floor ((x - start) * inverseStep);
    const int i = pos < 0.0 ? 0 : (pos > (double) (n - 2) ? n - 2 : (int) pos);
    const double xi = start + i * step;
    return ((xi + step - x) * values[(size_t) i] + (x - xi) * values[(size_t) i + 1]) * inverseStep;
}
