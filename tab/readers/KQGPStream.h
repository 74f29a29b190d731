#pragma once

// The bytes of one Guitar Pro file in memory, read front to back in the file's little-endian forms. Every read
// checks what is left: a read past the end, or a text or count longer than the bytes that could hold it, fails
// the load instead of yielding garbage.

#include <juce_core/juce_core.h>

#include <stdexcept>

/** What a Guitar Pro reader throws: its text is always "load tab failed"; `reason` says why, for messages
    and tests. */
class KQGPReadFailure : public std::runtime_error
{
public:
    explicit KQGPReadFailure (juce::String why) : std::runtime_error ("load tab failed"), reason (std::move (why)) {}
    juce::String reason;
};

class KQGPStream
{
public:
    /** Reads from `size` bytes at `data`, which must outlive the stream. */
    KQGPStream (const void* data, size_t size) noexcept;

    int readU8();
    int readI8();
    int readInt();
    double readDouble();

    /** An int size n, then n bytes; n <= 0 gives the empty text. */
    juce::String readIntString();
    /** Exactly `length` bytes as text (ending at the first NUL). */
    juce::String readFixedString (int length);
    void skipBytes (int count);

    size_t getPosition() const noexcept { return position; }
    size_t getRemaining() const noexcept { return size - position; }
    size_t getTotalSize() const noexcept { return size; }

    /** Fails the load unless at least `count` more bytes follow; for counts whose elements each take room. */
    void require (long long count, const char* what) const;

    /** Makes the text of a run of file bytes: UTF-16 with a byte-order mark, else UTF-8 when valid, else
        Windows-1252. */
    static juce::String textOf (const juce::uint8* bytes, int length);

private:
    const juce::uint8* bytes() const noexcept { return static_cast<const juce::uint8*> (data); }

    const void* data;
    size_t size;
    size_t position = 0;
};
