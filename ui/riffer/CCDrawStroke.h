#pragma once

// The freehand stroke of the Draw tool on a controller lane: the mouse's path while it drags, shown while it is
// drawn and turned at mouse-up into the (tick, value) pairs the lane writes as one curve. With snapping every
// mouse position becomes a grid-aligned pair at once; without, raw positions are kept (one per x, a pass back
// over the stroke overwriting it) and thinned to the points where the path turns when the stroke ends.
// Message thread only.

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <utility>
#include <vector>

class KQRiffer;

class CCDrawStroke
{
public:
    using ToTickValue = std::function<std::pair<int, float> (juce::Point<float>)>;
    using ToPoint = std::function<juce::Point<float> (std::pair<int, float>)>;

    CCDrawStroke (KQRiffer& riffer, ToTickValue toTickValue, ToPoint toPoint);

    /** The smallest summed turn (radians) and distance from the last taken point (px) of a kept inner point. */
    static constexpr float minimumTurn = 0.05f;
    static constexpr float minimumDistance = 80.0f;

    void setSnapMode (bool snap) noexcept { snapMode = snap; }
    bool isSnapMode() const noexcept { return snapMode; }

    /** `previous` is where the mouse was at the last call (the point itself at a stroke's first call). */
    void addPoint (juce::Point<float> point, juce::Point<float> previous);
    /** Builds the tick list from the raw points (raw mode; in snap mode it is complete already). */
    void finish();
    /** The raw points in raw mode; in snap mode the tick list as screen points. */
    const std::vector<juce::Point<float>>& getDisplayPoints();
    const std::vector<std::pair<int, float>>& getTickList() const noexcept { return ticks; }
    const std::vector<juce::Point<float>>& getRawPoints() const noexcept { return raw; }
    bool isEmpty() const noexcept { return raw.empty() && ticks.empty(); }
    void clear() noexcept
    {
        raw.clear();
        ticks.clear();
    }

private:
    void addSnapped (juce::Point<float> point);
    void addRaw (juce::Point<float> point, float previousX);

    KQRiffer& riffer;
    ToTickValue toTickValue;
    ToPoint toPoint;
    bool snapMode = false;
    std::vector<juce::Point<float>> raw;
    std::vector<std::pair<int, float>> ticks;
};
