#pragma once

// The kit's look-and-feels. The kit draws its widgets mostly from picture strips, so these switch JUCE's
// default widget painting off where pictures take its place, pick the kit's fonts and colours, and draw what
// has no picture: popup menus, balloon tooltips, scroll-bar thumbs, table headers, window title buttons and
// text-editor colours. Each class is used through one shared instance. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

/** The default of nearly every kit widget and panel: dark panels, light text. */
class KQLookAndFeelV1 : public juce::LookAndFeel_V3
{
public:
    /** Sets the colours and loads the popup-menu tick picture. */
    KQLookAndFeelV1();

    /** The value font and colour of text sliders without their own. */
    virtual juce::Font getTextSliderFont();
    virtual juce::Colour getTextSliderColour();

    //==============================================================================
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override { return 15; }

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&) override {}
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    void drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) override {}
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider::SliderStyle,
                           juce::Slider&) override {}
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int, int, int, int, const juce::Image*,
                                     bool) override {}

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    //==============================================================================
    /** The font of one popup-menu item text: the look-and-feel's menu font, replaced by the language's menu
        face (Helvetica 14, or FZHei 14 for text with non-ASCII bytes in Chinese) when a language is chosen. */
    juce::Font getPopupMenuFontForText (const juce::String& text);

    /** The tooltip balloon for a window of w x h with its notch at quadrant `corner` (0 below-right of the
        mouse, 1 below-left, 2 above-right, 3 above-left); any other corner gives an empty path. */
    static juce::Path createTooltipBalloon (int corner, float w, float h);

    /** The thumb rectangle drawScrollbar fills. */
    static juce::Rectangle<int> scrollbarThumb (const juce::ScrollBar&, bool vertical, int thumbStart, int thumbSize);

    /** The thumb colour, 20 % towards white while hovered (truncated per channel, alpha kept). */
    static juce::Colour hoveredThumbColour (juce::Colour thumb) noexcept;

    int getTooltipCorner() const noexcept { return tooltipCorner; }

    juce::Image tickImage;

protected:
    juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour) const;

    int tooltipCorner = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQLookAndFeelV1)
};

/** A V1 whose combo boxes show no text label: the box paints its own text. */
class KQLookAndFeelNoLabel : public KQLookAndFeelV1
{
public:
    KQLookAndFeelNoLabel() = default;

    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQLookAndFeelNoLabel)
};

/** The light dialogs: floating windows, tables, settings pages, preset browsers, save dialogs and alerts. */
class KQLookAndFeelWhite : public KQLookAndFeelV1
{
public:
    KQLookAndFeelWhite();

    juce::Font getTextSliderFont() override;
    juce::Colour getTextSliderColour() override;

    std::unique_ptr<juce::DropShadower> createDropShadowerForComponent (juce::Component&) override;
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>&, juce::Colour, bool, bool) override {}
    int getAlertBoxWindowFlags() override { return 0; }
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void preparePopupMenuWindow (juce::Component&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&) override {}
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW, int titleBarH,
                                        juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;
    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;
    void drawStretchableLayoutResizerBar (juce::Graphics&, int w, int h, bool isVerticalBar, bool isMouseOver,
                                          bool isMouseDragging) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQLookAndFeelWhite)
};

/** The white look's maximise button: two strips of two frames (normal, hovered), one for each toggle state,
    drawn at 1:1. A click toggles it; it is bound to no parameter. */
class KQDualStateButton : public juce::ToggleButton
{
public:
    /** Keeps the position and takes the off strip's width and half its height. */
    KQDualStateButton (juce::Button::Listener* listener, const juce::Image& offImage, const juce::Image& onImage);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Image offImage, onImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQDualStateButton)
};

/** The shared instances, built on first call and kept until the library is unloaded; never null. */
KQLookAndFeelV1* getLookAndFeelV1();
KQLookAndFeelNoLabel* getLookAndFeelNoLabel();
KQLookAndFeelWhite* getLookAndFeelWhite();
