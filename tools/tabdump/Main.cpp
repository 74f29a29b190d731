// tabdump FILE: prints what the tab readers make of a tab file, as JSON (measures, tracks, notes).

#include "tab/model/TabSongJson.h"
#include "tab/readers/KQTabFileReading.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: tabdump FILE\n";
        return 2;
    }

    TabSong song;
    juce::String error;
    if (! KQTabFileReading::readTabFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]), song, error))
    {
        std::cerr << error << "\n";
        return 1;
    }
    std::cout << juce::JSON::toString (TabSongJson::toJson (song)) << "\n";
    return 0;
}
