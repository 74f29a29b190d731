/*
 * Builds the MIDI messages that sound a riff note and gives numbered access to its fields. The
 * tone, legato and FX constructors set the kind; each class answers its own property numbers and
 * hands the rest to KQRiffNote. Writing a field, directly or through propertyRef, does not touch
 * the messages: buildMidiMessages has to run afterwards, and getKeyNumber reads what it last
 * built. Clones come from the riffer's pool for the kind, filled through the copy constructors.
 */
#include "riffer/RiffElements.h"

#include "riffer/KQRiffer.h"

#include <algorithm>

namespace
{
constexpr int kKeySwitchVelocity = 30;

/** The low byte, as the note-on and note-off constructors take it; they then keep it within 127. */
juce::uint8 velocityByte (int v) noexcept { return (juce::uint8) (v & 0xFF); }

// Target for writes to a property the note does not have. Each thread has its own, and propertyRef
// sets it back to -1 whenever it hands it out, so an earlier stray write is not read back.
std::int32_t& scratch() noexcept
{
    thread_local std::int32_t value = 0;
    return value;
}

// Key switch of a tone articulation: 0 and 1 share key 24, 2 to 4 take 25 to 27, and every other
// value, negative ones included, gives 127.
int articulationKey (int articulation) noexcept
{
    switch (articulation)
    {
        case 0:
        case 1: return 24;
        case 2: return 25;
        case 3: return 26;
        case 4: return 27;
        default: return 127;
    }
}
} // namespace

//==============================================================================
void TickRange::unite (TickRange& target, const TickRange& other) noexcept
{
    // A zero-length range at a real position is not empty: (480, 480) joined to (0, 240) gives (0,
    // 480).
    if (other.start == other.end && other.start < 0)
        return;
    // An end before its start is lifted to the start, so (30, 25) counts as (30, 30). United with
    // a target of (10, 20) it gives (10, 30).
    const int e = std::max (other.start, other.end);
    if (target.isEmpty())
    {
        target = { other.start, e };
        return;
    }
    const int s = std::min (target.start, other.start);
    target = { s, std::max ({ s, target.end, e }) };
}

//==============================================================================
KQRiffNote::KQRiffNote (int v, int b, int e) noexcept
{
    // These fields belong to KQRiffElementBase, so they cannot stand in this class's initialiser
    // list. The kind stays abstractKind until the derived constructor sets it.
    velocity = v;
    begin = b;
    end = e;
}

// Both bases start fresh: the copy is not selected, and it has no owner until a shared pointer
// takes it, so its shared_from_this never leads to the original.
KQRiffNote::KQRiffNote (const KQRiffNote& other) noexcept
    : KQRiffElementBase(),
      std::enable_shared_from_this<KQRiffNote>(),
      pitchIndex (other.pitchIndex),
      string (other.string)
{
    begin = other.begin;
    end = other.end;
    velocity = other.velocity;
    muted = other.muted;
    kind = other.kind;
}

bool KQRiffNote::equals (const KQRiffNote& other) const noexcept
{
    return pitchIndex == other.pitchIndex && string == other.string && begin == other.begin && end == other.end
        && velocity == other.velocity && muted == other.muted;
}

std::int32_t& KQRiffNote::propertyRef (int index) noexcept
{
    switch (index)
    {
        case RiffNoteProperty::begin: return begin;
        case RiffNoteProperty::end: return end;
        case RiffNoteProperty::velocity: return velocity;
        // The assignment yields the scratch value itself, so the caller gets a reference that
        // reads -1, in step with getProperty.
        default: return scratch() = -1;
    }
}

int KQRiffNote::getProperty (int index) const noexcept
{
    switch (index)
    {
        case RiffNoteProperty::begin: return begin;
        case RiffNoteProperty::end: return end;
        case RiffNoteProperty::velocity: return velocity;
        default: return -1;
    }
}

const juce::MidiMessage* KQRiffNote::getRenderMessages() const noexcept
{
    // Static, so the pointer outlives the call. FX notes end up here: their own block holds two
    // messages, fewer than the four a reader of this block may expect.
    static const std::array<juce::MidiMessage, 4> emptyBlock {};
    return emptyBlock.data();
}

