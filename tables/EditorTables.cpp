/*
 * Keeps the editor's fixed names, ids and sync factors, and turns an automation source number into
 * its name. The lookup joins two tables, the three names here and then the controller names from
 * the shared vocabulary.
 */
#include "tables/EditorTables.h"
#include "tables/SharedVocabulary.h"
#include "tables/TableInit.h"

const juce::String kAutomationSourceNames[3] ZEV_TABLE_INIT { "Note On Velocity", "Note Off Velocity", "Aftertouch" };

const juce::String kAutomationExtraTargets[2] ZEV_TABLE_INIT { "Cycle Reset (127)", "Riffer Strum" };

const juce::String kMainPanelControlIds[4] ZEV_TABLE_INIT { "REL", "FXG", "FSA", "FSR" };

const juce::StringArray kRiffFileMenuIds ZEV_TABLE_INIT {
    "__RiffNew", "__RiffLoad", "__RiffSave", "__RiffSaveAs", "__RiffImportMIDI", "__RiffExportMIDI", "__RiffExportAudio"
};

// Six plain values, then the same six times 2/3 (triplets) and times 1.5 (dotted), in step with
// kDelaySyncNames: position 8 is 1/6, "4T", and position 14 is 0.375, "4D".
const std::vector<double> kDelaySyncFactors ZEV_TABLE_INIT {
    1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125,
    2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0, 1.0 / 12.0, 1.0 / 24.0, 1.0 / 48.0,
    1.5, 0.75, 0.375, 0.1875, 0.09375, 0.046875
};

const juce::String kDelaySyncNames[18] ZEV_TABLE_INIT {
    "1", "2", "4", "8", "16", "32", "1T", "2T", "4T", "8T", "16T", "32T", "1D", "2D", "4D", "8D", "16D", "32D"
};

const juce::String kNoteOnDetailKeys[4] ZEV_TABLE_INIT {
    "NoteOnDetailMeasure", "NoteOnDetailBeat", "NoteOnDetail16thNote", "NoteOnDetailTick"
};
const juce::String kNoteOffDetailKeys[4] ZEV_TABLE_INIT {
    "NoteOffDetailMeasure", "NoteOffDetailBeat", "NoteOffDetail16thNote", "NoteOffDetailTick"
};
const juce::String kCcPosDetailKeys[4] ZEV_TABLE_INIT {
    "CCPosDetailMeasure", "CCPosDetailBeat", "CCPosDetail16thNote", "CCPosDetailTick"
};

const juce::String& automationSourceName (int source) noexcept
{
    // The function returns a reference, so the empty result must outlive the call.
    static const juce::String none;

    if (source >= 0 && source < 3)
        return kAutomationSourceNames[source];

    // The first three numbers are taken, so source 10 reads entry 7.
    if (source >= 3 && source < 3 + kMidiCcNames.size())
        return kMidiCcNames.getReference (source - 3);

    return none;
}
