#pragma once

// The riff dragged out of the plug-in: a MIDI file of its rendered sequence or a WAV file rendered offline
// through the instrument, written into this instance's own export folder under the riff's name. A name from a
// state or someone's file can only ever name a file inside that folder, and instances never share a folder,
// so one instance cannot overwrite or delete another's export.

#include "riffer/KQMidiMessageSequence.h"
#include "riffer/RiffContent.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

/** A written file's path, or an empty path and a short English sentence that says why there is none. */
struct RiffExportResult
{
    juce::String path;
    juce::String error;
    explicit operator bool() const noexcept { return path.isNotEmpty(); }
};

/** Renders `buffer` from `midi` offline (the instrument waits for its disk streams). */
using RiffRenderFunction = std::function<void (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)>;

/** The longest audio export, in seconds: past it the export is refused rather than written for hours. */
inline constexpr double kMaxRiffExportSeconds = 30.0 * 60.0;

class RiffExporter
{
public:
    /** A folder of its own under `root`/`productCode` (created on the first export). */
    RiffExporter (juce::File root, const juce::String& productCode);
    /** Deletes the MIDI files this exporter wrote and its folder when empty. */
    ~RiffExporter();

    /** The file for a riff name and extension (".mid", ".wav"): trailing "*" dropped, made a legal file name,
        "Untitled" when nothing is left; an empty File when it would not lie in the folder. */
    juce::File fileFor (const juce::String& riffName, const juce::String& extension) const;

    /** The riff's sequence as a MIDI file; fails for a riff without notes or control points. */
    RiffExportResult exportMidi (const RiffContent& riff, const KQMidiMessageSequence& sequence, const juce::String& riffName,
                                 bool withStringKeySwitches, bool perStringChannels,
                                 const std::function<int (int)>& stringToChannel);

    /** The riff's length (`lengthTicks` at `bpm`) plus one sample rendered at `sampleRate` in slices and
        written as 24-bit stereo WAV; events at or past the length are left out. Message thread; blocks. */
    RiffExportResult exportWav (const KQMidiMessageSequence& sequence, const juce::String& riffName, int lengthTicks,
                                double bpm, double sampleRate, const RiffRenderFunction& render);

    juce::File getFolder() const { return folder; }
    const juce::StringArray& getExportedFiles() const noexcept { return exportedFiles; }

private:
    bool makeFolder (juce::String& error) const;

    juce::File folder;
    juce::StringArray exportedFiles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RiffExporter)
};
