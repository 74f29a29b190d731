// The tab page's costs: a 300-bar, four-string Guitar Pro 5 song of eighth notes read and laid out in the
// score (target under 50 ms), one repaint of the visible page in the middle of it (target under 8 ms), one
// step of the follow with the two beat strips it repaints, and the message thread's share of one core with
// the editor open on the tab page while the demo tab plays (target under 3 %; needs a display: without a
// real one the bench starts a private Xvfb with a window manager when they are installed, else it skips).

#include "bench/BenchHome.h"
#include "core/Zev2AudioProcessor.h"
#include "tab/KQTabPlayRun.h"
#include "tab/readers/KQTabFileReading.h"
#include "tests/support/GuitarProWriter.h"
#include "tests/ui/editor/EditorFixtures.h"
#include "tests/ui/kit/XvfbSession.h"
#include "tools/libgen/TestLibrary.h"
#include "ui/editor/Zev2AudioProcessorEditor.h"
#include "ui/tab/KQTab.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <thread>

namespace
{
// Measures the tab score first by itself and then inside a running plug-in. The generated bytes go
// through loadInto, which parses them into a song, gives it to the player of a Score and lays out
// the tab; the paint and follow benchmarks then seek that player and draw parts of the tab into
// images. The last benchmark works on a whole processor instead, with a thread of its own calling
// processBlock while the calling thread runs the message loop and has its processor time measured.
std::vector<juce::uint8> threeHundredBars()
{
    zev::test::GpSong song;
    song.title = "Long";
    song.measures = 300;
    song.tracks[0].tuning = { 43, 38, 33, 28 };
    song.beats = [] (int measure, int)
    {
        std::vector<zev::test::GpBeat> beats;
        for (int b = 0; b < 8; ++b)
        {
            zev::test::GpBeat beat;
            beat.duration = 1;   // eighths
            zev::test::GpNote note;
            // String and fret shift with both beat and measure, so neighbouring bars differ: beat
            // 5 of measure 2 gets string 1 + 7 % 4 = 4 and fret 17 % 12 = 5. Strings stay within 1
            // to 4, matching the four tuning values.
            note.string = 1 + (b + measure) % 4;
            note.fret = (b * 3 + measure) % 12;
            beat.notes = { note };
            beats.push_back (beat);
        }
        return beats;
    };
    return zev::test::writeGuitarPro (song);
}

struct Score
{
    Score()
    {
        viewport.setSize (1188, 186);
        tab = std::make_unique<KQTab> (run.getPlayer(), viewport, controller);
    }
    // The tab goes first, while the player, viewport and controller it was built on are still
    // alive.
    ~Score() { tab.reset(); }

    zev::test::RecordingController controller;
    KQTabPlayRun run;
    juce::Viewport viewport;
    std::unique_ptr<KQTab> tab;
};

// Returns false when the bytes do not parse, and the player then keeps the song it had. On success
// the player owns the new song, and the layout is redone after the handover so that it is made
// from that song.
bool loadInto (Score& s, const std::vector<juce::uint8>& bytes)
{
    auto song = std::make_unique<TabSong>();
    juce::String error;
    if (! KQTabFileReading::readGuitarPro (bytes.data(), bytes.size(), *song, error))
        return false;
    s.run.getPlayer().setSong (std::move (song));
    s.tab->updateLayout();
    return true;
}

void BM_TabScoreLayout300Bars (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    // Made once outside the loop, so writing the song is not part of the figure.
    const auto bytes = threeHundredBars();
    Score s;
    for (auto _ : state)
        if (! loadInto (s, bytes))
        {
            state.SkipWithError ("the generated song does not read");
            return;
        }
    state.counters["measures"] = (double) s.tab->getShownTrack()->measures.size();
    state.counters["width_px"] = (double) s.tab->getWidth();
}
BENCHMARK (BM_TabScoreLayout300Bars)->Unit (benchmark::kMillisecond);

void BM_TabScorePagePaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    Score s;
    if (! loadInto (s, threeHundredBars()) || ! s.run.getPlayer().seekTo (150, 0))
    {
        state.SkipWithError ("the generated song does not read");
        return;
    }
    s.tab->updateLayout();
    // Read after the seek and the second layout, so the painted part begins where the viewport
    // stands by then.
    const int x = s.viewport.getViewPositionX();
    juce::Image page (juce::Image::RGB, 1188, s.tab->getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (page);
        // With x at 5000, tab pixels 5000 to 6187 land on image pixels 0 to 1187. The shift has to
        // come before the clip, whose rectangle is in tab coordinates; the other way round, a clip
        // starting at 1188 or beyond would miss the image and nothing would be drawn.
        g.setOrigin ({ -x, 0 });
        g.reduceClipRegion (x, 0, 1188, s.tab->getHeight());
        s.tab->paint (g);
    }
    benchmark::DoNotOptimize (page.getPixelAt (600, 60));
}
BENCHMARK (BM_TabScorePagePaint)->Unit (benchmark::kMillisecond);

