/*
 * Condenses the MIDI that arrives while nothing can sound into a small state and plays that state
 * back as fresh messages. take() keeps a packed list of held notes and two tables with the last
 * controller and bend values. replayInto() writes them out and clears them, so the next silent
 * stretch starts empty.
 */
#include "core/HeldWhileSilent.h"

namespace
{
// A MidiBuffer event is its bytes after a position and a size.
constexpr int kEventHeaderBytes = (int) (sizeof (std::int32_t) + sizeof (std::uint16_t));
} // namespace

void HeldWhileSilent::clear() noexcept
{
    numNotes = 0;
    // Zero is a real controller and bend value, so "not moved" needs a negative one.
    controllers.fill (-1);
    bends.fill (-1);
    anyController = false;
}

void HeldWhileSilent::release (int channel, int key) noexcept
{
    for (int i = 0; i < numNotes; ++i)
        if (notes[(size_t) i].channel == channel && notes[(size_t) i].key == key)
        {
            // Later notes move down one place, which keeps the list packed and in the order the
            // keys were struck.
            for (int j = i + 1; j < numNotes; ++j)
                notes[(size_t) j - 1] = notes[(size_t) j];
            --numNotes;
            return;
        }
}

void HeldWhileSilent::take (const juce::MidiBuffer& midi) noexcept
{
    for (const auto m : midi)
    {
        if (m.numBytes < 2 || m.numBytes > 3)
            continue;
        const int status = m.data[0] & 0xF0, channel = m.data[0] & 0x0F;
        // A two-byte message gets 0 as its second value, so a note-on without a velocity counts as
        // a release.
        const int first = m.data[1] & 0x7F, second = m.numBytes == 3 ? (m.data[2] & 0x7F) : 0;

        if (status == 0x80 || (status == 0x90 && second == 0))
        {
            release (channel, first);
        }
        else if (status == 0x90)
        {
            release (channel, first);   // struck again: it goes down anew, with its new velocity
            if (numNotes < kMaxHeldNotes)
                notes[(size_t) numNotes++] = { (std::uint8_t) channel, (std::uint8_t) first, (std::uint8_t) second };
            else
                droppedNotes.fetch_add (1, std::memory_order_relaxed);
        }
        else if (status == 0xB0 && m.numBytes == 3 && first < kControllers)
        {
            controllers[(size_t) (channel * kControllers + first)] = (std::int8_t) second;
            anyController = true;
        }
        else if (status == 0xE0 && m.numBytes == 3)
        {
            // The low seven bits come first: data bytes 0 and 64 give 64 << 7 = 8192, the centre.
            // replayInto() splits it the same way.
            bends[(size_t) channel] = (std::int16_t) (first | (second << 7));
            anyController = true;
        }
    }
}

int HeldWhileSilent::replayInto (juce::MidiBuffer& out, int maxBytes) noexcept
{
    int added = 0;
    auto add = [&] (std::uint8_t a, std::uint8_t b, std::uint8_t c) {
        // Each message needs 3 + 6 = 9 bytes. With an empty buffer and maxBytes 20, two fit (18)
        // and the third (27) is skipped; skipped messages are forgotten too.
        if (out.data.size() + 3 + kEventHeaderBytes > maxBytes)
            return;
        const std::uint8_t bytes[] { a, b, c };
        out.addEvent (bytes, 3, 0);
        ++added;
    };

    // Controllers and bends go in ahead of the notes, so the notes start with them already set.
    // The flag saves the scan of the whole table when nothing moved.
    if (anyController)
        for (int channel = 0; channel < kChannels; ++channel)
        {
            for (int cc = 0; cc < kControllers; ++cc)
                if (const auto v = controllers[(size_t) (channel * kControllers + cc)]; v >= 0)
                    add ((std::uint8_t) (0xB0 | channel), (std::uint8_t) cc, (std::uint8_t) v);
            if (const auto bend = bends[(size_t) channel]; bend >= 0)
                add ((std::uint8_t) (0xE0 | channel), (std::uint8_t) (bend & 0x7F), (std::uint8_t) (bend >> 7));
        }

    for (int i = 0; i < numNotes; ++i)
    {
        const auto& n = notes[(size_t) i];
        add ((std::uint8_t) (0x90 | n.channel), n.key, n.velocity);
    }

    clear();
    return added;
}
