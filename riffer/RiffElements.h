#pragma once

// Riff time and the notes of a riff. Positions are ticks, 480 to a quarter note. A note is one of three kinds:
// a tone note (a pitch on one of the four strings), a legato note (a held key switch on its own lane) or an FX
// note (an effect sound on its own lane). Each note keeps the MIDI messages the instrument receives for it and
// rebuilds them after every change of a property that enters them.
//
// Notes come from the riffer's pools (ElementPool.h) as shared pointers; they are changed on the message
// thread, read by the MIDI generator under the lane locks.

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>

class KQRiffer;

/** Ticks of a whole note. */
inline constexpr int kRiffTicksPerWhole = 1920;

//==============================================================================
/** A half-open tick range [start, end). (-1, -1) is the empty range edits return when they changed nothing. */
struct TickRange
{
    std::int32_t start = -1;
    std::int32_t end = -1;

    static constexpr TickRange emptyRange() noexcept { return { -1, -1 }; }
    /** (start, max (start, end)). */
    static constexpr TickRange make (int s, int e) noexcept { return { s, e > s ? e : s }; }

    bool isEmpty() const noexcept { return start == end && start < 0; }
    int length() const noexcept { return end - start; }
    void setLength (int n) noexcept { end = start + n; }

    /** Widens `target` to cover `other`; an empty `other` changes nothing. */
    static void unite (TickRange& target, const TickRange& other) noexcept;
    static void unite (TickRange& target, int otherStart, int otherEnd) noexcept { unite (target, TickRange { otherStart, otherEnd }); }
    static TickRange united (TickRange a, const TickRange& b) noexcept { unite (a, b); return a; }

    bool operator== (const TickRange& other) const noexcept { return start == other.start && end == other.end; }
    bool operator!= (const TickRange& other) const noexcept { return ! operator== (other); }
};

//==============================================================================
/** The part every note shares. Kind: 1 FX, 2 legato, 3 tone. */
struct KQRiffElementBase
{
    enum Kind : std::int32_t { abstractKind = 0, fxKind = 1, legatoKind = 2, toneKind = 3 };

    std::int32_t begin = 0;
    std::int32_t end = 0;
    std::int32_t velocity = 60;
    bool selected = false;
    bool muted = false;
    std::int32_t kind = abstractKind;

    /** a.begin < b.end and b.begin < a.end: touching ends do not overlap. */
    bool overlaps (const KQRiffElementBase& other) const noexcept { return begin < other.end && other.begin < end; }
    bool overlaps (const TickRange& range) const noexcept { return begin < range.end && range.start < end; }
};

/** Property numbers of KQRiffNote::propertyRef and getProperty. */
namespace RiffNoteProperty
{
    enum : int
    {
        begin = 2,
        end = 3,
        velocity = 4,
        fxArticulation = 6,
        legatoType = 7,
        fret = 8,
        offVelocity = 9,
        slideOutType = 10,
        articulation = 11
    };
}

/** Lanes of a riff: 0..39 tone notes by pitch index, 40 legato, 41 FX, 42..45 tone notes by string. */
inline constexpr int kRiffPitchLaneCount = 40;
inline constexpr int kRiffLegatoLane = 40;
inline constexpr int kRiffFxLane = 41;
inline constexpr int kRiffFirstStringLane = 42;
inline constexpr int kRiffStringCount = 4;
inline constexpr int kRiffLaneCount = 46;
/** MIDI note of pitch index 0. */
inline constexpr int kRiffLowestNote = 38;

//==============================================================================
/** A note of a riff. Owned by shared pointers whose deleter returns it to its pool; can hand out a shared
    pointer to itself (asking a note no shared pointer owns throws std::bad_weak_ptr). */
class KQRiffNote : public KQRiffElementBase, public std::enable_shared_from_this<KQRiffNote>
{
public:
    KQRiffNote() = default;
    KQRiffNote (int velocity, int begin, int end) noexcept;
    virtual ~KQRiffNote() = default;

    /** Pitch index, string, begin, end, velocity and mute state equal; kind-specific fields are not compared. */
    virtual bool equals (const KQRiffNote& other) const noexcept;
    /** The key of the note's first message as last built. */
    virtual int getKeyNumber() const noexcept = 0;
    /** The field of a property; an index the kind does not have gives a scratch value of no note. */
    virtual std::int32_t& propertyRef (int index) noexcept;
    /** The value of a property, -1 for an index the kind does not have. */
    virtual int getProperty (int index) const noexcept;
    /** Rebuilds the message block from the fields. No side effect outside the note. */
    virtual void buildMidiMessages() noexcept = 0;
    /** A copy from `riffer`'s pool for the kind. Allocates (the shared pointer's control block). */
    virtual std::shared_ptr<KQRiffNote> clone (KQRiffer& riffer) const = 0;
    /** The first message of the note's block. */
    virtual const juce::MidiMessage* getMessages() const noexcept = 0;
    /** The block the renderer post-processes: the note's own block for tone and legato notes, a shared block
        of four default messages otherwise. */
    virtual const juce::MidiMessage* getRenderMessages() const noexcept;

