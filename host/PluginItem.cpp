/*
 * Provides plug-in items, drawn as list lines or thumbnails, that share one selection. Each item
 * adds itself and its path to the PluginItemSelection on construction, so both lists use the same
 * index, and selecting one item clears the one before. A double click, the Return key and the
 * accessibility press action all call onDoubleClick and then select the item, while a drag carries
 * the plug-in's path. Items hold the selection by pointer, so it must outlast their use of it.
 */
#include "host/PluginItem.h"

#include "host/HostFonts.h"
#include "ui/kit/KQImageControl.h"

#include <algorithm>

namespace tessary
{
void PluginItemSelection::select (PluginItem* item)
{
    const auto found = std::find (items.begin(), items.end(), item);
    if (found == items.end())
        return;
    const int index = (int) (found - items.begin());
    if (index == selectedIndex)
        return;
    if (auto* previous = getSelected(); previous != nullptr && previous->isSelected())
        previous->setSelected (false);
    // setSelected changes only the item itself, so the index is kept here. Going from item 2 to
    // item 5 clears 2, stores 5 and then marks 5.
    selectedIndex = index;
    item->setSelected (true);
}

void PluginItemSelection::selectByPath (const juce::String& path)
{
    // Gives the first match, or -1 for an unknown path, which leaves the selection as it was. The
    // comparison is case-sensitive.
    const int index = paths.indexOf (path);
    if (index < 0 || index == selectedIndex || index >= (int) items.size())
        return;
    if (auto* previous = getSelected())
        previous->setSelected (false);
    selectedIndex = index;
    items[(size_t) index]->setSelected (true);
}

PluginItem* PluginItemSelection::getSelected() const noexcept
{
    // An index outside the list means that nothing is selected.
    return selectedIndex >= 0 && selectedIndex < (int) items.size() ? items[(size_t) selectedIndex] : nullptr;
}

//==============================================================================
PluginItem::PluginItem (const juce::String& text, const juce::String& path, PluginItemSelection& s)
    : displayText (text), pluginPath (path), selection (&s)
{
    selection->items.push_back (this);
    selection->paths.add (pluginPath);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle (displayText);
    setWantsKeyboardFocus (true);
}

void PluginItem::setSelected (bool shouldBeSelected)
{
    if (shouldBeSelected == selected)
        return;
    selected = shouldBeSelected;
    repaint();
    // JUCE may have no handler for the item, for example while it is not in a window on screen.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

bool PluginItem::isCurrentPlugin() const
{
    // An item without a path never counts as current, even when the owner's current path is empty
    // too.
    return owner != nullptr && pluginPath.isNotEmpty() && owner->getCurrentPluginPath() == pluginPath;
}

void PluginItem::mouseEnter (const juce::MouseEvent&)
{
    // A selected item already has the highlight, so it does not track hovering.
    if (selected)
        return;
    hovered = true;
    repaint();
}

void PluginItem::mouseExit (const juce::MouseEvent&)
{
    if (! hovered)
        return;
    hovered = false;
    repaint();
}

void PluginItem::mouseDown (const juce::MouseEvent&)
{
    if (selected)
        return;
    hovered = false;
    selection->select (this);
}

void PluginItem::mouseDrag (const juce::MouseEvent& e)
{
    if (selectable)
        selection->select (this);
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr || container->isDragAndDropActive())
        return;
    // A few pixels of movement first, so that the press of a double click starts no drag.
    if (e.getDistanceFromDragStart() < 4)
        return;
    container->startDragging (juce::var (pluginPath), this);
    // Must follow startDragging, since it replaces the image of the drag now running.
    container->setCurrentDragImage (juce::ScaledImage (createComponentSnapshot (getLocalBounds(), true, 1.0f), 1.0));
}

void PluginItem::mouseDoubleClick (const juce::MouseEvent&)
{
    // The callback runs first and the item is used again afterwards, so the callback must not
    // delete it.
    if (onDoubleClick)
        onDoubleClick (this);
    if (selectable)
        selection->select (this);
}

bool PluginItem::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::returnKey)
        return false;
    if (onDoubleClick)
        onDoubleClick (this);
    if (selectable)
        selection->select (this);
    // True marks Return as handled; other keys go on to the parent.
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> PluginItem::createAccessibilityHandler()
{
    juce::AccessibilityActions actions;
    // Does the same as Return, so that a screen reader can trigger the double-click action.
    actions.addAction (juce::AccessibilityActionType::press, [this]
    {
        if (onDoubleClick)
            onDoubleClick (this);
        if (selectable)
            selection->select (this);
    });
    actions.addAction (juce::AccessibilityActionType::focus, [this] { grabKeyboardFocus(); });
    struct Handler : juce::AccessibilityHandler
    {
        Handler (PluginItem& i, juce::AccessibilityActions a)
            : juce::AccessibilityHandler (i, juce::AccessibilityRole::listItem, std::move (a)), item (i) {}
        juce::AccessibleState getCurrentState() const override
        {
            auto state = juce::AccessibilityHandler::getCurrentState().withSelectable();
            return item.isSelected() ? state.withSelected() : state;
        }
        juce::String getTitle() const override { return item.getDisplayText(); }
        juce::String getHelp() const override { return TRANS ("Double-click or press Return to load"); }
        PluginItem& item;
    };
    return std::make_unique<Handler> (*this, std::move (actions));
}

