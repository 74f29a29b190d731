#pragma once

// The question every preset view asks before a load replaces unsaved changes. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

/** OK/Cancel options with the warning icon, the translated "Warning" title and "PresetUnsavedWarning"
    message, and the translated "OK" and "Cancel" buttons, shown over `associatedComponent`. Show it with
    juce::AlertWindow::showAsync: result 1 is OK; anything else, the close button included, keeps the
    unsaved work. */
juce::MessageBoxOptions makeUnsavedPresetWarning (juce::Component* associatedComponent);
