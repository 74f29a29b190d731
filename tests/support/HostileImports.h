#pragma once

// Riff documents and MIDI files of hostile sizes that imports once took far more than linear time over: the
// riffer's tests check they load in time, bench/hostile_import_bench.cpp gives the figures.

#include "riffer/RiffDocument.h"
#include "riffer/KQMidiMessageSequence.h"
#include "riffer/ZUNRiffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace zev::test
{
/** A riff document of `count` notes on one string that all sound at once. */
inline std::unique_ptr<juce::XmlElement> overlappingRiff (int count)
{
    ZUNRiffer riffer;
    riffer.setGeneratorHeld (true);
    riffer.getContent().setMeasureCount (64);
    for (int i = 0; i < count; ++i)
    {
        auto n = riffer.makeToneNote (i * 4, 90, 1, i % 12);
        n->end = 64 * 1920 - 10;
        riffer.getContent().addNote (n);
    }
    return writeRiffXml (riffer.getContent());
}

inline std::unique_ptr<juce::XmlElement> legacyBendRiff (int count)
{
    // Version 2.0 draws each note's bend and vibrato into the controller lanes.
    juce::String notes;
    for (int i = 0; i < count; ++i)
        notes << "<Note Velocity=\"80\" Begin=\"" << i * 100 << "\" End=\"" << i * 100 + 40000 << "\" Fret=\"2\" Bend-Type=\"Bend\""
              << " Vibrato-Type=\"Vib Rate 1/8\" Vibrato-Percentage=\"50\"><p Position=\"0\" Value=\"0\"/>"
              << "<p Position=\"0.5\" Value=\"8\"/><p Position=\"1\" Value=\"2\"/></Note>";
    return juce::parseXML ("<Riff Ver=\"2.0\" Time-Signature=\"4/4\"><String ID=\"3\">" + notes + "</String></Riff>");
}

inline juce::MemoryBlock overlappingMidi (int count)
{
    std::vector<juce::MidiMessage> events;
    for (int i = 0; i < count; ++i)
    {
        auto on = juce::MidiMessage::noteOn (1, 45, (juce::uint8) 90);
        on.setTimeStamp (i);
        events.push_back (on);
    }
    for (int i = 0; i < count; ++i)
    {
        auto off = juce::MidiMessage::noteOff (1, 45, (juce::uint8) 64);
        off.setTimeStamp (100000 + i);
        events.push_back (off);
    }
    return zev::smf::writeSingleTrackFile (events);
}

inline juce::MemoryBlock pitchWheelMidi (int count)
{
    std::vector<juce::MidiMessage> events;
    events.reserve ((size_t) count + 2);
    auto on = juce::MidiMessage::noteOn (1, 45, (juce::uint8) 90);
    events.push_back (on);
    for (int i = 0; i < count; ++i)
    {
        auto wheel = juce::MidiMessage::pitchWheel (1, (i * 37) % 16384);
        wheel.setTimeStamp (i / 4);
        events.push_back (wheel);
    }
    auto off = juce::MidiMessage::noteOff (1, 45, (juce::uint8) 64);
    off.setTimeStamp (count / 4 + 1);
    events.push_back (off);
    return zev::smf::writeSingleTrackFile (events);
}
} // namespace zev::test
