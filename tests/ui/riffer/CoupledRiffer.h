#pragma once

// A riffer that couples a legato note's type to its velocity (the instrument's riffer does not), so tests can
// see that velocity and type edits go through the riffer's coupling: velocity 50 and up asks for type 1, 100 and
// up for type 2; type 1 asks for velocity 64 and type 2 for 110, type 0 leaves the velocity alone.

#include "riffer/KQRiffer.h"

namespace zev::test
{
class CoupledRiffer final : public KQRiffer
{
public:
    CoupledRiffer() { startGenerator(); }
    ~CoupledRiffer() override { stopGenerator(); }

    int getMaxFret (int, bool harmonic) const noexcept override { return harmonic ? 40 : 22; }
    bool isFretAllowed (int, int fret, bool) const noexcept override { return fret >= 0 && fret <= 22; }

    int legatoTypeForVelocity (int, int velocity) const noexcept override { return velocity >= 100 ? 2 : velocity >= 50 ? 1 : 0; }
    int velocityForLegatoType (int type, int velocity) const noexcept override
    {
        return type == 1 ? 64 : type == 2 ? 110 : velocity;
    }
};
} // namespace zev::test
