// The processor's audio thread with an editor attached: notes, play-mode keys, pitch bend, mod wheel,
// volume, pan and hold pedal (the controllers the parameter list maps to host parameters), keys played on
// screen, tempo changes and the transport starting and stopping the riff. After a warm-up nothing
// allocates on the audio thread, the host hears of every parameter change on the message thread only,
// and the editor's codes and the lit notes arrive through the controller's timer.

#include "core/Zev2AudioProcessor.h"
#include "core/base/EditorUpdateCodes.h"
#include "engine/KQMidiKeyboardState.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TempHome.h"
#include "tools/libgen/TestLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
struct CountingEditor final : KQEditorUpdateSink
{
    void applyUpdateCode (EditorUpdateCode code, const KQEditorUpdateFacts&) override
    {
        tempoChanges += code == EditorUpdateCode::hostTempoChanged ? 1 : 0;
    }
    int tempoChanges = 0;
};

/** Hears the processor's host notifications and the thread they come on. */
struct HostSide final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        ++changes;
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offMessageThread;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::atomic<int> changes { 0 }, offMessageThread { 0 };
};

struct MovingPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition (ppq);
        info.setTimeInSamples (samples);
        return info;
    }
    bool playing = false;
    double bpm = 120.0, ppq = 0.0;
    juce::int64 samples = 0;
};

/** The MIDI of block `b`: a note every eighth block on the four strings, play-mode keys, controller
    sweeps every other block, the hold pedal every 32 blocks. */
void fillBlock (juce::MidiBuffer& midi, int b)
{
    midi.clear();
    const int line[] = { 40, 45, 50, 55, 43, 47, 52, 57 };
    if (b % 8 == 0)
        midi.addEvent (juce::MidiMessage::noteOn (1, line[(b / 8) % 8], (juce::uint8) 96), 3);
    if (b % 8 == 6)
        midi.addEvent (juce::MidiMessage::noteOff (1, line[(b / 8) % 8]), 10);
    if (b % 64 == 1)
        midi.addEvent (juce::MidiMessage::noteOn (1, (b / 64) % 2 == 0 ? 26 : 24, (juce::uint8) 100), 0);
    if (b % 64 == 2)
        midi.addEvent (juce::MidiMessage::noteOff (1, (b / 64) % 2 == 0 ? 26 : 24), 0);
    if (b % 2 == 0)
    {
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + 300 * ((b / 2) % 20 - 10)), 20);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (b * 3) % 128), 21);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 80 + b % 40), 22);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 10, (b * 5) % 128), 23);
    }
    if (b % 32 == 5)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, (b / 32) % 2 == 0 ? 127 : 0), 30);
}
} // namespace

TEST (ProcessorRealtime, WithAnEditorAttachedTheAudioThreadAllocatesNothingAndTellsOthersLater)
{
    zev::test::TempHome home;
    const auto library = home.home().getChildFile ("library");
    juce::String error;
    ASSERT_TRUE (zevlib::buildTestLibrary (library, error)) << error;
    zev::test::writeLibrarySettings (library, true, 1, 2048);

    Zev2AudioProcessor p;
    p.waitForLoadingThread();
    CountingEditor editor;
    p.getController().attachEditor (&editor);
    HostSide host;
    p.juce::AudioProcessor::addListener (&host);
    MovingPlayHead head;
    p.setPlayHead (&head);

    constexpr double rate = 48000.0;
    constexpr int block = 64;
    p.prepareToPlay (rate, block);
    p.setParameterNotifyingHost (ParamId::rSyncHostPlaybackToggle, 1.0f, true);   // the riff follows the host

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    long allocations = 0;
    float peak = 0.0f;
    constexpr int warmUp = 750;   // one second
    constexpr int blocks = 3 * warmUp;

    for (int b = 0; b < blocks; ++b)
    {
        // The message thread's side between blocks: a key on screen, the controller's timer.
        if (b % 100 == 50)
            p.getKeyboardState()->noteOn (1, 48, 0.7f);
        if (b % 100 == 90)
            p.getKeyboardState()->noteOff (1, 48, 0.0f);
        if (b % 150 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        // The host: tempo changes, and the transport starts and stops.
        head.bpm = b % 300 < 150 ? 120.0 : 126.0;
        head.playing = (b / 400) % 2 == 1;
        fillBlock (midi, b);
        buffer.clear();
        {
            zev::test::AllocationGuard guard;
            p.processBlock (buffer, midi);
            if (b >= warmUp)
                allocations += guard.count();
        }
        for (int c = 0; c < 2; ++c)
            peak = juce::jmax (peak, buffer.getMagnitude (c, 0, block));
        if (head.playing)
        {
            head.samples += block;
            head.ppq += block * head.bpm / 60.0 / rate;
        }
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_GT (peak, 0.01f);
    EXPECT_EQ (host.offMessageThread.load(), 0) << "the host heard of a change on the audio thread";

    // The timer delivers what the audio thread left: host notifications, codes, lit notes.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (350);
    EXPECT_GT (host.changes.load(), 0) << "mapped controllers and the transport reach the host";
    EXPECT_EQ (host.offMessageThread.load(), 0);
    EXPECT_GT (editor.tempoChanges, 0) << "tempo changes reach the editor (code 0)";
    EXPECT_EQ (p.getController().getNumPendingUpdateCodes(), 0u);
    EXPECT_EQ (p.getController().getNumPendingDisplayEvents(), 0u);
    EXPECT_EQ (p.getRealtimeCounters().droppedEvents, 0);

    p.setPlayHead (nullptr);
    p.juce::AudioProcessor::removeListener (&host);
    p.getController().attachEditor (nullptr);
}
