#pragma once

// The writing side of the library format: compact sample files and database descriptions. Used by the
// library builder and by tests that need small libraries. Message or tool thread; everything allocates and
// does file I/O.

#include "engine/SampleFile.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

/** Appends headed samples to a compact sample file. */
class KQCompactFileWriter
{
public:
    /** Creates or replaces the file. */
    explicit KQCompactFileWriter (const juce::File& file);

    bool isOpen() const noexcept { return stream != nullptr && stream->openedOk(); }

    /** Appends a header and the PCM of `frames` interleaved frames of integer samples of the given width
        (2: -32768..32767, 3: -8388608..8388607). Returns the byte offset of the header, or -1 for a bad
        channel count, width or frame count, or a write failure. */
    std::int64_t addSample (int channels, int bytesPerSample, const std::int32_t* interleaved, std::uint64_t frames);

    /** The same from floats in -1..1, rounded to the nearest step and clipped. */
    std::int64_t addSample (int channels, int bytesPerSample, const float* interleaved, std::uint64_t frames);

    /** Appends raw bytes (for fixtures of broken samples). Returns their offset, or -1. */
    std::int64_t addRaw (const void* data, std::size_t bytes);

    /** Flushes and closes; true when every write succeeded. */
    bool finish();

    std::int64_t getPosition() const noexcept { return position; }

    /** A sample header with the given fields; the magic and tag can be replaced for fixtures. */
    static std::array<std::uint8_t, kqsample::kHeaderBytes> makeHeader (int channels, int bytesPerSample,
                                                                         std::uint64_t frames,
                                                                         const char* magic = kqsample::kMagic,
                                                                         const char* tag = kqsample::kTag);

    /** The largest integer of a sample width (32767 or 8388607). */
    static std::int32_t fullScale (int bytesPerSample) noexcept { return bytesPerSample == 2 ? 32767 : 8388607; }

private:
    std::unique_ptr<juce::FileOutputStream> stream;
    std::int64_t position = 0;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQCompactFileWriter)
};

/** A database description as its file lists it. Values are written as given: `cycle` is the file's 1-based
    count, and for loop mode 1 `loopStart` is the file's value, which a load moves 441 frames later. */
struct KQDescription
{
    struct Group
    {
        int id = 0;
        juce::String name;
    };
    struct CycleGroup
    {
        int cycleGroupId = 0, ownerGroupId = 0, rootNote = 0, velocityLayer = 0;
    };
    struct Sample
    {
        int sampleId = 0;
        juce::String groupName;
        int rootNote = 0, velocityLayer = 0, cycle = 1;
        int useLoop = 0;
        std::int64_t loopStart = 0, loopEnd = 0, cueStart = 0;
        int useCue = 0;
        int cycleGroupId = 0;
        juce::String compactFileName;
        std::int64_t offset = 0;
    };

    juce::String dbName;
    juce::StringArray compactFiles;
    std::vector<Group> groups;
    std::vector<CycleGroup> cycleGroups;
    std::vector<Sample> samples;
    bool withAdditionalConfigs = true;

    /** The XML document of the description. */
    std::unique_ptr<juce::XmlElement> toXml() const;
};

/** The text of a description file: the UTF-8 byte count of the XML text, ".", then JUCE's base64 of it. */
juce::String encodeDescriptionText (const juce::XmlElement& document);

/** Writes a description file (replacing it); true when written. */
bool writeDescriptionFile (const juce::File& file, const juce::XmlElement& document);

/** The description file of database `dbName` in `folder`: "<dbName>_DBConfig.cf"; empty when the name is
    not a plain file name. */
juce::File descriptionFileFor (const juce::File& folder, const juce::String& dbName);
