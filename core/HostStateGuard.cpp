#include "core/HostStateGuard.h"

#include <cstdint>
#include <cstring>

namespace zev::state
{
namespace
{
constexpr const char* kPrivateDataIdentifier = "JUCEPrivateData";
constexpr int kMaxPrivateProperties = 32;

/** Reads JUCE's stream encodings over a fixed span; every read fails past the end instead of going on. */
struct Reader
{
    const unsigned char* p;
    const unsigned char* end;

    bool byte (unsigned char& out) noexcept
    {
        if (p >= end)
            return false;
        out = *p++;
        return true;
    }

    /** A NUL-terminated string that is not empty. */
    bool name() noexcept
    {
        const auto* zero = static_cast<const unsigned char*> (std::memchr (p, 0, (size_t) (end - p)));
        if (zero == nullptr || zero == p)
            return false;
        p = zero + 1;
        return true;
    }

    /** OutputStream::writeCompressedInt: a byte with the length (and the sign in its top bit), then that
        many little-endian bytes. */
    bool compressedInt (std::int64_t& out) noexcept
    {
        unsigned char head = 0;
        if (! byte (head))
            return false;
        const int length = head & 0x7f;
        if (length > 4 || (size_t) (end - p) < (size_t) length)
            return false;
        std::uint32_t value = 0;
        for (int i = 0; i < length; ++i)
            value |= (std::uint32_t) p[i] << (8 * i);
        p += length;
        out = (head & 0x80) != 0 ? -(std::int64_t) value : (std::int64_t) value;
        return true;
    }

    /** var::writeToStream: its byte count, then a type marker and the value. Arrays, which can nest without
        end, are refused: the wrapper never writes one. */
    bool plainValue() noexcept
    {
        std::int64_t bytes = 0;
        if (! compressedInt (bytes) || bytes < 0 || bytes > end - p)
            return false;
        if (bytes == 0)
            return true;
        constexpr unsigned char kArrayMarker = 7;
        if (*p == kArrayMarker)
            return false;
        p += bytes;
        return true;
    }
};

bool isSmallPrivateTree (const unsigned char* data, size_t size) noexcept
{
    Reader r { data, data + size };
    std::int64_t properties = 0, children = 0;
    if (! r.name() || ! r.compressedInt (properties) || properties < 0 || properties > kMaxPrivateProperties)
        return false;
    for (std::int64_t i = 0; i < properties; ++i)
        if (! r.name() || ! r.plainValue())
            return false;
    return r.compressedInt (children) && children == 0;
}
} // namespace

const char* whyVst3StateIsUnsafe (const void* data, std::size_t size) noexcept
{
    if (data == nullptr || size == 0)
        return nullptr;
    const auto* bytes = static_cast<const unsigned char*> (data);

    // The wrapper decodes the last bytes as UTF-8: a lead byte there would make it read past the end.
    for (size_t i = size >= 3 ? size - 3 : 0; i < size; ++i)
        if (bytes[i] >= 0xc0)
            return "the state ends inside a character";

    const size_t idLength = std::strlen (kPrivateDataIdentifier);
    if (size < idLength + sizeof (std::uint64_t)
        || std::memcmp (bytes + size - idLength, kPrivateDataIdentifier, idLength) != 0)
        return nullptr;

    // [state] [0 as int64] [private data] [its size as int64] "JUCEPrivateData"
    std::uint64_t privateSize = 0;
    for (size_t i = 0; i < sizeof (privateSize); ++i)
        privateSize |= (std::uint64_t) bytes[size - idLength - sizeof (privateSize) + i] << (8 * i);
    const size_t framing = idLength + 2 * sizeof (std::uint64_t);
    if (size < framing || privateSize > size - framing)
        return "the size field of its JUCE private data is larger than the state";
    if (privateSize > 0 && ! isSmallPrivateTree (bytes + size - idLength - sizeof (privateSize) - privateSize, (size_t) privateSize))
        return "its JUCE private data is corrupt";
    return nullptr;
}
} // namespace zev::state
