#pragma once

// A host's VST3 state passes this check before JUCE's VST3 wrapper reads it: the wrapper trusts the size
// field of the private data it appends after the plug-in's own state and reads that data as a ValueTree
// without limits (the plug-in's build calls the check from its copy of the wrapper, cmake/Zev.cmake).

#include <cstddef>

namespace zev::state
{
/** Null when the wrapper can read the state safely; otherwise a short English reason, and the state must
    not be read. Checks that the private data's size field fits the state, that the private data is a small
    ValueTree of the form the wrapper writes (a name, a few properties of plain values, no children), and
    that the state does not end inside a UTF-8 character (the wrapper decodes its last bytes). Any thread;
    never allocates. */
const char* whyVst3StateIsUnsafe (const void* data, std::size_t size) noexcept;
} // namespace zev::state
