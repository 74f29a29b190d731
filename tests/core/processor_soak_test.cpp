// Threads meeting in one processor: the host's audio thread processing, a thread loading states and
// presets, one automating "Max Voices" and equaliser bands, and the message thread's bound widgets coming
// and going. Nothing may render while a load changes the databases, and the sanitizers stay quiet.
//
// The run lasts a few seconds; ZEV_SOAK_SECONDS makes it longer (a few minutes for the sanitizer runs).

#include "core/base/KQAutomationControl.h"
#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "core/Zev2AudioProcessor.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TempHome.h"
#include "tools/libgen/TestLibrary.h"

using zevlib::buildTestLibrary;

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

struct Widget final : KQAutomationControl
{
    Widget (KQParameterList* list, int index) : KQAutomationControl (list, index, nullptr) {}
    void parameterChanged() override { seen = getParameterList()->getParameterValue (getParameterIndex()); }
    float seen = 0.0f;
};
} // namespace

TEST (ProcessorSoak, LoadsAutomationAndWidgetsAgainstTheAudioThread)
{
    zev::test::TempHome home;
    const auto library = home.home().getChildFile ("library");
    juce::String error;
    ASSERT_TRUE (buildTestLibrary (library, error)) << error;
    zev::test::writeLibrarySettings (library, true, 1, 1024);

    Zev2AudioProcessor p;
    p.waitForLoadingThread();
    ASSERT_EQ (p.getStatusText(), "Success");
    p.prepareToPlay (48000, 256);

    auto& list = p.getParameterList();
    const int maxVoices = list.indexOfId ("Max Voices");
    const int eqGain = KQFxModuleV1::eqParameterIndex (0, 2, 1);
    ASSERT_GE (maxVoices, 0);

    juce::MemoryBlock state;
    p.getStateInformation (state);

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + soakSeconds() * 1000.0;
    auto running = [deadline] { return juce::Time::getMillisecondCounterHiRes() < deadline; };
    std::atomic<bool> stop { false };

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
            const juce::ScopedLock sl (p.getCallbackLock());   // as the wrappers hold it
            p.processBlock (buffer, midi);
            ++n;
        }
    });

    std::thread loader ([&] {
        int n = 0;
        while (running())
        {
            if (n % 3 == 2)
            {
                p.loadInstrument (std::string ("ZEVFg"), true);
                p.waitForLoadingThread();
            }
            else
            {
                p.setStateInformation (state.getData(), (int) state.getSize());
            }
            ++n;
        }
    });

    std::thread automation ([&] {
        int n = 0;
        while (running())
        {
            list.setParameter (maxVoices, (float) (8 + (n % 5) * 16));
            if (eqGain >= 0)
                list.setParameter (eqGain, (float) ((n % 13) - 6));
            ++n;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // The message thread's part: widgets bound and unbound, and the controller's refresh.
    while (running())
    {
        std::vector<std::unique_ptr<Widget>> widgets;
        for (int i = 0; i < 16; ++i)
            widgets.push_back (std::make_unique<Widget> (&list, (i * 37) % 400));
        p.getController().timerWork();
        p.getInstrument().applyDeferredVoiceCount();
        std::this_thread::sleep_for (std::chrono::milliseconds (3));
    }

    loader.join();
    automation.join();
    stop.store (true);
    audio.join();
    p.waitForLoadingThread();

    EXPECT_EQ (p.getBlocksRenderedDuringLoads(), 0);
    EXPECT_FALSE (p.isProcessingSuspended());
    EXPECT_EQ (p.getStatusText(), "Success");
}
