/*
 * Collects the points of a mouse drag into a list sorted by x, or by tick when snapping, and
 * leaves (tick, value) pairs for the caller. Points arrive one by one through addPoint; in raw
 * mode finish must follow the last one, since the tick list is built there. The mode should stay
 * the same from the first point to finish, as each mode fills its own list.
 */
#include "ui/riffer/CCDrawStroke.h"

#include "riffer/KQRiffer.h"

#include <algorithm>
#include <cmath>

CCDrawStroke::CCDrawStroke (KQRiffer& r, ToTickValue toTV, ToPoint toP)
    : riffer (r), toTickValue (std::move (toTV)), toPoint (std::move (toP))
{
    raw.reserve (1024);
    ticks.reserve (1024);
}

void CCDrawStroke::addPoint (juce::Point<float> point, juce::Point<float> previous)
{
    if (snapMode)
        addSnapped (point);
    else
        addRaw (point, previous.x);
}

void CCDrawStroke::addSnapped (juce::Point<float> point)
{
    auto [tick, value] = toTickValue (point);
    const int grid = juce::jmax (1, riffer.getGridTicks());
    // Grid 120 turns tick 250 into 240. The clamp comes after the rounding and keeps the tick
    // between 0 and the content's last tick.
    tick = grid * (tick / grid);
    tick = juce::jlimit (0, juce::jmax (0, riffer.getContent().getLengthInTicks() - 1), tick);
    const auto at = std::lower_bound (ticks.begin(), ticks.end(), tick, [] (const std::pair<int, float>& p, int t) { return p.first < t; });
    if (at != ticks.end() && at->first == tick)
        at->second = value;
    else
        ticks.insert (at, { tick, value });
}

void CCDrawStroke::addRaw (juce::Point<float> p, float px)
{
    const float x = p.x;
    auto byX = [] (const juce::Point<float>& a, float v) { return a.x < v; };
    if (raw.empty())
    {
        raw.push_back (p);
        return;
    }
    // A vertical move adds no point; it replaces the height stored at that x, so x stays unique
    // and the slopes in finish have no zero divisor.
    if (x == px)
    {
        const auto at = std::lower_bound (raw.begin(), raw.end(), x, byX);
        if (at != raw.end() && at->x == x)
            at->y = p.y;
        return;
    }
    if (x > px)
    {
        // Points strictly between the previous position and this one belong to an older pass: they go.
        const auto first = std::upper_bound (raw.begin(), raw.end(), px, [] (float v, const juce::Point<float>& a) { return v < a.x; });
        const auto last = std::lower_bound (first, raw.end(), x, byX);
        const auto at = raw.erase (first, last);
        if (at != raw.end() && at->x == x)
            at->y = p.y;
        else
            raw.insert (at, p);
        return;
    }
    // Leftward mirror of the case above: with x 40 and previous x 70, the points between them go,
    // and a point already at 40 takes the new y.
    const auto first = std::upper_bound (raw.begin(), raw.end(), x, [] (float v, const juce::Point<float>& a) { return v < a.x; });
    const auto last = std::lower_bound (first, raw.end(), px, byX);
    const auto at = raw.erase (first, last);
    if (at != raw.begin() && std::prev (at)->x == x)
        std::prev (at)->y = p.y;
    else
        raw.insert (at, p);
}

void CCDrawStroke::finish()
{
    if (snapMode)
        return;
    ticks.clear();
    const size_t n = raw.size();
    if (n == 0)
        return;
    ticks.push_back (toTickValue (raw.front()));
    if (n == 1)
        return;
    if (n >= 4)
    {
        std::vector<float> angles (n - 1);
        for (size_t i = 0; i + 1 < n; ++i)
            angles[i] = std::atan ((raw[i + 1].y - raw[i].y) / (raw[i + 1].x - raw[i].x));
        float sum = 0.0f;
        auto lastTaken = raw.front();
        for (size_t k = 1; k + 1 < n; ++k)
        {
            // Signed turns add up, so a jitter of +0.04 and -0.04 cancels, while a slow bend of
            // 0.02 a step passes 0.05 at the third.
            sum += angles[k] - angles[k - 1];
            if (std::abs (sum) >= minimumTurn && raw[k].getDistanceFrom (lastTaken) > minimumDistance)
            {
                ticks.push_back (toTickValue (raw[k]));
                lastTaken = raw[k];
                sum = 0.0f;
            }
        }
    }
    const auto last = toTickValue (raw.back());
    if (ticks.back().first == last.first)
        ticks.back().second = last.second;   // one pair a tick
    else
        ticks.push_back (last);
}

const std::vector<juce::Point<float>>& CCDrawStroke::getDisplayPoints()
{
    if (snapMode)
    {
        // In snap mode the raw list is just a screen copy of the ticks, rebuilt at each call.
        raw.clear();
        for (const auto& t : ticks)
            raw.push_back (toPoint (t));
    }
    return raw;
}
