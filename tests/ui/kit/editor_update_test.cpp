// What each editor update code does to the editor's pages and windows: the parts it names, pages that are
// not built, the keyboard scroll and mode, and the string states from the lit notes.
#include "ui/kit/KQEditorUpdateTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** An editor whose pages can be built or not; every reaction lands in one log. */
struct FakeEditor : KQEditorUpdateTarget
{
    // The pages hold a reference to the editor's log rather than logs of their own, so one vector
    // records the order of calls across different pages.
    struct Main : MainPanel
    {
        explicit Main (std::vector<std::string>& l) : log (l) {}
        void reloadKeyImages() override { log.push_back ("main.reloadKeyImages"); }
        int getLowestKey() override { return lowestKey; }
        float getKeyWidth() override { return keyWidth; }
        void setKeyboardViewPosition (int x, int y) override { log.push_back ("main.view " + std::to_string (x) + "," + std::to_string (y)); }
        void repaintKeyboardViewport() override { log.push_back ("main.repaintKeyboard"); }
        void setPlayModeControlsEnabled (bool on) override { log.push_back (std::string ("main.playModeControls ") + (on ? "on" : "off")); }
        void updateArticulationButtons() override { log.push_back ("main.articulationButtons"); }
        void updateStringAssignmentMarker() override { log.push_back ("main.stringMarker"); }
        std::vector<std::string>& log;
        // With these defaults the keyboard scroll comes out as 0, which is why the table of codes
        // expects "main.view 0,0".
        int lowestKey = 24;
        float keyWidth = 16.0f;
    };
    struct Riff : RiffPage
    {
        explicit Riff (std::vector<std::string>& l) : log (l) {}
        void refreshTransportControls() override { log.push_back ("riff.transport"); }
        void refreshFromRiffer() override { log.push_back ("riff.refresh"); }
        void updateStringAssignmentMarker() override { log.push_back ("riff.stringMarker"); }
        void repaint() override { log.push_back ("riff.repaint"); }
        std::vector<std::string>& log;
    };
    struct Tab : TabPage
    {
        explicit Tab (std::vector<std::string>& l) : log (l) {}
        void followPlayPosition() override { log.push_back ("tab.follow"); }
        void refreshAfterTabLoad() override { log.push_back ("tab.refresh"); }
        std::vector<std::string>& log;
    };
    struct Fx : EffectPage
    {
        explicit Fx (std::vector<std::string>& l) : log (l) {}
        void updateEchoTempoDisplay() override { log.push_back ("fx.echoTempo"); }
        std::vector<std::string>& log;
    };
    struct Settings : SettingsWindow
    {
        explicit Settings (std::vector<std::string>& l) : log (l) {}
        void setAlwaysOnTop (bool on) override { log.push_back (std::string ("settings.onTop ") + (on ? "1" : "0")); }
        void repaint() override { log.push_back ("settings.repaint"); }
        std::vector<std::string>& log;
    };
    struct Samples : SampleEditorWindow
    {
        explicit Samples (std::vector<std::string>& l) : log (l) {}
        void setAlwaysOnTop (bool on) override { log.push_back (std::string ("samples.onTop ") + (on ? "1" : "0")); }
        // Records just whether the pointer is null and never reads through it, so a test may pass
        // any address.
        void selectRegion (const KQSampleRegion* r) override { log.push_back (r != nullptr ? "samples.select" : "samples.select null"); }
        std::vector<std::string>& log;
    };

    // The page objects exist for the editor's whole life. Clearing a flag makes the getter return
    // null, which is how a page that is not built looks to the code under test.
    MainPanel* getMainPanel() override { return hasMain ? &main : nullptr; }
    RiffPage* getRiffPage() override { return hasRiff ? &riff : nullptr; }
    TabPage* getTabPage() override { return hasTab ? &tab : nullptr; }
    EffectPage* getEffectPage() override { return hasFx ? &fx : nullptr; }
    SettingsWindow* getSettingsWindow() override { return hasSettings ? &settings : nullptr; }
    SampleEditorWindow* getSampleEditorWindow() override { return hasSamples ? &samples : nullptr; }
    // Clears the flag after logging, so the getter returns null from here on, as it would once the
    // window is gone.
    void closeSampleEditorWindow() override
    {
        log.push_back ("samples.close");
        hasSamples = false;
    }
    void setStringPlayState (int s, bool on) override { log.push_back ("string " + std::to_string (s) + (on ? " on" : " off")); }
    void repaintInstrumentBody() override { log.push_back ("body.repaint"); }
    void setAnimationEnabled (bool on) override { log.push_back (std::string ("animation ") + (on ? "on" : "off")); }

    void allPages (bool built)
    {
        hasMain = hasRiff = hasTab = hasFx = hasSettings = hasSamples = built;
    }

