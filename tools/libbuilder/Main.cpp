// libbuilder: packs the WAV files of a manifest into a sample library (compact sample files and the
// database description), re-pitching every pitched sample onto its note.
//
//   libbuilder --manifest FILE --out FOLDER [--tolerance CENTS] [--quiet]

#include "engine/SampleLibraryBuilder.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Flushing after each line makes progress appear at once even when stdout is a pipe or a log file.
void say (const juce::String& s) { std::printf ("%s\n", s.toRawUTF8()); std::fflush (stdout); }

int usage()
{
    std::fprintf (stderr, "usage: libbuilder --manifest FILE --out FOLDER [--tolerance CENTS] [--quiet]\n");
    return 2;
}

// Works on the magnitudes of its own copy, so signed errors count by size and the caller's order
// stays. The index is floor(p * n), held to the last element: four values with p = 0.5 give index
// 2, the upper of the middle pair. An empty list gives "-".
juce::String percentile (std::vector<double> v, double p)
{
    if (v.empty())
        return "-";
    for (auto& x : v)
        x = std::abs (x);
    std::sort (v.begin(), v.end());
    return juce::String (v[(std::size_t) std::min<double> ((double) v.size() - 1, std::floor (p * (double) v.size()))], 2);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::File manifestFile, out;
    // A negative value means the option was not given. Only a tolerance above zero replaces the
    // manifest's own, so text that parses as 0 leaves that in force too.
    double tolerance = -1.0;
    bool quiet = false;
    for (int i = 0; i < args.size(); ++i)
    {
        // Advances i as it takes the value, so the loop does not go on to read that value as an
        // option.
        const auto next = [&] { return i + 1 < args.size() ? args[++i] : juce::String(); };
        if (args[i] == "--manifest")
            manifestFile = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (args[i] == "--out")
            out = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (args[i] == "--tolerance")
            tolerance = next().getDoubleValue();
        else if (args[i] == "--quiet")
            quiet = true;
        else
            return usage();
    }
    if (manifestFile == juce::File() || out == juce::File())
        return usage();

    KQLibraryManifest manifest;
    juce::String error;
    // Exit code 1 stands for a manifest or build that failed, 2 for a wrong command line.
    if (! readLibraryManifest (manifestFile, manifest, error))
    {
        std::fprintf (stderr, "libbuilder: %s\n", error.toRawUTF8());
        return 1;
    }
    if (tolerance > 0.0)
        manifest.toleranceCents = tolerance;

    if (! quiet)
        say ("libbuilder: " + juce::String ((int) manifest.samples.size()) + " samples of \"" + manifest.dbName
             + "\" into " + out.getFullPathName());
    // The builder's progress lines pass through here, indented under the heading and dropped by
    // --quiet.
    const auto result = buildSampleLibrary (manifest, out, [quiet] (const juce::String& s) { if (! quiet) say ("  " + s); });
    if (! result.ok)
    {
        std::fprintf (stderr, "libbuilder: refused: %s\n", result.error.toRawUTF8());
        return 1;
    }

    // Printed even with --quiet, which silences only the heading and the progress.
    say ("libbuilder: wrote " + result.description.getFileName() + " and " + juce::String (result.compactFiles.size())
         + " compact files, " + juce::String ((double) result.bytes / 1048576.0, 1) + " MB, "
         + juce::String (result.samples) + " samples");
    // Without measured samples there is no median to report, so the pitch line is left out.
    if (! result.centsBefore.empty())
        say ("libbuilder: pitch of " + juce::String ((int) result.centsBefore.size()) + " samples: median error "
             + percentile (result.centsBefore, 0.5) + " cents, worst " + juce::String (result.worstCentsBefore, 2)
             + "; " + juce::String (result.corrected) + " re-pitched; afterwards median "
             + percentile (result.centsAfter, 0.5) + ", worst " + juce::String (result.worstCentsAfter, 2) + " cents"
             + (result.unmeasured > 0 ? "; " + juce::String (result.unmeasured) + " not measurable, left as they were"
                                      : juce::String()));
    return 0;
}
