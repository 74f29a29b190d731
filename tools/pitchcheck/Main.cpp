// pitchcheck: per-note pitch and onset of a rendered bass line against its MIDI file.
#include "tools/pitchcheck/PitchCheck.h"

#include <iostream>

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return pitchcheck::runCommandLine (args, std::cout, std::cerr);
}
