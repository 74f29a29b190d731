/*
 * Writes a riff to disk as a MIDI file or as audio, inside a folder that belongs to one exporter
 * object. Both exports check their input, make the folder on demand, derive the target from the
 * riff name and return either a path or an error text. MIDI data is written in one go, while audio
 * is rendered slice by slice into a side file that takes the target's name at the end. MIDI paths
 * are remembered so that the destructor can delete those files; audio files stay.
 */
#include "riffer/RiffExport.h"

#include "platform/Folders.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <unistd.h>
#include <cmath>

namespace
{
// Joins user name, process id, a counter and a random number, as in user-4711-1-3fa2b1c0. The
// counter separates exporters of one process, the random part processes that get the same id at
// different times. Filtering the user name keeps path separators out.
juce::String instanceFolderName()
{
    static std::atomic<int> counter { 0 };
    return juce::String (juce::SystemStats::getEnvironmentVariable ("USER", "user")).retainCharacters (
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-")
           + "-" + juce::String ((juce::int64) getpid()) + "-" + juce::String (++counter) + "-"
           + juce::String::toHexString (juce::Random().nextInt());
}
} // namespace

RiffExporter::RiffExporter (juce::File root, const juce::String& productCode)
{
    const auto product = juce::File::createLegalFileName (productCode).isNotEmpty() ? juce::File::createLegalFileName (productCode)
                                                                                      : juce::String ("export");
    folder = root.getChildFile (product).getChildFile (instanceFolderName());
}

RiffExporter::~RiffExporter()
{
    for (const auto& path : exportedFiles)
    {
        const juce::File f (path);
        // Only files directly in the own folder are deleted, and the folder only when nothing is
        // left in it, so an audio export keeps it in place.
        if (f.getParentDirectory() == folder && f.existsAsFile())
            f.deleteFile();
    }
    if (folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
        folder.deleteFile();
}

juce::File RiffExporter::fileFor (const juce::String& riffName, const juce::String& extension) const
{
    auto name = riffName;
    // All trailing stars go first, then the blanks around the name: "Groove **" becomes "Groove".
    // The cut to 120 characters comes before the extension is added, so the extension is never
    // lost.
    while (name.endsWithChar ('*'))
        name = name.dropLastCharacters (1);
    name = juce::File::createLegalFileName (name.trim()).substring (0, 120);
    if (name.isEmpty() || name == "." || name == "..")
        name = "Untitled";
    const auto file = zev::platform::childOf (folder, { name + extension });
    return file.getParentDirectory() == folder ? file : juce::File();
}

bool RiffExporter::makeFolder (juce::String& error) const
{
    if (folder.isDirectory() || folder.createDirectory())
        return true;
    error = "The export folder could not be made.";
    return false;
}

RiffExportResult RiffExporter::exportMidi (const RiffContent& riff, const KQMidiMessageSequence& sequence, const juce::String& riffName,
                                           bool withStringKeySwitches, bool perStringChannels,
                                           const std::function<int (int)>& stringToChannel)
{
    RiffExportResult result;
    // The sequence always holds the controllers' rest values; only the riff says whether it holds anything.
    bool empty = true;
    // Tone notes are looked for on the string lanes 42 to 45, after legato 40 and FX 41, so the
    // pitch lanes need no visit.
    for (int lane = kRiffLegatoLane; lane < kRiffLaneCount && empty; ++lane)
        empty = riff.isLaneEmpty (lane);
    for (int lane = 0; lane < kControllerLaneCount && empty; ++lane)
        empty = riff.getControllerLane (lane)->getPoints().empty();
    if (empty)
        return { {}, "The riff holds nothing to export." };
    if (! makeFolder (result.error))
        return result;
    const auto file = fileFor (riffName, ".mid");
    if (file == juce::File())
        return { {}, "The riff's name gives no file name." };
    const auto data = sequence.makeMidiFileData (withStringKeySwitches, perStringChannels, stringToChannel);
    // JUCE writes a temporary file and swaps it in, so a failed write leaves an earlier export of
    // the same name as it was.
    if (! file.replaceWithData (data.getData(), data.getSize()))
        return { {}, "The MIDI file could not be written." };
    if (! exportedFiles.contains (file.getFullPathName()))
        exportedFiles.add (file.getFullPathName());
    return { file.getFullPathName(), {} };
}

RiffExportResult RiffExporter::exportWav (const KQMidiMessageSequence& sequence, const juce::String& riffName,
                                          int lengthTicks, double bpm, double sampleRate, const RiffRenderFunction& render)
{
    RiffExportResult result;
    // The range checks are negated so that NaN, which fails every comparison, is refused too.
    if (! (sampleRate >= 8000.0 && sampleRate <= 768000.0) || ! (bpm > 0.0 && std::isfinite (bpm)) || lengthTicks <= 0)
        return { {}, "The riff cannot be rendered at this tempo or sample rate." };
    // At 120 bpm and 48000 Hz a sample lasts 1/24000 of a quarter note. A riff of 1920 ticks is 4
    // quarters, which makes 96000 samples plus one.
    const double quartersPerSample = bpm / 60.0 / sampleRate;
    const double samples = lengthTicks / 480.0 / quartersPerSample + 1.0;
    if (samples / sampleRate > kMaxRiffExportSeconds)
        return { {}, "The riff is too long to export as audio." };
    if (! makeFolder (result.error))
        return result;
    const auto file = fileFor (riffName, ".wav");
    if (file == juce::File())
        return { {}, "The riff's name gives no file name." };

    // Written beside the target and renamed over it, so a failed render leaves no half file.
    const auto temp = file.getSiblingFile (file.getFileNameWithoutExtension() + ".part.wav");
    // JUCE's file stream opens an existing file at its end, so a leftover would be appended to.
    temp.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp, 16384);
        if (! stream->openedOk())
            return { {}, "The audio file could not be made." };
        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
        // The writer owns the stream only once it exists. On failure the unique pointer still
        // frees the stream; on success it has to let go, or the stream would be deleted twice.
        if (writer == nullptr)
            return { {}, "The audio file could not be made." };
        stream.release();
    }

