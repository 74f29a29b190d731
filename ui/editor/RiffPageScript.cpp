/*
 * Splits a step into a name and an argument, runs the matching branch against the live riff panel,
 * and answers with a one-line account of the panel's state. While a step runs, the panel's three
 * dialog hooks are replaced, so a question cannot hold up the script and a notice turns into a
 * failure. The hooks are put back when the step returns.
 */
#include "ui/editor/RiffPageScript.h"

#include "riffer/KQRiffer.h"
#include "riffer/RiffEditController.h"
#include "ui/editor/KQRiffPanel.h"
#include "ui/editor/Zev2AudioProcessorEditor.h"
#include "ui/riffer/RiffMapBase.h"
#include "ui/riffer/RiffViewer.h"

#include <limits>

namespace
{
// Reads the panel as it stands at the moment of the call; the title is the label's text, not a
// value from the riffer.
juce::String describe (KQRiffPanel& panel)
{
    auto& riffer = panel.getRiffer();
    const auto notes = riffer.getContent().collectNotesFromLanes (true, false, true);
    auto& player = riffer.getPlayer();
    return juce::String ((int) notes.size()) + " notes, title \"" + panel.titleLabel->getText() + "\", "
           + (player.isPlaying() ? "playing" : "stopped") + " at tick " + juce::String (player.getCurrentTick())
           + ", history " + juce::String (riffer.getEditController().getHistoryPosition());
}

/** The panel's questions answered with OK and its notices kept for the step's result, while the step runs. */
struct ScriptedAnswers
{
    // The original hooks are copied before they are replaced. The notice hook captures this
    // object, so it must stay where it is and the hooks must be restored before it goes.
    explicit ScriptedAnswers (KQRiffPanel& p) : panel (p), ask (p.askQuestion), notice (p.showNotice), choose (p.chooseFile)
    {
        panel.askQuestion = [] (const juce::String&, const juce::String&, bool, std::function<void (int)> done) { done (1); };
        panel.showNotice = [this] (const juce::String&, const juce::String& message) { notices.add (message); };
        // An empty file is what a cancelled JUCE chooser gives. The steps pass their files
        // directly and need no chooser.
        panel.chooseFile = [] (const juce::String&, const juce::String&, bool, std::function<void (const juce::File&)> done) { done ({}); };
    }
    // Runs on the early returns of a step as well, so no path leaves the panel with the scripted
    // hooks.
    ~ScriptedAnswers()
    {
        panel.askQuestion = ask;
        panel.showNotice = notice;
        panel.chooseFile = choose;
    }

    KQRiffPanel& panel;
    decltype (KQRiffPanel::askQuestion) ask;
    decltype (KQRiffPanel::showNotice) notice;
    decltype (KQRiffPanel::chooseFile) choose;
    juce::StringArray notices;
};
} // namespace

RiffPageStepResult runRiffPageStep (Zev2AudioProcessorEditor& editor, const juce::String& step)
{
    auto* panel = editor.getRiffPanel();
    if (panel == nullptr || ! panel->isShowing())
        return { false, "the riff page is not open" };

    // Only the first space separates, so "import my riff.mid" gives "import" and "my riff.mid". A
    // step without a space has an empty argument.
    const auto name = step.upToFirstOccurrenceOf (" ", false, false).trim();
    const auto argument = step.fromFirstOccurrenceOf (" ", false, false).trim();
    // Worked out for every step, though only the file steps use it. A relative path is resolved
    // first because juce::File expects an absolute one.
    const juce::File file = juce::File::isAbsolutePath (argument) ? juce::File (argument)
                                                                 : juce::File::getCurrentWorkingDirectory().getChildFile (argument);
    auto& riffer = panel->getRiffer();
    auto& edits = riffer.getEditController();
    ScriptedAnswers answers (*panel);
    bool done = true;
    juce::String extra;

    if (name == "import")
        done = panel->importChosenMidiFile (file);
    else if (name == "open")
        done = panel->loadRiffPreset (file.getFullPathName());
    else if (name == "save")
        done = panel->saveRiffAs (file);
    else if (name == "export-mid" || name == "export-wav")
        done = panel->exportToChosenFile (name == "export-mid" ? 0 : 1, file);
    else if (name == "host-sync")
    {
        // Any argument other than "on" means off. The button is clicked only when its state
        // differs, and the click is posted, so this step's own result may still describe the state
        // before it.
        const bool on = argument == "on";
        if (panel->hostSyncButton->getToggleState() != on)
            panel->hostSyncButton->triggerClick();
    }
    else if (name == "select-first")
    {
        const auto notes = riffer.getContent().collectNotesFromLanes (true, false, true);
        RiffNotePtr first;
        // With a strict comparison the first note collected wins a tie: for ticks 480, 0, 0 it is
        // the second one.
        for (const auto& n : notes)
            if (first == nullptr || n->begin < first->begin)
                first = n;
        if (first == nullptr)
            return { false, "the riff has no note" };
        auto& selection = panel->getViewer().getSelection();
        selection.clearAll();
        selection.selectNote (true, false, first);
        panel->updateInspector (true, false);
        // As a click on it would find it: the note's row in the middle of the view.
        auto& map = panel->getViewer().getActiveMap();
        // Puts the top of the note's lane at mid-view, but never scrolls above 0: in a view 300
        // high, a lane at 500 scrolls to 350 and one at 100 to 0.
        if (auto* view = map.getViewport())
            map.scrollToY (juce::jmax (0, map.getLaneNoteBounds (first->pitchIndex).getStart() - view->getHeight() / 2));
        extra = "note at tick " + juce::String (first->begin) + ", velocity " + juce::String (first->velocity);
    }
    else if (name == "velocity")
    {
        auto& slider = *panel->velocitySlider;
        if (! slider.isShowing() || ! slider.isEnabled())
            return { false, "the inspector shows no velocity" };
        // One drag, as the mouse makes it: one history entry.
        auto* listener = dynamic_cast<juce::Slider::Listener*> (slider.getParentComponent());
        if (listener != nullptr)
            listener->sliderDragStarted (&slider);
        // Sent synchronously so that the change falls between the start and the end of the drag.
        // If the parent is no slider listener, the value is still set, without the drag around it.
        slider.setValue (argument.getDoubleValue(), juce::sendNotificationSync);
        if (listener != nullptr)
            listener->sliderDragEnded (&slider);
        extra = "last entry \"" + edits.getTransactionName (edits.getHistoryPosition() - 1) + "\"";
    }
    else if (name == "undo-all" || name == "undo")
    {
        const int wanted = name == "undo" ? argument.getIntValue() : std::numeric_limits<int>::max();
        int steps = 0;
        // Stops when the history has nothing left to undo. "undo 5" with three entries undoes
        // three and reports failure, and those three stay undone.
        while (steps < wanted && edits.undo())
            ++steps;
        done = name == "undo-all" || steps == wanted;
        extra = juce::String (steps) + " undone";
    }
    else if (name != "status")
        return { false, "no such step: " + name };

    auto text = describe (*panel);
    if (extra.isNotEmpty())
        text << "; " << extra;
    // A notice fails the step even if its branch succeeded. Line breaks in it become spaces to
    // keep the answer on one line.
    if (! answers.notices.isEmpty())
        return { false, text + "; " + answers.notices.joinIntoString ("; ").replaceCharacters ("\n", " ") };
    return { done, text };
}
