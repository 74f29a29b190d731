/*
 * Carries key events between the on-screen keyboard's pressed keys and the audio thread, and keeps
 * a colour class for each key. Screen keys arrive as listener callbacks, are packed into 32 bits
 * and wait in a queue until the audio thread drains them into its MIDI buffer. Host notes travel
 * the other way through a second queue and are replayed into the pressed keys on the message
 * thread, with a flag raised so that they are not sent back as screen keys. Colours are recomputed
 * on a mode change, and on a range width change in capo-force mode.
 */
#include "engine/KQMidiKeyboardState.h"

#include "tables/KeyboardTables.h"

namespace
{
// The status goes in the low byte: note on, channel 1, key 60, velocity 100 packs to 0x643C90.
std::uint32_t pack (std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept
{
    return (std::uint32_t) status | ((std::uint32_t) data1 << 8) | ((std::uint32_t) data2 << 16);
}
} // namespace

KQMidiKeyboardState::KQMidiKeyboardState()
{
    for (auto& c : colours)
        c.store (kKeyboardClassNone, std::memory_order_relaxed);
    updateKeyColours();
    addListener (this);
}

KQMidiKeyboardState::~KQMidiKeyboardState() { removeListener (this); }

void KQMidiKeyboardState::queueScreenKey (std::uint32_t packed) noexcept
{
    if (! screenKeys.tryPush (packed))
        dropped.fetch_add (1, std::memory_order_relaxed);
}

void KQMidiKeyboardState::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    if (applyingHostNotes || channel < 1 || channel > 16)
        return;
    // In MIDI a note on with velocity 0 is a note off, so the softest press is raised to 1.
    const auto v = (std::uint8_t) juce::jlimit (1, 127, juce::roundToInt (velocity * 127.0f));
    queueScreenKey (pack ((std::uint8_t) (0x90 | (channel - 1)), (std::uint8_t) (note & 0x7f), v));
}

void KQMidiKeyboardState::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float)
{
    if (applyingHostNotes || channel < 1 || channel > 16)
        return;
    queueScreenKey (pack ((std::uint8_t) (0x80 | (channel - 1)), (std::uint8_t) (note & 0x7f), 0));
}

void KQMidiKeyboardState::takeScreenKeys (juce::MidiBuffer& buffer, int capacityBytes) noexcept
{
    // juce::MidiBuffer stores a 4-byte position and a 2-byte length before the data, so an event
    // takes 9 bytes. Room is tested before the pop, so an event that does not fit stays queued: an
    // empty buffer with capacity 20 takes two.
    constexpr int bytesPerEvent = 3 + (int) (sizeof (std::int32_t) + sizeof (std::uint16_t));
    std::uint32_t packed = 0;
    while (buffer.data.size() + bytesPerEvent <= capacityBytes && screenKeys.pop (packed))
    {
        const std::uint8_t raw[3] { (std::uint8_t) packed, (std::uint8_t) (packed >> 8), (std::uint8_t) (packed >> 16) };
        buffer.addEvent (raw, 3, 0);
    }
}

void KQMidiKeyboardState::noteHostMessage (const std::uint8_t* data, int numBytes) noexcept
{
    if (numBytes < 2)
        return;
    const auto kind = data[0] & 0xF0;
    const bool note = (kind == 0x90 || kind == 0x80) && numBytes >= 3;
    const bool allOff = kind == 0xB0 && numBytes >= 3 && (data[1] == 123 || data[1] == 120);
    if ((note || allOff) && ! hostNotes.tryPush (pack (data[0], data[1], numBytes >= 3 ? data[2] : 0)))
        dropped.fetch_add (1, std::memory_order_relaxed);
}

void KQMidiKeyboardState::applyHostNotes()
{
    if (hostNotes.size() == 0)
        return;

    juce::MidiBuffer notes;
    std::uint32_t packed = 0;
    while (hostNotes.pop (packed))
    {
        const std::uint8_t raw[3] { (std::uint8_t) packed, (std::uint8_t) (packed >> 8), (std::uint8_t) (packed >> 16) };
        notes.addEvent (raw, 3, 0);
    }
    // JUCE's own merge also forgets the keys it queued for a block; those went to the audio thread already.
    applyingHostNotes = true;
    // This calls the listeners before it returns, this object among them; the flag makes
    // handleNoteOn and handleNoteOff ignore these notes.
    processNextMidiBuffer (notes, 0, 1, false);
    applyingHostNotes = false;
}

int KQMidiKeyboardState::keyColour (int key) const noexcept
{
    if (key < kFirstKey || key > kLastKey)
        return kKeyboardClassNone;
    return colours[(size_t) (key - kFirstKey)].load (std::memory_order_relaxed);
}

int KQMidiKeyboardState::colourClassOf (int key) const noexcept
{
    return keyboardColourClass (mode.load(), key, selectedZone.load(), rangeWidth.load());
}

void KQMidiKeyboardState::updateKeyColours() noexcept
{
    for (int key = kFirstKey; key <= kLastKey; ++key)
        colours[(size_t) (key - kFirstKey)].store (colourClassOf (key), std::memory_order_relaxed);
}

void KQMidiKeyboardState::setMode (int m) noexcept
{
    // A selected zone forces the recolouring even when the mode stays the same, and is then reset
    // to 0.
    if (m == mode.load() && selectedZone.load() == 0)
        return;

    mode.store (m);
    selectedZone.store (0);
    updateKeyColours();
    dirty.store (true);
}

void KQMidiKeyboardState::syncMode (bool capoForceArmed, int playMode) noexcept
{
    setMode (capoForceArmed ? modeCapoForce : playMode == 63 ? modeHarmonics : modeNormal);
}

void KQMidiKeyboardState::setRangeWidth (int width) noexcept
{
    rangeWidth.store (width);
    if (mode.load() == modeCapoForce)
    {
        updateKeyColours();
        dirty.store (true);
    }
}

bool KQMidiKeyboardState::inCapoRange (int key) const noexcept
{
    if (kKeyboardZoneMap.size() < 4 || kKeyboardZoneMap[3].empty() || kKeyboardZoneMap[3].front().second.empty())
        return false;
    const int first = *kKeyboardZoneMap[3].front().second.begin()->begin();
    // Both ends count: first key 40 and width 18 give keys 40 to 58, and width 0 leaves only key
    // 40.
    return key >= first && key <= first + rangeWidth.load();
}

const juce::String& KQMidiKeyboardState::keySwitchId (int key) const noexcept
{
    return keySwitchIdForNote (key, mode.load() == modeAlternative ? 1 : 0);
}
