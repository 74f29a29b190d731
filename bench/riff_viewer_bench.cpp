// The riff viewer's whole frame at the page's size (1280 x 748, controller lane shown): the ruler, chord lane,
// note map, controller lane, scroll bars and the frame over them painted into one image, for a riff of 256
// measures with 2,000 notes, 500 controller points and a chord block a measure; in both view modes. Also one
// Ctrl+wheel zoom step about the pointer with the repaint it causes, and opening the viewer on that riff.

#include "bench/BenchHome.h"
#include "riffer/ZUNRiffer.h"
#include "ui/riffer/RiffViewer.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 748;

void fillRiff (ZUNRiffer& riffer)
{
    auto& content = riffer.getContent();
    content.setMeasureCount (256);
    riffer.contentChanged();
    auto& edits = riffer.getEditController();
    for (int i = 0; i < 2000; ++i)
    {
        auto n = riffer.makeToneNote (i * 240, 40 + (i * 7) % 80, i % 4, (i * 5) % 12);
        n->end = n->begin + 200;
        n->buildMidiMessages();
        edits.beginTransaction ("Add Note", true);
        edits.addNote (n);
    }
    for (int i = 0; i < 500; ++i)
    {
        edits.beginTransaction ("Add CC", true);
        edits.addCCPoint (2, riffer.makeControlPoint (2, i * 960, (float) ((i * 37) % 128), i % 3));
    }
    for (int m = 0; m < 256; ++m)
    {
        edits.beginTransaction ("Add Chord Block", true);
        edits.addChordBlock (riffer.makeChordBlock (m % 2, (m * 5) % 12, { m * 1920, m * 1920 + 1920 }));
    }
    content.setSlotLane (0, 2);
    content.setSlotVisible (0, true);
    content.setTopSlot (0);
}

struct ViewerBench
{
    bool ccVisible = true, stringView = false, topPane = false;
    ZUNRiffer& riffer;
    std::unique_ptr<RiffViewer> viewer;
    juce::Image image { juce::Image::ARGB, kWidth, kHeight, true };

    ViewerBench (ZUNRiffer& r, bool strings) : stringView (strings), riffer (r)
    {
        RiffViewerSetup setup;
        setup.settings.ccVisible = &ccVisible;
        setup.settings.stringView = &stringView;
        setup.settings.topPaneVisible = &topPane;
        viewer = std::make_unique<RiffViewer> (riffer, setup);
        viewer->setSize (kWidth, kHeight);
        viewer->setLayoutEnabled (true);
        viewer->getHorizontalScrollBar().setCurrentRangeStart (viewer->getActiveMap().getWidth() / 2, juce::sendNotificationSync);
    }

    void paint()
    {
        juce::Graphics g (image);
        viewer->paintEntireComponent (g, true);
    }
};
} // namespace

void BM_RiffViewerFramePaint (benchmark::State& state)
{
    static zev::bench::BenchHome home ("zev-riff-viewer-bench");
    juce::ScopedJuceInitialiser_GUI juce;
    ZUNRiffer riffer;
    riffer.setGeneratorHeld (true);
    fillRiff (riffer);
    {
        ViewerBench b (riffer, state.range (0) == 0);
        b.paint();
        for (auto _ : state)
            b.paint();
    }
    riffer.setGeneratorHeld (false);
}
BENCHMARK (BM_RiffViewerFramePaint)->ArgName ("piano")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void BM_RiffViewerZoomStep (benchmark::State& state)
{
    static zev::bench::BenchHome home ("zev-riff-viewer-bench");
    juce::ScopedJuceInitialiser_GUI juce;
    ZUNRiffer riffer;
    riffer.setGeneratorHeld (true);
    fillRiff (riffer);
    {
        ViewerBench b (riffer, false);
        const juce::Point<int> at (640, b.viewer->getNoteViewport().getY() + 100);
        bool in = true;
        for (auto _ : state)
        {
            // In and out in turn, so the zoom stays near where it started.
            b.viewer->zoomAt (at, in);
            in = ! in;
            b.paint();
        }
    }
    riffer.setGeneratorHeld (false);
}
BENCHMARK (BM_RiffViewerZoomStep)->Unit (benchmark::kMillisecond);

void BM_RiffViewerOpen (benchmark::State& state)
{
    static zev::bench::BenchHome home ("zev-riff-viewer-bench");
    juce::ScopedJuceInitialiser_GUI juce;
    ZUNRiffer riffer;
    riffer.setGeneratorHeld (true);
    fillRiff (riffer);
    for (auto _ : state)
    {
        ViewerBench b (riffer, false);
        b.paint();
    }
    riffer.setGeneratorHeld (false);
}
BENCHMARK (BM_RiffViewerOpen)->Unit (benchmark::kMillisecond);