void BM_TabScoreFollowStep (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    Score s;
    if (! loadInto (s, threeHundredBars()))
    {
        state.SkipWithError ("the generated song does not read");
        return;
    }
    auto& player = s.run.getPlayer();
    juce::Image strip (juce::Image::RGB, 15, s.tab->getHeight(), true);
    int beat = 0;
    // Paints the 15 pixels around a beat, seven on either side of its layoutX: a beat at 400
    // covers 393 to 407. A null beat, meaning none is highlighted, paints nothing.
    const auto paintStrip = [&] (const TabBeat* b)
    {
        if (b == nullptr)
            return;
        juce::Graphics g (strip);
        g.setOrigin ({ -(b->layoutX - 7), 0 });
        g.reduceClipRegion (b->layoutX - 7, 0, 15, s.tab->getHeight());
        s.tab->paint (g);
    };
    for (auto _ : state)
    {
        // Steps through eight beats in each of the measures 150 to 157; a count of 21 gives
        // measure 152, beat 5. After 64 steps it jumps back to the start, so one step in 64 is a
        // long move backwards.
        player.seekTo (150 + beat / 8, beat % 8);
        beat = (beat + 1) % 64;
        // Taken before the follow moves the highlight, else the strip being left could not be
        // found.
        const auto* before = s.tab->getHighlightedBeat();
        s.tab->followPlayPosition();
        // The two strips the follow repaints, as the window would draw them.
        paintStrip (before);
        paintStrip (s.tab->getHighlightedBeat());
    }
}
BENCHMARK (BM_TabScoreFollowStep)->Unit (benchmark::kMicrosecond);

// Counts the processor time of the calling thread alone, so it has to be called on the thread
// being measured; time spent asleep adds nothing.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

// A null result means the current display is used. With DISPLAY unset, empty or beginning with
// ":zev" a private session is made, and the caller still has to ask whether it is running.
std::unique_ptr<zev::test::XvfbSession> privateDisplay()
{
    const juce::String current (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "");
    if (current.isNotEmpty() && ! current.startsWith (":zev"))
        return {};
    return std::make_unique<zev::test::XvfbSession>();
}

void BM_TabPageOpenWhilePlaying (benchmark::State& state)
{
    // The display has to be up before JUCE connects to it, and being declared first it also goes
    // last.
    const auto display = privateDisplay();
    if (display != nullptr && ! display->isRunning())
    {
        state.SkipWithError (display->getProblem().toRawUTF8());
        return;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    zev::bench::BenchHome home { "zev_tab_page_bench" };
    const auto folder = home.dir.getChildFile ("library");
    juce::String error;
    if (! zevlib::buildTestLibrary (folder, error))
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }
    // Written before the processor is constructed, so that the settings are in place when it
    // starts.
    zev::test::writeLibrarySettings (folder, true, 1, 2048);
    auto processor = std::make_unique<Zev2AudioProcessor>();
    processor->waitForLoadingThread();
    processor->prepareToPlay (48000, 512);
    auto& p = *processor;
    if (! p.getTabPlayer().loadTabFile (juce::File (ZEV_SOURCE_DIR).getChildFile ("examples/tab-demo.gp").getFullPathName()))
    {
        state.SkipWithError ("the demo tab does not load");
        return;
    }

    p.setParameterNotifyingHost (ParamId::tLoopToggle, 1.0f, false);
    p.setParameterNotifyingHost (ParamId::tPlayToggle, 1.0f, false);

    std::atomic<bool> running { true };
    // Plays the host's part: 512 samples at 48,000 Hz last 10.667 ms, hence 10,667 microseconds a
    // block. The wake-up times are added to a fixed start, so the time spent in processBlock does
    // not pile up as drift, and after a late block the sleep returns at once until the thread has
    // caught up.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        auto next = std::chrono::steady_clock::now();
        while (running.load())
        {
            buffer.clear();
            p.processBlock (buffer, midi);
            next += std::chrono::microseconds (10667);
            std::this_thread::sleep_until (next);
        }
    });
    // The message thread's share over a few seconds of play, without the editor and then with it on the tab
    // page: the processor's own work there is not the page's.
    const auto messageThreadPercent = []
    {
        const double cpu0 = threadCpuSeconds();
        const double wall0 = juce::Time::getMillisecondCounterHiRes();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3000);
        // The real elapsed time is used, as the loop may run past its 3000 ms. With 0.09 s of
        // processor time in 3.0 s the result is 3 percent.
        const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) * 0.001;
        return 100.0 * (threadCpuSeconds() - cpu0) / wall;
    };
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    const double without = messageThreadPercent();

    auto editor = std::make_unique<Zev2AudioProcessorEditor> (p);
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->showPage (2);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);   // first draw and settling

    double percent = 0.0;
    for (auto _ : state)
        percent = messageThreadPercent();
    state.counters["cpu_percent"] = percent;
    state.counters["without_editor_percent"] = without;
    // The baseline can come out above the second reading by chance, so the difference is held at
    // zero.
    state.counters["page_percent"] = juce::jmax (0.0, percent - without);
    // Read while the audio thread still runs; 0 here means the tab had stopped and the percentages
    // do not describe playback throughout.
    state.counters["playing"] = p.getTabPlayer().isRunning() ? 1.0 : 0.0;

    // The thread uses the processor and the flag by reference, so it is joined before either goes;
    // destroying a joinable std::thread would also end the program. The early returns above all
    // come before the thread starts. The editor then goes before the processor it was built on.
    running.store (false);
    audio.join();
    editor.reset();
}
// One iteration is enough, since its time is just the fixed length of the message loop; the result
// is in the counters.
BENCHMARK (BM_TabPageOpenWhilePlaying)->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace
