// How long setStateInformation keeps the host's thread, for the heaviest states. Target: under 0.5 s each.
// BM_StateLoad/0: the state as the plug-in writes it;
// BM_StateLoad/1: the largest riff an editor makes (256 measures of sixteenths on every string, a bend curve
// through the riff, four busy controller lanes);
// BM_StateLoad/2: a riff at the sizes the state reader lets through (200,000 bend points, 50,000 notes);
// BM_StateLoad/3: every parameter written over and over, to about a million nodes;
// States larger than Zev2AudioProcessor::kInlineStateBytes are read on the processor's state worker: the call only
// copies them. save_s is the save that follows (it waits for the worker).
// The figure is the call's wall time; what it leaves running finishes between iterations, untimed. With
// ZEV_DEFAULT_LIBRARY naming the default library the processor plays it, else it has no library.

#include "bench/BenchHome.h"
#include "core/Zev2AudioProcessor.h"
#include "tests/support/HeavyStates.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
juce::MemoryBlock chunkOf (const juce::XmlElement& state)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    return chunk;
}

juce::MemoryBlock stateFor (int kind, const juce::MemoryBlock& plain)
{
    auto base = juce::AudioProcessor::getXmlFromBinary (plain.getData(), (int) plain.getSize());
    if (base == nullptr)
        return {};
    switch (kind)
    {
        case 1:
            zev::test::replaceRiff (*base, zev::test::largestEditorRiff());
            return chunkOf (*base);
        case 2:
        {
            auto text = base->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();
            const auto at = text.find ("<Riff ");
            const auto end = at == std::string::npos ? at : text.find ("/>", at);
            if (end == std::string::npos)
                return {};
            text.replace (at, end + 2 - at, zev::test::riffTextAtTheLimits (200000, 50000));
            return zev::test::binaryStateText (text);
        }
        case 3:
            zev::test::repeatParameters (*base, 990000);
            return chunkOf (*base);
        default:
            return plain;
    }
}
} // namespace

static void BM_StateLoad (benchmark::State& state)
{
    static zev::bench::BenchHome home ("zev-state-load-bench");
    const auto library = zev::test::defaultLibraryFromEnvironment();
    if (library != juce::File())
        home.useLibrary (library);
    const int kind = (int) state.range (0);
    auto p = std::make_unique<Zev2AudioProcessor>();
    p->waitForLoadingThread();
    p->prepareToPlay (48000.0, 512);
    juce::MemoryBlock plain;
    p->getStateInformation (plain);
    const auto chunk = stateFor (kind, plain);
    if (chunk.isEmpty())
    {
        state.SkipWithError ("the state could not be made");
        return;
    }
    double longest = 0.0;
    for (auto _ : state)
    {
        const auto started = std::chrono::steady_clock::now();
        p->setStateInformation (chunk.getData(), (int) chunk.getSize());
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime (seconds);
        longest = juce::jmax (longest, seconds);
        p->waitForLoadingThread();
        p->getRiffer().servePart (RiffPart::everything);
    }
    // What a host's save of the loaded state costs.
    const auto saveStarted = std::chrono::steady_clock::now();
    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    state.counters["save_s"] = std::chrono::duration<double> (std::chrono::steady_clock::now() - saveStarted).count();
    state.counters["longest_s"] = longest;
    state.counters["state_bytes"] = (double) chunk.getSize();
}
BENCHMARK (BM_StateLoad)->DenseRange (0, 3)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
