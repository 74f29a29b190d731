#pragma once

// Songs laid out by hand for the tab score's tests (beats evenly spaced, as the readers' layout would place
// them), a player to show them, and pixel helpers for pictures painted into an image.

#include "tab/KQTabPlayRun.h"
#include "tests/tab/TabBeatFixtures.h"
#include "ui/tab/KQTab.h"

#include <functional>
#include <memory>

namespace zev::test
{
constexpr int kBeatGap = 40, kMeasureLead = 30;

/** `measures` 4/4 bars of `beatsPerMeasure` beats on string 4 at fret 3, with layout x values; `shape` edits
    each beat (measure, beat) before the layout is set. */
inline std::unique_ptr<TabSong> laidOutSong (int measures, int beatsPerMeasure,
                                             std::function<void (TabBeat&, int, int)> shape = {})
{
    auto song = std::make_unique<TabSong>();
    song->title = "tLaid Out";
    song->tempo = 120;
    TabTrack track;
    for (int s = 1; s <= 4; ++s)
        track.strings.push_back ({ s, 43 - 5 * (s - 1) });
    int x = 20;
    for (int m = 0; m < measures; ++m)
    {
        TabMeasure measure;
        measure.header.number = m + 1;
        measure.header.start = 960 + m * 3840;
        measure.header.timeSignature.numerator = 4;
        measure.header.timeSignature.denominator.value = 4;
        measure.layoutX = x;
        for (int b = 0; b < beatsPerMeasure; ++b)
        {
            auto beat = makeBeat ({ makeNote (4, 3) }, 4);
            beat.start = measure.header.start + b * 960;
            if (shape)
                shape (beat, m, b);
            beat.layoutX = x + kMeasureLead + b * kBeatGap;
            measure.beats.push_back (beat);
        }
        x += kMeasureLead + beatsPerMeasure * kBeatGap;
        song->measureHeaders.push_back (measure.header);
        track.measures.push_back (measure);
    }
    track.layoutWidth = x + 20;
    song->tracks.push_back (track);
    return song;
}

/** A score over a player and a viewport of the viewer's size. */
struct ScoreRig
{
    template <class Controller>
    explicit ScoreRig (Controller& controller)
    {
        viewport.setSize (1188, 186);
        tab = std::make_unique<KQTab> (run.getPlayer(), viewport, controller);
    }
    ~ScoreRig() { tab.reset(); }

    void show (std::unique_ptr<TabSong> song)
    {
        run.getPlayer().setSong (std::move (song));
        tab->updateLayout();
    }

    juce::Image paint() const
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, tab->getWidth()), juce::jmax (1, tab->getHeight()), true);
        juce::Graphics g (image);
        tab->paint (g);
        return image;
    }

    const TabBeat& beat (int m, int b) { return run.getPlayer().getSong()->tracks[0].measures[(size_t) m].beats[(size_t) b]; }

    KQTabPlayRun run;
    juce::Viewport viewport;
    std::unique_ptr<KQTab> tab;
};

/** Pixels of `area` that differ between two pictures of the same size. */
inline int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int n = 0;
    area = area.getIntersection (a.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

/** Pixels of `area` drawn at all (not transparent). */
inline int inkedPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}
} // namespace zev::test
