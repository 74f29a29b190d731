// tabgen: writes our own default tab, the GP container the plug-in loads at start-up, or the demo's tab.
#include "tools/tabgen/DefaultTab.h"
#include "tools/tabgen/DemoTab.h"

#include <iostream>

int main (int argc, char* argv[])
{
    const bool demo = argc == 3 && juce::String (argv[1]) == "--demo";
    if (argc != 2 && ! demo)
    {
        std::cerr << "usage: tabgen [--demo] FILE.gp\n  Writes the default tab (" << zev::tabgen::kDefaultTabName
                  << ") to FILE.gp; with --demo, the demo's tab (examples/tab-demo.gp).\n";
        return 2;
    }
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[argc - 1]));
    if (! (demo ? zev::tabgen::writeDemoTab (target) : zev::tabgen::writeDefaultTab (target)))
    {
        std::cerr << "tabgen: cannot write " << target.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "wrote    " << target.getFullPathName() << "\n";
    return 0;
}
