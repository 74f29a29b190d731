// Rendering cost of the voices: nanoseconds per voice per sample and the fraction of one core that a
// real-time stream takes (both from the audio thread's CPU time; the disk thread runs beside it), at 32, 64 and 128 sounding voices, 48 kHz, 512-sample blocks, through the whole
// instrument (events, voices, layer mix), with disk-streaming voices fed by the disk thread and, for
// comparison, memory voices; loop_at_0 plays loops that start at the sample's first frame. The library is
// generated here: looping stereo notes, so that every voice sounds for the whole measurement. Settings go to a temporary home, never to the user's own.

#include "bench/BenchHome.h"
#include "core/ZEVConfigurator.h"
#include "core/ZUNParameterList.h"
#include "engine/KQDSVoice.h"
#include "engine/KQDiskThread.h"
#include "engine/KQInstrument.h"
#include "engine/SampleLibraryWriter.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <thread>

namespace
{
constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
constexpr int kStreamBlockFrames = 4096;
constexpr int kNotes = 24, kLowNote = 40;
constexpr std::uint64_t kFrames = 3 * 44100;

struct BenchLibrary
{
    zev::bench::BenchHome home { "zev-voice-bench" };
    juce::File folder = home.dir.getChildFile ("Instrument");
    KQSampleDatabase db;
    bool ok = false;

    BenchLibrary()
    {
        folder.createDirectory();
        home.useLibrary (folder);
        ok = write ("Bench", 20000) && write ("BenchMem", 20000) && write ("BenchZero", 0)
          && write ("BenchMemZero", 0);
    }

    bool write (const juce::String& name, std::int64_t loopStart)
    {
        const auto compact = name + ".kqs";
        KQCompactFileWriter writer (folder.getChildFile (compact));
        KQDescription d;
        d.dbName = name;
        d.compactFiles.add (compact);
        d.groups.push_back ({ 59, "Sustain" });
        std::uint32_t x = 1;
        std::vector<std::int32_t> pcm ((std::size_t) kFrames * 2);
        for (int n = 0; n < kNotes; ++n)
        {
            for (auto& s : pcm)
            {
                x = x * 1664525u + 1013904223u;
                s = (std::int32_t) (x >> 16) - 32768;
            }
            const auto offset = writer.addSample (2, 2, pcm.data(), kFrames);
            d.cycleGroups.push_back ({ n + 1, 59, kLowNote + n, 0 });
            KQDescription::Sample s;
            s.sampleId = n + 1;
            s.groupName = "Sustain";
            s.rootNote = kLowNote + n;
            s.cycle = 1;
            s.cycleGroupId = n + 1;
            s.compactFileName = compact;
            s.offset = offset;
            s.useLoop = 2;
            s.loopStart = loopStart;
            s.loopEnd = (std::int64_t) kFrames - 1000;
            d.samples.push_back (s);
        }
        return writer.finish() && writeDescriptionFile (descriptionFileFor (folder, name), *d.toXml());
    }
};

/** CPU time of the calling thread: the audio thread's share of one core, whatever else the machine runs. */
double threadCpuNs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1.0e9 + (double) t.tv_nsec;
}

