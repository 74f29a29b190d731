#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <span>
#include <type_traits>

/** The kinds of KQInstrumentEvent::type that reach the audio module. */
namespace KQEventType
{
inline constexpr std::int32_t noteOn = 0;
inline constexpr std::int32_t noteOff = 1;
/** Marks the matching voice as released by the key without starting its release. */
inline constexpr std::int32_t noteOffMarkOnly = 2;
/** Releases every sounding voice of the note's articulation in the layers where the note sounds. */
inline constexpr std::int32_t groupedRelease = 3;
inline constexpr std::int32_t releaseAll = 4;
/** Ends every voice held by the sustain state with its quick release. */
inline constexpr std::int32_t releaseSustained = 5;
inline constexpr std::int32_t none = 30;
} // namespace KQEventType

/** One request to the sound engine: a note to start or release, a release of everything, a tab transport
    command. A plain value, copied by value; every field starts at its reset value, so a default-constructed
    event is the empty event (kind none) that dispatching drops. */
struct KQInstrumentEvent
{
    std::int32_t type = KQEventType::none;
    /** Sample group; a release matches voices of the same group. */
    std::int32_t articulation = -1;
    /** Note of the sample to play. */
    std::int32_t note = -1;
    /** The played key (input note plus transposition), kept where the articulation logic changes `note`. */
    std::int32_t key = -1;
    /** 1 to 127: picks the velocity layer; also the MIDI-out velocity unless `outVelocity` is set. */
    std::int32_t velocity = -1;
    /** When 1 or more, the velocity the voice plays at instead of `velocity`. */
    std::int32_t voiceVelocity = -1;
    /** When 0 or more, the velocity of the MIDI-out copy. */
    std::int32_t outVelocity = -1;
    /** Semitones from `note` to the sounding pitch; part of a voice's identity for releases. */
    std::int32_t pitchOffset = 0;
    /** String 0 (lowest) to 3 and fret the note is played on. */
    std::int32_t string = -1;
    std::int32_t fret = -1;
    /** String and fret of the per-string slot that plays the voice; the string picks the MIDI-out channel. */
    std::int32_t voiceString = -1;
    std::int32_t voiceFret = -1;
    /** The note sounds on `voiceString`: the instrument view lights the string and a MIDI-out copy is made. */
    bool stringNote = false;
    /** A natural harmonic played in the harmonic key mode; also copied to MIDI out. */
    bool harmonicNote = false;
    /** Copied into the voice's start parameters; false for hold-exempt articulations. `holdA` makes the voice
        follow pitch bend, `holdB` the vibrato controller. */
    bool holdA = false;
    bool holdB = false;
    /** Seconds added to the voice's attack (2.0 gives a fade-in). */
    float extraAttack = 0.0f;
    /** Measure and beat index a tab seek command moves to. */
    std::int32_t seekMeasure = -1;
    std::int32_t seekBeat = -1;
    /** Fret distance from the note this one slides or glides from (this voiceFret minus that one); 0 for none. */
    std::int32_t slideFrets = 0;
    /** Slide data passed from note to note on one string; the first value reaches the voice of a slide. */
    std::array<float, 2> slideStart { -1.0f, -1.0f };
    /** The event is complete: dispatching skips the control module's preparation. */
    bool ready = false;

    // Working fields of the engine's control module and voices.

    /** A buzz has been sent after this note; its release sends the matching buzz release. */
    bool buzzFollows = false;
    /** The note leaves the hand position alone and takes no automatic legato or fret and finger noises. */
    bool keepRange = false;
    /** Only voices started with this set take part in a sustained release and in forced releases. */
    bool sustainable = true;
    /** No note off ever ends this note (the FX keys, the capo's scratch): its voice plays the sample through
        once and never loops, so a looping sample cannot sound until the voice is stolen. */
    bool oneShot = false;
    /** When non-zero the articulation step recomputes `holdA` and `holdB`; the fretboard sets 1 on its notes. */
    std::int16_t recomputeFlags = 0;
    /** Attack time of this note in milliseconds; -1 uses the parameter. */
    float attackMs = -1.0f;
    /** Level of a hammer-on or pull-off attack; -1 when unset. */
    float legatoLevel = -1.0f;

    /** Back to the empty event. Any thread; no allocation. */
    void reset() noexcept { *this = KQInstrumentEvent {}; }
};

static_assert (std::is_trivially_copyable_v<KQInstrumentEvent>);

/** True for the unpitched articulations (4, 13 to 22, 39 to 43, 48 to 51, 60): they ignore the hold pedal and
    start with `holdA` and `holdB` false. Any thread; no allocation. */
constexpr bool isHoldExemptArticulation (int articulation) noexcept
{
    return articulation == 4 || (articulation >= 13 && articulation <= 22) || (articulation >= 39 && articulation <= 43)
        || (articulation >= 48 && articulation <= 51) || articulation == 60;
}

/** The three bytes of an event's MIDI-out copy; `valid` is false when the event makes no copy. */
struct KQMidiOutBytes
{
    bool valid = false;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

/** The MIDI-out copy of an event. Only note ons, note offs and grouped releases of notes marked `stringNote`
    or `harmonicNote` make one. With `perStringChannels` the channel is the entry of `stringChannels` for the
    event's `voiceString`, limited to 0 to 15; a string outside the map, or no map, gives channel 0.
    Audio thread (any thread); no allocation. */
KQMidiOutBytes makeMidiOutCopy (const KQInstrumentEvent& event, bool perStringChannels,
                                std::span<const int> stringChannels) noexcept;

/** Appends the MIDI-out copy of `event`, if it makes one, to `out` at `samplePosition`; returns whether it did.
    Audio thread; allocates only when `out` has to grow (reserve its size in prepare). */
bool addMidiOutCopy (const KQInstrumentEvent& event, bool perStringChannels, std::span<const int> stringChannels,
                     juce::MidiBuffer& out, int samplePosition);
