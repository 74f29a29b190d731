#pragma once

// The kit's text displays: a skinnable value label with prefix and suffix that edits numbers in the dark
// look, a plain label whose screen-reader name joins its title and text, and a light read-only text that
// passes clicks to its parent and reads as "caption:text". Message thread only.

#include "ui/kit/KQImageControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The characters the kit's number editors accept. */
inline constexpr const char* kNumberCharacters = "-0123456789.";

/** A value shown between a prefix and a suffix; its owner may make it editable. */
class KQLabel : public juce::Label,
                public KQImageControl
{
public:
    KQLabel (const juce::String& suffix, const juce::String& labelText);

    /** Shows prefix + value + suffix with the given notification; the editor later shows the value alone. */
    void setValueText (const juce::String& value, juce::NotificationType notification);

    void paint (juce::Graphics&) override;

    /** Called before Return or a loss of focus commits the editor. */
    virtual void textAboutToCommit() {}

    juce::String prefix, suffix, valueText;

protected:
    void editorShown (juce::TextEditor*) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQLabel)
};

/** Describes a label to screen readers: its title joined to its text, its text as a read-only value. */
class LabelAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit LabelAccessibilityHandler (juce::Label& label);

    juce::String getTitle() const override;
    juce::String getHelp() const override;
    juce::AccessibleState getCurrentState() const override;

    class LabelValueInterface : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit LabelValueInterface (juce::Label& l) : label (l) {}
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return label.getText(); }
        void setValueAsString (const juce::String&) override {}

    private:
        juce::Label& label;
    };

private:
    juce::Label& label;
};

class KQSimpleLabel : public juce::Label
{
public:
    KQSimpleLabel (const juce::String& componentName, const juce::String& labelText);

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQSimpleLabel)
};

/** Read-only text in one font, colour and justification; Chinese text is drawn in the Chinese face. */
class ReadonlyLabelAccessible : public juce::Component
{
public:
    ReadonlyLabelAccessible (const juce::Font& font, juce::Colour colour, juce::Justification justification);

    /** The caption is given without its colon. */
    void setText (const juce::String& caption, const juce::String& text);

    /** What a screen reader reads: caption + ":" + text. */
    juce::String getAccessibleText() const { return caption + ":" + text; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    class LabelAccessibilityHandler : public juce::AccessibilityHandler
    {
    public:
        explicit LabelAccessibilityHandler (ReadonlyLabelAccessible& owner);
        juce::String getTitle() const override;

        class LabelValueInterface : public juce::AccessibilityTextValueInterface
        {
        public:
            explicit LabelValueInterface (ReadonlyLabelAccessible& o) : owner (o) {}
            bool isReadOnly() const override { return true; }
            juce::String getCurrentValueAsString() const override { return owner.getAccessibleText(); }
            void setValueAsString (const juce::String&) override {}

        private:
            ReadonlyLabelAccessible& owner;
        };

    private:
        ReadonlyLabelAccessible& owner;
    };

    juce::Font font;
    juce::Colour colour;
    juce::Justification justification;
    juce::String caption, text;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadonlyLabelAccessible)
};