//==============================================================================
KQRiffToneNote::KQRiffToneNote (int v, int offV, int artic, int b, int e) noexcept
    : KQRiffNote (v, b, e), articulation (artic), offVelocity (offV)
{
    kind = toneKind;
}

KQRiffToneNote::KQRiffToneNote (const KQRiffToneNote& other) noexcept
    : KQRiffNote (other),
      sendArticulation (other.sendArticulation),
      articulation (other.articulation),
      fret (other.fret),
      slideOutType (other.slideOutType),
      offVelocity (other.offVelocity),
      nextLinked (other.nextLinked),
      prevLinked (other.prevLinked)
{
    // The built messages travel with the copy, so it needs no new build until one of its fields
    // changes.
    std::copy (other.messages.begin(), other.messages.begin() + 10, messages.begin());
}

int KQRiffToneNote::getKeyNumber() const noexcept { return messages[noteOnSlot].getNoteNumber(); }

std::int32_t& KQRiffToneNote::propertyRef (int index) noexcept
{
    switch (index)
    {
        case RiffNoteProperty::fret: return fret;
        case RiffNoteProperty::offVelocity: return offVelocity;
        case RiffNoteProperty::slideOutType: return slideOutType;
        case RiffNoteProperty::articulation: return articulation;
        default: return KQRiffNote::propertyRef (index);
    }
}

int KQRiffToneNote::getProperty (int index) const noexcept
{
    switch (index)
    {
        case RiffNoteProperty::fret: return fret;
        case RiffNoteProperty::offVelocity: return offVelocity;
        case RiffNoteProperty::slideOutType: return slideOutType;
        case RiffNoteProperty::articulation: return articulation;
        default: return KQRiffNote::getProperty (index);
    }
}

// Fills the slots in on and off pairs: the note, its articulation switch, its string switch and
// its slide-out switch. Only the note pair is stamped, with begin and end; the switches keep the
// stamp 0 of a new message. Slots 6, 7, 10 and 11 are not written.
void KQRiffToneNote::buildMidiMessages() noexcept
{
    // Pitch index 2 gives key 40. The mask keeps the result within the 0 to 127 of a MIDI data
    // byte.
    const int key = (pitchIndex + kRiffLowestNote) & 127;
    messages[noteOnSlot] = juce::MidiMessage::noteOn (1, key, velocityByte (velocity));
    messages[noteOnSlot].setTimeStamp (begin);
    messages[noteOffSlot] = juce::MidiMessage::noteOff (1, key, velocityByte (offVelocity));
    messages[noteOffSlot].setTimeStamp (end);

    const int articKey = articulationKey (articulation);
    // The cast picks the overload that takes a velocity byte; JUCE has another that takes a float
    // from 0 to 1.
    messages[articulationOnSlot] = juce::MidiMessage::noteOn (1, articKey, (juce::uint8) kKeySwitchVelocity);
    messages[articulationOffSlot] = juce::MidiMessage::noteOff (1, articKey, (juce::uint8) kKeySwitchVelocity);

    // Strings 0 to 3 use keys 100 to 103; a note whose string is still -1 uses 99.
    const int stringKey = 100 + string;
    // Articulation 2 gets no string key. Its slots are still written, with key 0 at velocity 0, so
    // nothing from an earlier build remains in them.
    if (articulation == 2 || stringKey < 0)
    {
        messages[stringOnSlot] = juce::MidiMessage::noteOn (1, 0, (juce::uint8) 0);
        messages[stringOffSlot] = juce::MidiMessage::noteOff (1, 0, (juce::uint8) 0);
    }
    else
    {
        messages[stringOnSlot] = juce::MidiMessage::noteOn (1, stringKey & 127, (juce::uint8) kKeySwitchVelocity);
        messages[stringOffSlot] = juce::MidiMessage::noteOff (1, stringKey & 127, (juce::uint8) kKeySwitchVelocity);
    }

    // Types 1 and 2 take keys 28 and 29; any other type puts key 0 in the slots, still at the key
    // switch velocity.
    const int slideKey = slideOutType == 1 ? 28 : slideOutType == 2 ? 29 : 0;
    messages[slideOutOnSlot] = juce::MidiMessage::noteOn (1, slideKey, (juce::uint8) kKeySwitchVelocity);
    messages[slideOutOffSlot] = juce::MidiMessage::noteOff (1, slideKey, (juce::uint8) kKeySwitchVelocity);
}

