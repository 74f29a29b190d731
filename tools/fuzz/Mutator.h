#pragma once

// Seeded mutations of a valid input, as a hostile file would differ from a good one: random, boundary and
// markup bytes, flipped bits, cuts, removed, repeated and copied runs, numbers written as text made huge or
// not numbers at all, and binary counts and lengths made huge, zero or negative. The one mutator of every
// reader: the default tests run a short campaign of each outside format, zevfuzz and tabfuzz long ones.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

namespace zev::test
{
class Mutator
{
public:
    explicit Mutator (std::uint32_t seed) : random (seed) {}

    /** A copy of `original` with one to eight edits. */
    juce::MemoryBlock mutate (const juce::MemoryBlock& original)
    {
        juce::MemoryBlock bytes (original);
        const int edits = 1 + (int) (random() % 8);
        for (int e = 0; e < edits && bytes.getSize() > 0; ++e)
        {
            auto* data = static_cast<unsigned char*> (bytes.getData());
            const auto at = (size_t) (random() % bytes.getSize());
            switch (random() % 10)
            {
                case 0: data[at] = (unsigned char) random(); break;
                case 1: data[at] = (unsigned char) "<>\"'&/=!?*\0"[random() % 11]; break;
                case 2: bytes.setSize (at); break;
                case 3:
                {
                    // A run repeated many times: deep nesting, long names, many entries.
                    const auto length = juce::jmin ((size_t) 1 + random() % 48, bytes.getSize() - at);
                    const juce::MemoryBlock run (data + at, length);
                    const int copies = 1 + (int) (random() % 200);
                    for (int c = 0; c < copies; ++c)
                        bytes.insert (run.getData(), run.getSize(), at);
                    break;
                }
                case 4:
                {
                    static const char* const numbers[] = { "1e30", "-1e30", "nan", "inf", "-2147483649",
                                                           "99999999999999999999", "-0", "1e-45" };
                    const char* n = numbers[random() % 8];
                    bytes.insert (n, std::strlen (n), at);
                    break;
                }
                case 5:
                {
                    // A flipped bit in a length or count field of a binary format.
                    data[at] ^= (unsigned char) (1u << (random() % 8));
                    break;
                }
                case 6:
                {
                    static constexpr unsigned char edges[] = { 0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF };
                    data[at] = edges[random() % std::size (edges)];
                    break;
                }
                case 7:
                {
                    // A count or length field of a binary format, little-endian.
                    static constexpr std::uint32_t numbers[] = { 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0u,
                                                                 10001u, 501u, 65536u, 8u };
                    const auto v = numbers[random() % std::size (numbers)];
                    for (size_t i = 0; i < 4 && at + i < bytes.getSize(); ++i)
                        data[at + i] = (unsigned char) ((v >> (8 * i)) & 0xFF);
                    break;
                }
                case 8:
                {
                    // A run copied from elsewhere in the input.
                    const auto from = (size_t) (random() % bytes.getSize());
                    const auto length = juce::jmin ((size_t) 1 + random() % 64, bytes.getSize() - from);
                    const juce::MemoryBlock run (data + from, length);
                    bytes.insert (run.getData(), run.getSize(), at);
                    break;
                }
                default: bytes.removeSection (at, juce::jmin ((size_t) 1 + random() % 16, bytes.getSize() - at)); break;
            }
        }
        return bytes;
    }

    /** `bytes` mutated in place, as mutate does. */
    void mutateInPlace (std::vector<juce::uint8>& bytes)
    {
        const juce::MemoryBlock original (bytes.data(), bytes.size());
        const auto mutated = mutate (original);
        const auto* first = static_cast<const juce::uint8*> (mutated.getData());
        bytes.assign (first, first + mutated.getSize());
    }

    std::uint32_t next() { return random(); }

private:
    std::mt19937 random;
};

/** The iterations of a default-run campaign, or the number in the environment variable `name`. */
inline int fuzzIterations (const char* name, int defaultCount)
{
    if (const char* n = std::getenv (name))
        return juce::jmax (1, juce::String (n).getIntValue());
    return defaultCount;
}
} // namespace zev::test
