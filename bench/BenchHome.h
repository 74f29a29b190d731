#pragma once

// Benchmarks run in a temporary home of their own: the user's settings are never read or written.

#include "tests/support/LibrarySettings.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace zev::bench
{
/** Points HOME and the XDG documents and config folders at a new temporary folder, removed with the object.
    The variables are not restored: a benchmark program keeps its home to the end. Message thread; writes
    files. */
class BenchHome
{
public:
    explicit BenchHome (const juce::String& prefix)
        : dir (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (prefix, "", false))
    {
        dir.createDirectory();
        setenv ("HOME", dir.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DOCUMENTS_DIR", dir.getChildFile ("Documents").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", dir.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }
    ~BenchHome() { dir.deleteRecursively(); }

    /** Names `library` as the sample library folder in this home's settings, as an installation does. */
    void useLibrary (const juce::File& library) const { zev::test::writeLibrarySettings (library, false, 0); }

    const juce::File dir;

    BenchHome (const BenchHome&) = delete;
    BenchHome& operator= (const BenchHome&) = delete;
};
} // namespace zev::bench
