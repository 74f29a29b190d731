#pragma once

// A reader of Standard MIDI Files that trusts nothing in them: every length is checked against the bytes
// that are there, delta times cannot overflow, and the events a file may hold are capped, so a broken or
// hostile file gives a clear error and never a crash, a hang or a huge allocation.

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace zev::smf
{
/** Limits of one read; the defaults hold any song a musician would import. */
struct ReadLimits
{
    size_t maxBytes = 16 * 1024 * 1024;
    int maxTracks = 256;
    int maxEvents = 2000000;
    /** Events later than this (file ticks) end their track. */
    std::int64_t maxTick = 1LL << 30;
};

/** A file's tracks with times in the file's own ticks (note-offs written as note-on velocity 0 stay so). */
struct FileContents
{
    int format = 0;
    int ticksPerQuarter = 480;
    std::vector<juce::MidiMessageSequence> tracks;
};

/** Parses `size` bytes; false with `error` (a short English sentence) for a file that is not a Standard
    MIDI File or is broken. SMPTE time division is refused. Any thread; allocates. */
bool readMidiFile (const void* data, size_t size, FileContents& out, juce::String& error,
                   const ReadLimits& limits = {});
} // namespace zev::smf
