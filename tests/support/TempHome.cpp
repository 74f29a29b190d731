/*
 * Points the process's home and XDG variables at a throwaway folder: the constructor saves the old
 * values before overwriting them, and the destructor puts them back, then deletes the folder with
 * its contents.
 */
#include "tests/support/TempHome.h"

#include <cstdlib>

namespace zev::test
{
static const char* const kVariables[] = { "HOME", "XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME" };

juce::File makeUniqueTempFolder (const juce::String& prefix)
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + "XXXXXX")
                       .getFullPathName().toStdString();
    // mkdtemp fills in the six X's in place, so the pattern must be a writable buffer and holds
    // the real name afterwards.
    if (mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (juce::String::fromUTF8 (pattern.c_str()));
}

TempHome::TempHome()
{
    root = makeUniqueTempFolder ("zev-home-");
    if (root == juce::File())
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
        // A name missing from `saved` was unset before, so it is removed again rather than left
        // empty.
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