    int getMidiNote() const noexcept { return pitchIndex + kRiffLowestNote; }
    void setMidiNote (int note, int stringIndex) noexcept
    {
        pitchIndex = (std::int16_t) (note - kRiffLowestNote);
        string = (std::int16_t) stringIndex;
    }
    /** The piano-roll lane (pitch index) or, for a tone note in string order, 42 + string. */
    int getLane (bool stringOrder) const noexcept
    {
        return stringOrder && kind == toneKind ? kRiffFirstStringLane + string : pitchIndex;
    }
    bool isTone() const noexcept { return kind == toneKind; }

    std::int32_t legacyBegin = 0;
    std::int32_t legacyEnd = 0;
    bool chordMark = false;
    std::int16_t pitchIndex = 0;
    std::int16_t string = -1;

protected:
    /** Every field but the editor's marks (selection, chord mark, legacy steps), which start fresh: the
        generator copies notes while the editor marks them. */
    KQRiffNote (const KQRiffNote& other) noexcept;
};

//==============================================================================
class KQRiffToneNote final : public KQRiffNote
{
public:
    /** Slots of the message block. */
    enum Slot
    {
        noteOnSlot = 0,
        noteOffSlot = 1,
        articulationOnSlot = 2,
        articulationOffSlot = 3,
        stringOnSlot = 4,
        stringOffSlot = 5,
        slideOutOnSlot = 8,
        slideOutOffSlot = 9,
        slotCount = 12
    };

    KQRiffToneNote (int velocity, int offVelocity, int articulation, int begin, int end) noexcept;
    /** Copies every field but the selection, the chord mark and the legacy steps; messages 0..9 and the
        send flag with them, messages 10 and 11 and the counter start fresh. */
    KQRiffToneNote (const KQRiffToneNote& other) noexcept;

    int getKeyNumber() const noexcept override;
    std::int32_t& propertyRef (int index) noexcept override;
    int getProperty (int index) const noexcept override;
    void buildMidiMessages() noexcept override;
    std::shared_ptr<KQRiffNote> clone (KQRiffer& riffer) const override;
    const juce::MidiMessage* getMessages() const noexcept override { return messages.data(); }
    const juce::MidiMessage* getRenderMessages() const noexcept override { return messages.data(); }

    std::array<juce::MidiMessage, slotCount> messages;
    /** Set and cleared by the renderer. */
    bool sendArticulation = false;
    /** Set by the renderer. */
    std::int32_t counter = 0;

    std::int32_t articulation = 0;
    std::int32_t fret = 0;
    std::int32_t slideOutType = 0;
    std::int32_t offVelocity = 65;
    /** The string chain; kept by RiffContent::relinkStringLane only, never owning. */
    KQRiffToneNote* nextLinked = nullptr;
    KQRiffToneNote* prevLinked = nullptr;

    JUCE_LEAK_DETECTOR (KQRiffToneNote)
};

//==============================================================================
class KQRiffLegatoNote final : public KQRiffNote
{
public:
    KQRiffLegatoNote (int velocity, int legatoType, int begin, int end) noexcept;
    KQRiffLegatoNote (const KQRiffLegatoNote& other) noexcept;

    int getKeyNumber() const noexcept override;
    std::int32_t& propertyRef (int index) noexcept override;
    int getProperty (int index) const noexcept override;
    void buildMidiMessages() noexcept override;
    std::shared_ptr<KQRiffNote> clone (KQRiffer& riffer) const override;
    const juce::MidiMessage* getMessages() const noexcept override { return messages.data(); }
    const juce::MidiMessage* getRenderMessages() const noexcept override { return messages.data(); }

    /** 0 "SO" (key 27), 1 "BZ" (key 98); any other value plays key 27. */
    std::int32_t legatoType = 0;
    std::array<juce::MidiMessage, 4> messages;

    JUCE_LEAK_DETECTOR (KQRiffLegatoNote)
};

//==============================================================================
class KQRiffFXNote final : public KQRiffNote
{
public:
    KQRiffFXNote (int velocity, int fxArticulation, int begin, int end) noexcept;
    KQRiffFXNote (const KQRiffFXNote& other) noexcept;

    int getKeyNumber() const noexcept override;
    std::int32_t& propertyRef (int index) noexcept override;
    int getProperty (int index) const noexcept override;
    void buildMidiMessages() noexcept override;
    std::shared_ptr<KQRiffNote> clone (KQRiffer& riffer) const override;
    const juce::MidiMessage* getMessages() const noexcept override { return messages.data(); }

    /** 0..13: keys 78..82 for 0..4, 89..97 for 5..13. */
    std::int32_t fxArticulation = 0;
    std::array<juce::MidiMessage, 2> messages;

    JUCE_LEAK_DETECTOR (KQRiffFXNote)
};

/** The note as a tone note, or null. */
inline KQRiffToneNote* asToneNote (KQRiffNote* note) noexcept
{
    return note != nullptr && note->kind == KQRiffElementBase::toneKind ? static_cast<KQRiffToneNote*> (note) : nullptr;
}
inline const KQRiffToneNote* asToneNote (const KQRiffNote* note) noexcept
{
    return note != nullptr && note->kind == KQRiffElementBase::toneKind ? static_cast<const KQRiffToneNote*> (note) : nullptr;
}
