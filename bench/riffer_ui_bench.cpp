// The riff editor's shared parts at the largest riff (256 measures of sixteenth notes on four strings, 16,384
// notes, every eighth with an articulation or a slide): the ruler and score head painted in a 1,200-pixel view
// at the smallest and the largest zoom, and scrolled (lists rebuilt, then painted); one block thumbnail read
// and drawn as its thread does; all thumbnails rebuilt; select-all of every note.
// Targets: ruler paint under 2 ms, one block thumbnail under 5 ms, select-all under 10 ms.

#include "bench/BenchHome.h"
#include "riffer/ZUNRiffer.h"
#include "ui/kit/KQViewport.h"
#include "ui/riffer/RiffThumbnails.h"
#include "ui/riffer/ScoreHeadComponent.h"
#include "ui/riffer/SortedSelectedElements.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kMeasures = 256;
constexpr int kViewWidth = 1200;

/** 256 measures of 4/4, a sixteenth note on each of the four strings at every sixteenth. */
void fillDenseRiff (ZUNRiffer& riffer)
{
    auto& content = riffer.getContent();
    riffer.setTimeSignature (4, 4);
    content.setMeasureCount (kMeasures);
    riffer.contentChanged();
    const juce::ScopedLock edits (riffer.getContentLock());
    const int sixteenth = kRiffTicksPerQuarter / 4;
    const int steps = kMeasures * 16;
    for (int i = 0; i < steps; ++i)
        for (int string = 0; string < 4; ++string)
        {
            auto note = riffer.makeToneNote (i * sixteenth, 90, string, (i + string * 3) % 12);
            note->end = note->begin + sixteenth;
            if (i % 2 == 0)
            {
                note->articulation = 1 + (i / 2 + string) % 4;
                note->slideOutType = (i / 2) % 3;
            }
            note->buildMidiMessages();
            content.addNote (note);
        }
    content.relinkStringNotes ({ 0, content.getLengthInTicks() });
}

struct RulerRig
{
    juce::ScopedJuceInitialiser_GUI juce;
    ZUNRiffer riffer;
    RiffHorizontalScale scale;
    bool autoScroll = true;
    AutoScrollSwitch follow;
    int position = 0;
    juce::ScrollBar bar { false };
    ScoreHeadComponent head { riffer, scale, 0.08f, &autoScroll, &follow, &position, [] {} };
    KQViewport viewport { &head, &bar, nullptr };
    juce::Image frame { juce::Image::ARGB, kViewWidth, MapHeadComponent::headHeight, true };
    int width = 0;

    explicit RulerRig (float zoom)
    {
        fillDenseRiff (riffer);
        scale.setZoom (zoom);
        width = (int) std::ceil ((double) riffer.getRiffLengthTicks() * scale.pixelsPerTick) + 20;
        head.setSize (width, MapHeadComponent::headHeight);
        viewport.setSize (kViewWidth, MapHeadComponent::headHeight);
        bar.addListener (&viewport);
        bar.setRangeLimits (0.0, (double) width);
        bar.setCurrentRange (0.0, (double) kViewWidth);
        scrollTo (width / 2);
    }

    void scrollTo (int x)
    {
        bar.setCurrentRangeStart (x, juce::sendNotificationSync);
        head.updateBarLines();
    }

    /** What a repaint of the view does: the head's visible part into the view's frame. */
    void paintView()
    {
        const int x = (int) bar.getCurrentRangeStart();
        frame.clear (frame.getBounds());
        juce::Graphics g (frame);
        g.setOrigin ({ -x, 0 });
        g.reduceClipRegion (x, 0, kViewWidth, MapHeadComponent::headHeight);
        head.paint (g);
    }
};

float zoomOf (const benchmark::State& state)
{
    return state.range (0) == 0 ? RiffHorizontalScale::lowestZoom : RiffHorizontalScale::maxZoom;
}

