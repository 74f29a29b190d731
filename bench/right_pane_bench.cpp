// The riff editor's right pane: opened (three pages built, laid out and the shown one painted), the history list
// painted with 2,000 entries, the MIDI tools page painted, and one dice roll planned and written into a
// 256-measure riff of 16,384 notes. Targets: open under 30 ms, each paint under 5 ms, a roll under 20 ms.

#include "bench/BenchHome.h"
#include "riffer/RiffDice.h"
#include "riffer/ZUNRiffer.h"
#include "ui/riffer/RifferRightPane.h"
#include "ui/riffer/SortedSelectedElements.h"

#include <benchmark/benchmark.h>

namespace
{
// Times the right pane, drawn into an off-screen image, and the dice, each on a rig that owns the
// riffer, the selection and the plain variables the pane is linked to. links() hands out pointers
// into the rig and lambdas that capture it, so a rig must stay where it is and outlive the panes
// built from it; the benchmarks declare it first for that. The dice benchmark builds no pane and
// uses the rig's riffer alone.
struct PaneRig
{
    juce::ScopedJuceInitialiser_GUI juce;
    zev::bench::BenchHome home { "zev_right_pane_bench" };
    ZUNRiffer riffer;
    SortedSelectedElements selection { {}, {}, {} };
    int page = 0, exportMode = 1, noteDisplay = 1, sound = 0, velocity = 100, cursor = 0;
    bool feedback = false, stays = false;

    PaneRig() { riffer.setGeneratorHeld (true); }

    RifferRightPane::Links links()
    {
        RifferRightPane::Links l;
        l.pageIndex = &page;
        l.historyChanged = [] {};
        l.midi.measureCountHandler = [this] (int m) { riffer.resizeMeasures (m); };
        l.midi.repaintMaps = [] {};
        l.midi.swingQuantize = [] (int) {};
        l.midi.selectionRefresh = [] {};
        l.midi.chordQuery = [] { return ChordBlockPtr(); };
        l.midi.cursorTick = [this] { return cursor; };
        l.midi.afterEdit = [] {};
        l.midi.showMessage = [] (const juce::String&) {};
        // Filled by position: two neighbours of the same type, such as sound and velocity, could
        // change places and still compile.
        l.options = { &exportMode, &feedback, &noteDisplay, &sound, &velocity, &stays };
        return l;
    }
};

void paintOnce (juce::Component& c, juce::Image& frame)
{
    juce::Graphics g (frame);
    c.paintEntireComponent (g, false);
}
} // namespace

static void BM_RightPaneOpen (benchmark::State& state)
{
    PaneRig rig;
    juce::Image frame (juce::Image::ARGB, 156, 700, true);
    for (auto _ : state)
    {
        // Built and destroyed inside the loop, so the figure includes taking the pane down.
        RifferRightPane pane (rig.riffer, rig.selection, rig.links());
        pane.setSize (156, 700);
        paintOnce (pane, frame);
        benchmark::DoNotOptimize (frame.getPixelAt (10, 10));
    }
}
BENCHMARK (BM_RightPaneOpen)->Unit (benchmark::kMillisecond);

static void BM_RightPanePaint (benchmark::State& state)
{
    PaneRig rig;
    auto& edits = rig.riffer.getEditController();
    for (int i = 0; i < 2000; ++i)
    {
        // A transaction for each note gives the history an entry per note instead of one entry for
        // them all.
        edits.beginTransaction ("Add Note", true);
        edits.addNewToneNote (i % 4, 3, 120 * i);
    }
    // Undoing the newest 500 gives the list undone entries to draw beside the applied ones.
    for (int i = 0; i < 500; ++i)
        edits.undo();
    // Set before the pane is built, as the pane gets a pointer to this variable.
    rig.page = (int) state.range (0);
    RifferRightPane pane (rig.riffer, rig.selection, rig.links());
    pane.setSize (156, 700);
    juce::Image frame (juce::Image::ARGB, 156, 700, true);
    for (auto _ : state)
    {
        paintOnce (pane, frame);
        benchmark::DoNotOptimize (frame.getPixelAt (10, 60));
    }
    state.counters["entries"] = (double) edits.getNumTransactions();
}
BENCHMARK (BM_RightPanePaint)->ArgName ("page")->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

static void BM_DiceRollInDenseRiff (benchmark::State& state)
{
    PaneRig rig;
    auto& content = rig.riffer.getContent();
    content.setMeasureCount (kRiffMaxMeasures);
    rig.riffer.contentChanged();
    {
        const juce::ScopedLock edits (rig.riffer.getContentLock());
        const int sixteenth = kRiffTicksPerQuarter / 4;
        for (int i = 0; i < kRiffMaxMeasures * 16; ++i)
            for (int string = 0; string < 4; ++string)
            {
                auto note = rig.riffer.makeToneNote (i * sixteenth, 90, string, (i + string * 3) % 12);
                // Each note ends on the tick where the next one on its string begins, so the
                // strings have no gaps.
                note->end = note->begin + sixteenth;
                note->buildMidiMessages();
                content.addNote (note);
            }
        // One relink over the whole riff, after the last note, replaces a relink per note.
        content.relinkStringNotes ({ 0, content.getLengthInTicks() });
    }
    RiffDiceRandom random (7);
    int measure = 0;
    for (auto _ : state)
    {
        const auto roll = planRiffDice (rig.riffer, { 16, measure % 5, 20, 9 }, measure * rig.riffer.getTicksPerMeasure(), random);
        applyRiffDice (rig.riffer, roll);
        // 37 shares no factor with 256, so the start measures run 0, 37, 74 and on to 222, then 3,
        // and all are used before one repeats. The riff is not restored between rolls, so later
        // rolls meet what earlier ones wrote.
        measure = (measure + 37) % kRiffMaxMeasures;
    }
}
BENCHMARK (BM_DiceRollInDenseRiff)->Unit (benchmark::kMillisecond);
