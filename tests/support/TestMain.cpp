#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if defined(__SANITIZE_ADDRESS__)
 #include <dlfcn.h>
#endif

int main (int argc, char** argv)
{
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's GL libraries keep blocks until the process ends and are unloaded before the leak check, which then
    // cannot name them: pinned, their frames keep their names and the leak suppressions can match them.
    for (const char* library : { "libGLX_mesa.so.0", "libglapi.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so" })
        dlopen (library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
#endif
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
