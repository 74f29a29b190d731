/*
 * Appends headed PCM samples to one binary file, and turns a description of those samples into an
 * XML document stored as base64 text. Each append hands back the byte offset where its header
 * begins, the kind of value a description entry carries as its offset, so samples are appended
 * before the entries that point at them can be completed. The writer counts its own position and
 * remembers the first failed write, and closing it reports whether the file can be used. The
 * description side keeps no state and writes its fields unchecked.
 */
#include "engine/SampleLibraryWriter.h"

#include "platform/Folders.h"

#include <cmath>
#include <cstring>

KQCompactFileWriter::KQCompactFileWriter (const juce::File& file)
{
    if (file == juce::File())
        return;
    // A juce::FileOutputStream opens an existing file at its end, so old content must go first;
    // otherwise offsets counted from 0 would point into the old data.
    file.deleteFile();
    stream = std::make_unique<juce::FileOutputStream> (file);
    // Dropping the stream makes isOpen() false, addRaw() return -1 and finish() return false.
    if (! stream->openedOk())
        stream.reset();
}

std::array<std::uint8_t, kqsample::kHeaderBytes> KQCompactFileWriter::makeHeader (int channels, int bytesPerSample,
                                                                                   std::uint64_t frames,
                                                                                   const char* magic, const char* tag)
{
    // Zero-filled, so a short magic or tag and the bytes between fields stay 0.
    std::array<std::uint8_t, kqsample::kHeaderBytes> h {};
    std::memcpy (h.data(), magic, std::min<std::size_t> (std::strlen (magic), (std::size_t) kqsample::kMagicBytes));
    h[18] = (std::uint8_t) channels;
    h[19] = (std::uint8_t) bytesPerSample;
    // Little-endian on every platform: 300 frames (0x012C) stores 0x2C at byte 20, 0x01 at byte 21
    // and zeros up to byte 27.
    for (int i = 0; i < 8; ++i)
        h[(std::size_t) (20 + i)] = (std::uint8_t) (frames >> (8 * i));
    std::memcpy (h.data() + 28, tag, std::min<std::size_t> (std::strlen (tag), 4));
    return h;
}

std::int64_t KQCompactFileWriter::addRaw (const void* data, std::size_t bytes)
{
    if (! isOpen() || failed)
        return -1;
    const auto at = position;
    if (! stream->write (data, bytes))
    {
        // A failed write may have stored part of its bytes, so position no longer matches the
        // file's end; the flag blocks all later appends.
        failed = true;
        return -1;
    }
    position += (std::int64_t) bytes;
    return at;
}

std::int64_t KQCompactFileWriter::addSample (int channels, int width, const std::int32_t* interleaved, std::uint64_t frames)
{
    // Checked before the header is written, so a refused sample leaves the file unchanged and the
    // writer usable.
    if ((channels != 1 && channels != 2) || (width != 2 && width != 3) || frames == 0 || interleaved == nullptr)
        return -1;

    const auto header = makeHeader (channels, width, frames);
    const auto at = addRaw (header.data(), header.size());
    if (at < 0)
        return -1;

    const auto samples = (std::size_t) frames * (std::size_t) channels;
    const auto top = fullScale (width), bottom = -top - 1;
    std::vector<std::uint8_t> pcm;
    pcm.reserve (std::min<std::size_t> (samples, 65536) * (std::size_t) width);
    for (std::size_t i = 0; i < samples; ++i)
    {
        // The unsigned cast keeps the two's complement bits for shifting: -2 at width 2 is stored
        // as FE FF.
        const auto v = (std::uint32_t) std::clamp (interleaved[i], bottom, top);
        for (int b = 0; b < width; ++b)
            pcm.push_back ((std::uint8_t) (v >> (8 * b)));
        // Writes in blocks of 65536 values, the reserved size, so memory stays bounded for long
        // samples.
        if (pcm.size() >= 65536 * (std::size_t) width)
        {
            if (addRaw (pcm.data(), pcm.size()) < 0)
                return -1;
            pcm.clear();
        }
    }
    if (! pcm.empty() && addRaw (pcm.data(), pcm.size()) < 0)
        return -1;
    return at;
}

std::int64_t KQCompactFileWriter::addSample (int channels, int width, const float* interleaved, std::uint64_t frames)
{
    if (interleaved == nullptr || (width != 2 && width != 3))
        return -1;
    const auto samples = (std::size_t) frames * (std::size_t) std::max (0, channels);
    const double scale = width == 2 ? 32768.0 : 8388608.0;
    std::vector<std::int32_t> ints (samples);
    // At width 2, 0.5 becomes 16384 and -1.0 becomes -32768, while 1.0 gives 32768 and is clipped
    // to 32767.
    for (std::size_t i = 0; i < samples; ++i)
        ints[i] = (std::int32_t) std::clamp (std::lround ((double) interleaved[i] * scale),
                                             (long) -fullScale (width) - 1, (long) fullScale (width));
    return addSample (channels, width, ints.data(), frames);
}

bool KQCompactFileWriter::finish()
{
    if (stream == nullptr)
        return false;
    // Buffered bytes may fail to reach the disk only here, so the status is read after the flush.
    stream->flush();
    const bool ok = ! failed && stream->getStatus().wasOk();
    stream.reset();
    return ok;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> KQDescription::toXml() const
{
    auto root = std::make_unique<juce::XmlElement> ("DBConfigs");
    root->setAttribute ("DBName", dbName);

    auto* compact = root->createNewChildElement ("CompactConfigs");
    for (int k = 0; k < compactFiles.size(); ++k)
        compact->setAttribute ("CompactFileName" + juce::String (k + 1), compactFiles[k]);

    auto* groupConfigs = root->createNewChildElement ("GroupConfigs");
    // Built from the back: prepending costs nothing, appending walks the list, which is quadratic for large
    // libraries.
    for (auto g = groups.rbegin(); g != groups.rend(); ++g)
    {
        auto* e = new juce::XmlElement ("Group");
        groupConfigs->prependChildElement (e);
        e->setAttribute ("GroupID", g->id);
        e->setAttribute ("Name", g->name);
    }

    auto* cycleConfigs = root->createNewChildElement ("CycleConfigs");
    for (auto c = cycleGroups.rbegin(); c != cycleGroups.rend(); ++c)
    {
        auto* e = new juce::XmlElement ("Cycle");
        cycleConfigs->prependChildElement (e);
        e->setAttribute ("CycleGroupID", c->cycleGroupId);
        e->setAttribute ("OwnerGroupID", c->ownerGroupId);
        e->setAttribute ("RootNote", c->rootNote);
        e->setAttribute ("VelLayer", c->velocityLayer);
    }

    auto* sampleConfigs = root->createNewChildElement ("SampleConfigs");
    for (auto it = samples.rbegin(); it != samples.rend(); ++it)
    {
        const auto& s = *it;
        auto* e = new juce::XmlElement ("Sample");
        sampleConfigs->prependChildElement (e);
        e->setAttribute ("SampleID", s.sampleId);
        e->setAttribute ("GroupName", s.groupName);
        e->setAttribute ("RootNote", s.rootNote);
        e->setAttribute ("VelLayer", s.velocityLayer);
        e->setAttribute ("Cycle", s.cycle);
        e->setAttribute ("UseLoop", s.useLoop);
        // Positions and offsets are 64-bit, but setAttribute takes numbers as int or double, so
        // they go in as text.
        e->setAttribute ("LoopStartPos", juce::String (s.loopStart));
        e->setAttribute ("LoopEndPos", juce::String (s.loopEnd));
        e->setAttribute ("CueStartPos", juce::String (s.cueStart));
        e->setAttribute ("UseCue", s.useCue);
        e->setAttribute ("CycleGroupID", s.cycleGroupId);
        e->setAttribute ("CompactFileName", s.compactFileName);
        e->setAttribute ("Offset", juce::String (s.offset));
    }

    if (withAdditionalConfigs)
        root->createNewChildElement ("AdditionalConfigs");
    return root;
}

juce::String encodeDescriptionText (const juce::XmlElement& document)
{
    const auto text = document.toString();
    const auto* utf8 = text.toRawUTF8();
    // Counts bytes, not characters, since a non-ASCII name takes more than one byte per character.
    juce::MemoryBlock block (utf8, std::strlen (utf8));
    return block.toBase64Encoding();
}

bool writeDescriptionFile (const juce::File& file, const juce::XmlElement& document)
{
    // replaceWithText goes through a temporary file, so a failed write keeps the old description.
    // The flags select UTF-8 without a byte order mark.
    return file != juce::File() && file.replaceWithText (encodeDescriptionText (document), false, false, nullptr);
}

juce::File descriptionFileFor (const juce::File& folder, const juce::String& dbName)
{
    return zev::platform::childOf (folder, { dbName + "_DBConfig.cf" });
}
