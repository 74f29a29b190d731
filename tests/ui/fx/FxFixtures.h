#pragma once

// What the effect page tests share: a home with the test library that every processor of the program loads.

#include "tests/support/LibrarySettings.h"
#include "tests/support/TempHome.h"
#include "tools/libgen/TestLibrary.h"

namespace zev::test
{
class FxLibraryHome
{
public:
    static FxLibraryHome& get()
    {
        static FxLibraryHome home;
        return home;
    }
    juce::String error;

private:
    FxLibraryHome()
    {
        const auto folder = home.home().getChildFile ("library");
        if (zevlib::buildTestLibrary (folder, error))
            writeLibrarySettings (folder, true, 1, 2048);
    }
    TempHome home;
};
} // namespace zev::test
