// The interface kit's per-use costs: a picture looked up by name, the font of an embedded spec, and a skin
// taken from the image cache (what every widget of a new editor does).

#include "ui/kit/KQFonts.h"
#include "ui/kit/KQImageControl.h"

#include <ZevPictures.h>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
void BM_NamedResourceLookup (benchmark::State& state)
{
    const char* const names[] = { "Knob01_png", "WhiteIconClose_png", "KB4YellowW6_png", "NoSuchPicture_png" };
    size_t i = 0;
    for (auto _ : state)
    {
        int size = 0;
        benchmark::DoNotOptimize (ZevPictures::getNamedResource (names[i++ & 3], size));
    }
    state.counters["ns_per_lookup"] = benchmark::Counter ((double) state.iterations(),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_NamedResourceLookup);

void BM_EmbeddedSpecFont (benchmark::State& state)
{
    benchmark::DoNotOptimize (getEmbeddedTypefaces()); // built once, outside the timing
    for (auto _ : state)
        benchmark::DoNotOptimize (getFont (kFontDinRegular16));
    state.counters["ns_per_font"] = benchmark::Counter ((double) state.iterations(),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_EmbeddedSpecFont);

void BM_CachedSkin (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    { KQImageControl warm (ZevPictures::Knob01_png, ZevPictures::Knob01_pngSize); }
    for (auto _ : state)
    {
        KQImageControl skin (ZevPictures::Knob01_png, ZevPictures::Knob01_pngSize);
        benchmark::DoNotOptimize (skin.image.getWidth());
    }
    state.counters["ns_per_skin"] = benchmark::Counter ((double) state.iterations(),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_CachedSkin);
} // namespace
