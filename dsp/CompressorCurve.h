#pragma once

// The compressor's static curve: output level in dB over input level in dB, straight lines
// between control points with the first corner rounded by a Bezier knee. From it come the drawing
// path of the compressor page and the table of linear gains that the audio side reads.

#include "dsp/InterpolatedTable.h"

#include <memory>
#include <mutex>
#include <vector>

struct CurvePoint
{
    float x = 0.0f, y = 0.0f;
};

struct CurveLine
{
    float x0, y0, x1, y1, slope;
};

struct CurveKnee
{
    float x0, y0, xc, yc, x2, y2, slopeIn, slopeOut;
};

struct CurvePathElement
{
    enum Kind
    {
        moveTo = 0,
        lineTo = 1,
        curveTo = 2
    };

    int kind = moveTo;
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
};

struct KQCurveGeometry
{
    std::recursive_mutex lock;              // guards the path
    std::vector<CurveLine> lines;
    std::vector<CurveKnee> knees;
    float kneeWidth = 0.0f;
    float halfKneeWidth = 0.0f;
    float inputMin = 0.0f, inputMax = 0.0f;
    std::vector<CurvePathElement> path;
};

/** Not thread-safe by itself: its owner changes points, lines and knees on one thread at a time;
    the path may be read on another thread under getLock(). */
class KQCurveModel
{
public:
    /** Any thread; allocates. */
    KQCurveModel (float inputMin, float inputMax, float kneeFactor, float tableStep);

    void addPoint (CurvePoint p);
    /** index must be 0 ... number of points - 1. */
    void setPoint (int index, CurvePoint p, bool rebuild);
    void clearPoints();
    /** Lines and knees from the points, then the path. Fewer than two points change nothing. */
    void rebuildSegments();
    /** The path from the lines and the first knee, under the lock. */
    void buildPath();
    /** New knee width; reshapes the first knee around its corner and rebuilds the path. */
    void setKneeFactor (float factor);
    /** The gain table over inputMin ... inputMax, every entry filled. Allocates. */
    std::unique_ptr<KQInterpolatedTable> buildTable();

    /** A copy of the path taken under the lock. Any thread; allocates. */
    std::vector<CurvePathElement> getPathCopy();
    std::recursive_mutex& getLock() noexcept { return geometry->lock; }

    const std::vector<CurvePoint>& getPoints() const noexcept      { return points; }
    const std::vector<CurveLine>& getLines() const noexcept        { return geometry->lines; }
    const std::vector<CurveKnee>& getKnees() const noexcept        { return geometry->knees; }
    float getKneeWidth() const noexcept                            { return geometry->kneeWidth; }
    float getInputMin() const noexcept                             { return inputMin; }
    float getInputMax() const noexcept                             { return inputMax; }
    float getTableStep() const noexcept                            { return tableStep; }

private:
    void clampEndKnees();

    std::vector<CurvePoint> points;
    std::unique_ptr<KQCurveGeometry> geometry;
    float inputMin, inputMax, tableStep;
};