    // Must stay ahead of the pages: they take a reference to it when constructed and are destroyed
    // before it.
    std::vector<std::string> log;
    Main main { log };
    Riff riff { log };
    Tab tab { log };
    Fx fx { log };
    Settings settings { log };
    Samples samples { log };
    bool hasMain = true, hasRiff = true, hasTab = true, hasFx = true, hasSettings = true, hasSamples = true;
};

using Log = std::vector<std::string>;
using C = EditorUpdateCode;

/** A number that names no update code. */
constexpr EditorUpdateCode unknown (int number) noexcept { return static_cast<EditorUpdateCode> (number); }

// String and fret are stored without a range check, so tests can build notes on strings that don't
// exist, such as -1 or 4.
KQInstrumentEvent litNote (int string, int fret, bool stringNote)
{
    KQInstrumentEvent e;
    e.type = KQEventType::noteOn;
    e.voiceString = string;
    e.voiceFret = fret;
    e.stringNote = stringNote;
    return e;
}
} // namespace

TEST (EditorUpdates, EachCodeReachesThePartsOfTheEditorItNames)
{
    struct Case
    {
        EditorUpdateCode code;
        Log expected;
    };
    // Logs are compared whole, so an extra call, a missing one or a different order fails the
    // case. The expected texts also pin the default facts: no riff playing, dialogs on top,
    // animation on and no last region. Numbers without a name, inside or outside the range of the
    // codes, must leave the log empty.
    const std::vector<Case> cases = {
        { C::hostTempoChanged, { "riff.transport", "fx.echoTempo" } },
        { C::keyboardSkinChanged, { "main.reloadKeyImages", "main.view 0,0", "main.repaintKeyboard" } },
        { unknown (2), {} },
        { C::riffChanged, { "riff.refresh" } },
        { unknown (8), {} },
        { C::riffPlayStateChanged, { "main.playModeControls on" } },
        { C::tabPositionMoved, { "tab.follow" } },
        { C::tabLoaded, { "tab.refresh" } },
        { C::alwaysOnTopChanged, { "settings.onTop 1", "samples.onTop 1" } },
        { C::displaySettingChanged, { "animation on" } },
        { C::lastRegionChanged, { "samples.select null" } },
        { C::stringPlayStatesChanged, { "string 0 off", "string 1 off", "string 2 off", "string 3 off", "body.repaint" } },
        { C::articulationChanged, { "main.articulationButtons", "body.repaint" } },
        { C::instrumentViewChanged, { "body.repaint" } },
        { C::stringAssignmentChanged, { "riff.stringMarker", "main.stringMarker" } },
        { C::keyboardDisplayChanged, { "main.repaintKeyboard" } },
        { C::stateRestored, { "settings.repaint", "samples.close" } },
        { unknown (21), {} },
        { C::riffPageRepaint, { "riff.repaint" } },
        { unknown (25), {} },
        { unknown (-1), {} },
    };
    for (const auto& c : cases)
    {
        // A new editor for each case keeps the logs apart and brings back the sample window that
        // stateRestored closes.
        FakeEditor editor;
        // Goes through the base interface, while the tests below call applyEditorUpdateCode
        // directly.
        KQEditorUpdateSink& sink = editor;
        sink.applyUpdateCode (c.code, {});
        EXPECT_EQ (editor.log, c.expected) << "code " << updateCodeNumber (c.code);
    }
}

TEST (EditorUpdates, FactsDecideWhatTheReactionsShow)
{
    int region = 0;
    // The three flags are set opposite to their defaults, so the texts flip compared with the
    // table above. Two of them work in reverse: a playing riff turns the play mode controls off,
    // and tooltipsOff turns the animation off.
    KQEditorUpdateFacts facts;
    facts.riffPlaying = true;
    facts.dialogsAlwaysOnTop = false;
    facts.tooltipsOff = true;
    // Just the address matters here, since the fake compares it with null and nothing more.
    facts.lastStartedRegion = reinterpret_cast<const KQSampleRegion*> (&region);
    FakeEditor editor;
    // One editor takes all four codes, so the expected log is their reactions joined in this
    // order. The on-top code contributes two entries, one per window.
    for (auto code : { C::riffPlayStateChanged, C::alwaysOnTopChanged, C::displaySettingChanged, C::lastRegionChanged })
        applyEditorUpdateCode (code, editor, facts);
    EXPECT_EQ (editor.log, (Log { "main.playModeControls off", "settings.onTop 0", "samples.onTop 0", "animation off",
                                  "samples.select" }));
}

