#pragma once
// Steps a user takes on the editor's riff page, by name, for hosts that drive the built plug-in from a script
// (zevhost --riff-page): each step goes through the panel's own controls and handlers, as a click or a typed
// value would, so the history, the title and the inspector follow as they do for the user.

#include <juce_core/juce_core.h>

class Zev2AudioProcessorEditor;

struct RiffPageStepResult
{
    bool ok = false;
    /** What the step did (counts, the title, a position), or why it could not. */
    juce::String text;
};

/** Runs one step on the editor's riff page, which must be open. Steps:
    "import FILE" (a MIDI file), "open FILE" (a riff file), "save FILE", "export-mid FILE", "export-wav FILE",
    "host-sync on|off", "select-first" (the earliest note, into the inspector and the view), "velocity V" (the inspector's
    velocity, as one drag), "undo N" (N history entries), "undo-all", "status". Questions are answered with OK and notices fail the step. The title and the
    inspector refresh asynchronously: a "status" after the host's message loop ran shows them. Message thread. */
RiffPageStepResult runRiffPageStep (Zev2AudioProcessorEditor& editor, const juce::String& step);
