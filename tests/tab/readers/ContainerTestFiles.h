#pragma once

// Shared by the container and score reader tests: the real Guitar Pro files of the test data, and a seeded mutator for the
// readers' fuzz runs.

#include "tests/tab/readers/TabCorpus.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace zev::test
{
/** The iterations of a fuzz run: `standard` unless ZEV_TAB_FUZZ_ITERATIONS asks for a longer campaign. */
inline int fuzzIterations (int standard)
{
    if (const char* n = std::getenv ("ZEV_TAB_FUZZ_ITERATIONS"))
        return juce::jmax (1, juce::String (n).getIntValue());
    return standard;
}

/** One to eight random edits of `bytes`: a random byte, a bit flip, a cut, a copied run inserted, a run
    removed, or a 32-bit field set to an extreme. */
inline void mutate (juce::MemoryBlock& bytes, std::mt19937& random)
{
    const int edits = 1 + (int) (random() % 8);
    for (int e = 0; e < edits && bytes.getSize() > 0; ++e)
    {
        auto* data = static_cast<unsigned char*> (bytes.getData());
        const auto size = bytes.getSize();
        const auto at = random() % size;
        switch (random() % 6)
        {
            case 0: data[at] = (unsigned char) random(); break;
            case 1: data[at] ^= (unsigned char) (1u << (random() % 8)); break;
            case 2: bytes.setSize (at); break;
            case 3:
            {
                const juce::MemoryBlock copy (data + at, juce::jmin ((size_t) 64, size - at));
                bytes.insert (copy.getData(), copy.getSize(), at);
                break;
            }
            case 4: bytes.removeSection (at, juce::jmin ((size_t) 1 + random() % 64, size - at)); break;
            default:
            {
                static constexpr juce::uint32 extremes[] = { 0, 1, 2, 0x7fffffff, 0x80000000, 0xffffffff, 4096 };
                const auto value = extremes[random() % std::size (extremes)];
                for (size_t i = 0; i < 4 && at + i < size; ++i)
                    data[at + i] = (unsigned char) (value >> (8 * i));
                break;
            }
        }
    }
}
} // namespace zev::test
