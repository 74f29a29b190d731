#pragma once

// The frames of the plug-in's dialogs and floating windows: a component that moves a target when dragged,
// the white dialog panel with its shadow, header band and optional footer band, the borderless floating window
// in the white look, the skinned corner resizer and a picture shown at half size that ignores the mouse.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

/** Moves its target (itself when none is given) so that the pressed point stays under the mouse. */
class DraggableComponent : public juce::Component
{
public:
    explicit DraggableComponent (juce::Component* target = nullptr);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    juce::Component* getDragTarget() const noexcept { return dragTarget; }

private:
    juce::ComponentDragger dragger;
    juce::Component* dragTarget;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableComponent)
};

/** The white dialog panel: a rounded white body inside a 10-pixel shadow margin, a grey header band and,
    when asked for, a footer band. Named "settings", it shows the settings window's warm inner panel. */
class WhiteComponent : public DraggableComponent
{
public:
    WhiteComponent (juce::Component* dragTarget, bool showFooter);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::DropShadow dropShadow { juce::Colours::black, 10, {} };
    const bool showFooter;
    juce::Path headerPath, footerPath;
    juce::Colour bodyColour { 0xffffffff };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WhiteComponent)
};

/** The borderless floating window of the white look. Escape and the close button hide it (and end a modal
    state with 0); it is never deleted by closing, so reopening shows the same window. */
class KQWindowWhite : public juce::DocumentWindow
{
public:
    /** Without `onDesktop` the window is built off the desktop (headless tests); whoever shows it adds it. */
    explicit KQWindowWhite (const juce::String& title, bool onDesktop = true);
    ~KQWindowWhite() override;

    bool keyPressed (const juce::KeyPress&) override;
    juce::BorderSize<int> getBorderThickness() override;
    juce::BorderSize<int> getContentComponentBorder() override;
    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQWindowWhite)
};

/** The bottom-right resize handle: its normal picture, or its hover picture while the mouse is over it. */
class CornerResizer : public juce::ResizableCornerComponent
{
public:
    CornerResizer (juce::Component* componentToResize, juce::ComponentBoundsConstrainer* boundsConstrainer);

    void paint (juce::Graphics&) override;

    juce::Image image;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CornerResizer)
};

/** One picture at half its size; clicks go through it to what lies below. */
class KQSimpleImageComponent : public juce::Component
{
public:
    explicit KQSimpleImageComponent (const juce::Image& image);

    void paint (juce::Graphics&) override;

    juce::Image image;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQSimpleImageComponent)
};
