/*
 * Maps keys to key-switch ids, colour classes and drawing positions, and tuner settings to
 * open-string names. Colouring searches the zone map of the current keyboard mode; modes 2 and 3
 * lay their own range over the colours of mode 0. Lookups that return text by reference share one
 * static empty string for numbers out of range.
 */
#include "tables/KeyboardTables.h"
#include "tables/TableInit.h"

const juce::StringArray kUiLanguages ZEV_TABLE_INIT { "English", "Chinese" };

const int kKeySwitchLowestNote = 24;

namespace
{
// Spreads the sparse list over 84 slots, one for each note from 24 to 107; notes not listed keep
// an empty string. A note outside that span would need a larger table, as the index is not
// checked.
std::vector<juce::String> makeKeySwitchIdsByNote()
{
    static constexpr std::pair<int, const char*> ids[] = {
        { 24, "SusC_ZEV" },          { 25, "NHC" },                  { 26, "PMC_ZEV" },
        { 27, "SIOC" },              { 28, "LSC" },                  { 29, "HPC" },
        { 34, "CapoForceC" },
        { 78, "HitRimMuteC" },       { 79, "HitTopPalmMuteC" },      { 80, "HitTopFingerMuteC" },
        { 81, "HitTopOpenC" },       { 82, "HitRimOpenC" },          { 83, "DescendingFourthC" },
        { 84, "UnisonC" },           { 85, "DeadNoteSlapPopXC" },    { 86, "AscendingFifthC" },
        { 87, "NoteRepeaterC" },     { 88, "AscendingOctaveC" },     { 89, "Scratch1C" },
        { 90, "BreathC" },           { 91, "StringSlapC" },          { 92, "SlapLeftC" },
        { 93, "SlapRightC" },        { 94, "FXSlide1C" },            { 95, "FXSlide2C" },
        { 96, "FXSlide3C" },         { 97, "FXSlide4C" },            { 98, "ManualBuzzC" },
        { 99, "AutoLegatoModeSwitchC" }, { 100, "StringForce4C" },   { 101, "StringForce3C" },
        { 102, "StringForce2C" },    { 103, "StringForce1C" },       { 107, "CapoLogicModeC" }
    };

    std::vector<juce::String> table (84);

    for (const auto& [note, id] : ids)
        table[(size_t) (note - 24)] = id;

    return table;
}

std::set<std::set<int>> range (int first, int last) { return { { first, last } }; }
}

const std::vector<juce::String> kKeySwitchIdsByNote ZEV_TABLE_INIT = makeKeySwitchIdsByNote();
// Stays empty, so each note in mode 1 has no id.
const std::vector<juce::String> kKeySwitchIdsByNoteMode1 ZEV_TABLE_INIT;

// The outer position is the keyboard mode, and each entry pairs a colour class with its note sets.
// A set of one number is a single key; a set of two is a range with both ends included. Mode 1 has
// no entries, so its keys get kKeyboardClassNone.
const std::vector<std::vector<KQKeyboardZone>> kKeyboardZoneMap ZEV_TABLE_INIT {
    {
        { 0, { { 24, 29 }, { 34 }, { 83, 88 }, { 98, 103 }, { 107 } } },
        { 3, { { 78, 82 }, { 89, 97 } } },
        { 1, range (38, 77) }
    },
    {},
    {
        { 1, range (40, 74) }
    },
    {
        { 2, { { 40 } } }
    }
};

const int kKeyboardClassNone = 5;

const std::vector<int> kKeyboardKeyOffsetsA ZEV_TABLE_INIT { 0, 11, 20, 35, 40, 60, 71, 80, 93, 100, 115, 120 };
const std::vector<int> kKeyboardKeyOffsetsB ZEV_TABLE_INIT { 0, 12, 20, 36, 40, 60, 72, 80, 94, 100, 116, 120 };
const int kKeyboardOctaveWidth = 140;

const juce::String kKeyboardSkinNames[3] ZEV_TABLE_INIT { "Control Keys", "Seaboard Keys", "Dark Keys" };

const juce::String kOpenStringNames[12] ZEV_TABLE_INIT {
    "E1", "D#1", "D1", "A1", "G#1", "G1", "D2", "C#2", "C2", "G2", "F#2", "F2"
};