/** Until the disk thread has served every block the voices asked for (at most 200 ms). */
void waitForDisk (KQInstrument& instrument)
{
    auto& module = instrument.getAudioModule();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (200);
    for (int i = 0; i < module.getNumAllocatedVoices(); ++i)
        if (auto* v = dynamic_cast<KQDSVoice*> (module.getVoice (i)))
            while (v->getPendingRefillCount() > 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
}

BenchLibrary& library()
{
    static BenchLibrary l;
    return l;
}

void renderVoices (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    const bool streaming = state.range (1) != 0;
    const bool loopFromStart = state.range (2) != 0;
    auto& lib = library();
    if (! lib.ok)
    {
        state.SkipWithError ("could not write the library");
        return;
    }

    auto& disk = KQDiskThread::forDatabase (lib.db);
    KQInstrument instrument (2, kStreamBlockFrames, &lib.db, nullptr, nullptr);
    const juce::String name = juce::String (streaming ? "Bench" : "BenchMem") + (loopFromStart ? "Zero" : "");
    instrument.setStreaming (streaming);
    if (lib.db.loadInstrument (descriptionFileFor (lib.folder, name).getFullPathName(), name, kStreamBlockFrames,
                               &instrument, {}) != kqload::ok)
    {
        state.SkipWithError ("could not load the library");
        return;
    }
    instrument.setSampleRate (kRate);
    instrument.setName (name);
    instrument.setVoiceCount (voices);
    disk.addInstrument (&instrument);

    for (int i = 0; i < voices; ++i)
    {
        KQInstrumentEvent e;
        e.type = KQEventType::noteOn;
        e.articulation = 59;
        e.note = kLowNote + i % kNotes;
        e.velocity = 100;
        e.ready = true;
        instrument.dispatchEvent (e);
    }

    juce::AudioBuffer<float> buffer (2, kBlock);
    for (int i = 0; i < 20; ++i)   // past the preload, in step with the disk thread
    {
        instrument.renderBlock (buffer.getArrayOfWritePointers(), 2, kBlock);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    const auto lateBefore = instrument.getLateStreamBlocks();

    // The render runs many times faster than real time; every few blocks the clock stops until the disk thread
    // has caught up, as it would between callbacks, so that late (silent, cheaper) blocks do not flatter the
    // figures.
    double cpuNs = 0.0;
    std::int64_t blocks = 0;
    for (auto _ : state)
    {
        const auto t0 = threadCpuNs();
        instrument.renderBlock (buffer.getArrayOfWritePointers(), 2, kBlock);
        cpuNs += threadCpuNs() - t0;
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
        if (++blocks % 4 == 0 && streaming)
        {
            state.PauseTiming();
            waitForDisk (instrument);
            state.ResumeTiming();
        }
    }

    const double blockSeconds = (double) kBlock / kRate;
    state.counters["voices"] = (double) instrument.getActiveVoiceCount();
    state.counters["ns_per_voice_sample"] = cpuNs / ((double) blocks * voices * kBlock);
    state.counters["core_fraction"] = cpuNs * 1.0e-9 / ((double) blocks * blockSeconds);
    state.counters["late_blocks"] = (double) (instrument.getLateStreamBlocks() - lateBefore);

    disk.removeInstrument (&instrument);
    instrument.stopAllVoices();
    lib.db.releaseInstrument (name);
}
} // namespace

BENCHMARK (renderVoices)
    ->ArgNames ({ "voices", "streaming", "loop_at_0" })
    ->ArgsProduct ({ { 32, 64, 128 }, { 1, 0 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

//==============================================================================
// BM_DenseRender: an offline render of a dense bass part (60 s of sixteenths at 140 BPM with overlaps and
// double stops) through the whole instrument with the product's configurator (effect rack off) and the
// default library, streaming voices waiting for their blocks as an offline render does. x_realtime is audio
// seconds per second of process CPU time (disk thread included), so it compares with another renderer's CPU
// time: ZEV_DENSE_MIDI_OUT names a file that receives the same part as a standard MIDI file (General MIDI
// acoustic bass) for fluidsynth -F. The library is ZEV_DEFAULT_LIBRARY (what make_default_library.sh
// wrote); without it the benchmark is skipped. ZEV_DENSE_WAV_OUT names a file that receives the render
// (32-bit float WAV), to compare two builds sample for sample; keeping it costs a copy per block.

namespace dense
{
constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
constexpr int kStreamBlockFrames = 8192;
constexpr std::array<int, 4> kOpenStrings { 40, 45, 50, 55 };

struct PhraseNote
{
    double time;
    int note, velocity;
    double length;
};

std::vector<PhraseNote> phrase()
{
    std::vector<PhraseNote> notes;
    const double sixteenth = 60.0 / 140.0 / 4.0;
    std::uint32_t x = 2463534242u;
    const auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (int i = 0; (double) i * sixteenth < 60.0; ++i)
    {
        const double t = (double) i * sixteenth;
        const int note = 40 + (int) (next() % 38);
        const int velocity = 50 + (int) (next() % 70);
        notes.push_back ({ t, note, velocity, sixteenth * (1.0 + (double) (next() % 8)) });
        if (i % 4 == 0)
            notes.push_back ({ t, juce::jmin (77, note + 7), velocity - 10, sixteenth * 6.0 });
    }
    return notes;
}

void writeMidi (const std::vector<PhraseNote>& notes, const juce::File& file)
{
    juce::MidiMessageSequence track;
    const double ticksPerSecond = 960.0 * 140.0 / 60.0;
    track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) (60000000.0 / 140.0)), 0.0);
    track.addEvent (juce::MidiMessage::programChange (1, 32), 0.0);
    for (const auto& n : notes)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) n.velocity), n.time * ticksPerSecond);
        track.addEvent (juce::MidiMessage::noteOff (1, n.note), (n.time + n.length) * ticksPerSecond);
    }
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (track);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (stream.openedOk())
        midi.writeTo (stream);
}

/** The sustain articulation of a played note: the highest string that reaches it. */
KQInstrumentEvent noteEvent (int type, int note, int velocity)
{
    int articulation = 59;
    for (int s = 3; s >= 0; --s)
        if (note >= kOpenStrings[(size_t) s] && note - kOpenStrings[(size_t) s] <= 22)
        {
            articulation = 59 - s;
            break;
        }
    KQInstrumentEvent e;
    e.type = type;
    e.articulation = articulation;
    e.note = note;
    e.velocity = velocity;
    e.holdA = e.holdB = true;
    e.ready = true;
    return e;
}

double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

struct StreamingClient final : KQSampleLoadClient
{
    bool isStreaming() const override { return true; }
};

