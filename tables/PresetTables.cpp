/*
 * Supplies preset texts and the arithmetic of a progress stroke around a capsule-shaped button. A
 * fraction becomes a length in presetMenuStrokeLength, and presetMenuStrokeNeedsRepaint compares
 * two such lengths against the same outline total.
 */
#include "tables/PresetTables.h"
#include "tables/TableInit.h"

// Kind 5 has no entry, so a lookup must cope with a missing key.
const std::unordered_map<int, juce::String> kPresetPathKeys ZEV_TABLE_INIT {
    { 0, "GlobalPath" }, { 1, "CompPath" },  { 2, "EchoPath" },    { 3, "EQPath" },   { 4, "ReverbPath" },
    { 6, "TunePath" },   { 7, "ChordPath" }, { 8, "PatternPath" }, { 9, "RiffPath" }, { 10, "AmpPath" }
};

const juce::StringArray kPresetStyleTags ZEV_TABLE_INIT { "Lead", "Rhythm", "Strum", "Ambience", "Slap", "Other" };

const juce::String kRiffTypeNames[4] ZEV_TABLE_INIT { "Riff", "Fill", "ARP", "Strum" };

const juce::StringArray kAmpTypeNames ZEV_TABLE_INIT { "Clean", "Overdrive", "Distortion", "Metal" };

const std::unordered_map<juce::String, juce::String> kPresetTagNames ZEV_TABLE_INIT {
    { "nk", "Neck" },   { "bg", "Bridge" },  { "md", "Middle" },  { "nm", "Neck+Middle" }, { "mb", "Middle+Bridge" },
    { "pk", "Pick" },   { "fg", "Finger" },  { "th", "Thumb" },   { "st", "Strum" },       { "hi", "High G" },
    { "lo", "Low G" },  { "exp", "Modern" }, { "mas", "Classical" }, { "bt", "Both" },     { "sl", "Slide" }
};

const int kPresetMenuButtonWidth = 200;
const int kPresetMenuButtonHeight = 26;
const int kPresetMenuButtonRadius = 13;

namespace
{
constexpr float kHalfCircleLength = juce::MathConstants<float>::pi * 13.0f;
}

const float kPresetMenuButtonConstants[2] {
    kHalfCircleLength,
    kHalfCircleLength * 2.0f + 348.0f
};

float presetMenuStrokeLength (float fraction) noexcept
{
    return fraction * kPresetMenuButtonConstants[1];
}

bool presetMenuStrokeNeedsRepaint (float previousLength, float newLength) noexcept
{
    // Must come first: a stroke resting at 0 or at full length would otherwise pass the end tests
    // below and repaint on every call.
    if (newLength == previousLength)
        return false;

    return std::abs (newLength - previousLength) >= 0.5f
        || newLength <= 0.0f
        || newLength >= kPresetMenuButtonConstants[1];
}
