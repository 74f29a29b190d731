#pragma once

// The real Guitar Pro files of the shared test corpus, each beside the notes an independent reader found.

#include <juce_core/juce_core.h>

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

/** Every Guitar Pro 3, 4 and 5 file of the corpus, sorted by path. */
inline juce::Array<juce::File> gpBinaryFiles()
{
    juce::Array<juce::File> files;
    for (const auto* pattern : { "*.gp3", "*.gp4", "*.gp5" })
        files.addArray (gpCorpus().findChildFiles (juce::File::findFiles, true, pattern));
    files.sort();
    return files;
}
} // namespace zev::test
