#pragma once

// The values a preset manager keeps: one entry per preset file and one node per folder of its tree.

#include <juce_core/juce_core.h>

#include <vector>

/** One preset file with the metadata read from its outer element. A plain value: the manager's list, its
    folders and callers each hold copies. */
struct PresetInfo
{
    juce::String name;          ///< file name without extension
    juce::String path;          ///< full path of the file
    juce::String author;        ///< "Author"
    juce::String category;      ///< "Category"
    juce::String key;           ///< "Key" (riffs)
    juce::String inst;          ///< "Inst" (riffs)
    juce::String quantize;      ///< "Quantize" (riffs)
    juce::String timeSignature; ///< "Time-Signature" (riffs)
    juce::String type;          ///< "Type" (riffs and global presets)
    juce::String chord;         ///< "Chord" (riffs)
    int measures = 1;           ///< "Measures" (riffs)
    int tempo = 60;             ///< "Tempo" (riffs)
    juce::int64 modifiedTime = 0; ///< last write, milliseconds since 1970 UTC; 0 when unknown
    float rating = 0.0f;        ///< "Rating" as a whole number, never negative
    /** False when the file could not be read as a preset of its kind (not XML, cut short, or another
        document): the entry then has only its name, path and time. */
    bool readable = true;
};

/** One folder of a manager's tree. Children are held by value, so a pointer to a node is valid only until
    its parent's children next change. */
struct PresetFolder
{
    juce::String name; ///< last component of `path`
    juce::String path;
    std::vector<PresetInfo> presets;    ///< files directly in the folder, by name ignoring case
    std::vector<PresetFolder> children; ///< sub-folders, by name ignoring case
    /** Where the folder's first entry stands in the manager's flat list (set when the list is rebuilt). */
    int listStart = 0;
};