//==============================================================================
PluginListItem::PluginListItem (const juce::String& text, const juce::String& path, PluginItemSelection& s)
    : PluginItem (text, path, s), font (getBaseFont (16.0f))
{
}

void PluginListItem::paint (juce::Graphics& g)
{
    if (isCurrentPlugin())
        g.fillAll (juce::Colour (0xff00b0ec));
    // Painted second, so a hovered or selected item that is also the current plug-in shows this
    // colour and not the one beneath.
    if (hovered || selected)
        g.fillAll (juce::Colour (0xff006088));
    g.setColour (juce::Colour (0xffb4b4b4));
    // Centres the 6-pixel dot: a height of 20 puts it from 7 to 13.
    g.fillEllipse (0.0f, (float) (getHeight() / 2 - 3), 6.0f, 6.0f);
    g.setFont (fontForText (font, displayText));
    g.drawText (displayText, 15, 0, getWidth() - 15, getHeight(), juce::Justification::centredLeft, true);
}

//==============================================================================
PluginThumbnailItem::PluginThumbnailItem (const juce::String& text, const juce::String& path, PluginItemSelection& s,
                                          const void* pictureData, int pictureSize)
    : PluginItem (text, path, s), thumbnail (loadCachedImage (pictureData, pictureSize)),
      font (getBaseFont (16.0f))
{
}

void PluginThumbnailItem::paint (juce::Graphics& g)
{
    if (thumbnail.isValid())
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // Takes only the upper half of the picture: of one 200 pixels high, rows 0 to 99 are
        // scaled to the item's size.
        g.drawImage (thumbnail, 0, 0, getWidth(), getHeight(), 0, 0, thumbnail.getWidth(), thumbnail.getHeight() / 2);
    }
    if (isCurrentPlugin())
    {
        g.setColour (juce::Colour (0xff00b0ec));
        g.drawRect (getLocalBounds(), 2);
    }
    // This 1-pixel frame covers the outer pixel of the 2-pixel one, so a current item that is also
    // selected shows both colours.
    if (hovered || selected)
    {
        g.setColour (juce::Colour (0xff006088));
        g.drawRect (getLocalBounds(), 1);
    }
    g.setColour (juce::Colour (0xffb4b4b4));
    g.setFont (fontForText (font, displayText));
    g.drawText (displayText, 10, 8, getWidth(), 16, juce::Justification::centredLeft, false);
}
} // namespace tessary