std::shared_ptr<KQRiffNote> KQRiffToneNote::clone (KQRiffer& riffer) const
{
    return riffer.getToneNotePool().make (*this);
}

//==============================================================================
KQRiffLegatoNote::KQRiffLegatoNote (int v, int type, int b, int e) noexcept
    : KQRiffNote (v, b, e), legatoType (type)
{
    kind = legatoKind;
}

// Goes through the value constructor, so the message block starts with default messages and has to
// be built before the copy's key or messages are read.
KQRiffLegatoNote::KQRiffLegatoNote (const KQRiffLegatoNote& other) noexcept
    : KQRiffNote (other.velocity, other.begin, other.end), legatoType (other.legatoType)
{
    kind = legatoKind;
    pitchIndex = other.pitchIndex;
    string = other.string;
    muted = other.muted;
}

int KQRiffLegatoNote::getKeyNumber() const noexcept { return messages[0].getNoteNumber(); }

std::int32_t& KQRiffLegatoNote::propertyRef (int index) noexcept
{
    // Both branches are fields of the same type, so the conditional yields a reference to the
    // field and not a copy.
    return index == RiffNoteProperty::legatoType ? legatoType : KQRiffNote::propertyRef (index);
}

int KQRiffLegatoNote::getProperty (int index) const noexcept
{
    return index == RiffNoteProperty::legatoType ? legatoType : KQRiffNote::getProperty (index);
}

void KQRiffLegatoNote::buildMidiMessages() noexcept
{
    const int key = legatoType == 1 ? 98 : 27;
    messages[0] = juce::MidiMessage::noteOn (1, key, velocityByte (velocity));
    messages[0].setTimeStamp (begin);
    messages[1] = juce::MidiMessage::noteOff (1, key, velocityByte (velocity));
    messages[1].setTimeStamp (end);
    // The second pair repeats the first, time stamps included, so a reader of four messages finds
    // all of them filled.
    messages[2] = messages[0];
    messages[3] = messages[1];
}

std::shared_ptr<KQRiffNote> KQRiffLegatoNote::clone (KQRiffer& riffer) const
{
    return riffer.getLegatoNotePool().make (*this);
}

//==============================================================================
KQRiffFXNote::KQRiffFXNote (int v, int artic, int b, int e) noexcept
    : KQRiffNote (v, b, e), fxArticulation (artic)
{
    kind = fxKind;
}

// As with a legato note, the message block is not carried over to the copy and has to be built
// there.
KQRiffFXNote::KQRiffFXNote (const KQRiffFXNote& other) noexcept
    : KQRiffNote (other.velocity, other.begin, other.end), fxArticulation (other.fxArticulation)
{
    kind = fxKind;
    pitchIndex = other.pitchIndex;
    string = other.string;
    muted = other.muted;
}

int KQRiffFXNote::getKeyNumber() const noexcept { return messages[0].getNoteNumber(); }

std::int32_t& KQRiffFXNote::propertyRef (int index) noexcept
{
    return index == RiffNoteProperty::fxArticulation ? fxArticulation : KQRiffNote::propertyRef (index);
}

int KQRiffFXNote::getProperty (int index) const noexcept
{
    return index == RiffNoteProperty::fxArticulation ? fxArticulation : KQRiffNote::getProperty (index);
}

void KQRiffFXNote::buildMidiMessages() noexcept
{
    // The offset changes between 4 and 5: 4 gives 78 + 4 = 82 and 5 gives 84 + 5 = 89.
    const int key = ((fxArticulation < 5 ? 78 : 84) + fxArticulation) & 127;
    messages[0] = juce::MidiMessage::noteOn (1, key, velocityByte (velocity));
    messages[0].setTimeStamp (begin);
    messages[1] = juce::MidiMessage::noteOff (1, key, velocityByte (velocity));
    messages[1].setTimeStamp (end);
}

std::shared_ptr<KQRiffNote> KQRiffFXNote::clone (KQRiffer& riffer) const
{
    return riffer.getFXNotePool().make (*this);
}
