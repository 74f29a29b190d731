/*
 * Turns control points in dB into straight lines, rounds the corners with knees, strokes the
 * result as a path and samples that path into linear gains. Data runs one way: points, then lines
 * and knees, then path, then table. Editing points alone leaves the later stages as they were, so
 * rebuildSegments has to run before buildTable can follow the change. The lock covers the path
 * only; points, lines and knees rely on the caller keeping to one thread at a time.
 */
#include "dsp/CompressorCurve.h"

#include <algorithm>
#include <cmath>

namespace
{
    double dbToGain (double v) noexcept
    {
        return v > -100.0 ? std::pow (10.0, v * 0.05) : 0.0;
    }

    // x accumulates 0.05f in double, so an end point at 0 dB is reached as 0.00000089 dB.
    constexpr double kReachTolerance = 1e-6;
}

KQCurveModel::KQCurveModel (float mn, float mx, float kneeFactor, float step)
    : geometry (std::make_unique<KQCurveGeometry>()), inputMin (mn), inputMax (mx), tableStep (step)
{
    geometry->kneeWidth = (mx - mn) * kneeFactor;
    geometry->halfKneeWidth = (float) ((double) geometry->kneeWidth * 0.5);
    geometry->inputMin = mn;
    geometry->inputMax = mx;
}

void KQCurveModel::addPoint (CurvePoint p)
{
    points.push_back (p);
}

void KQCurveModel::setPoint (int index, CurvePoint p, bool rebuild)
{
    if (index < 0 || index >= (int) points.size())
        return;

    points[(size_t) index] = p;

    if (rebuild)
        rebuildSegments();
}

void KQCurveModel::clearPoints()
{
    points.clear();
}

void KQCurveModel::rebuildSegments()
{
    // Too few points for a line: the former lines, knees and path stay in place, also after
    // clearPoints.
    if (points.size() < 2)
        return;

    auto& g = *geometry;
    g.lines.clear();
    g.knees.clear();

    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const auto p = points[i], q = points[i + 1];
        const float dx = q.x - p.x;

        // Points that share an x or run backwards give no line, which also keeps the slope's
        // divisor away from zero.
        if ((double) dx > 1e-9)
            g.lines.push_back ({ p.x, p.y, q.x, q.y, (q.y - p.y) / dx });
    }

    if (g.lines.size() >= 2)
    {
        // The half width is cut to whole dB: 7.5 becomes 7, and anything under 1 becomes 0, which
        // leaves a hard corner.
        const float h = std::trunc (g.halfKneeWidth);

        for (size_t k = 1; k < g.lines.size(); ++k)
        {
            const auto& in = g.lines[k - 1];
            const auto& out = g.lines[k];
            const float px = in.x1, py = in.y1;
            // Both ends lie on the adjoining lines, so the knee meets them without a kink. With
            // the corner at (-18, -18), slopes 1 and 0.25 and h = 6, it runs from (-24, -24) to
            // (-12, -16.5).
            g.knees.push_back ({ px - h, py - in.slope * h, px, py, px + h, py + out.slope * h, in.slope, out.slope });
        }

        clampEndKnees();
    }

    buildPath();
}

void KQCurveModel::clampEndKnees()
{
    auto& g = *geometry;

    if (g.knees.empty())
        return;

    auto& first = g.knees.front();

    if (g.inputMin > first.x0)
    {
        // The knee slides inward at full width instead of being cut, so the corner is no longer
        // its middle: with inputMin -60, corner -58 and width 12 it spans -60 to -48. The y values
        // are recomputed to keep both ends on their lines.
        first.x0 = g.inputMin;
        first.x2 = g.inputMin + g.kneeWidth;
        first.y0 = first.yc - (first.xc - g.inputMin) * first.slopeIn;
        first.y2 = first.yc + (g.inputMin + g.kneeWidth - first.xc) * first.slopeOut;
    }

    auto& last = g.knees.back();

    if (last.x2 > g.inputMax)
    {
        last.x2 = g.inputMax;
        last.x0 = g.inputMax - g.kneeWidth;
        last.y2 = last.yc + (g.inputMax - last.xc) * last.slopeOut;
        last.y0 = last.yc - (last.xc - last.x0) * last.slopeIn;
    }
}

void KQCurveModel::buildPath()
{
    auto& g = *geometry;
    const std::lock_guard<std::recursive_mutex> l (g.lock);
    g.path.clear();

    if (g.lines.empty())
        return;

    const auto& first = g.lines.front();
    g.path.push_back ({ CurvePathElement::moveTo, first.x0, first.y0, 0.0f, 0.0f });

    if (g.knees.empty())
    {
        g.path.push_back ({ CurvePathElement::lineTo, first.x1, first.y1, 0.0f, 0.0f });

        if (g.lines.size() > 1)
            g.path.push_back ({ CurvePathElement::lineTo, g.lines[1].x1, g.lines[1].y1, 0.0f, 0.0f });

        return;
    }

    // Only the first knee shapes the path. From its end one stroke goes straight to the end of the
    // last line, whatever corners lie between.
    const auto& k = g.knees.front();
    g.path.push_back ({ CurvePathElement::lineTo, k.x0, k.y0, 0.0f, 0.0f });

    // A knee of no width is left out, because buildTable divides by the curve's x extent.
    if (k.x2 != k.x0)
        g.path.push_back ({ CurvePathElement::curveTo, k.xc, k.yc, k.x2, k.y2 });

    g.path.push_back ({ CurvePathElement::lineTo, g.lines.back().x1, g.lines.back().y1, 0.0f, 0.0f });
}

