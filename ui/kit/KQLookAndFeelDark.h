#pragma once

// The kit's dark look-and-feel, used only by labels: their in-place editors, the editors' context menus and
// scroll bars, and tooltips shown under them. It sits directly on LookAndFeel_V3 and brings back some of
// LookAndFeel_V2's shapes (the rounded scroll-bar slot, the bevelled editor outline, the title bar).
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class KQLookAndFeel : public juce::LookAndFeel_V3
{
public:
    KQLookAndFeel();

    bool areScrollbarButtonsVisible() override { return true; }
    void drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int width, int height, int buttonDirection,
                              bool isScrollbarVertical, bool isMouseOverButton, bool isButtonDown) override;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override { return 12; }

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW, int titleBarH,
                                        juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;

    /** The slot and thumb of a scroll bar of that size (the thumb empty when its size is not positive). */
    struct ScrollbarShape
    {
        juce::Rectangle<float> slot, thumb;
        float slotCorner, thumbCorner;
    };
    static ScrollbarShape scrollbarShape (int x, int y, int width, int height, bool vertical, int thumbStart, int thumbSize);

    /** The text of a plain tooltip: centred, 13 pt, balanced lines at most 400 wide. */
    static juce::TextLayout layoutPlainTooltipText (const juce::String& text, juce::Colour colour);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQLookAndFeel)
};

/** The shared instance, built on first call; never null. */
KQLookAndFeel* getLookAndFeelDark();