    std::vector<KQExportEvent> events;
    sequence.collectEvents (events);
    const auto total = (juce::int64) samples;
    constexpr int slice = 32768;
    juce::AudioBuffer<float> buffer (2, slice);
    size_t next = 0;
    bool ok = true;
    for (juce::int64 start = 0; start < total && ok; start += slice)
    {
        const int n = (int) std::min<juce::int64> (slice, total - start);
        // The last slice is shorter: 96001 samples make two slices of 32768 and one of 30465.
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        juce::MidiBuffer midi;
        // The position in the list carries over between slices, so the events have to come in time
        // order: the first one past this slice ends the loop and is tried again in the next.
        for (; next < events.size(); ++next)
        {
            const double tick = events[next].message.getTimeStamp();
            if (tick >= lengthTicks)
            {
                next = events.size();
                break;
            }
            // At 120 bpm and 48000 Hz tick 960 falls at about sample 48000, which is 15232 samples
            // into the second slice.
            const auto at = (juce::int64) (tick / 480.0 / quartersPerSample);
            if (at >= start + n)
                break;
            midi.addEvent (events[next].message, (int) std::max<juce::int64> (0, at - start));
        }
        render (buffer, midi);
        ok = writer->writeFromFloatArrays (buffer.getArrayOfReadPointers(), 2, n);
    }
    // Deleting the writer completes the WAV header and closes the stream, which has to happen
    // before the file is moved.
    writer.reset();
    if (! ok || ! temp.moveFileTo (file))
    {
        temp.deleteFile();
        return { {}, "The audio file could not be written." };
    }
    return { file.getFullPathName(), {} };
}
