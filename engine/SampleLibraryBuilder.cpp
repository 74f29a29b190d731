/*
 * Packs a list of samples, from WAV files or from memory, into compact files plus the description
 * that a load reads. readLibraryManifest fills the list from JSON, and buildSampleLibrary checks
 * the whole list before it writes a file. Each sample then passes through loadSource, an optional
 * pitch measurement and correction, checkLoop and the writer of its compact file, while its entry
 * joins the description. Output goes to ".part" files that move to their final names once they are
 * all written, the description last. The first problem ends the build with an error text.
 */
#include "engine/SampleLibraryBuilder.h"

#include "engine/SamplePitch.h"
#include "platform/Folders.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace
{
constexpr double kLibraryRate = 44100.0;
constexpr std::int64_t kMaxSourceFrames = 1ll << 28;   // about 100 minutes: nothing in a library is that long

struct SourceAudio
{
    int channels = 0;
    // Bytes per sample, 2 or 3. It selects the scale between integers and floats, 32768 or
    // 8388608, and is passed on to the compact file.
    int width = 0;
    std::int64_t frames = 0;
    std::vector<std::int32_t> pcm;   // interleaved, in the width's range
};

// Error texts count samples from 1, so index 0 reads as "sample 1".
juce::String describe (const KQLibrarySample& s, int index)
{
    return "sample " + juce::String (index + 1) + " (group " + juce::String (s.groupId) + ", root "
         + juce::String (s.rootNote) + ", layer " + juce::String (s.velocityLayer) + ", cycle "
         + juce::String (s.cycle) + (s.wav != juce::File() ? ", " + s.wav.getFullPathName() : juce::String()) + ")";
}

// A name passes when childOf can place it under a folder; an empty File in return means it was
// refused. The root is used merely as some parent folder.
bool isPlainName (const juce::String& name)
{
    return zev::platform::childOf (juce::File ("/"), { name }) != juce::File();
}

// Audio in memory takes precedence over the WAV path; its buffer carries no sample rate, so none
// is checked. On failure `error` holds a phrase that the caller appends to describe().
bool loadSource (const KQLibrarySample& s, SourceAudio& out, juce::String& error)
{
    if (s.audio != nullptr)
    {
        const auto& b = *s.audio;
        if (b.getNumChannels() < 1 || b.getNumChannels() > 2 || b.getNumSamples() < 1
            || (s.audioWidth != 2 && s.audioWidth != 3))
        {
            error = "needs one or two channels of audio stored with 2 or 3 bytes";
            return false;
        }
        out.channels = b.getNumChannels();
        out.width = s.audioWidth;
        out.frames = b.getNumSamples();
        // A sample of 0.5 becomes 16384 at 2 bytes. The clamp is needed because 1.0 x 32768 =
        // 32768 is one more than 16 signed bits can hold.
        const double scale = out.width == 2 ? 32768.0 : 8388608.0;
        const auto top = KQCompactFileWriter::fullScale (out.width);
        out.pcm.resize ((std::size_t) (out.frames * out.channels));
        for (int f = 0; f < b.getNumSamples(); ++f)
            for (int c = 0; c < out.channels; ++c)
                out.pcm[(std::size_t) (f * out.channels + c)]
                    = (std::int32_t) std::clamp (std::lround (b.getSample (c, f) * scale), (long) -top - 1, (long) top);
        return true;
    }

    if (! s.wav.existsAsFile())
    {
        error = "missing WAV file";
        return false;
    }
    juce::WavAudioFormat format;
    // The stream is released because createReaderFor takes ownership, and `true` makes it delete
    // the stream when no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (s.wav.createInputStream().release(), true));
    if (reader == nullptr)
    {
        error = "not a readable WAV file";
        return false;
    }
    if (reader->usesFloatingPointData || (reader->bitsPerSample != 16 && reader->bitsPerSample != 24))
    {
        error = "not 16- or 24-bit PCM (" + juce::String (reader->bitsPerSample) + " bits"
              + (reader->usesFloatingPointData ? ", floating point)" : ")");
        return false;
    }
    // Nothing here converts between rates, so a file more than half a hertz away is refused rather
    // than played at the wrong speed.
    if (std::abs (reader->sampleRate - kLibraryRate) > 0.5)
    {
        error = "wrong sample rate " + juce::String (reader->sampleRate, 0) + " Hz (the library needs 44100 Hz)";
        return false;
    }
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = "has " + juce::String (reader->numChannels) + " channels (one or two are allowed)";
        return false;
    }
    if (reader->lengthInSamples < 1 || reader->lengthInSamples > kMaxSourceFrames)
    {
        error = "has no audio or is far too long";
        return false;
    }

    out.channels = (int) reader->numChannels;
    out.width = (int) reader->bitsPerSample / 8;
    out.frames = reader->lengthInSamples;
    std::vector<std::vector<int>> planes ((std::size_t) out.channels, std::vector<int> ((std::size_t) out.frames));
    std::vector<int*> pointers;
    for (auto& p : planes)
        pointers.push_back (p.data());
    // The cast to int cannot lose anything, as kMaxSourceFrames limited the length to 2^28 above.
    if (! reader->read (pointers.data(), out.channels, 0, (int) out.frames, false))
    {
        error = "cannot be read to its end";
        return false;
    }
    // The reader delivers integer PCM left-aligned in 32 bits whatever the width. A 16-bit sample
    // of 1000 arrives as 65536000, and the shift by 16 restores 1000; 24-bit audio shifts by 8.
    const int shift = 32 - (int) reader->bitsPerSample;
    out.pcm.resize ((std::size_t) (out.frames * out.channels));
    for (std::int64_t f = 0; f < out.frames; ++f)
        for (int c = 0; c < out.channels; ++c)
            out.pcm[(std::size_t) (f * out.channels + c)] = planes[(std::size_t) c][(std::size_t) f] >> shift;
    return true;
}

