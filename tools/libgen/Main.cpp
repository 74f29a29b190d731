// zevlibgen: makes our own sample libraries.
//
//   zevlibgen test-library FOLDER          the small synthesised test library (main, layer and common databases)
//   zevlibgen default-midi WORK            the MIDI files fluidsynth renders for the default library (WORK/render)
//   zevlibgen default-slice WORK           WORK/render/*.wav -> WORK/samples/*.wav and WORK/manifest.json
//   zevlibgen default-count                how many renders and samples the default library has
//
// make_default_library.sh runs the default steps, fluidsynth and libbuilder in order.

#include "tools/libgen/DefaultLibrary.h"
#include "tools/libgen/TestLibrary.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
void say (const juce::String& s)
{
    std::printf ("%s\n", s.toRawUTF8());
    std::fflush (stdout);
}

int fail (const juce::String& s)
{
    std::fprintf (stderr, "zevlibgen: %s\n", s.toRawUTF8());
    return 1;
}

int usage()
{
    std::fprintf (stderr, "usage: zevlibgen test-library FOLDER | default-midi WORK | default-slice WORK | default-count\n");
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 2)
        return usage();
    const juce::String command (argv[1]);
    const auto folder = argc > 2 ? juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2]))
                                 : juce::File();
    juce::String error;

    if (command == "default-count")
    {
        const auto plan = zevlib::makeDefaultPlan();
        say (juce::String ((int) plan.renders.size()) + " renders, " + juce::String ((int) plan.samples.size()) + " samples");
        return 0;
    }
    if (folder == juce::File())
        return usage();

    if (command == "test-library")
    {
        if (! folder.isDirectory() && ! folder.createDirectory())
            return fail ("cannot create " + folder.getFullPathName());
        if (! zevlib::buildTestLibrary (folder, error))
            return fail (error);
        say ("zevlibgen: test library in " + folder.getFullPathName());
        return 0;
    }
    if (command == "default-midi")
    {
        const auto plan = zevlib::makeDefaultPlan();
        if (! zevlib::writeRenderMidi (plan, folder.getChildFile ("render"), error))
            return fail (error);
        say ("zevlibgen: " + juce::String ((int) plan.renders.size()) + " MIDI files for "
             + juce::String ((int) plan.samples.size()) + " samples in " + folder.getChildFile ("render").getFullPathName());
        return 0;
    }
    if (command == "default-slice")
    {
        const auto plan = zevlib::makeDefaultPlan();
        if (! zevlib::sliceRenders (plan, folder.getChildFile ("render"), folder, [] (const juce::String& s) { say ("  " + s); }, error))
            return fail (error);
        say ("zevlibgen: samples and manifest in " + folder.getFullPathName());
        return 0;
    }
    return usage();
}
