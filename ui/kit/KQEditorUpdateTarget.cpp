/*
 * Turns one update code into calls on the editor's pages and windows. applyUpdateCode passes the
 * editor itself to the free function applyEditorUpdateCode, whose switch fetches each part through
 * its getter, tests it for null and calls it with values from the facts. Nothing is remembered
 * between calls, so the result depends only on the code, the facts and the parts present at that
 * moment.
 */
#include "ui/kit/KQEditorUpdateTarget.h"

// Two keys count as one key width, with the half truncated, plus one. Lowest key 21 with width 16
// gives 3 / 2 = 1, plus 1 = 2, so 32. Key 24 is handled apart because the formula would still give
// one whole width for it.
int keyboardScrollPositionFor (int lowestKey, float keyWidth) noexcept
{
    if (lowestKey == 24)
        return 0;
    return (int) ((float) ((24 - lowestKey) / 2 + 1) * keyWidth);
}

void applyEditorUpdateCode (EditorUpdateCode code, KQEditorUpdateTarget& editor, const KQEditorUpdateFacts& facts)
{
    using C = EditorUpdateCode;

    // The callback is optional: facts that carry none skip this step, and the rest of the code's
    // work goes on.
    auto syncKeyboard = [&facts] {
        if (facts.syncKeyboardMode)
            facts.syncKeyboardMode();
    };

    switch (code)
    {
        case C::hostTempoChanged:
            if (auto* riff = editor.getRiffPage())
                riff->refreshTransportControls();
            if (auto* fx = editor.getEffectPage())
                fx->updateEchoTempoDisplay();
            break;

        case C::keyboardSkinChanged:
            if (auto* main = editor.getMainPanel())
            {
                main->reloadKeyImages();
                // The key width is read only after the images are reloaded, so the scroll uses the
                // width the keyboard reports with the new skin in place.
                main->setKeyboardViewPosition (keyboardScrollPositionFor (main->getLowestKey(), main->getKeyWidth()), 0);
                main->repaintKeyboardViewport();
            }
            break;

        case C::riffChanged:
            if (auto* riff = editor.getRiffPage())
                riff->refreshFromRiffer();
            break;

        case C::riffPlayStateChanged:
            if (auto* main = editor.getMainPanel())
                main->setPlayModeControlsEnabled (! facts.riffPlaying);
            break;

        case C::tabPositionMoved:
            if (auto* tab = editor.getTabPage())
                tab->followPlayPosition();
            break;

        case C::tabLoaded:
            if (auto* tab = editor.getTabPage())
                tab->refreshAfterTabLoad();
            break;

        case C::alwaysOnTopChanged:
            if (auto* settings = editor.getSettingsWindow())
                settings->setAlwaysOnTop (facts.dialogsAlwaysOnTop);
            if (auto* samples = editor.getSampleEditorWindow())
                samples->setAlwaysOnTop (facts.dialogsAlwaysOnTop);
            break;

        case C::displaySettingChanged:
            editor.setAnimationEnabled (! facts.tooltipsOff);
            break;

        case C::lastRegionChanged:
            if (auto* samples = editor.getSampleEditorWindow())
                samples->selectRegion (facts.lastStartedRegion);
            break;

        case C::stringPlayStatesChanged:
            // Clearing all four strings first turns off those that no longer have a note, since
            // the loop below touches only strings found in activeNotes. With notes on strings 1
            // and 5, string 1 takes its note's state, 5 is ignored, and 0, 2 and 3 stay off. If
            // two notes name the same string, the later one in the list decides.
            for (int s = 0; s < 4; ++s)
                editor.setStringPlayState (s, false);
            for (const auto& note : facts.activeNotes)
                if (note.voiceString >= 0 && note.voiceString <= 3)
                    editor.setStringPlayState (note.voiceString, note.stringNote);
            editor.repaintInstrumentBody();
            break;

        case C::articulationChanged:
            // Runs before the panel is looked up, so the keyboard mode is synchronised even when
            // there is no main panel.
            syncKeyboard();
            if (auto* main = editor.getMainPanel())
                main->updateArticulationButtons();
            editor.repaintInstrumentBody();
            break;

        case C::instrumentViewChanged:
            editor.repaintInstrumentBody();
            break;

        case C::stringAssignmentChanged:
            if (auto* riff = editor.getRiffPage())
                riff->updateStringAssignmentMarker();
            if (auto* main = editor.getMainPanel())
                main->updateStringAssignmentMarker();
            break;

        case C::keyboardDisplayChanged:
            syncKeyboard();
            if (auto* main = editor.getMainPanel())
                main->repaintKeyboardViewport();
            break;

        case C::stateRestored:
            if (auto* settings = editor.getSettingsWindow())
                settings->repaint();
            if (editor.getSampleEditorWindow() != nullptr)
                editor.closeSampleEditorWindow();
            break;

        case C::riffPageRepaint:
            if (auto* riff = editor.getRiffPage())
                riff->repaint();
            break;

        default:
            break;
    }
}

void KQEditorUpdateTarget::applyUpdateCode (EditorUpdateCode code, const KQEditorUpdateFacts& facts)
{
    applyEditorUpdateCode (code, *this, facts);
}
