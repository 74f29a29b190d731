#pragma once

// The plug-in state as JUCE's VST3 wrapper frames it, for tests and fuzz seeds that feed the VST3 door.

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace zev::test
{
/** The plug-in's chunk, a zero int64, the wrapper's private data, their size and the marker. */
inline juce::MemoryBlock frameAsVst3State (const juce::MemoryBlock& chunk)
{
    juce::MemoryBlock framed (chunk);
    juce::MemoryOutputStream tail;
    tail.writeInt64 (0);
    juce::ValueTree privateData ("JUCEPrivateData");
    privateData.setProperty ("Bypass", false, nullptr);
    juce::MemoryOutputStream tree;
    privateData.writeToStream (tree);
    tail.write (tree.getData(), tree.getDataSize());
    tail.writeInt64 ((juce::int64) tree.getDataSize());
    tail << "JUCEPrivateData";
    framed.append (tail.getData(), tail.getDataSize());
    return framed;
}
} // namespace zev::test
