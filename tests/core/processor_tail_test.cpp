// The tail the host is told: the voices' release, then the echo's repeats, then the reverb, refreshed by
// the controller's timer as the settings change.

#include "core/Zev2AudioProcessor.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TempHome.h"
#include "tools/libgen/TestLibrary.h"

#include <gtest/gtest.h>

namespace
{
// Sets release, echo and reverb on one processor and compares the tail lengths it then reports.
// Each step keeps the settings of the steps before, so their order matters. kEffectsOn works
// against the name of its id: 0 turns the rack off and 1 turns it on.
constexpr ParamId kEffectsOn = ParamId::fxBypassed, kEchoToggle = ParamId::fxDelayToggle,
                  kFeedback1 = ParamId::fxDelayFeedback1, kReverbToggle = ParamId::fxReverbToggle,
                  kReleaseTime = ParamId::mReleaseTime;

double tailAfter (Zev2AudioProcessor& p, std::initializer_list<std::pair<ParamId, float>> settings)
{
    for (auto [index, value] : settings)
        p.setParameterFromControl (index, value, nullptr);
    // The reported tail is refreshed by the timer, so without running the message loop the old
    // length would be read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (250);   // the controller's timer
    return p.getTailLengthSeconds();
}
} // namespace

TEST (ProcessorTail, FollowsReleaseEchoAndReverb)
{
    zev::test::TempHome home;
    const auto library = home.home().getChildFile ("library");
    juce::String error;
    ASSERT_TRUE (zevlib::buildTestLibrary (library, error)) << error;
    zev::test::writeLibrarySettings (library, true, 1, 2048);

    Zev2AudioProcessor p;
    p.waitForLoadingThread();

    // The release is set in milliseconds and the tail is given in seconds: 2000 becomes 2.0.
    const double dry = tailAfter (p, { { kEffectsOn, 0.0f }, { kReleaseTime, 2000.0f } });
    EXPECT_NEAR (dry, 2.0, 1.0e-6) << "with the rack off, only the release rings";

    const double reverb = tailAfter (p, { { kEffectsOn, 1.0f }, { kEchoToggle, 0.0f }, { kReverbToggle, 1.0f } });
    EXPECT_GT (reverb, dry + 0.5) << "the reverb's response rings on";

    const double echo = tailAfter (p, { { kEchoToggle, 1.0f }, { kFeedback1, 90.0f } });
    EXPECT_GT (echo, reverb + 5.0) << "ninety percent feedback repeats for many seconds";

    // Ten percent feedback dies away sooner, but the echo still adds to release and reverb.
    const double shorter = tailAfter (p, { { kFeedback1, 10.0f } });
    EXPECT_LT (shorter, echo);
    EXPECT_GT (shorter, reverb);
}
