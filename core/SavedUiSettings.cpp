/*
 * Fills the interface settings from stored text and turns the riff layout back into text. All
 * access goes through a callable that maps a key to its text, so neither read nor writeRiffLayout
 * knows where the values live; the two factory functions at the end bind those callables to the
 * "info" section. Small helpers turn text into flags, list positions and sizes, and decide what a
 * missing or malformed value becomes. A layout key must be spelled the same in read and
 * writeRiffLayout, or the choice is lost on the next start.
 */
#include "core/SavedUiSettings.h"

#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "tables/KeyboardTables.h"
#include "tables/SharedVocabulary.h"

namespace
{
// The choice between this and readsNotFalse sets the default: a missing key reads as a sentinel
// such as "KeyNotFound", which gives false here and true there.
bool readsTrue (const juce::String& text) { return text.equalsIgnoreCase ("true"); }
bool readsNotFalse (const juce::String& text) { return ! text.equalsIgnoreCase ("false"); }

int positionIgnoringCase (const juce::String* names, int count, const juce::String& text, int fallback)
{
    for (int i = 0; i < count; ++i)
        if (names[i].equalsIgnoreCase (text))
            return i;
    return fallback;
}

/** A pixel size: kept when the reading is a sentinel or outside lo..4999 (negative values included). */
void readSize (const juce::String& text, int lo, int& field)
{
    // Catches both "KeyNotFound" and "FileNotFound".
    if (text.contains ("NotFound"))
        return;
    // The unsigned cast lets one range test reject negatives too: -5 becomes a huge number above
    // 4999. Text without a number reads as 0, which is below every lo passed here.
    const auto v = (unsigned int) text.getIntValue();
    if (v >= (unsigned int) lo && v <= 4999u)
        field = (int) v;
}
} // namespace

void SavedUiSettings::read (const Reader& reader)
{
    dialogsAlwaysOnTop = readsNotFalse (reader ("DlgAlwaysOnTop"));
    animationOff = reader ("AnimationEnabled").equalsIgnoreCase ("false");
    tooltipsOff = reader ("TooltipEnabled").equalsIgnoreCase ("false");
    keyboardSkin = positionIgnoringCase (kKeyboardSkinNames, 3, reader ("KBSkin"), 2);

    // A missing or unlisted percentage matches nothing and leaves position 2, which is 100 %. A
    // stored 150 gives position 4.
    const int percent = reader ("ScalingFactor").getIntValue();
    interfaceScale = 2;
    for (int i = 0; i < kNumScales; ++i)
        if (kScalePercents[i] == percent)
            interfaceScale = i;

    riffInDark = readsNotFalse (reader ("riffInDark"));

    const auto exportMode = reader ("riffExportMode");
    riffExportMode = kStringAssignModeNames.indexOf (exportMode, false);
    // The second key decides only when the first is absent. A name that is present but not in the
    // list stays at -1.
    if (riffExportMode < 0 && exportMode == kConfigKeyNotFound)
        riffExportMode = reader ("riffDoesExportStrF").equalsIgnoreCase ("false") ? 0 : 1;

    riffStaysAtStopPosition = reader ("riffAutoBackToStart").equalsIgnoreCase ("false");
    riffInfoBarFeedback = readsTrue (reader ("riffInfoBarFeedbackEnabled"));
    riffNoteDisplay = positionIgnoringCase (kRiffNoteDisplayIds, 7, reader ("riffNoteDisp"), 1);
    riffFullSize = readsTrue (reader ("riffFullsize"));
    riffControllerLanesVisible = readsTrue (reader ("riffCCVisible"));
    riffRightPaneVisible = readsTrue (reader ("riffRightPanelVisible"));
    riffTopPaneVisible = readsNotFalse (reader ("riffTopPanelVisible"));
    riffStringView = readsTrue (reader ("riffStringView"));
    riffConnectNotesOfSameString = readsNotFalse (reader ("riffConnectNotesOfSameString"));
    riffNoteColourByString = readsTrue (reader ("riffNoteInStringColour"));

    readSize (reader ("riffCCHeight"), 160, riffControllerLaneHeight);
    readSize (reader ("riffTabHeight"), 222, riffTabViewHeight);
    readSize (reader ("riffPianoHeight"), 222, riffPianoRollHeight);
    readSize (reader ("riffPanelHeight"), 748, riffPanelHeight);
    readSize (reader ("riffPanelWidth"), 1280, riffPanelWidth);

    const auto page = reader ("riffRightPanelIndex");
    // A missing key keeps the current page, while a number out of range is clamped: 7 becomes 2.
    if (! page.contains ("NotFound"))
        riffRightPanePage = juce::jlimit (0, 2, page.getIntValue());

    // Entries run opposite to the key numbers: entry 0 reads "midiGuitarChannel4" and entry 3
    // reads "midiGuitarChannel1".
    for (int entry = 0; entry < 4; ++entry)
    {
        const auto text = reader ("midiGuitarChannel" + juce::String (4 - entry));
        if (text.isEmpty() || text.contains ("NotFound"))
            continue;
        const int channel = text.getIntValue();
        // Stored channels count from 1 and the field counts from 0, so "5" becomes 4. Anything
        // outside 1..16 leaves the entry unchanged.
        if (channel >= 1 && channel <= 16)
            midiChannelPerString[(size_t) entry] = channel - 1;
    }

    // The two flags are kept opposite, so exactly one is set. Any text but "channel", a missing
    // key included, selects string assignment.
    midiExportByChannel = reader ("midiExportMode").equalsIgnoreCase ("channel");
    midiExportByStringAssignment = ! midiExportByChannel;
    midiGuitarMode = readsTrue (reader ("midiGuitarMode"));
    midiOut = readsTrue (reader ("midiOut"));
}

void SavedUiSettings::writeRiffLayout (const Writer& writer) const
{
    // Produces the very words that readsTrue and readsNotFalse compare against.
    auto flag = [] (bool b) { return juce::String (b ? "true" : "false"); };
    writer ("riffFullsize", flag (riffFullSize));
    writer ("riffCCVisible", flag (riffControllerLanesVisible));
    writer ("riffRightPanelVisible", flag (riffRightPaneVisible));
    writer ("riffTopPanelVisible", flag (riffTopPaneVisible));
    writer ("riffStringView", flag (riffStringView));
    writer ("riffConnectNotesOfSameString", flag (riffConnectNotesOfSameString));
    writer ("riffNoteInStringColour", flag (riffNoteColourByString));
    writer ("riffCCHeight", juce::String (riffControllerLaneHeight));
    writer ("riffTabHeight", juce::String (riffTabViewHeight));
    writer ("riffPianoHeight", juce::String (riffPianoRollHeight));
    writer ("riffPanelHeight", juce::String (riffPanelHeight));
    writer ("riffPanelWidth", juce::String (riffPanelWidth));
    writer ("riffRightPanelIndex", juce::String (riffRightPanePage));
}

SavedUiSettings::Reader SavedUiSettings::infoSettingsReader()
{
    // Captured by value, because the returned callable outlives this function.
    const juce::String app (getAppInfo().getProductCode());
    return [app] (const juce::String& key) { return readConfigValue ("info", app, key).toString(); };
}

SavedUiSettings::Writer SavedUiSettings::infoSettingsWriter()
{
    const juce::String app (getAppInfo().getProductCode());
    return [app] (const juce::String& key, const juce::String& value) { writeConfigValue ("info", app, key, value); };
}