TEST (EditorUpdates, KeyboardModeIsSynchronisedByCodes16And19Only)
{
    int syncs = 0;
    KQEditorUpdateFacts facts;
    facts.syncKeyboardMode = [&syncs] { ++syncs; };
    FakeEditor editor;
    // The sweep covers the 29 numbers from -2 to 26, named or not, and a total of 2 leaves no room
    // for a third sync.
    for (int code = -2; code <= 26; ++code)
        applyEditorUpdateCode (unknown (code), editor, facts);
    EXPECT_EQ (syncs, 2);

    // syncKeyboardMode is left unset, so the call has to finish with nothing to invoke.
    KQEditorUpdateFacts none;
    applyEditorUpdateCode (C::articulationChanged, editor, none); // an empty sync is skipped
    EXPECT_EQ (syncs, 2);
}

TEST (EditorUpdates, MissingPagesAreSkippedAndTheRestOfTheCodeStillRuns)
{
    // What remains are the calls made on the editor itself: the string states and the body repaint
    // need no page. stateRestored logs nothing at all, so the close request, though also a call on
    // the editor, depends on a sample window being there.
    const std::vector<std::pair<EditorUpdateCode, Log>> cases = {
        { C::hostTempoChanged, {} },
        { C::keyboardSkinChanged, {} },
        { C::alwaysOnTopChanged, {} },
        { C::articulationChanged, { "body.repaint" } },
        { C::stringAssignmentChanged, {} },
        { C::stateRestored, {} },
        { C::stringPlayStatesChanged, { "string 0 off", "string 1 off", "string 2 off", "string 3 off", "body.repaint" } },
    };
    for (const auto& [code, expected] : cases)
    {
        FakeEditor editor;
        editor.allPages (false);
        applyEditorUpdateCode (code, editor, {});
        EXPECT_EQ (editor.log, expected) << "code " << updateCodeNumber (code);
    }

    // One page of the pair is present. The transport must be refreshed although the effect page,
    // the code's other target, is null.
    FakeEditor onlyRiff;
    onlyRiff.allPages (false);
    onlyRiff.hasRiff = true;
    applyEditorUpdateCode (C::hostTempoChanged, onlyRiff, {});
    EXPECT_EQ (onlyRiff.log, (Log { "riff.transport" }));

    FakeEditor settingsOnly;
    settingsOnly.allPages (false);
    settingsOnly.hasSettings = true;
    applyEditorUpdateCode (C::stateRestored, settingsOnly, {});
    EXPECT_EQ (settingsOnly.log, (Log { "settings.repaint" })) << "an open settings window stays open";
}

TEST (EditorUpdates, KeyboardScrollPutsKey24AtTheLeftEdge)
{
    struct Case
    {
        int lowestKey;
        float keyWidth;
        int expected;
    };
    // The positions are whole numbers of key widths: from key 12 it is 7 * 16 = 112, and from key
    // 13 it is 6 * 16 = 96. With a width of 10.5 the product 7 * 10.5 = 73.5 loses its fraction
    // and gives 73.
    const Case cases[] = { { 24, 16.0f, 0 }, { 12, 16.0f, 112 }, { 0, 16.0f, 208 }, { 13, 16.0f, 96 },
                           { 12, 10.5f, 73 }, { 25, 16.0f, 16 }, { 26, 16.0f, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (keyboardScrollPositionFor (c.lowestKey, c.keyWidth), c.expected) << c.lowestKey << " " << c.keyWidth;

    FakeEditor editor;
    // The key width stays at its default of 16, so the position is 112 as in the table, passed as
    // x with y at 0. The scroll comes after the key images are reloaded and before the repaint.
    editor.main.lowestKey = 12;
    applyEditorUpdateCode (EditorUpdateCode::keyboardSkinChanged, editor, {});
    EXPECT_EQ (editor.log, (Log { "main.reloadKeyImages", "main.view 112,0", "main.repaintKeyboard" }));
}

TEST (EditorUpdates, StringPlayStatesComeFromTheLitNotes)
{
    // All four strings are first switched off, then the notes are applied in list order. Strings 4
    // and -1 are outside 0 to 3 and leave no entry. String 2 is switched on by its first note and
    // off again by the second, whose stringNote is false. Strings 0 and 3 have no note and keep
    // the initial off. The body is repainted once, at the end.
    const std::vector<KQInstrumentEvent> lit = {
        litNote (1, 3, true),
        litNote (4, 0, true),  // no such string
        litNote (-1, 0, true),
        litNote (2, 5, true),
        litNote (2, 7, false), // later entry on string 2 decides
    };
    KQEditorUpdateFacts facts;
    facts.activeNotes = lit;
    FakeEditor editor;
    applyEditorUpdateCode (EditorUpdateCode::stringPlayStatesChanged, editor, facts);
    EXPECT_EQ (editor.log, (Log { "string 0 off", "string 1 off", "string 2 off", "string 3 off", "string 1 on",
                                  "string 2 on", "string 2 off", "body.repaint" }));
}
