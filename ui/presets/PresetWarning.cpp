/*
 * Only builds the options of the unsaved-changes question and shows nothing. OK must stay the
 * first button added, because JUCE answers 1 for it.
 */
#include "ui/presets/PresetWarning.h"

#include "core/base/Language.h"

juce::MessageBoxOptions makeUnsavedPresetWarning (juce::Component* associatedComponent)
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::WarningIcon)
        .withTitle (translateKey ("Warning"))
        .withMessage (translateKey ("PresetUnsavedWarning"))
        .withButton (translateKey ("OK"))
        .withButton (translateKey ("Cancel"))
        .withAssociatedComponent (associatedComponent);
}
