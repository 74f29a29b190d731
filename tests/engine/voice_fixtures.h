#pragma once

// Small regions for the voice tests: one compact file per fixture, samples of deterministic noise so that
// every interpolation error shows, and the same sample built as a memory region and as a streaming region.

#include "engine/KQDSVoice.h"
#include "engine/KQDiskThread.h"
#include "engine/KQMemoryVoice.h"
#include "engine/SampleLibraryWriter.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace zev::test
{
/** Integer PCM of noise in the sample width's full range; the same for the same seed. */
inline std::vector<std::int32_t> noiseSamples (int channels, int width, std::uint64_t frames, std::uint32_t seed)
{
    std::vector<std::int32_t> v ((std::size_t) (frames * (std::uint64_t) channels));
    std::uint32_t x = seed * 2654435761u + 12345u;
    const auto full = KQCompactFileWriter::fullScale (width);
    for (auto& s : v)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s = (std::int32_t) ((std::int64_t) (x % (std::uint32_t) (2 * full)) - full);
    }
    return v;
}

struct SampleSpec
{
    int channels = 2;
    int width = 2;
    std::uint64_t frames = 5000;
    int useLoop = 0;
    std::int64_t loopStart = 0, loopEnd = 0, cueStart = 0;
    int tune = 0;
    std::uint32_t seed = 1;
};

/** A compact file in a temporary folder holding the samples of the specs, in order. */
class SampleFileFixture
{
public:
    explicit SampleFileFixture (const std::vector<SampleSpec>& sampleSpecs)
        : folder (makeUniqueTempFolder ("zev-voices-"))
    {
        const auto path = folder.getChildFile ("voices.kqc");
        {
            KQCompactFileWriter writer (path);
            for (const auto& s : sampleSpecs)
            {
                const auto pcm = noiseSamples (s.channels, s.width, s.frames, s.seed);
                offsets.push_back (writer.addSample (s.channels, s.width, pcm.data(), s.frames));
            }
            EXPECT_TRUE (writer.finish());
        }
        file = std::make_shared<KQDBFile> ("Test", "voices.kqc", path);
        specs = sampleSpecs;
    }

    ~SampleFileFixture() { folder.deleteRecursively(); }

    /** Sample `index` as a region; streaming regions preload with `blockFrames`. */
    std::unique_ptr<KQSampleRegion> makeRegion (int index, bool streaming, int blockFrames = 512)
    {
        const auto& s = specs[(std::size_t) index];
        KQSampleSettings settings;
        settings.sampleId = index + 1;
        settings.groupName = "Sustain";
        settings.groupId = 59;
        settings.rootNote = settings.lowNote = settings.highNote = 40;
        settings.useLoop = s.useLoop;
        settings.loopStart = s.loopStart;
        settings.loopEnd = s.loopEnd;
        settings.cueStart = s.cueStart;
        settings.tune = s.tune;
        settings.databaseName = "Test";
        auto r = std::make_unique<KQSampleRegion> (settings, file, (std::uint64_t) offsets[(std::size_t) index],
                                                   streaming, blockFrames, &groupGain);
        EXPECT_TRUE (r->isOpen());
        return r;
    }

    std::shared_ptr<KQDBFile> file;
    float groupGain = 1.0f;

private:
    juce::File folder;
    std::vector<std::int64_t> offsets;
    std::vector<SampleSpec> specs;
};

/** Counts the configurator's calls. */
struct CountingHooks final : KQVoiceHooks
{
    int groupGainCalls = 0;
    std::vector<KQVoice*> releasing;

    void applyGroupGain (float&, float&, const KQSampleRegion&, KQVoice&) override { ++groupGainCalls; }
    void addReleasingVoice (KQVoice& v) override { releasing.push_back (&v); }
};

/** Counts finished voices. */
struct CountingListener final : KQVoice::Listener
{
    int finished = 0;
    void onVoiceFinished (KQVoice&) override { ++finished; }
};

/** The disk thread walking a fixed list of voices. */
class VoiceDiskClient final : public KQDiskThread::Client
{
public:
    std::vector<KQVoice*> voices;
    void refillStreamingVoices() override { refillVoices (voices); }
};

/** A started disk thread serving the voices added to `client`, woken by `host`. Stop it (or let it go out of
    scope) before the voices and regions it serves. */
struct DiskRig
{
    KQDiskThread thread;
    VoiceDiskClient client;

    explicit DiskRig (KQVoiceHost& host)
    {
        host.diskStream = &thread;
        thread.addInstrument (&client);
        thread.start();
    }

    ~DiskRig()
    {
        thread.stop();
    }
};

/** Neutral envelope: immediate attack, full sustain, immediate release. */
inline KQVoiceEnvelope::Settings flatEnvelope()
{
    return {};
}

inline KQVoiceStartInfo startAt (double position, float velocity = 127.0f)
{
    KQVoiceStartInfo info;
    info.note = 40;
    info.velocity = velocity;
    info.startPosition = position;
    return info;
}

/** Renders `frames` frames of one voice, stereo interleaved; frames after the voice ended stay 0. */
inline std::vector<float> renderVoice (KQVoice& voice, int frames)
{
    std::vector<float> out ((std::size_t) frames * 2, 0.0f);
    for (int i = 0; i < frames; ++i)
    {
        float l = 0.0f, r = 0.0f;
        if (! voice.isActive())
            break;
        voice.renderFrame (l, r);
        out[(std::size_t) i * 2] = l;
        out[(std::size_t) i * 2 + 1] = r;
    }
    return out;
}
/** Lets the disk thread catch up before a streaming voice needs its next block, so a comparison runs
    quickly; the waiting mode still covers whatever the pacing misses. Nothing for other voices. */
inline void paceStream (const KQVoice& voice)
{
    const auto* stream = dynamic_cast<const KQDSVoice*> (&voice);
    // In wait-for-disk mode a grant wakes nobody by itself.
    if (stream != nullptr && stream->getPendingRefillCount() > 0 && voice.getHost().diskStream != nullptr)
        voice.getHost().diskStream->wake();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (stream != nullptr && stream->getPendingRefillCount() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

/** Starts the voice's vibrato and tremolo unit at full amount. */
inline void startVibrato (KQVoice& voice, float delayMs, float attackMs, float pitchCents, float gainDb)
{
    voice.setModulatorParameter (KQVoiceModulator::delayMs, delayMs);
    voice.setModulatorParameter (KQVoiceModulator::attackMs, attackMs);
    voice.setModulatorParameter (KQVoiceModulator::pitchDepthCents, pitchCents);
    voice.setModulatorParameter (KQVoiceModulator::gainDepthDb, gainDb);
    voice.setModulatorParameter (KQVoiceModulator::amountTarget, 1.0f);
    voice.startModulator();
}

} // namespace zev::test
