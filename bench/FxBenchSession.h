#pragma once

// What the effect-page benchmarks share: a private display started before JUCE opens one, and a processor
// on the test library in a home of its own with the effects the page shows switched on.

#include "bench/BenchHome.h"
#include "core/Zev2AudioProcessor.h"
#include "tests/ui/kit/XvfbSession.h"
#include "tools/libgen/TestLibrary.h"

#include <cstdlib>
#include <initializer_list>
#include <memory>

namespace zev::bench
{
/** A display of our own (with a window manager) unless a real one is set, started once and kept for the
    whole program; null when a real display is used. */
inline zev::test::XvfbSession* sharedPrivateDisplay()
{
    static const auto session = [] () -> std::unique_ptr<zev::test::XvfbSession> {
        const juce::String current (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "");
        if (current.isNotEmpty() && ! current.startsWith (":zev"))
            return {};
        return std::make_unique<zev::test::XvfbSession>();
    }();
    return session.get();
}

inline void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** A prepared processor (48 kHz, 512 samples) on the test library with `switchedOn` set to 1. */
struct FxBenchSession
{
    FxBenchSession (const char* homePrefix, std::initializer_list<ParamId> switchedOn) : home (homePrefix)
    {
        const auto folder = home.dir.getChildFile ("library");
        juce::String error;
        ok = zevlib::buildTestLibrary (folder, error);
        zev::test::writeLibrarySettings (folder, true, 1, 2048);
        processor = std::make_unique<Zev2AudioProcessor>();
        processor->waitForLoadingThread();
        processor->prepareToPlay (48000, 512);
        for (auto id : switchedOn)
            processor->setParameterFromControl (paramIndex (id), 1.0f, nullptr);
    }

    BenchHome home;
    bool ok = false;
    std::unique_ptr<Zev2AudioProcessor> processor;
};
} // namespace zev::bench
