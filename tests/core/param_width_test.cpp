// "M-Width": the host sees 1 to 100, the list keeps the fraction, the state holds the host's scale.

#include "core/Zev2AudioProcessor.h"
#include "tests/support/LibrarySettings.h"
#include "tests/support/TempHome.h"
#include "tools/libgen/TestLibrary.h"

#include <gtest/gtest.h>

TEST (WidthParameter, TheListKeepsAFractionWhileHostAndStateKeepOneToHundred)
{
    zev::test::TempHome home;
    const auto library = home.home().getChildFile ("library");
    juce::String error;
    ASSERT_TRUE (zevlib::buildTestLibrary (library, error)) << error;
    // The settings are on disk before the first processor is constructed.
    zev::test::writeLibrarySettings (library, true, 1, 2048);
    constexpr int kWidth = 6;

    Zev2AudioProcessor first;
    // The loading thread is waited for, so its work cannot overlap the checks that follow.
    first.waitForLoadingThread();
    auto* width = first.getParameterList().getParameter (kWidth);
    ASSERT_NE (width, nullptr);
    ASSERT_NE (width->hostParameter, nullptr);
    EXPECT_FLOAT_EQ (width->getValueAsFloat(), 0.2f) << "the default 20 is kept as 0.2";
    EXPECT_FLOAT_EQ (first.getParameterList().getParameterValue (kWidth), 20.0f);

    // The host moves it, then the plug-in does.
    auto* host = width->hostParameter;
    // JUCE hosts send normalised values, so 35 is converted on the way in; the list must end at
    // 0.35 and report 35.
    host->setValueNotifyingHost (host->convertTo0to1 (35.0f));
    EXPECT_FLOAT_EQ (width->getValueAsFloat(), 0.35f);
    EXPECT_FLOAT_EQ (first.getParameterList().getParameterValue (kWidth), 35.0f);
    first.setParameterFromControl (kWidth, 64.0f, nullptr);
    // The value goes through the normalised scale and back, which costs some float precision,
    // hence the tolerance.
    EXPECT_NEAR (host->convertFrom0to1 (host->getValue()), 64.0f, 1.0e-3f) << "the host sees the width, not the fraction";

    juce::MemoryBlock state;
    first.getStateInformation (state);
    auto tree = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (tree, nullptr);
    // The quotes are part of the search: a stored fraction "0.64" contains 64 but not a quote
    // directly before it, so it would fail.
    EXPECT_TRUE (tree->toString().contains ("\"64\"")) << "the state holds the host's scale";

    // A new processor starts at the default 20, so the 64 found below can only come from the
    // state.
    Zev2AudioProcessor second;
    second.waitForLoadingThread();
    second.setStateInformation (state.getData(), (int) state.getSize());
    auto* restored = second.getParameterList().getParameter (kWidth);
    EXPECT_FLOAT_EQ (second.getParameterList().getParameterValue (kWidth), 64.0f);
    EXPECT_FLOAT_EQ (restored->getValueAsFloat(), 0.64f);
    EXPECT_NEAR (restored->hostParameter->convertFrom0to1 (restored->hostParameter->getValue()), 64.0f, 1.0e-3f);
}