void BM_RulerPaint (benchmark::State& state)
{
    static zev::bench::BenchHome home ("zev-riffer-ui-bench");
    RulerRig rig (zoomOf (state));
    for (auto _ : state)
        rig.paintView();
    state.counters["bars"] = (double) rig.head.getBarXs().size();
    state.counters["grid_lines"] = (double) rig.head.getGridXs().size();
}
BENCHMARK (BM_RulerPaint)->ArgName ("zoom")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void BM_RulerScrollFrame (benchmark::State& state)
{
    static zev::bench::BenchHome home ("zev-riffer-ui-bench");
    RulerRig rig (zoomOf (state));
    const int step = kViewWidth / 3;
    int x = 0;
    for (auto _ : state)
    {
        x = (x + step) % std::max (1, rig.width - kViewWidth);
        rig.scrollTo (x);
        rig.paintView();
    }
}
BENCHMARK (BM_RulerScrollFrame)->ArgName ("zoom")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

//==============================================================================
void BM_BlockThumbnail (benchmark::State& state)
{
    // What the render thread does for one block (the octave range and the block's notes under the locks), then
    // the block drawn into the bar's layer.
    static zev::bench::BenchHome home ("zev-riffer-ui-bench");
    ZUNRiffer riffer;
    fillDenseRiff (riffer);
    juce::Image layer (juce::Image::ARGB, 1200, 20, true);
    std::vector<ThumbnailNote> notes;
    int block = 0;
    const int blocks = ThumbnailReader::blockCount (riffer.getRiffLengthTicks());
    for (auto _ : state)
    {
        ThumbnailOctaves octaves;
        {
            const juce::ScopedLock edits (riffer.getContentLock());
            octaves = ThumbnailReader::readOctaves (riffer.getContent());
            ThumbnailReader::readBlock (riffer.getContent(), block, notes);
        }
        const juce::Rectangle<int> area (block % 256 * 4, 0, 5, 20);
        layer.clear (area);
        juce::Graphics g (layer);
        paintBlockThumbnail (g, area, block, notes, octaves);
        block = (block + 37) % blocks;
    }
    state.counters["notes_per_block"] = (double) notes.size();
}
BENCHMARK (BM_BlockThumbnail)->Unit (benchmark::kMicrosecond);

void BM_ThumbnailRebuild (benchmark::State& state)
{
    // All 256 blocks read on the thread and taken on the message thread, and the bar painted once.
    static zev::bench::BenchHome home ("zev-riffer-ui-bench");
    juce::ScopedJuceInitialiser_GUI juce;
    ZUNRiffer riffer;
    fillDenseRiff (riffer);
    bool playing = false;
    AutoScrollSwitch follow;
    RiffThumbnailScrollBar bar (riffer, &playing, &follow, nullptr, nullptr, nullptr);
    bar.setRangeLimits (0.0, 36000.0);
    bar.setCurrentRange (0.0, 1200.0);
    bar.setSize (1200, 20);
    bar.settle (10000);
    juce::Image image (juce::Image::ARGB, 1200, 20, true);
    for (auto _ : state)
    {
        bar.requestRebuild();
        bar.settle (10000);
        juce::Graphics g (image);
        bar.paint (g);
    }
    state.counters["blocks"] = (double) bar.getNumThumbnails();
}
BENCHMARK (BM_ThumbnailRebuild)->Unit (benchmark::kMillisecond);

//==============================================================================
void BM_SelectAllNotes (benchmark::State& state)
{
    static zev::bench::BenchHome home ("zev-riffer-ui-bench");
    ZUNRiffer riffer;
    fillDenseRiff (riffer);
    SortedSelectedElements selection ({}, {}, {});
    for (auto _ : state)
    {
        state.PauseTiming();
        selection.clearNotes();
        state.ResumeTiming();
        selection.selectAllNotes (riffer.getContent());
        benchmark::DoNotOptimize (selection.getSelectedNotes().getNotes().size());
    }
    state.counters["notes"] = (double) selection.getSelectedNotes().getNotes().size();
}
BENCHMARK (BM_SelectAllNotes)->Unit (benchmark::kMillisecond);
} // namespace
