/*
 * Hands out numbers and texts from a block of memory while moving one position forward. The reads
 * check the remaining bytes through require() before they move, so position never passes size and
 * a failed check leaves it where it was. Failure is a KQGPReadFailure, not a return value.
 */
#include "tab/readers/KQGPStream.h"

#include <cstring>

// Null data counts as zero bytes, so the first read throws instead of following the pointer.
KQGPStream::KQGPStream (const void* d, size_t s) noexcept : data (d), size (d != nullptr ? s : 0)
{
}

void KQGPStream::require (long long count, const char* what) const
{
    // The negative test must come first, as the cast would turn -1 into a huge count. With 10
    // bytes and position 8, a count of 4 throws.
    if (count < 0 || (unsigned long long) count > getRemaining())
        throw KQGPReadFailure (juce::String ("the file ends inside ") + what + " at byte " + juce::String ((juce::int64) position));
}

int KQGPStream::readU8()
{
    require (1, "a byte");
    return bytes()[position++];
}

int KQGPStream::readI8()
{
    // The cast gives the byte its sign: FF becomes -1.
    return (int) (juce::int8) readU8();
}

int KQGPStream::readInt()
{
    require (4, "a number");
    const auto* p = bytes() + position;
    position += 4;
    return (int) juce::ByteOrder::littleEndianInt (p);
}

double KQGPStream::readDouble()
{
    require (8, "a number");
    const auto bits = juce::ByteOrder::littleEndianInt64 (bytes() + position);
    position += 8;
    double value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

juce::String KQGPStream::readIntString()
{
    const int n = readInt();
    // The four length bytes are already consumed here, even for an empty text.
    if (n <= 0)
        return {};
    require (n, "a text");
    const auto* p = bytes() + position;
    position += (size_t) n;
    return textOf (p, n);
}

juce::String KQGPStream::readFixedString (int length)
{
    if (length <= 0)
        return {};
    require (length, "a text");
    const auto* p = bytes() + position;
    // Moves past the whole field, even when its text ends earlier at a NUL.
    position += (size_t) length;
    return textOf (p, length);
}

void KQGPStream::skipBytes (int count)
{
    if (count <= 0)
        return;
    require (count, "skipped bytes");
    position += (size_t) count;
}

juce::String KQGPStream::textOf (const juce::uint8* p, int length)
{
    if (length <= 0)
        return {};

    // UTF-16 skips the NUL search below, because plain letters have a zero byte there and the text
    // would be cut after one.
    const bool utf16 = length >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF));
    if (! utf16)
    {
        // A text ends at its first NUL; what follows is padding.
        int end = 0;
        while (end < length && p[end] != 0)
            ++end;
        length = end;
        if (length == 0)
            return {};

        int start = 0;
        if (length >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
            start = 3;
        // Plain ASCII passes as valid UTF-8. A lone byte 80 does not, and the table turns it into
        // 0x20AC.
        if (! juce::CharPointer_UTF8::isValidString ((const char*) p + start, length - start))
        {
            // Windows-1252: the C1 range differs from Latin-1.
            static constexpr juce::juce_wchar c1[32] = {
                0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
                0x0152, 0x8D, 0x017D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178,
            };
            juce::String out;
            out.preallocateBytes ((size_t) length * 2);
            for (int i = 0; i < length; ++i)
                out += juce::String::charToString (p[i] >= 0x80 && p[i] < 0xA0 ? c1[p[i] - 0x80] : (juce::juce_wchar) p[i]);
            return out;
        }
    }
    return juce::String::createStringFromData (p, length);
}
