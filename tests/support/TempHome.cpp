#include "tests/support/TempHome.h"

#include <cstdlib>

namespace zev::test
{
static const char* const kVariables[] = { "HOME", "XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME" };

TempHome::TempHome()
{
    // mkdtemp, so that test programs running side by side never share (and delete) one folder.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zev-home-XXXXXX")
                       .getFullPathName().toStdString();
    if (mkdtemp (pattern.data()) != nullptr)
        root = juce::File (pattern);
    else
        root = juce::File::createTempFile ("zev-home"), root.createDirectory();
    for (auto* v : kVariables)
        if (const char* old = std::getenv (v))
            saved.set (v, juce::String::fromUTF8 (old));
    setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DOCUMENTS_DIR", documents().getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", config().getFullPathName().toRawUTF8(), 1);
}

TempHome::~TempHome()
{
    for (auto* v : kVariables)
    {
        if (saved.containsKey (v))
            setenv (v, saved[v].toRawUTF8(), 1);
        else
            unsetenv (v);
    }
    root.deleteRecursively();
}

juce::File sourceDir() { return juce::File (ZEV_SOURCE_DIR); }
juce::File binaryDir() { return juce::File (ZEV_BINARY_DIR); }
} // namespace zev::test
