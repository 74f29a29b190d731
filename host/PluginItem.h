#pragma once

// One plug-in of the browser: a row of the list view or a tile of the thumbnail view. Both share the mouse
// behaviour (hover, one selection per view, a drag that the main component takes as a load when it ends on
// the editor panel, a double click that loads) and differ only in drawing. An item is known by its
// plug-in's file path. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tessary
{
/** What the browser needs of the window that owns it: the plug-in being loaded or loaded, and loading. */
class PluginBrowserOwner
{
public:
    virtual ~PluginBrowserOwner() = default;
    /** The file path of the plug-in being loaded or loaded; empty when none. */
    virtual juce::String getCurrentPluginPath() const = 0;
    /** Loads the found plug-in at a file path; other paths are ignored. */
    virtual void loadPluginByName (const juce::String& pluginPath) = 0;
};

class PluginItem;

/** The items of one view and which of them is selected; owned by the view, shared by its items. */
struct PluginItemSelection
{
    std::vector<PluginItem*> items;
    juce::StringArray paths;
    int selectedIndex = -1;

    /** Selects an item of this view; an unknown or already selected item changes nothing. */
    void select (PluginItem* item);
    /** Selects the first item of a path; an unknown path changes nothing. */
    void selectByPath (const juce::String& path);
    PluginItem* getSelected() const noexcept;
};

class PluginItem : public juce::Component
{
public:
    PluginItem (const juce::String& displayText, const juce::String& pluginPath, PluginItemSelection& selection);

    std::function<void (PluginItem*)> onDoubleClick;
    /** For the current-plug-in highlight; set by the block that holds the item. */
    const PluginBrowserOwner* owner = nullptr;

    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }
    bool isHovered() const noexcept { return hovered; }
    bool isSelectable() const noexcept { return selectable; }
    const juce::String& getDisplayText() const noexcept { return displayText; }
    const juce::String& getPluginPath() const noexcept { return pluginPath; }
    /** Whether this is the plug-in being loaded or loaded. */
    bool isCurrentPlugin() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    bool selectable = true;
    bool selected = false;
    bool hovered = false;
    juce::String displayText;
    juce::String pluginPath;
    PluginItemSelection* selection = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginItem)
};

/** A row: a dot and the product's display name; blue while it is the current plug-in. */
class PluginListItem : public PluginItem
{
public:
    PluginListItem (const juce::String& displayText, const juce::String& pluginPath, PluginItemSelection& selection);

    void paint (juce::Graphics&) override;

private:
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListItem)
};

/** A tile: the upper frame of the product picture with the model name over it. */
class PluginThumbnailItem : public PluginItem
{
public:
    PluginThumbnailItem (const juce::String& displayText, const juce::String& pluginPath, PluginItemSelection& selection,
                         const void* pictureData, int pictureSize);

    const juce::Image& getThumbnail() const noexcept { return thumbnail; }

    void paint (juce::Graphics&) override;

private:
    juce::Image thumbnail;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginThumbnailItem)
};
} // namespace tessary
