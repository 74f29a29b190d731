// tab2mid FILE OUT.mid [--track N]
// Exports the chosen track (else the first playable one) through the tab player's MIDI export and copies the
// file it writes to OUT.mid.

#include "tab/KQTabPlayRun.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: tab2mid FILE OUT.mid [--track N]\n";
        return 2;
    }
    int track = -1;
    for (int i = 3; i < argc; ++i)
    {
        if (juce::String (argv[i]) == "--track" && i + 1 < argc)
            track = juce::String (argv[++i]).getIntValue();
        else
        {
            std::cerr << "tab2mid: unknown option " << argv[i] << "\n";
            return 2;
        }
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    KQTabPlayRun run;
    auto& player = run.getPlayer();
    if (! player.loadTabFile (cwd.getChildFile (argv[1]).getFullPathName()))
    {
        std::cerr << "tab2mid: " << player.getLastLoadError() << "\n";
        return 1;
    }
    if (track >= 0 && ! player.selectTrack (track))
    {
        std::cerr << "tab2mid: track " << track << " cannot be played\n";
        return 1;
    }

    const juce::File written (player.exportToFile (0, nullptr));
    const auto out = cwd.getChildFile (argv[2]);
    if (! written.existsAsFile() || ! written.copyFileTo (out))
    {
        std::cerr << "tab2mid: nothing was exported\n";
        return 1;
    }
    std::cout << out.getFullPathName() << "\n";
    return 0;
}