void BM_DenseRender (benchmark::State& state)
{
    const auto folder = zev::test::defaultLibraryFromEnvironment();
    if (folder == juce::File())
    {
        state.SkipWithError ("skipped: ZEV_DEFAULT_LIBRARY does not name a default library");
        return;
    }

    // The compact files are found through the settings: a temporary home's settings name the library.
    const zev::bench::BenchHome home ("zev-dense-bench");
    home.useLibrary (folder);

    KQSampleDatabase database;
    KQInstrument instrument (2, kStreamBlockFrames, &database, nullptr, nullptr);
    ZUNParameterList list (nullptr, &instrument, nullptr);
    for (int i = 0; i < list.getNumParameters(); ++i)
        list.storeValue (i, list.getParameter (i)->defaultValue);
    ZEVConfigurator configurator (instrument, list);

    StreamingClient client;
    const int loaded = database.loadInstrument (descriptionFileFor (folder, "ZEVFg").getFullPathName(), "ZEVFg",
                                                kStreamBlockFrames, &client, {});
    if (loaded != kqload::ok)
    {
        state.SkipWithError ("the default library did not load");
        return;
    }

    instrument.setSampleRate (kRate);
    instrument.setName ("ZEVFg");
    instrument.setConfigurator (&configurator);
    const int thresholds[] = { 95, 63, 31 };
    instrument.setVelocityThresholds (thresholds);
    instrument.setVoiceCount (128);
    instrument.setWaitForDisk (true);
    auto& disk = KQDiskThread::forDatabase (database);
    disk.addInstrument (&instrument);

    struct Timed
    {
        std::int64_t sample;
        bool on;
        int note, velocity;
    };
    const auto notes = phrase();
    std::vector<Timed> events;
    for (const auto& n : notes)
    {
        events.push_back ({ (std::int64_t) (n.time * kRate), true, n.note, n.velocity });
        events.push_back ({ (std::int64_t) ((n.time + n.length) * kRate), false, n.note, 0 });
    }
    std::stable_sort (events.begin(), events.end(), [] (const Timed& a, const Timed& b) { return a.sample < b.sample; });
    if (const char* out = std::getenv ("ZEV_DENSE_MIDI_OUT"); out != nullptr && *out != 0)
        writeMidi (notes, juce::File (juce::String::fromUTF8 (out)));

    const auto total = (std::int64_t) (62.0 * kRate);
    juce::AudioBuffer<float> out (2, kBlock);
    double cpu = 0.0, audioCpuNs = 0.0, voiceBlocks = 0.0;
    std::int64_t blocks = 0;
    const auto passesBefore = disk.getPassCount();
    const char* wavOut = std::getenv ("ZEV_DENSE_WAV_OUT");
    const bool keep = wavOut != nullptr && *wavOut != 0;
    juce::AudioBuffer<float> kept (2, keep ? (int) total + kBlock : 1);
    for (auto _ : state)
    {
        instrument.stopAllVoices();
        const double start = processCpuSeconds();
        const double audioStart = threadCpuNs();
        size_t e = 0;
        for (std::int64_t done = 0; done < total; done += kBlock)
        {
            for (; e < events.size() && events[e].sample < done + kBlock; ++e)
            {
                auto ev = noteEvent (events[e].on ? KQEventType::noteOn : KQEventType::noteOff, events[e].note,
                                     events[e].on ? events[e].velocity : 64);
                instrument.dispatchEvent (ev);
            }
            instrument.renderBlock (out.getArrayOfWritePointers(), 2, kBlock);
            benchmark::DoNotOptimize (out.getReadPointer (1)[0]);
            if (keep)
                for (int c = 0; c < 2; ++c)
                    kept.copyFrom (c, (int) done, out, c, 0, kBlock);
            voiceBlocks += (double) instrument.getActiveVoiceCount();
            ++blocks;
        }
        cpu += processCpuSeconds() - start;
        audioCpuNs += threadCpuNs() - audioStart;
    }

    if (keep)
    {
        const juce::File file (juce::String::fromUTF8 (wavOut));
        file.deleteFile();
        if (auto stream = std::unique_ptr<juce::OutputStream> (file.createOutputStream()))
        {
            juce::WavAudioFormat wav;
            if (auto writer = std::unique_ptr<juce::AudioFormatWriter> (wav.createWriterFor (stream.get(), kRate, 2, 32, {}, 0)))
            {
                stream.release();
                writer->writeFromFloatArrays (kept.getArrayOfReadPointers(), 2, (int) total);
            }
        }
    }

    const double audioSeconds = (double) state.iterations() * (double) total / kRate;
    state.counters["x_realtime"] = audioSeconds / std::max (1e-9, cpu);
    // audio_x_realtime: the audio thread alone; disk_passes: the disk thread's refill passes, each a wake-up
    // and a sleep of the thread; voices: the active voices, on average over the blocks.
    state.counters["audio_x_realtime"] = audioSeconds / std::max (1e-9, audioCpuNs * 1.0e-9);
    state.counters["disk_passes"] = (double) (disk.getPassCount() - passesBefore);
    state.counters["voices"] = voiceBlocks / (double) std::max<std::int64_t> (1, blocks);
    state.counters["late_blocks"] = (double) instrument.getLateStreamBlocks();
    state.counters["notes"] = (double) notes.size();
    disk.removeInstrument (&instrument);
    instrument.stopAllVoices();
    instrument.setConfigurator (nullptr);
}
} // namespace dense

BENCHMARK (dense::BM_DenseRender)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
