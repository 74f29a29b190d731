#pragma once

// Seeded mutations of a valid input, as a hostile file would differ from a good one: random and markup
// bytes, cuts, repeated runs, and numbers made huge or not numbers at all. The default tests run a short
// campaign of each outside format; tools/fuzz runs long ones with the same mutations.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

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
            switch (random() % 7)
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
                default: bytes.removeSection (at, juce::jmin ((size_t) 1 + random() % 16, bytes.getSize() - at)); break;
            }
        }
        return bytes;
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
