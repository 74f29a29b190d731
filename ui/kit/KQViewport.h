#pragma once

// A viewport without scroll bars of its own: the owner places one horizontal and/or one vertical scroll bar
// anywhere (several viewports may share them) and routes their movements to scrollBarMoved. The bars' range
// starts are the view position; the viewed component is moved only by the bars and by setContentComponent.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class KQViewport;

/** A component shown in a KQViewport; it reaches back to scroll itself. */
class KQViewPortContentComponent : public juce::Component
{
public:
    KQViewPortContentComponent();

    void setViewport (KQViewport* v) noexcept { viewport = v; }
    KQViewport* getViewport() const noexcept { return viewport; }

    /** Scroll so that the view starts at x (or y), held to the last full view and never below 0. */
    void scrollToX (int x);
    void scrollToY (int y);

private:
    KQViewport* viewport = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQViewPortContentComponent)
};

class KQViewport : public juce::Component,
                   public juce::ScrollBar::Listener
{
public:
    /** The viewed component is required; either bar may be null. None is owned. */
    KQViewport (KQViewPortContentComponent* viewed, juce::ScrollBar* horizontal, juce::ScrollBar* vertical);

    void paint (juce::Graphics&) override;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

    /** Replaces the viewed component (the old one stays alive for its owner); needs both scroll bars. */
    void setContentComponent (KQViewPortContentComponent* component);

    /** Called repeatedly while the user drags near or beyond an edge; coordinates relative to the viewport. */
    void autoScroll (int x, int y);
    void autoScrollHorizontally (int x);

    /** The automatic scrolling's step along one axis: towards the start negative, towards the end positive,
        at most 30 pixels and never past the viewed component's ends. */
    static int edgeStep (int p, int length, int viewPosition, int contentLength);

    KQViewPortContentComponent* getViewedComponent() const noexcept { return viewedComponent; }
    juce::ScrollBar* getHorizontalScrollBar() const noexcept { return horizontalScrollBar; }
    juce::ScrollBar* getVerticalScrollBar() const noexcept { return verticalScrollBar; }
    int getViewPositionX() const noexcept;
    int getViewPositionY() const noexcept;
    juce::Point<int> getViewPosition() const noexcept { return { getViewPositionX(), getViewPositionY() }; }
    bool canScrollHorizontally() const noexcept;
    bool canScrollVertically() const noexcept;

private:
    KQViewPortContentComponent* viewedComponent;
    juce::ScrollBar* horizontalScrollBar;
    juce::ScrollBar* verticalScrollBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQViewport)
};
