#pragma once

// The kit's drop-down choosers: a box drawn from a skin (outline, fill and an arrow strip at the right edge),
// a box that draws its own text and can show another text while disabled, a box bound to a parameter (item id
// = value + 1), and a bound box drawn wholly by itself as item pictures or centred text. Item lists, ids and
// the reaction to comboBoxChanged belong to the owning panels, which write the parameter (id - 1).
// Message thread only.

#include "ui/kit/KQBoundWidget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class KQParameterList;

/** A skinned chooser in the kit's default look; its label is drawn in the interface language's font. The skin
    is a strip at double resolution, twice as wide as the arrow area: three frames (normal, hovered, open) when
    it is six box heights high, two (normal, open) when four. */
class KQSimpleComboBox : public juce::ComboBox
{
public:
    KQSimpleComboBox (juce::ComboBox::Listener* listener, const void* imageData, int imageSize, bool filledStyle);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The box's child label (the selected text). */
    juce::Label* getTextLabel() const;

    juce::Image backgroundImage;
    bool hovered = false;
    const bool filledStyle;

protected:
    /** The skin and hover painting shared by the kinds of box. */
    void paintSkin (juce::Graphics&);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQSimpleComboBox)
};

/** Screen readers see the box as a combo box named by its title (else its tooltip, else its text) whose
    read-only value is the shown text; press and show-menu open the pop-up. */
class ComboBoxAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit ComboBoxAccessibilityHandler (KQSimpleComboBox& box);

    juce::String getTitle() const override;
    juce::String getHelp() const override;
    juce::AccessibleState getCurrentState() const override;

private:
    KQSimpleComboBox& box;
};

/** Draws the selected text itself; while disabled it shows customText instead and no background. */
class KQSimpleCustomComboBox : public KQSimpleComboBox
{
public:
    KQSimpleCustomComboBox (juce::ComboBox::Listener* listener, const void* imageData, int imageSize);

    void paint (juce::Graphics&) override;

    /** Takes effect at the next repaint. */
    void setCustomText (const juce::String& text) { customText = text; }

    juce::String customText;
    int textInset = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQSimpleCustomComboBox)
};

/** A chooser bound to a parameter: item id = truncated value + 1. Ctrl-click selects the default. */
class FXComboBox : public KQSimpleComboBox,
                   public KQBoundWidget
{
public:
    FXComboBox (juce::ComboBox::Listener* listener, const void* imageData, int imageSize, KQParameterList* list,
                int index);

    void mouseDown (const juce::MouseEvent&) override;
    void parameterChanged() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXComboBox)
};

/** A bound chooser drawn wholly by itself: the selected item's picture, or its text centred (translation keys
    translated). Right-click or Alt opens the automation window of a learnable parameter. */
class KQComboBoxV1 : public FXComboBox
{
public:
    KQComboBoxV1 (juce::ComboBox::Listener* listener, const void* imageData, int imageSize, KQParameterList* list,
                  int index);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The text shown in text mode for a label text: keys ("__...") translated, falling back to the key's
        "Win" form when the key itself has no translation. */
    static juce::String shownText (const juce::String& labelText);

    /** Picture i belongs to item id i + 1. */
    std::vector<juce::Image> itemImages;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQComboBoxV1)
};
