#pragma once

// The combo-box kinds the look-and-feels tell apart. The boxes' own painting and parameter binding come with
// the combo boxes themselves; these are the classes the look-and-feels test for.

#include <juce_gui_basics/juce_gui_basics.h>

/** A skinned chooser: its label is drawn in the interface language's font. */
class KQSimpleComboBox : public juce::ComboBox
{
public:
    explicit KQSimpleComboBox (const juce::String& name = {}) : juce::ComboBox (name) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQSimpleComboBox)
};

/** The chooser that draws its selected item's picture and gives its label no area. */
class KQComboBoxV1 : public KQSimpleComboBox
{
public:
    explicit KQComboBoxV1 (const juce::String& name = {}) : KQSimpleComboBox (name) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQComboBoxV1)
};
