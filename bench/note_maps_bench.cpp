// The riff editor's note maps at 1600 x 900 over the largest riff (256 measures of sixteenth notes on four
// strings, 16,384 notes): a first paint of the view (static layer drawn anew), a zoom step, a scroll step, one
// step of a drag of 64 selected notes with the band it repaints, and the editor's maps built and painted once
// with that riff. Each for the string view (map:0) and the piano roll (map:1).
// Targets: full paint under 4 ms, zoom step under 2 ms, drag step under 2 ms, page open under 250 ms.

#include "bench/BenchHome.h"
#include "riffer/ZUNRiffer.h"
#include "ui/riffer/PianoRollMap.h"
#include "ui/riffer/ScoreHeadComponent.h"
#include "ui/riffer/StringMap.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kMeasures = 256;
constexpr int kViewWidth = 1600;
constexpr int kViewHeight = 900;

void fillDenseRiff (ZUNRiffer& riffer)
{
    auto& content = riffer.getContent();
    riffer.setTimeSignature (4, 4);
    content.setMeasureCount (kMeasures);
    riffer.contentChanged();
    const juce::ScopedLock edits (riffer.getContentLock());
    const int sixteenth = kRiffTicksPerQuarter / 4;
    for (int i = 0; i < kMeasures * 16; ++i)
        for (int string = 0; string < 4; ++string)
        {
            auto note = riffer.makeToneNote (i * sixteenth, 40 + (i * 7 + string * 13) % 80, string, (i + string * 3) % 12);
            note->end = note->begin + sixteenth;
            note->buildMidiMessages();
            content.addNote (note);
        }
    for (int lane = 0; lane < kRiffLaneCount; ++lane)
        content.getLane (lane).rebuildIndex();
    content.relinkStringNotes ({ 0, content.getLengthInTicks() });
}

juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::Point<float> down, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now, 1, pos != down);
}

/** Both maps as the riff viewer lays them out, in one riff. */
struct MapsRig
{
    ZUNRiffer& riffer;
    RiffHorizontalScale scale;
    NoteMapShared shared;
    NoteEditToolManager tools { [] {}, [] {} };
    SortedSelectedElements selection { {}, {}, {} };
    juce::ScrollBar hbar { false }, vbar { true };
    ScoreHeadComponent head { riffer, scale, 0.08f, nullptr, nullptr, &shared.playTick, [] {} };
    KQViewport headView { &head, &hbar, nullptr };
    StringViewLeftPane stringPane { riffer, [] (int) {} };
    StringMap stringMap { riffer, scale, shared, tools, selection, &head, stringPane };
    KQViewport stringView { &stringMap, &hbar, nullptr };
    float verticalZoom = 1.0f;
    PianoRollViewLeftPane pianoPane { riffer, &verticalZoom, {}, {} };
    KQViewport paneView { &pianoPane, nullptr, &vbar };
    PianoRollMap pianoMap { riffer, scale, shared, tools, selection, &head, pianoPane };
    KQViewport pianoView { &pianoMap, &hbar, &vbar };
    juce::Image frame { juce::Image::RGB, kViewWidth, kViewHeight, false };

    explicit MapsRig (ZUNRiffer& r) : riffer (r)
    {
        shared.labelMode = 0;
        for (auto* v : { &headView, &stringView, &pianoView })
            hbar.addListener (v);
        vbar.addListener (&paneView);
        vbar.addListener (&pianoView);
        stringPane.setSize (89, kViewHeight);
        stringPane.setVerticalZoom ((float) kViewHeight / 222.0f);
        stringView.setSize (kViewWidth, kViewHeight);
        paneView.setSize (89, kViewHeight);
        pianoView.setSize (kViewWidth, kViewHeight);
        hbar.setSize (kViewWidth, 14);
        vbar.setSize (14, kViewHeight);
        headView.setSize (kViewWidth, MapHeadComponent::headHeight);
        pianoPane.updateSize();
        scale.setZoom (1.0f);
        stringMap.updateWidth();
        pianoMap.updateWidth();
        head.setSize (stringMap.getWidth(), MapHeadComponent::headHeight);
        scrollTo (stringMap.getWidth() / 2);
    }

    RiffMapBase& map (int which) { return which == 0 ? (RiffMapBase&) stringMap : (RiffMapBase&) pianoMap; }

    void scrollTo (int x)
    {
        hbar.setCurrentRangeStart (x, juce::sendNotificationSync);
        head.setSize (stringMap.getWidth(), MapHeadComponent::headHeight);
        head.updateBarLines();
    }

    /** What a repaint of the view does: the map's visible part, or a part of it, into the window's frame. */
    void paintView (RiffMapBase& m, juce::Rectangle<int> area = {})
    {
        auto* v = m.getViewport();
        const juce::Rectangle<int> view (v->getViewPositionX(), v->getViewPositionY(), v->getWidth(), v->getHeight());
        juce::Graphics g (frame);
        g.setOrigin (-view.getPosition());
        g.reduceClipRegion (area.isEmpty() ? view : area.getIntersection (view));
        m.paint (g);
    }
};