// Averages the channels for the pitch measurement: 16-bit stereo values 16384 and 8192 give 24576
// / 32768 / 2 = 0.375.
std::vector<float> monoOf (const SourceAudio& a)
{
    const float scale = a.width == 2 ? 1.0f / 32768.0f : 1.0f / 8388608.0f;
    std::vector<float> mono ((std::size_t) a.frames);
    for (std::int64_t f = 0; f < a.frames; ++f)
    {
        float sum = 0.0f;
        for (int c = 0; c < a.channels; ++c)
            sum += (float) a.pcm[(std::size_t) (f * a.channels + c)];
        mono[(std::size_t) f] = sum * scale / (float) a.channels;
    }
    return mono;
}

// The sample's measuring window is given in seconds of the audio as loaded. windowScale stretches
// it after a correction, so that the second measurement covers the same stretch of sound.
KQPitchEstimate measure (const SourceAudio& a, const KQLibrarySample& s, double windowScale)
{
    const auto mono = monoOf (a);
    auto start = (std::int64_t) std::llround (s.pitchFrom * kLibraryRate * windowScale);
    auto length = (std::int64_t) std::llround (s.pitchLength * kLibraryRate * windowScale);
    // A window that runs past the end starts no later than a quarter into the sample and takes all
    // that follows. With 40000 frames, a start and length of 22050 each become 10000 and 30000.
    if (start + length > a.frames)
    {
        start = std::min (start, a.frames / 4);
        length = a.frames - start;
    }
    return measurePitch (mono.data(), a.frames, kLibraryRate, midiNoteToHertz (s.pitch), start, length);
}

