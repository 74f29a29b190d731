#pragma once

// Small values of the riff model: the riff's scale, the text form of a riff position, and the time-signature
// helpers. Plain values without locking; any thread that owns them.

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <utility>

/** The riff's scale: a row of the chord and scale table at a root, or the user's own pitch classes. */
class RiffScale
{
public:
    static constexpr int kUserScale = 73;

    RiffScale() { update (false); }

    int getScaleIndex() const noexcept { return scaleIndex; }
    int getRoot() const noexcept { return root; }
    int getPreviousRoot() const noexcept { return previousRoot; }
    bool isInScale (int pitchClass) const noexcept;
    const std::array<std::uint8_t, 12>& getFlags() const noexcept { return pitchClassFlags; }
    /** For the user scale, whose flags are edited by hand. */
    void setFlag (int pitchClass, bool on) noexcept;
    /** The twelve flags for an editor that toggles them in place (the scale circle). */
    std::uint8_t* editFlags() noexcept { return pitchClassFlags.data(); }

    /** A new root; the user scale's pitch classes move with it. */
    void setRoot (int pitchClass) noexcept;
    void setScaleIndex (int index) noexcept;
    /** Fills the flags from the table row at the root; for the user scale, with `rotate`, turns the flags by
        the root's last move. */
    void update (bool rotate) noexcept;
    /** The first table row whose flags at the root equal the current flags, else the user scale. */
    void detectScaleIndex() noexcept;

private:
    std::int32_t scaleIndex = 1;
    std::int32_t root = 0;
    std::int32_t previousRoot = 0;
    std::array<std::uint8_t, 12> pitchClassFlags {};
};

/** A riff position as shown in the note-position field: measure, beat, sixteenth (120 ticks) and tick, all
    stored 0-based; the text shows the first three 1-based. */
struct RiffPosition
{
    RiffPosition() = default;
    RiffPosition (int m, int b, int s, int t) noexcept : measure (m), beat (b), sixteenth (s), tick (t) {}

    /** "1.2.3.30" for the stored 0, 1, 2, 30. Allocates. */
    juce::String toString() const;
    /** Components 0..2 1-based, 3 the tick; 0 for another component. */
    int get (int component) const noexcept;
    void set (int component, int value) noexcept;
    void add (int component, int delta) noexcept;
    int getStored (int component) const noexcept;

    bool operator== (const RiffPosition& o) const noexcept
    {
        return measure == o.measure && beat == o.beat && sixteenth == o.sixteenth && tick == o.tick;
    }

    std::int32_t measure = 0;
    std::int32_t beat = 0;
    std::int32_t sixteenth = 0;
    std::int32_t tick = 0;

private:
    std::int32_t* stored (int component) noexcept;
};

/** Leading integers of the text before the first and after the last "/" (both from the whole text without
    one); 0 where there are no leading digits. Allocates. */
std::pair<int, int> parseTimeSignature (const juce::String& text);

/** A time signature that ticks can be built from: numerator 1..128, denominator a power of two 2..128. */
bool isValidTimeSignature (int numerator, int denominator) noexcept;