// Works from the corner and slopes stored in the knee, so the lines stay untouched. A table built
// earlier keeps the old knee until buildTable runs again.
void KQCurveModel::setKneeFactor (float factor)
{
    auto& g = *geometry;
    g.kneeWidth = (inputMax - inputMin) * factor;
    g.halfKneeWidth = (float) ((double) g.kneeWidth * 0.5);

    if (! g.knees.empty())
    {
        auto& k = g.knees.front();
        const float h = std::trunc (g.halfKneeWidth);
        k.x0 = k.xc - h;
        k.x2 = k.xc + h;
        k.y0 = k.yc - h * k.slopeIn;
        k.y2 = k.yc + h * k.slopeOut;
        clampEndKnees();
    }

    buildPath();
}

std::vector<CurvePathElement> KQCurveModel::getPathCopy()
{
    const std::lock_guard<std::recursive_mutex> l (geometry->lock);
    return geometry->path;
}

std::unique_ptr<KQInterpolatedTable> KQCurveModel::buildTable()
{
    auto table = std::make_unique<KQInterpolatedTable> ((double) inputMin, (double) tableStep);
    // Both range ends get an entry: -60 to 0 in steps of 0.05 makes 1201.
    const int n = (int) ((inputMax - inputMin) / tableStep) + 1;
    auto& v = table->values;
    v.assign ((size_t) std::max (1, n), 0.0);

    if (points.empty())
        return table;

    const auto first = points.front();
    const float d0 = first.y - first.x;
    // An entry is output minus input, as a linear gain. The first comes straight from the first
    // point, so that point has to sit at inputMin.
    v[0] = d0 > -100.0f ? (double) std::pow (10.0f, d0 * 0.05f) : 0.0;

    // The pen follows the path while x and i advance together across its elements, so x stays the
    // level of entry i. A moveTo matches neither branch below; the pen already stands on the first
    // point.
    float penX = first.x, penY = first.y;
    double x = (double) inputMin + (double) tableStep;
    int i = 1;
    const double step = (double) tableStep;
    const double limit = (double) inputMax + kReachTolerance;

    auto reaches = [&x] (double end) { return x <= end || x - end < kReachTolerance; };

    {
        const std::lock_guard<std::recursive_mutex> l (geometry->lock);

        for (const auto& e : geometry->path)
        {
            if (x > limit || i >= n)
                break;

            if (e.kind == CurvePathElement::lineTo)
            {
                const float ex = e.x1, ey = e.y1;

                if (std::abs (ex - penX) >= 1e-10f)
                {
                    const float slope = (ey - penY) / (ex - penX);

                    while (i < n && reaches ((double) ex))
                    {
                        // Past a hard corner at (-18, -18) with slope 0.25, x = -10 gives 8 * 0.25
                        // - 18 + 10 = -6 dB, a gain of about 0.5.
                        const double val = (x - penX) * slope + penY - x;
                        v[(size_t) i++] = dbToGain (val);
                        x += step;
                    }
                }

                penX = ex;
                penY = ey;
            }
            else if (e.kind == CurvePathElement::curveTo)
            {
                const float a = penX, b = penY, cx = e.x1, cy = e.y1, ex = e.x2, ey = e.y2;

                if ((double) ex >= x || reaches ((double) ex))
                {
                    // The curve is a cubic Bezier whose two control points coincide at the corner.
                    // Its x is not linear in t, so Newton's method solves x(t) = x for each entry.
                    // t carries over as the next starting guess, since x only rises; if ten rounds
                    // do not converge, the previous root is used.
                    double t = 0.001;
                    const double inv = 1.0 / (double) (ex - a);
                    const double k = 3.0 * ((double) cx - a) * inv;

                    while (i < n && reaches ((double) ex))
                    {
                        const double r = ((double) a - x) * inv;
                        double u = t;

                        for (int it = 0; it < 10; ++it)
                        {
                            const double f = u * u * u - k * (u * u - u) + r;
                            const double df = 3.0 * u * u - k * (2.0 * u - 1.0);

                            if (df == 0.0 || ! std::isfinite (df))
                                break;

                            const double next = u - f / df;

                            if (std::abs (next - u) < 0.001 * u)
                            {
                                t = next;
                                break;
                            }

                            u = next;
                        }

                        // The last x may pass the knee's end by the tolerance, which puts the root
                        // just above 1.
                        const double tt = std::clamp (t, 0.0, 1.0);
                        const double s = 1.0 - tt;
                        // For the knee from (-24, -24) through (-18, -18) to (-12, -16.5), x = -18
                        // gives t = 0.5 and y = -18.5625, so the knee already takes off 0.56 dB at
                        // the corner.
                        const double y = s * s * s * b + 3.0 * tt * s * cy + tt * tt * tt * ey;
                        v[(size_t) i++] = dbToGain (y - x);
                        x += step;
                    }
                }

                penX = ex;
                penY = ey;
            }
        }
    }

    // A path that stops short of the range end must not leave gains of 0 behind it.
    for (; i < n; ++i)
        v[(size_t) i] = v[(size_t) i - 1];

    return table;
}