const juce::String kSampleLayerNames[2] ZEV_TABLE_INIT { "Sustain", "Harmonic" };

const juce::String kKeyboardArticulationAbbrevs[6] ZEV_TABLE_INIT { "Sus", "NH", "DN", "SIO", "LS", "HP" };

namespace
{
const juce::String& noText() noexcept
{
    static const juce::String empty;
    return empty;
}

// The first entry of a mode whose note sets hold the key, or null.
const KQKeyboardZone* firstZoneHolding (int keyboardMode, int key) noexcept
{
    for (const auto& zone : kKeyboardZoneMap[(size_t) keyboardMode])
        if (keyboardZoneContains (zone.second, key))
            return &zone;

    return nullptr;
}

int classInModeZero (int key) noexcept
{
    const auto* zone = firstZoneHolding (0, key);
    return zone != nullptr ? zone->first : kKeyboardClassNone;
}
}

const juce::String& keySwitchIdForNote (int note, int keyboardMode) noexcept
{
    // Modes other than 1 share the main table. Note 34 is position 10, "CapoForceC".
    const auto& table = keyboardMode == 1 ? kKeySwitchIdsByNoteMode1 : kKeySwitchIdsByNote;
    const int position = note - kKeySwitchLowestNote;

    if (position < 0 || position >= (int) table.size())
        return noText();

    return table[(size_t) position];
}

bool keyboardZoneContains (const std::set<std::set<int>>& noteSets, int key) noexcept
{
    for (const auto& notes : noteSets)
    {
        if (notes.size() == 1 && *notes.begin() == key)
            return true;

        // A std::set is sorted, so its first and last elements are the range's low and high ends.
        // Sets of other sizes match nothing.
        if (notes.size() == 2 && *notes.begin() <= key && key <= *notes.rbegin())
            return true;
    }

    return false;
}

int keyboardColourClass (int keyboardMode, int key, int selectedZone, int rangeWidth) noexcept
{
    switch (keyboardMode)
    {
        case 0:
        case 1:
        {
            const auto* zone = firstZoneHolding (keyboardMode, key);
            return zone != nullptr ? zone->first : kKeyboardClassNone;
        }

        case 2:
        {
            const auto& zones = kKeyboardZoneMap[2];

            // An index outside the mode's zones is not an error: the key takes its mode 0 colour
            // below.
            if (selectedZone >= 0 && selectedZone < (int) zones.size()
                 && keyboardZoneContains (zones[(size_t) selectedZone].second, key))
                return zones[(size_t) selectedZone].first;

            // Class 1 is mode 0's own range, 38 to 77, which must not show beside the selected
            // one. With zone 0 (40 to 74) selected, key 50 gives 1, key 38 gives none and key 24
            // keeps class 0.
            const int fallback = classInModeZero (key);
            return fallback != 1 ? fallback : kKeyboardClassNone;
        }

        case 3:
        {
            const auto& zone = kKeyboardZoneMap[3].front();
            // The zone's lone note, 40, is the low end, and rangeWidth counts semitones above it:
            // 12 covers 40 to 52, thirteen keys. This reads the first set unchecked, so the mode 3
            // entry must not be empty.
            const int base = *zone.second.begin()->begin();

            if (key >= base && key <= base + rangeWidth)
                return zone.first;

            // Unlike mode 2, class 1 is kept here: with a width of 12, key 60 gives 1.
            return classInModeZero (key);
        }

        default:
            return kKeyboardClassNone;
    }
}

int keyboardKeyLeftEdge (int note, const std::vector<int>& offsets) noexcept
{
    note = juce::jlimit (0, 127, note);
    // `offsets` needs twelve entries, one for each key of an octave. Note 61 with
    // kKeyboardKeyOffsetsA gives 5 * 140 + 11 = 711.
    return (note / 12) * kKeyboardOctaveWidth + offsets[(size_t) (note % 12)];
}

const juce::String& openStringName (int stringPosition, int tunerValue) noexcept
{
    if (stringPosition < 0 || stringPosition > 3 || tunerValue > 0 || tunerValue < -2)
        return noText();

    // Each string has three names, for tuner values 0, -1 and -2, so subtracting the value steps
    // forward: string 1 at -2 is entry 5, "G1".
    return kOpenStringNames[3 * stringPosition - tunerValue];
}
