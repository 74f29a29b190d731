/*
 * Shows one content component through a window-sized area and lets the scroll bars alone decide
 * its position. Scroll requests, whether from the content or from a drag near an edge, set a bar's
 * range start with a synchronous notification; scrollBarMoved then turns that start into a
 * negative content position. The view position is read back from the content, so it has no second
 * copy that could disagree. This needs the owner to route both bars' movements here, as the
 * constructor does not register the viewport as their listener.
 */
#include "ui/kit/KQViewport.h"

KQViewPortContentComponent::KQViewPortContentComponent() { setOpaque (true); }

void KQViewPortContentComponent::scrollToY (int y)
{
    if (viewport == nullptr || viewport->getVerticalScrollBar() == nullptr)
        return;
    auto* bar = viewport->getVerticalScrollBar();
    int start = y;
    // The bar's length stands for the visible height. With content 500 high and a bar of 200, y =
    // 400 would end at 600, so the start becomes 300; content shorter than the bar starts at 0.
    if (y + bar->getHeight() > getHeight())
        start = juce::jmax (0, getHeight() - bar->getHeight());
    // Synchronous, so the bar's listeners have run before this returns.
    bar->setCurrentRangeStart (start, juce::sendNotificationSync);
}

void KQViewPortContentComponent::scrollToX (int x)
{
    if (viewport == nullptr || viewport->getHorizontalScrollBar() == nullptr)
        return;
    auto* bar = viewport->getHorizontalScrollBar();
    int start = x;
    if (x + bar->getWidth() > getWidth())
        start = juce::jmax (0, getWidth() - bar->getWidth());
    bar->setCurrentRangeStart (start, juce::sendNotificationSync);
}

//==============================================================================
KQViewport::KQViewport (KQViewPortContentComponent* viewed, juce::ScrollBar* horizontal, juce::ScrollBar* vertical)
    : viewedComponent (viewed), horizontalScrollBar (horizontal), verticalScrollBar (vertical)
{
    if (viewedComponent != nullptr)
    {
        addAndMakeVisible (viewedComponent);
        viewedComponent->setViewport (this);
        viewedComponent->setTopLeftPosition (0, 0);
    }
    // Clicks on bare viewport area fall through to what lies behind; the content still gets its
    // own.
    setInterceptsMouseClicks (false, true);
    setOpaque (true);
}

void KQViewport::paint (juce::Graphics& g)
{
    if (isOpaque())
        g.fillAll (juce::Colour (0xff282828));
}

void KQViewport::scrollBarMoved (juce::ScrollBar* bar, double)
{
    if (bar == nullptr || viewedComponent == nullptr)
        return;
    // Each bar changes one coordinate and keeps the other. The range start is cut to whole pixels:
    // 12.7 places the content at -12.
    if (bar == horizontalScrollBar)
        viewedComponent->setTopLeftPosition (-(int) bar->getCurrentRangeStart(), viewedComponent->getY());
    else if (bar == verticalScrollBar)
        viewedComponent->setTopLeftPosition (viewedComponent->getX(), -(int) bar->getCurrentRangeStart());
}

void KQViewport::setContentComponent (KQViewPortContentComponent* component)
{
    if (viewedComponent != nullptr)
        removeChildComponent (viewedComponent);
    viewedComponent = component;
    if (viewedComponent == nullptr)
        return;
    viewedComponent->setViewport (this);
    addAndMakeVisible (viewedComponent);
    // Both bars must be there; a missing one counts as the start.
    const int x = horizontalScrollBar != nullptr ? (int) horizontalScrollBar->getCurrentRangeStart() : 0;
    const int y = verticalScrollBar != nullptr ? (int) verticalScrollBar->getCurrentRangeStart() : 0;
    // A new content component takes over the place the bars already show, since the bars do not
    // move here and so send no message.
    viewedComponent->setTopLeftPosition (-x, -y);
}

int KQViewport::getViewPositionX() const noexcept { return viewedComponent != nullptr ? -viewedComponent->getX() : 0; }
int KQViewport::getViewPositionY() const noexcept { return viewedComponent != nullptr ? -viewedComponent->getY() : 0; }

bool KQViewport::canScrollHorizontally() const noexcept
{
    // Content that starts at 0 and fits exactly gives false; one pixel beyond either edge gives
    // true.
    return viewedComponent != nullptr && (viewedComponent->getX() < 0 || viewedComponent->getRight() > getWidth());
}

bool KQViewport::canScrollVertically() const noexcept
{
    return viewedComponent != nullptr && (viewedComponent->getY() < 0 || viewedComponent->getBottom() > getHeight());
}

// The start zone is p up to 9, the end zone begins at length - 10, and the step grows with the
// depth into the zone. At p = 9 it is -1; at p = -25 the depth of 35 is cut to -30, or to -12 if
// only 12 pixels are left. With length 200, p = 205, content 500 and view position 290, the depth
// is 15 but 10 pixels remain, so the step is 10.
int KQViewport::edgeStep (int p, int length, int viewPosition, int contentLength)
{
    int step = 0;
    if (p <= 9)
        step = -juce::jmin (30, 10 - p, viewPosition);
    else if (p >= length - 10)
        step = juce::jmin (30, p - (length - 10), juce::jmax (0, contentLength - length - viewPosition));
    return step;
}

void KQViewport::autoScrollHorizontally (int x)
{
    if (horizontalScrollBar == nullptr || viewedComponent == nullptr || ! canScrollHorizontally())
        return;
    const int step = edgeStep (x, getWidth(), getViewPositionX(), viewedComponent->getWidth());
    if (step != 0)
        horizontalScrollBar->setCurrentRangeStart (getViewPositionX() + step, juce::sendNotificationSync);
}

void KQViewport::autoScroll (int x, int y)
{
    if (viewedComponent == nullptr)
        return;
    // The axes are handled independently, so a drag into a corner scrolls both in one call, and an
    // axis without a bar or with nothing hidden is left alone.
    if (horizontalScrollBar != nullptr && canScrollHorizontally())
        if (const int step = edgeStep (x, getWidth(), getViewPositionX(), viewedComponent->getWidth()); step != 0)
            horizontalScrollBar->setCurrentRangeStart (getViewPositionX() + step, juce::sendNotificationSync);
    if (verticalScrollBar != nullptr && canScrollVertically())
        if (const int step = edgeStep (y, getHeight(), getViewPositionY(), viewedComponent->getHeight()); step != 0)
            verticalScrollBar->setCurrentRangeStart (getViewPositionY() + step, juce::sendNotificationSync);
}
