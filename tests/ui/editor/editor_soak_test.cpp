// The editor meeting the audio thread: while the host's audio thread renders notes and a thread automates
// the main page's parameters and loads states, the message thread opens the editor, plays the fretboard and
// the articulation buttons, polls and paints it, and closes it again, over and over. Nothing the editor does
// may stall or break the rendering, and the sanitizers stay quiet.
//
// The run lasts a few seconds; ZEV_SOAK_SECONDS makes it longer (a few minutes for the sanitizer runs).

#include "core/Zev2AudioProcessor.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TempHome.h"
#include "tools/libgen/TestLibrary.h"
#include "ui/editor/Zev2AudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
double soakSeconds()
{
    if (const char* s = std::getenv ("ZEV_SOAK_SECONDS"))
        return juce::jlimit (1.0, 3600.0, juce::String (s).getDoubleValue());
    return 3.0;
}
} // namespace

TEST (EditorSoak, OpenPlayAndCloseTheEditorWhileRendering)
{
    zev::test::TempHome home;
    const auto library = home.home().getChildFile ("library");
    juce::String error;
    ASSERT_TRUE (zevlib::buildTestLibrary (library, error)) << error;
    zev::test::writeLibrarySettings (library, true, 1, 1024);

    Zev2AudioProcessor::setEditorFactory ([] (Zev2AudioProcessor& owner) -> juce::AudioProcessorEditor* {
        return new Zev2AudioProcessorEditor (owner);
    });
    Zev2AudioProcessor p;
    p.waitForLoadingThread();
    ASSERT_EQ (p.getStatusText(), "Success");
    p.prepareToPlay (48000, 256);
    juce::MemoryBlock state;
    p.getStateInformation (state);

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + soakSeconds() * 1000.0;
    auto running = [deadline] { return juce::Time::getMillisecondCounterHiRes() < deadline; };
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        int n = 0;
        while (! stop.load())
        {
            juce::MidiBuffer midi;
            if (n % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (n / 8) % 24, (juce::uint8) 100), 0);
            if (n % 8 == 5)
                midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (n / 8) % 24), 10);
            {
                const juce::ScopedLock sl (p.getCallbackLock());   // as the wrappers hold it
                p.processBlock (buffer, midi);
            }
            blocks.fetch_add (1);
            ++n;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    std::thread automation ([&] {
        int n = 0;
        while (running())
        {
            // Host automation of the main page's faders, knobs and switches.
            for (int index : { 0, 4, 5, 9, 10, 16, 17, 387, 398 })
                p.setParameterNotifyingHost (index, (float) ((n + index) % 3) * 0.5f, false);
            if (n % 50 == 49)
                p.setStateInformation (state.getData(), (int) state.getSize());
            ++n;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    int opened = 0;
    while (running() || opened < 3)
    {
        std::unique_ptr<Zev2AudioProcessorEditor> editor (dynamic_cast<Zev2AudioProcessorEditor*> (p.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        ++opened;
        auto* board = editor->getInstrumentView()->getFretboard();
        for (int i = 0; i < 6; ++i)
        {
            board->pressAt ({ 250 + 40 * i, 100 });
            if (auto* main = editor->getMainPage())
                main->getArticulationButton (i % 6)->triggerClick();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            editor->poll();
            p.getController().timerWork();
            auto image = editor->createComponentSnapshot ({ 0, 0, 1280, 640 }, true, 0.25f);
            board->release();
        }
        // As a host closes it: the processor lets go of its editor first.
        p.editorBeingDeleted (editor.get());
        editor.reset();
    }

    automation.join();
    // The audio thread is still rendering (a loaded machine may keep it waiting a while, a deadlock for ever).
    const int before = blocks.load();
    for (int waited = 0; waited < 2000 && blocks.load() <= before; waited += 10)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_GT (blocks.load(), before) << "the audio thread stalled";
    stop.store (true);
    audio.join();
    p.waitForLoadingThread();

    EXPECT_GT (opened, 2);
    EXPECT_FALSE (p.isProcessingSuspended());
    EXPECT_EQ (p.getBlocksRenderedDuringLoads(), 0);
    EXPECT_EQ (p.getController().getDropCounts().uiMidiMessages, 0u);
}
