#pragma once

// Small libraries for the engine's tests: a temporary home whose settings point "InstDir" at a fresh
// instrument folder, ramp samples whose every frame can be recognised, and one-group descriptions.

#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "engine/SampleDatabase.h"
#include "engine/SampleLibraryWriter.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zev::test
{
/** Writes "InstDir" of section "inst" (creating the settings file the installer would create). */
inline void setInstrumentFolderSetting (const juce::String& value)
{
    const auto settings = getConfigFile ("inst", juce::String (getAppInfo().getProductCode()));
    ASSERT_NE (settings, juce::File());
    settings.getParentDirectory().createDirectory();
    if (! settings.existsAsFile())
        settings.create();
    writeConfigValue ("inst", juce::String (getAppInfo().getProductCode()), "InstDir", value);
}

/** A temporary home and an instrument folder inside it that the settings name. */
class InstrumentFolder
{
public:
    InstrumentFolder()
    {
        dir = home.home().getChildFile ("Instrument");
        dir.createDirectory();
        setInstrumentFolderSetting (dir.getFullPathName());
    }

    juce::File folder() const { return dir; }
    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }
    juce::String descriptionPath (const juce::String& dbName) const
    {
        return descriptionFileFor (dir, dbName).getFullPathName();
    }

private:
    TempHome home;
    juce::File dir;
};

/** Frame f, channel c of a ramp sample: never 0, different for every frame below 20000 (16-bit) or
    8 million (24-bit), negative on the right channel. */
inline std::int32_t rampValue (std::uint64_t f, int channel, int width)
{
    const auto magnitude = (std::int32_t) (width == 2 ? 1 + (f % 20000) : 1 + (f % 8000000));
    return channel == 0 ? magnitude : -magnitude;
}

inline float rampFloat (std::uint64_t f, int channel, int width)
{
    return (float) rampValue (f, channel, width) * (width == 2 ? 1.0f / 32768.0f : 1.0f / 8388608.0f);
}

inline std::vector<std::int32_t> rampSamples (int channels, int width, std::uint64_t frames)
{
    std::vector<std::int32_t> v;
    v.reserve ((std::size_t) (frames * (std::uint64_t) channels));
    for (std::uint64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            v.push_back (rampValue (f, c, width));
    return v;
}

struct RampSpec
{
    int channels = 1;
    int width = 2;
    std::uint64_t frames = 1000;
};

/** Writes ramp samples into a compact file; returns their offsets. */
inline std::vector<std::int64_t> writeRampFile (const juce::File& file, const std::vector<RampSpec>& specs)
{
    KQCompactFileWriter writer (file);
    std::vector<std::int64_t> offsets;
    for (const auto& s : specs)
    {
        const auto pcm = rampSamples (s.channels, s.width, s.frames);
        offsets.push_back (writer.addSample (s.channels, s.width, pcm.data(), s.frames));
    }
    EXPECT_TRUE (writer.finish());
    return offsets;
}

/** One group of one note and layer whose takes are the given samples of one compact file, in order
    (cycles 1, 2, ...). */
inline KQDescription oneGroupDescription (const juce::String& dbName, const juce::String& compactName,
                                          const std::vector<std::int64_t>& offsets, int groupId = 59,
                                          const juce::String& groupName = "Sustain", int rootNote = 40)
{
    KQDescription d;
    d.dbName = dbName;
    d.compactFiles.add (compactName);
    d.groups.push_back ({ groupId, groupName });
    d.cycleGroups.push_back ({ 1, groupId, rootNote, 0 });
    int id = 1;
    for (const auto offset : offsets)
    {
        KQDescription::Sample s;
        s.sampleId = id;
        s.groupName = groupName;
        s.rootNote = rootNote;
        s.cycle = id;
        s.cycleGroupId = 1;
        s.compactFileName = compactName;
        s.offset = offset;
        d.samples.push_back (s);
        ++id;
    }
    return d;
}

/** A client for loads: streaming or memory voices, and the configurator's answer. */
struct TestLoadClient final : KQSampleLoadClient
{
    bool streaming = false;
    bool accept = true;
    juce::StringArray told;

    bool isStreaming() const override { return streaming; }
    bool onDatabaseLoaded (const juce::String& name) override
    {
        told.add (name);
        return accept;
    }
};
} // namespace zev::test
