#pragma once

#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "engine/SampleLibraryWriter.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace zev::test
{
/** Writes the settings files an installation writes (the plug-in never creates them), with the sample
    library at `library`, the common database switched on or off, `layers` layer databases and, when above
    0, the stream block size. Under a TempHome. Message thread; writes files. */
inline void writeLibrarySettings (const juce::File& library, bool common, int layers, int bufSize = 0)
{
    const juce::String app (getAppInfo().getProductCode());
    for (auto* section : { "info", "inst" })
    {
        auto file = getConfigFile (section, app);
        file.getParentDirectory().createDirectory();
        if (! file.existsAsFile())
            file.create();
    }
    writeConfigValue ("inst", app, "InstDir", library.getFullPathName());
    writeConfigValue ("info", app, "HasCmInst", common ? "1" : "0");
    writeConfigValue ("info", app, "NumComs", juce::String (layers));
    if (bufSize > 0)
        writeConfigValue ("info", app, "BufSize", juce::String (bufSize));
}
/** The generated default library that ZEV_DEFAULT_LIBRARY names (what make_default_library.sh wrote), or an
    invalid File when the variable is unset or the folder holds no "ZEVFg" database: the callers then skip. */
inline juce::File defaultLibraryFromEnvironment()
{
    const char* where = std::getenv ("ZEV_DEFAULT_LIBRARY");
    if (where == nullptr || *where == 0)
        return {};
    const juce::File folder (juce::String::fromUTF8 (where));
    return descriptionFileFor (folder, "ZEVFg").existsAsFile() ? folder : juce::File();
}
} // namespace zev::test
