#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** How the editor asks a player (the tab player, the riffer) for a file to drag out or a MIDI file to turn
    into a riff. */
class KQFileExporter
{
public:
    virtual ~KQFileExporter() = default;

    /** Exports in the given kind (0: MIDI). Without `midiFile` the result is the path of the file written; with
        one, its track is appended there and the result is the exported song's name. An empty result means
        nothing was exported. Message thread; allocates and may write files. */
    virtual juce::String exportToFile (int kind, juce::MidiFile* midiFile) = 0;
};
