/*
 * Parses a MIDI file held in memory into one message sequence per track. readMidiFile checks the
 * header and walks the chunks, handing readTrack a cursor confined to the bytes of one chunk, so
 * an event cannot read into the next. The cursor's reads return false instead of passing the end,
 * and the caller turns that into an error sentence. One event budget is shared by all tracks of
 * the file.
 */
#include "riffer/StandardMidiFile.h"

#include "riffer/KQMidiMessageSequence.h"

namespace zev::smf
{
namespace
{
// A cursor over memory it does not own. Copying it gives an independent position, which is why
// readTrack can take its chunk by value.
struct Bytes
{
    const std::uint8_t* p;
    size_t size;
    size_t at = 0;

    // Relies on `at` never passing `size`; the unsigned difference would otherwise wrap to a huge
    // count. Code that advances `at` directly must check the length first.
    size_t left() const noexcept { return size - at; }
    bool u8 (std::uint8_t& v) noexcept
    {
        if (at >= size)
            return false;
        v = p[at++];
        return true;
    }
    bool u16 (int& v) noexcept
    {
        if (left() < 2)
            return false;
        // The high byte comes first: 0x01 0xE0 gives 480.
        v = (p[at] << 8) | p[at + 1];
        at += 2;
        return true;
    }
    bool u32 (std::uint32_t& v) noexcept
    {
        if (left() < 4)
            return false;
        // The casts come before the shifts because a byte of 0x80 or more moved up 24 bits would
        // not fit a signed int.
        v = ((std::uint32_t) p[at] << 24) | ((std::uint32_t) p[at + 1] << 16) | ((std::uint32_t) p[at + 2] << 8) | p[at + 3];
        at += 4;
        return true;
    }
    /** At most four bytes, as the format allows. */
    bool vlq (std::uint32_t& v) noexcept
    {
        // Each byte adds seven bits, and a set top bit announces another byte: 0x83 0x60 gives 3 *
        // 128 + 96 = 480. A fourth byte that still announces more is an error.
        v = 0;
        for (int i = 0; i < 4; ++i)
        {
            std::uint8_t b;
            if (! u8 (b))
                return false;
            v = (v << 7) | (b & 0x7f);
            if ((b & 0x80) == 0)
                return true;
        }
        return false;
    }
};

int dataBytesOf (std::uint8_t status) noexcept
{
    // Program change and channel pressure carry one data byte. The caller has already dealt with
    // statuses from 0xf0 up.
    switch (status & 0xf0)
    {
        case 0xc0: case 0xd0: return 1;
        default: return 2;
    }
}

bool readTrack (Bytes chunk, juce::MidiMessageSequence& track, int& eventsLeft, const ReadLimits& limits,
                juce::String& error)
{
    std::int64_t tick = 0;
    std::uint8_t running = 0;
    while (chunk.left() > 0)
    {
        std::uint32_t delta;
        if (! chunk.vlq (delta))
            return (error = "A track's event time is broken."), false;
        tick += delta;
        // A track that runs too late ends here without an error and keeps the events read so far.
        if (tick > limits.maxTick)
            return true;
        std::uint8_t first;
        if (! chunk.u8 (first))
            return (error = "A track ends inside an event."), false;
        // Skipped meta and system-exclusive events use up the budget too, so a file full of them
        // is also stopped.
        if (--eventsLeft < 0)
            return (error = "The file holds too many events."), false;

        if (first == 0xff)
        {
            std::uint8_t type;
            std::uint32_t length;
            if (! chunk.u8 (type) || ! chunk.vlq (length) || length > chunk.left())
                return (error = "A meta event runs past the end of its track."), false;
            if (type == 0x2f)
                return true;
            // Keep the meta events an import uses; text and the rest are skipped.
            if (type == 0x51 || type == 0x58 || type == 0x59 || type == 0x03)
            {
                // The message is put together again with its status, type and length, the raw form
                // that juce::MidiMessage parses for a meta event.
                juce::MemoryOutputStream raw;
                raw.writeByte ((char) 0xff);
                raw.writeByte ((char) type);
                appendVariableLength (raw, length);
                raw.write (chunk.p + chunk.at, length);
                track.addEvent (juce::MidiMessage (raw.getData(), (int) raw.getDataSize(), (double) tick));
            }
            chunk.at += length;
            // Running status does not carry across a meta event, so the next channel event must
            // bring its own status byte.
            running = 0;
            continue;
        }
        if (first == 0xf0 || first == 0xf7)
        {
            std::uint32_t length;
            if (! chunk.vlq (length) || length > chunk.left())
                return (error = "A system-exclusive event runs past the end of its track."), false;
            chunk.at += length;
            running = 0;
            continue;
        }
        if (first >= 0xf0)
            return (error = "A track holds an event this file format does not allow."), false;

        std::uint8_t status = first, d[2] = { 0, 0 };
        int have = 0;
        // A byte below 0x80 is already the first data byte of an event that reuses the last
        // status: after 0x90 60 100, the bytes 64 100 are another note-on.
        if (first < 0x80)
        {
            if (running == 0)
                return (error = "A track uses running status before any status byte."), false;
            status = running;
            d[0] = first;
            have = 1;
        }
        running = status;
        const int need = dataBytesOf (status);
        for (; have < need; ++have)
            if (! chunk.u8 (d[have]))
                return (error = "A track ends inside an event."), false;
        // For a message with one data byte d[1] is still 0, so a single test covers both lengths.
        if ((d[0] | d[1]) & 0x80)
            return (error = "A track holds a data byte above 127."), false;
        if (need == 1)
            track.addEvent (juce::MidiMessage (status, d[0], (double) tick));
        else
            track.addEvent (juce::MidiMessage (status, d[0], d[1], (double) tick));
    }
    return true;
}
} // namespace

bool readMidiFile (const void* data, size_t size, FileContents& out, juce::String& error, const ReadLimits& limits)
{
    out = {};
    if (data == nullptr || size > limits.maxBytes)
        return (error = "The file is empty or too large for a MIDI file."), false;
    Bytes file { static_cast<const std::uint8_t*> (data), size };

    std::uint32_t magic, headerLength;
    int format, trackCount, division;
    if (! file.u32 (magic) || magic != 0x4d546864 || ! file.u32 (headerLength))
        return (error = "This is not a Standard MIDI File."), false;
    if (headerLength < 6 || headerLength > file.left() || ! file.u16 (format) || ! file.u16 (trackCount) || ! file.u16 (division))
        return (error = "The MIDI file's header is broken."), false;
    // The three fields took six bytes; a longer header has its remainder skipped, two bytes for a
    // length of 8.
    file.at += headerLength - 6;
    if (format > 2)
        return (error = "The MIDI file has an unknown format."), false;
    if ((division & 0x8000) != 0)
        return (error = "MIDI files timed in SMPTE frames are not read."), false;
    if (division == 0)
        return (error = "The MIDI file gives no ticks per quarter note."), false;
    if (trackCount > limits.maxTracks)
        return (error = "The MIDI file holds too many tracks."), false;
    out.format = format;
    out.ticksPerQuarter = division;

    int eventsLeft = limits.maxEvents;
    // Only track chunks count towards the header's number. A file with fewer tracks than it
    // declares is still accepted, and anything after the declared number is ignored.
    while ((int) out.tracks.size() < trackCount && file.left() >= 8)
    {
        std::uint32_t id = 0, length = 0;
        if (! file.u32 (id) || ! file.u32 (length) || length > file.left())
            return (error = "A track of the MIDI file runs past its end."), false;
        Bytes chunk { file.p + file.at, length };
        // The position moves past the whole chunk before it is parsed, so the next chunk is found
        // even when readTrack stops early.
        file.at += length;
        if (id != 0x4d54726b)
            continue; // chunks of other kinds are skipped, as the format asks
        out.tracks.emplace_back();
        if (! readTrack (chunk, out.tracks.back(), eventsLeft, limits, error))
        {
            out = {};
            return false;
        }
    }
    if (out.tracks.empty())
        return (error = "The MIDI file holds no track."), false;
    return true;
}
} // namespace zev::smf
