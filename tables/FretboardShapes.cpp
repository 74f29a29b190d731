/*
 * Builds the two circle paths once, in the order that KQArticulationMark indexes them.
 */
#include "tables/FretboardShapes.h"
#include "tables/TableInit.h"

namespace
{
juce::Path makeEllipse (float size)
{
    juce::Path path;
    path.addEllipse (0.0f, 0.0f, size, size);
    return path;
}
}

const juce::Path kArticulationMarkShapes[2] ZEV_TABLE_INIT { makeEllipse (20.0f), makeEllipse (8.0f) };
