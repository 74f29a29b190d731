#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

/** The interface choices that belong to the user rather than to a song: display options, keyboard skin,
    interface scale, the riff editor's layout and options, and the MIDI output options. Read once from the
    "info" settings when the parameter list is built; the riff editor's layout is written back when it goes.
    The panels read and change the fields directly, on the message thread. */
struct SavedUiSettings
{
    /** Reads the stored text of a key: the value, or "KeyNotFound" / "FileNotFound". */
    using Reader = std::function<juce::String (const juce::String& key)>;
    using Writer = std::function<void (const juce::String& key, const juce::String& value)>;

    static constexpr int kNumScales = 7;
    static constexpr int kScalePercents[kNumScales] = { 50, 75, 100, 125, 150, 175, 200 };

    /** Reads every field, one key at a time in a fixed order, validating each. Message thread. */
    void read (const Reader& reader);

    /** Writes the thirteen riff layout keys, in a fixed order. Message thread. */
    void writeRiffLayout (const Writer& writer) const;

    /** Readers and writers over the settings files of the product, section "info". Message thread; file I/O. */
    static Reader infoSettingsReader();
    static Writer infoSettingsWriter();

    bool dialogsAlwaysOnTop = true;
    bool animationOff = false;
    bool tooltipsOff = false;
    int keyboardSkin = 2;
    int interfaceScale = 2;
    bool riffInDark = true;
    int riffExportMode = 1;            // position in kStringAssignModeNames, -1 for none
    bool riffStaysAtStopPosition = false;
    bool riffInfoBarFeedback = false;
    int riffNoteDisplay = 1;           // position in kRiffNoteDisplayIds
    bool riffFullSize = false;
    bool riffControllerLanesVisible = false;
    bool riffRightPaneVisible = false;
    bool riffTopPaneVisible = true;
    bool riffStringView = false;
    bool riffConnectNotesOfSameString = true;
    bool riffNoteColourByString = false;
    int riffControllerLaneHeight = 160;
    int riffTabViewHeight = 222;
    int riffPianoRollHeight = 308;
    int riffPanelHeight = 748;
    int riffPanelWidth = 1280;
    int riffRightPanePage = 0;
    std::array<int, 4> midiChannelPerString { 3, 2, 1, 0 }; // entry 0 is string 4
    bool midiExportByChannel = false;
    bool midiExportByStringAssignment = true;
    bool midiGuitarMode = false;
    bool midiOut = false;

    // Not read from a key.
    int riffMetronomeSound = 0;
    int riffMetronomeVelocity = 100;
    int sampleSetupMark = 1;
};
