#pragma once

// The horizontal scale every surface of the riff editor shares (ruler, chord lane, note maps, controller lane),
// the base those surfaces derive from, and the riff panel's follow-playback switch. The riff viewer owns the
// scale; the surfaces keep a pointer to it and never a copy, so a zoom changes them all at once.
// Message thread only.

#include "riffer/KQRiffer.h"

#include <cmath>
#include <functional>

/** x = tick x pixelsPerTick + 10: a 10-pixel margin before tick 0; zoom 1 is 56 pixels per quarter note. */
struct RiffHorizontalScale
{
    static constexpr float pixelsPerTickAtZoom1 = 7.0f / 60.0f;
    static constexpr float maxZoom = 20.0f;
    /** The lowest zoom of any riff; the viewer raises minZoom so that a riff never shows narrower than the view. */
    static constexpr float lowestZoom = 0.17857143f;
    static constexpr int leftMargin = 10;

    float pixelsPerTick = pixelsPerTickAtZoom1;
    float zoom = 1.0f;
    float minZoom = lowestZoom;

    /** The zoom kept within [minZoom, 20] and the scale that goes with it. */
    void setZoom (float newZoom) noexcept
    {
        zoom = juce::jlimit (minZoom, maxZoom, std::isfinite (newZoom) ? newZoom : 1.0f);
        pixelsPerTick = zoom * pixelsPerTickAtZoom1;
    }

    float tickToX (double tick) const noexcept { return (float) (tick * pixelsPerTick + leftMargin); }
    /** Truncated toward zero, as every surface counts a press. */
    int xToTick (float x) const noexcept { return pixelsPerTick > 0.0f ? (int) ((x - leftMargin) / pixelsPerTick) : 0; }
};

/** The riff panel's follow-playback switch: the editor turns it off when the user scrolls away during play and on
    again when the user locates. */
struct AutoScrollSwitch
{
    bool following = true;
    /** Run after every change made through set (the panel updates its button). */
    std::function<void()> onChange;

    void set (bool on)
    {
        following = on;
        if (onChange)
            onChange();
    }
};

/** What every horizontal surface of the riff editor shares: the riffer and the viewer's scale. */
class RiffHorizontalComponent
{
public:
    RiffHorizontalComponent (KQRiffer& r, RiffHorizontalScale& s) noexcept : riffer (r), scale (s) {}

    KQRiffer& getRiffer() const noexcept { return riffer; }
    RiffHorizontalScale& getScale() const noexcept { return scale; }

protected:
    ~RiffHorizontalComponent() = default;

    KQRiffer& riffer;
    RiffHorizontalScale& scale;
};
