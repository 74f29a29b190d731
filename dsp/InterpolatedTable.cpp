/*
 * Precomputes the reciprocal spacing that lookup multiplies by.
 */
#include "dsp/InterpolatedTable.h"

// `st` must be nonzero: 0.5 gives 2.0.
KQInterpolatedTable::KQInterpolatedTable (double s, double st) noexcept
    : start (s), step (st), inverseStep (1.0 / st)
{
}
