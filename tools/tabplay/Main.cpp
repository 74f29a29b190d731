// tabplay FILE [--track N] [--bpm N] [--rate HZ] [--swing TICKS] [--loop]
// Plays the chosen track (else the first playable one) from its first beat to the song's end and prints one
// line per event: "<sample> <kind> <fields>".

#include "tab/KQTabPlayRun.h"

#include <iostream>

// Reads the options into KQTabPlayRun::Options, loads the tab into the run's player, renders the
// whole run and only then prints the collected events. Events go to standard output, while usage,
// errors and the closing summary go to standard error, so the listing can be piped alone. The exit
// code is 2 for a bad command line and 1 for a tab or track that cannot be used.
int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: tabplay FILE [--track N] [--bpm N] [--rate HZ] [--swing TICKS] [--loop]\n";
        return 2;
    }

    KQTabPlayRun::Options options;
    int track = -1;
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // A value option given last has nothing to consume, so a trailing "--bpm" falls through to
        // the unknown-option branch.
        const bool hasValue = i + 1 < argc;
        if (arg == "--track" && hasValue)      track = juce::String (argv[++i]).getIntValue();
        else if (arg == "--bpm" && hasValue)   options.bpm = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--rate" && hasValue)  options.sampleRate = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--swing" && hasValue) options.swing = juce::String (argv[++i]).getIntValue();
        else if (arg == "--loop")              options.loop = true;
        else
        {
            std::cerr << "tabplay: unknown option " << arg << "\n";
            return 2;
        }
    }
    // Text that is no number parses as 0, so "--rate abc" is refused here while "--bpm abc" passes
    // as 0.
    if (options.sampleRate < 8000.0 || options.sampleRate > 384000.0 || options.bpm < 0.0 || options.bpm > 1000.0)
    {
        std::cerr << "tabplay: rate or tempo out of range\n";
        return 2;
    }

    KQTabPlayRun run;
    auto& player = run.getPlayer();
    if (! player.loadTabFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).getFullPathName()))
    {
        std::cerr << "tabplay: " << player.getLastLoadError() << "\n";
        return 1;
    }
    // Any negative number, like the default -1, leaves the track choice to the player.
    if (track >= 0 && ! player.selectTrack (track))
    {
        std::cerr << "tabplay: track " << track << " cannot be played\n";
        return 1;
    }

    const auto samples = run.play (options);
    for (const auto& e : run.getEvents())
        std::cout << KQTabPlayRun::describe (e) << "\n";
    std::cerr << "tabplay: " << run.getEvents().size() << " events over " << samples << " samples"
              << (run.getDroppedEvents() > 0 ? ", some dropped" : "") << "\n";
    return 0;
}