// Resamples in place. `step` is the distance in source frames between two output frames, so a step
// below 1 lengthens the audio and lowers its pitch.
void repitch (SourceAudio& a, double step)
{
    const double scale = a.width == 2 ? 32768.0 : 8388608.0;
    std::vector<float> in (a.pcm.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = (float) ((double) a.pcm[i] / scale);
    const auto out = resampleInterleaved (in.data(), a.channels, a.frames, step);
    const auto top = KQCompactFileWriter::fullScale (a.width);
    // The length comes from what the resampler returned, not from frames / step, so it agrees with
    // the buffer whatever the rounding.
    a.frames = (std::int64_t) out.size() / a.channels;
    a.pcm.resize (out.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        a.pcm[i] = (std::int32_t) std::clamp (std::lround ((double) out[i] * scale), (long) -top - 1, (long) top);
}

// Works on the loop and cue as they stand after pitch correction. The cue is checked for each
// sample, the loop only when one is used.
bool checkLoop (const KQLibrarySample& s, std::int64_t loopStart, std::int64_t loopEnd, std::int64_t cue,
                std::int64_t frames, juce::String& error)
{
    if (cue < 0 || cue >= frames)
    {
        error = "its cue position lies outside the sample";
        return false;
    }
    if (s.useLoop == 0)
        return true;
    // A loop end of 0 stands for the last frame, here only for the check; the description keeps
    // the 0.
    const auto end = loopEnd == 0 ? frames - 1 : loopEnd;
    if (loopStart < 0 || loopStart >= end || end > frames)
    {
        error = "its loop does not lie inside the sample (" + juce::String (loopStart) + " to " + juce::String (end) + ")";
        return false;
    }
    // The build stores such a loop start reduced by 441, so a smaller one would turn negative in
    // the description.
    if (s.useLoop == 1 && loopStart < 441)
    {
        error = "a loop of mode 1 must start 441 frames or more into the sample (the crossfade reads before it)";
        return false;
    }
    return true;
}

// One compact file being written: `part` is the temporary file the writer fills, and `target` is
// the name it takes at the end.
struct PartFile
{
    juce::File part, target;
    std::unique_ptr<KQCompactFileWriter> writer;
};
} // namespace

//==============================================================================
bool readLibraryManifest (const juce::File& json, KQLibraryManifest& manifest, juce::String& error)
{
    if (! json.existsAsFile())
    {
        error = "the manifest " + json.getFullPathName() + " does not exist";
        return false;
    }
    juce::var root;
    const auto parsed = juce::JSON::parse (json.loadFileAsString(), root);
    if (parsed.failed() || ! root.isObject())
    {
        error = "the manifest is not JSON: " + parsed.getErrorMessage();
        return false;
    }

    // Reset only once the JSON has parsed, so an unreadable manifest leaves the caller's data
    // alone. A failure further down leaves it partly filled.
    manifest = {};
    manifest.dbName = root["database"].toString();
    if (root.hasProperty ("tolerance"))
        manifest.toleranceCents = (double) root["tolerance"];

    const auto* groups = root["groups"].getArray();
    const auto* samples = root["samples"].getArray();
    if (groups == nullptr || samples == nullptr)
    {
        error = "the manifest needs the lists \"groups\" and \"samples\"";
        return false;
    }
    for (const auto& g : *groups)
        manifest.groups.push_back ({ (int) g["id"], g["name"].toString() });

    const auto base = json.getParentDirectory();
    // Gives the fallback for a missing key. Numbers pass through double, which holds whole frame
    // positions exactly up to 2^53.
    const auto number = [] (const juce::var& o, const char* key, double fallback)
    { return o.hasProperty (key) ? (double) o[key] : fallback; };
    for (const auto& v : *samples)
    {
        KQLibrarySample s;
        const auto wav = v["wav"].toString();
        // Relative paths count from the manifest's own folder, not from the working directory.
        s.wav = juce::File::isAbsolutePath (wav) ? juce::File (wav) : base.getChildFile (wav);
        s.groupId = (int) v["group"];
        s.rootNote = (int) v["root"];
        s.velocityLayer = (int) number (v, "layer", 0);
        s.cycle = (int) number (v, "cycle", 1);
        s.useLoop = (int) number (v, "loop", 0);
        s.loopStart = (std::int64_t) number (v, "loopStart", 0);
        s.loopEnd = (std::int64_t) number (v, "loopEnd", 0);
        s.cueStart = (std::int64_t) number (v, "cue", 0);
        s.useCue = (int) number (v, "useCue", 0);
        s.compactFile = v["file"].toString();
        // The fallback of -1 switches measuring off, since the build tunes only samples whose
        // pitch is 0 or more.
        s.pitch = number (v, "pitch", -1.0);
        s.pitchFrom = number (v, "pitchFrom", s.pitchFrom);
        s.pitchLength = number (v, "pitchLength", s.pitchLength);
        s.pitchRequired = ! v.hasProperty ("pitchRequired") || (bool) v["pitchRequired"];
        s.sampleId = (int) number (v, "id", 0);
        // Tested on the text, because an empty name would already have resolved to the manifest's
        // folder. It comes after the other fields so that the message can name the group, root and
        // layer.
        if (wav.isEmpty())
        {
            error = describe (s, (int) manifest.samples.size()) + ": no \"wav\"";
            return false;
        }
        manifest.samples.push_back (s);
    }
    return true;
}

KQLibraryBuildResult buildSampleLibrary (const KQLibraryManifest& manifest, const juce::File& outFolder,
                                         const std::function<void (const juce::String&)>& progress)
{
    KQLibraryBuildResult result;
    // Returns a copy of the result, so the counts gathered before the failure stay in it.
    const auto refuse = [&result] (const juce::String& why)
    {
        result.ok = false;
        result.error = why;
        return result;
    };

    if (manifest.dbName.isEmpty() || ! isPlainName (manifest.dbName + "_DBConfig.cf"))
        return refuse ("the database name \"" + manifest.dbName + "\" cannot name a file");
    if (manifest.samples.empty())
        return refuse ("the manifest lists no samples");

    // Samples refer to their group by id in the manifest but by name in the description, so both
    // must be unique. The map also puts the description's groups in order of id.
    std::map<int, juce::String> groupNames;
    std::set<juce::String> usedNames;
    for (const auto& g : manifest.groups)
    {
        if (g.name.isEmpty() || ! groupNames.emplace (g.id, g.name).second || ! usedNames.insert (g.name).second)
            return refuse ("group " + juce::String (g.id) + " \"" + g.name + "\" is unnamed or listed twice");
    }

    // This pass over the whole list costs no audio reading, so a mistake in the last entry is
    // reported before the first sample is loaded.
    std::set<std::tuple<int, int, int, int>> seen;
    for (std::size_t i = 0; i < manifest.samples.size(); ++i)
    {
        const auto& s = manifest.samples[i];
        const auto what = describe (s, (int) i);
        if (groupNames.count (s.groupId) == 0)
            return refuse (what + ": the group is not in the manifest");
        if (s.cycle < 1)
            return refuse (what + ": cycles count from 1");
        if (! seen.insert ({ s.groupId, s.rootNote, s.velocityLayer, s.cycle }).second)
            return refuse (what + ": duplicate sample (the same group, root note, layer and cycle twice)");
        if (s.compactFile.isNotEmpty() && ! isPlainName (s.compactFile))
            return refuse (what + ": the compact file \"" + s.compactFile + "\" is not a plain file name");
    }

    if (! outFolder.isDirectory() && ! outFolder.createDirectory())
        return refuse ("cannot create " + outFolder.getFullPathName());

    KQDescription description;
    description.dbName = manifest.dbName;
    for (const auto& [id, name] : groupNames)
        description.groups.push_back ({ id, name });

    // One id per group, root note and velocity layer, numbered from 1 in order of first
    // appearance. Samples that differ only in their cycle share it.
    std::map<std::tuple<int, int, int>, int> cycleGroupIds;
    std::map<juce::String, PartFile> parts;
    std::vector<juce::String> fileOrder;
    int autoFile = 1;
    // The writer goes before its file is deleted, so it no longer works on it. Only the ".part"
    // files are removed; finished files of an earlier build stay.
    const auto cleanUp = [&parts]
    {
        for (auto& [name, p] : parts)
        {
            p.writer.reset();
            p.part.deleteFile();
        }
    };

    for (std::size_t i = 0; i < manifest.samples.size(); ++i)
    {
        const auto& s = manifest.samples[i];
        const auto what = describe (s, (int) i);
        SourceAudio audio;
        juce::String why;
        if (! loadSource (s, audio, why))
        {
            cleanUp();
            return refuse (what + ": " + why);
        }

        // Copies, because a pitch correction moves these positions and the manifest is const.
        auto loopStart = s.loopStart, loopEnd = s.loopEnd, cue = s.cueStart;
        if (s.pitch >= 0.0)
        {
            const auto before = measure (audio, s, 1.0);
            // An optional pitch that cannot be found is counted and then treated as 0 cents off,
            // so the sample passes on uncorrected.
            if (! before.found && ! s.pitchRequired)
                ++result.unmeasured;
            else if (! before.found)
            {
                cleanUp();
                return refuse (what + ": its pitch cannot be measured near MIDI note " + juce::String (s.pitch, 2));
            }
            const double cents = before.found ? centsBetween (before.hertz, midiNoteToHertz (s.pitch)) : 0.0;
            result.worstCentsBefore = std::max (result.worstCentsBefore, std::abs (cents));
            if (std::abs (cents) > manifest.largestCorrectionCents)
            {
                cleanUp();
                return refuse (what + ": it is " + juce::String (cents, 1) + " cents from its note");
            }
            double after = cents;
            if (std::abs (cents) > manifest.correctAboveCents)
            {
                // A sample 20 cents sharp gets step = 2^(-20/1200), about 0.9885: it is read more
                // slowly and comes out lower and longer.
                const double step = std::pow (2.0, -cents / 1200.0);
                repitch (audio, step);
                // Positions stretch with the audio: at a step of 0.9885 frame 10000 moves to about
                // 10116. A loop end of 0 stays 0 and keeps its meaning. The cue is held to the
                // last frame, since rounding could carry it past the shortened or lengthened end.
                loopStart = (std::int64_t) std::llround ((double) loopStart / step);
                loopEnd = (std::int64_t) std::llround ((double) loopEnd / step);
                cue = std::min ((std::int64_t) std::llround ((double) cue / step), audio.frames - 1);
                // Measured again on the corrected audio rather than assumed. A pitch that is no
                // longer found counts as 1.0e9 cents off, which fails the tolerance check below
                // unless the tolerance is that large.
                const auto check = measure (audio, s, 1.0 / step);
                after = check.found ? centsBetween (check.hertz, midiNoteToHertz (s.pitch)) : 1.0e9;
                ++result.corrected;
            }
            // Both lists grow together, so equal positions belong to the same sample; unmeasured
            // samples are in neither.
            if (before.found)
            {
                result.centsBefore.push_back (cents);
                result.centsAfter.push_back (after);
            }
            result.worstCentsAfter = std::max (result.worstCentsAfter, std::abs (after));
            // Also applies to a sample that was left uncorrected, with its first reading as
            // `after`.
            if (std::abs (after) > manifest.toleranceCents)
            {
                cleanUp();
                return refuse (what + ": still " + juce::String (after, 2) + " cents from its note after correction");
            }
        }
        // Comes after the correction because both the positions and the frame count may have
        // changed.
        if (! checkLoop (s, loopStart, loopEnd, cue, audio.frames, why))
        {
            cleanUp();
            return refuse (what + ": " + why);
        }

        auto fileName = s.compactFile;
        if (fileName.isEmpty())
        {
            fileName = manifest.dbName + "_" + juce::String (autoFile) + ".kqw";
            // The size is tested before a sample is added, so a file may exceed compactFileBytes
            // by its last sample. With a limit of 1000, a file at 999 still takes one more, and
            // the sample after that opens the next number.
            const auto it = parts.find (fileName);
            if (it != parts.end() && it->second.writer->getPosition() >= manifest.compactFileBytes)
                fileName = manifest.dbName + "_" + juce::String (++autoFile) + ".kqw";
        }
        // The lookup creates an empty entry for a new name, and its null writer marks the first
        // use. Samples that name the same compact file share one writer.
        auto& part = parts[fileName];
        if (part.writer == nullptr)
        {
            part.target = outFolder.getChildFile (fileName);
            part.part = outFolder.getChildFile (fileName + ".part");
            part.writer = std::make_unique<KQCompactFileWriter> (part.part);
            fileOrder.push_back (fileName);
            if (! part.writer->isOpen())
            {
                cleanUp();
                return refuse ("cannot write " + part.part.getFullPathName());
            }
        }
        const auto offset = part.writer->addSample (audio.channels, audio.width, audio.pcm.data(), (std::uint64_t) audio.frames);
        if (offset < 0)
        {
            cleanUp();
            return refuse ("writing " + part.part.getFullPathName() + " failed");
        }

        const auto key = std::make_tuple (s.groupId, s.rootNote, s.velocityLayer);
        auto cg = cycleGroupIds.find (key);
        if (cg == cycleGroupIds.end())
        {
            cg = cycleGroupIds.emplace (key, (int) cycleGroupIds.size() + 1).first;
            description.cycleGroups.push_back ({ cg->second, s.groupId, s.rootNote, s.velocityLayer });
        }

        KQDescription::Sample d;
        // An id of 0 means none was given, so the sample's place in the list, counted from 1, is
        // used.
        d.sampleId = s.sampleId != 0 ? s.sampleId : (int) i + 1;
        d.groupName = groupNames[s.groupId];
        d.rootNote = s.rootNote;
        d.velocityLayer = s.velocityLayer;
        d.cycle = s.cycle;
        d.useLoop = s.useLoop;
        // A load moves a mode-1 loop start 441 frames later, past the crossfade's source.
        d.loopStart = s.useLoop == 1 ? loopStart - 441 : loopStart;
        d.loopEnd = loopEnd;
        d.cueStart = cue;
        d.useCue = s.useCue;
        d.cycleGroupId = cg->second;
        d.compactFileName = fileName;
        d.offset = offset;
        description.samples.push_back (d);
        ++result.samples;

        if (progress && ((i + 1) % 100 == 0 || i + 1 == manifest.samples.size()))
            progress ("packed " + juce::String ((int) i + 1) + " of " + juce::String ((int) manifest.samples.size()) + " samples");
    }

    // Files are listed in order of first use, which the name-sorted map does not keep.
    for (const auto& name : fileOrder)
    {
        description.compactFiles.add (name);
        auto& p = parts[name];
        result.bytes += p.writer->getPosition();
        if (! p.writer->finish())
        {
            cleanUp();
            return refuse ("writing " + p.part.getFullPathName() + " failed");
        }
    }

    const auto descriptionFile = descriptionFileFor (outFolder, manifest.dbName);
    const auto descriptionPart = outFolder.getChildFile (descriptionFile.getFileName() + ".part");
    if (! writeDescriptionFile (descriptionPart, *description.toXml()))
    {
        cleanUp();
        return refuse ("cannot write " + descriptionPart.getFullPathName());
    }
    // The compact files move before the description, so a new description does not appear ahead of
    // the files it names.
    for (const auto& name : fileOrder)
    {
        auto& p = parts[name];
        if (! p.part.moveFileTo (p.target))
            return refuse ("cannot move " + p.part.getFullPathName() + " into place");
        result.compactFiles.add (name);
    }
    if (! descriptionPart.moveFileTo (descriptionFile))
        return refuse ("cannot move " + descriptionPart.getFullPathName() + " into place");

    result.description = descriptionFile;
    // Set only after the last move; the paths that return earlier go through refuse, which sets it
    // to false.
    result.ok = true;
    return result;
}
