// tabgen: writes our own default tab, the GP container the plug-in loads at start-up.
#include "tools/tabgen/DefaultTab.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: tabgen FILE.gp\n  Writes the default tab (" << zev::tabgen::kDefaultTabName << ") to FILE.gp.\n";
        return 2;
    }
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (! zev::tabgen::writeDefaultTab (target))
    {
        std::cerr << "tabgen: cannot write " << target.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "wrote    " << target.getFullPathName() << "\n";
    return 0;
}
