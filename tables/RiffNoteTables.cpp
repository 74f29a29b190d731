/*
 * Names the kinds of riff notes in parallel arrays, where one position selects the name,
 * abbreviation and id of the same kind. The metronome sounds use a separate set of seven, which
 * metronomeSoundFromAbbrev searches to turn a stored abbreviation into a position.
 */
#include "tables/RiffNoteTables.h"
#include "tables/TableInit.h"

const juce::String kArticulationNames[5] ZEV_TABLE_INIT {
    "Sustain", "Accentuate", "Natural Harmonic", "Palm Mute", "Slide In"
};
const juce::String kArticulationAbbrevs[5] ZEV_TABLE_INIT { "Sus", "Acc", "NH", "PM", "SI" };
const juce::String kArticulationIds[5] ZEV_TABLE_INIT { "__RiffSus", "__RiffAcc", "__RiffNH", "__RiffPM", "__RiffSI" };

const juce::String kFxNoteNames[14] ZEV_TABLE_INIT {
    "Hit Rim(mute)", "Hit Top(palm mute)", "Hit Top(finger mute)", "Hit Top(open)", "Hit Rim(open)", "Scratch",
    "Breath", "String Slap", "Slap Left", "Slap Right", "FX Slide 1", "FX Slide 2", "FX Slide 3", "FX Slide 4"
};
// Same order as kFxNoteNames and kFxNoteIds: position 5 is "Scratch", "Scr" and "__RiffFxS1".
const juce::String kFxNoteAbbrevs[14] ZEV_TABLE_INIT {
    "HRM", "HTPM", "HTFM", "HTO", "HRO", "Scr", "Br", "SS", "SL", "SR", "FX1", "FX2", "FX3", "FX4"
};
const juce::String kFxNoteIds[14] ZEV_TABLE_INIT {
    "__RiffFxHTM", "__RiffFxHTPM", "__RiffFxHTFM", "__RiffFxHTO", "__RiffFxHR", "__RiffFxS1", "__RiffFxBre",
    "__RiffFxSS", "__RiffFxSL", "__RiffFxSR", "__RiffFxFX1", "__RiffFxFX2", "__RiffFxFX3", "__RiffFxFX4"
};

// Positions here are not interchangeable with the 14-entry tables: "SL" is 5 here but 8 in
// kFxNoteAbbrevs. Some texts differ too, such as "HR" here and "HRO" there.
const juce::String kFxNoteAbbrevs7[7] ZEV_TABLE_INIT { "HTM", "HTPM", "HTFM", "HTO", "HR", "SL", "SR" };
const juce::String kFxNoteIds7[7] ZEV_TABLE_INIT {
    "__RiffFxHTM", "__RiffFxHTPM", "__RiffFxHTFM", "__RiffFxHTO", "__RiffFxHR", "__RiffFxSL", "__RiffFxSR"
};

const juce::String kLegatoTypeNames[3] ZEV_TABLE_INIT { "No Legato", "Legato Slide", "Hammer-On/Pull-Off" };
const juce::String kLegatoTypeIds[3] ZEV_TABLE_INIT { "__RiffNoLegato", "__RiffLegatoSlide", "__RiffLegatoHP" };

const juce::StringArray kLegatoExtraAbbrevs ZEV_TABLE_INIT { "SO", "BZ" };
const juce::StringArray kLegatoExtraIds ZEV_TABLE_INIT { "__RiffLegatoSO", "__RiffLegatoBZ" };

int metronomeSoundFromAbbrev (const juce::String& abbrev) noexcept
{
    for (int i = 0; i < (int) std::size (kFxNoteAbbrevs7); ++i)
        if (kFxNoteAbbrevs7[i] == abbrev)
            return i;

    // An unknown or empty text gives the same result as a stored "HTM", so the caller cannot tell
    // them apart.
    return 0;
}
