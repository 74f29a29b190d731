#pragma once

// The real Guitar Pro files of the shared test corpus, each beside the notes an independent reader found.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace zev::test
{
/** The corpus folder: $ZEV_GP_TESTDATA, else ../shared/testdata/gp beside the source tree. */
inline juce::File gpCorpus()
{
    const auto env = juce::SystemStats::getEnvironmentVariable ("ZEV_GP_TESTDATA", {});
    if (env.isNotEmpty())
        return juce::File (env);
    return juce::File (ZEV_SOURCE_DIR).getParentDirectory().getChildFile ("shared/testdata/gp");
}

/** Every corpus file whose name ends in one of `extensions` (".gp5", ".gpx", ...), sorted by path. */
inline std::vector<juce::File> gpCorpusFiles (std::initializer_list<const char*> extensions)
{
    std::vector<juce::File> files;
    if (! gpCorpus().isDirectory())
        return files;
    for (const auto& entry : juce::RangedDirectoryIterator (gpCorpus(), true, "*"))
        for (const auto* extension : extensions)
            if (entry.getFile().getFileName().endsWith (extension))
                files.push_back (entry.getFile());
    std::sort (files.begin(), files.end());
    return files;
}

/** Every Guitar Pro 3, 4 and 5 file of the corpus, sorted by path. */
inline std::vector<juce::File> gpBinaryFiles() { return gpCorpusFiles ({ ".gp3", ".gp4", ".gp5" }); }
} // namespace zev::test

/** Tests of the real files skip where the corpus is not beside the source tree. */
#define ZEV_SKIP_WITHOUT_GP_CORPUS()                                                                          \
    if (! zev::test::gpCorpus().isDirectory())                                                                \
        GTEST_SKIP() << "no Guitar Pro corpus at " << zev::test::gpCorpus().getFullPathName()
