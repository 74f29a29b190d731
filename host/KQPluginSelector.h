#pragma once

// The plug-in browser at the left of the host window: the found plug-ins by category, as a list of rows or
// as a grid of pictures, chosen by two tabs. A view is a snapshot of the plug-in manager's groups, built
// anew after every finished scan and every switch of the view; its selection starts on the current
// plug-in. A double click (or Return) on an item loads it; an item dragged onto the editor panel loads it
// there. Message thread only.

#include "host/HostWidgets.h"
#include "host/KQPluginManager.h"
#include "host/PluginItem.h"

#include <memory>
#include <vector>

namespace tessary
{
/** One category of the list view: its heading and a row per plug-in. */
class PluginVListComponent : public MouseTransparentComponent
{
public:
    PluginVListComponent (PluginBrowserOwner* owner, const PluginCategoryGroup& group, PluginItemSelection& selection);

    const juce::String& getHeading() const noexcept { return title; }
    int getNumItems() const noexcept { return (int) items.size(); }
    PluginListItem& getItem (int index) noexcept { return *items[(size_t) index]; }

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    PluginBrowserOwner* owner;
    PluginCategoryGroup group;
    std::vector<std::unique_ptr<PluginListItem>> items;
    juce::String title;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginVListComponent)
};

/** One category of the thumbnail view: its heading and a grid of tiles, two or more columns wide. */
class PluginThumbnailComponent : public MouseTransparentComponent
{
public:
    static constexpr int kCellWidth = 135, kCellHeight = 139, kTileSize = 129, kHeadingHeight = 22;

    PluginThumbnailComponent (PluginBrowserOwner* owner, const PluginCategoryGroup& group, PluginItemSelection& selection);

    /** Below 3 means 2. */
    void setColumns (int columns);
    int getColumns() const noexcept { return columns; }
    int getNumItems() const noexcept { return (int) items.size(); }
    PluginThumbnailItem& getItem (int index) noexcept { return *items[(size_t) index]; }
    juce::String getHeading() const;

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    PluginBrowserOwner* owner;
    int columns = 2;
    PluginCategoryGroup group;
    std::vector<std::unique_ptr<PluginThumbnailItem>> items;

    void updateSize();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginThumbnailComponent)
};

/** The rows of every category, one column. */
class PluginsListView : public MouseTransparentComponent
{
public:
    PluginsListView (PluginBrowserOwner* owner, const KQPluginManager& manager);

    PluginItemSelection& getSelection() noexcept { return selection; }
    int getNumBlocks() const noexcept { return (int) blocks.size(); }
    PluginVListComponent& getBlock (int index) noexcept { return *blocks[(size_t) index]; }

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    PluginItemSelection selection;
    std::vector<std::unique_ptr<PluginVListComponent>> blocks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginsListView)
};

/** The tiles of every category. */
class PluginsThumbnailView : public MouseTransparentComponent
{
public:
    PluginsThumbnailView (PluginBrowserOwner* owner, const KQPluginManager& manager);

    /** Gives every block `columns` (at least 2) and fits the view around them. */
    void setColumns (int columns);

    PluginItemSelection& getSelection() noexcept { return selection; }
    int getNumBlocks() const noexcept { return (int) blocks.size(); }
    PluginThumbnailComponent& getBlock (int index) noexcept { return *blocks[(size_t) index]; }

    void resized() override;

private:
    PluginItemSelection selection;
    std::vector<std::unique_ptr<PluginThumbnailComponent>> blocks;

    int blocksHeight() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginsThumbnailView)
};

class KQPluginSelector : public MouseTransparentComponent,
                         public juce::Button::Listener,
                         private juce::ChangeListener
{
public:
    static constexpr int kWidth = 296;

    /** `owner` (the main component) and `manager` must outlive the browser. */
    KQPluginSelector (PluginBrowserOwner* owner, KQPluginManager& manager);
    ~KQPluginSelector() override;

    bool isThumbnailMode() const noexcept { return thumbnailMode; }
    /** Shows the list (false) or the thumbnails (true), as the tabs do. */
    void showThumbnails (bool thumbnails);

    juce::Viewport& getViewport() noexcept { return *viewport; }
    /** The view shown: a PluginsListView or a PluginsThumbnailView. */
    juce::Component* getView() const noexcept { return viewport->getViewedComponent(); }
    PluginsListView* getListView() const noexcept { return dynamic_cast<PluginsListView*> (getView()); }
    PluginsThumbnailView* getThumbnailView() const noexcept { return dynamic_cast<PluginsThumbnailView*> (getView()); }
    juce::Button& getListButton() noexcept { return *listButton; }
    juce::Button& getThumbnailButton() noexcept { return *thumbnailButton; }

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    std::unique_ptr<juce::Viewport> viewport;
    PluginBrowserOwner* owner;
    KQPluginManager& manager;
    std::unique_ptr<KQTabButton> listButton, thumbnailButton;
    bool thumbnailMode = true;

    void buildView();

public:
    void buttonClicked (juce::Button*) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQPluginSelector)
};
} // namespace tessary