/** Built once for the benchmarks that only read it. */
ZUNRiffer& denseRiff()
{
    static const auto riffer = []
    {
        auto r = std::make_unique<ZUNRiffer>();
        fillDenseRiff (*r);
        return r;
    }();
    return *riffer;
}

void BM_NoteMapFullPaint (benchmark::State& state)
{
    static zev::bench::BenchHome home ("zev-note-maps-bench");
    juce::ScopedJuceInitialiser_GUI juce;
    MapsRig rig (denseRiff());
    auto& m = rig.map ((int) state.range (0));
    for (auto _ : state)
    {
        m.invalidateStaticCache();
        rig.paintView (m);
    }
    state.counters["notes_painted"] = (double) m.getNotesPaintedLastTime();
}
BENCHMARK (BM_NoteMapFullPaint)->ArgName ("map")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void BM_NoteMapZoomStep (benchmark::State& state)
{
    static zev::bench::BenchHome home ("zev-note-maps-bench");
    juce::ScopedJuceInitialiser_GUI juce;
    MapsRig rig (denseRiff());
    auto& m = rig.map ((int) state.range (0));
    bool in = true;
    for (auto _ : state)
    {
        if (in)
            m.zoomIn();
        else
            m.zoomOut();
        in = ! in;
        rig.head.setSize (m.getWidth(), MapHeadComponent::headHeight);
        rig.head.updateBarLines();
        rig.paintView (m);
    }
}
BENCHMARK (BM_NoteMapZoomStep)->ArgName ("map")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void BM_NoteMapScrollStep (benchmark::State& state)
{
    static zev::bench::BenchHome home ("zev-note-maps-bench");
    juce::ScopedJuceInitialiser_GUI juce;
    MapsRig rig (denseRiff());
    auto& m = rig.map ((int) state.range (0));
    int x = 0;
    for (auto _ : state)
    {
        x = (x + kViewWidth / 3) % juce::jmax (1, m.getWidth() - kViewWidth);
        rig.scrollTo (x);
        rig.paintView (m);
    }
}
BENCHMARK (BM_NoteMapScrollStep)->ArgName ("map")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void BM_NoteMapDragStep (benchmark::State& state)
{
    // 64 selected notes (16 sixteenths on four strings) dragged in time: each step moves them by a sixteenth
    // and repaints the band they cover, as the message loop would after the drag event.
    static zev::bench::BenchHome home ("zev-note-maps-bench");
    juce::ScopedJuceInitialiser_GUI juce;
    ZUNRiffer riffer;
    fillDenseRiff (riffer);
    riffer.setGeneratorHeld (true);
    MapsRig rig (riffer);
    auto& m = rig.map ((int) state.range (0));
    const int firstTick = rig.scale.xToTick ((float) rig.stringView.getViewPositionX() + 200.0f) / 1920 * 1920;
    for (int lane = kRiffFirstStringLane; lane < kRiffFirstStringLane + 4; ++lane)
        for (const auto& n : riffer.getContent().getLane (lane).getNotesInRange (firstTick, firstTick + 1920, true))
            rig.selection.getSelectedNotes().add (n);
    const auto pressed = rig.selection.getSelectedNotes().first();
    const auto rows = m.getLaneNoteBounds (m.displayLaneOf (*pressed));
    const juce::Point<float> from (rig.scale.tickToX (pressed->begin + 60), (float) ((rows.getStart() + rows.getEnd()) / 2));
    rig.tools.setChosenTool (EditTool::Select);
    m.mouseMove (mouseEvent (m, from, from, {}));
    m.mouseDown (mouseEvent (m, from, from, juce::ModifierKeys::leftButtonModifier));
    int step = 0;
    for (auto _ : state)
    {
        step = (step + 1) % 8;
        const auto to = from.translated ((float) (step * 14), 0.0f);
        m.mouseDrag (mouseEvent (m, to, from, juce::ModifierKeys::leftButtonModifier));
        const int x1 = (int) rig.scale.tickToX (rig.selection.getSelectedNotes().first()->begin) - 120;
        rig.paintView (m, { x1, 0, 14 * 8 + 240 + 16 * 14, m.getHeight() });
    }
    m.mouseUp (mouseEvent (m, from, from, juce::ModifierKeys::leftButtonModifier));
    state.counters["selected"] = (double) rig.selection.getSelectedNotes().size();
    riffer.setGeneratorHeld (false);
}
BENCHMARK (BM_NoteMapDragStep)->ArgName ("map")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void BM_NoteMapsOpen (benchmark::State& state)
{
    // The riff editor's page opened on the riff: both maps, their panes and the ruler built and laid out, and
    // both views painted once.
    static zev::bench::BenchHome home ("zev-note-maps-bench");
    juce::ScopedJuceInitialiser_GUI juce;
    auto& riffer = denseRiff();
    for (auto _ : state)
    {
        MapsRig rig (riffer);
        rig.paintView (rig.stringMap);
        rig.paintView (rig.pianoMap);
    }
}
BENCHMARK (BM_NoteMapsOpen)->Unit (benchmark::kMillisecond);
} // namespace
