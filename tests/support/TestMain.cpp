/*
 * Runs the GoogleTest cases within one JUCE initialiser's lifetime, so the message manager
 * outlasts them all.
 */
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "tools/sanitizers/KeepGLDriverLoaded.h"

int main (int argc, char** argv)
{
#if defined(__SANITIZE_ADDRESS__)
    zev::sanitizers::keepGLDriverLoaded();
#endif
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
