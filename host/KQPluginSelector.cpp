/*
 * Builds the plug-in browser: two tabs above a viewport that shows either a list or a grid of
 * thumbnails. Each view is made whole from the manager's category groups, one block per group and
 * one item per plug-in, and is thrown away and made anew when the mode changes or the manager
 * announces a change. Heights are worked out from the items up to the view, while the column count
 * comes down from the selector's resized, so resized has to follow each buildView. A double click
 * hands the item's path to the owner.
 */
#include "host/KQPluginSelector.h"

#include "host/HostFonts.h"
#include "host/KQLookAndFeel.h"

namespace tessary
{
namespace
{

void drawHeading (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    g.setColour (juce::Colour (0xffb4b4b4));
    g.setFont (fontForText (getBaseFont (16.0f), text));
    g.drawText (text, area, juce::Justification::centredLeft, true);
}

const ProductInfo& productOf (const PluginCategoryGroup& group, size_t i)
{
    return i < group.products.size() ? group.products[i] : kDefaultProduct;
}

juce::String currentPathOf (const PluginBrowserOwner* owner) { return owner != nullptr ? owner->getCurrentPluginPath() : juce::String(); }

// The lambda keeps the bare owner pointer, so the owner has to outlive the item. With a null owner
// a double click does nothing. What loadPluginByName receives is the path, not the name shown.
void bindDoubleClick (PluginBrowserOwner* owner, PluginItem& item)
{
    item.owner = owner;
    // The views are not rebuilt by a load, so the item outlives its handler's call.
    item.onDoubleClick = [owner] (PluginItem* clicked)
    {
        if (owner != nullptr && clicked != nullptr)
            owner->loadPluginByName (clicked->getPluginPath());
    };
}
} // namespace

//==============================================================================
PluginVListComponent::PluginVListComponent (PluginBrowserOwner* o, const PluginCategoryGroup& g, PluginItemSelection& selection)
    : owner (o), group (g), title (getCategoryName (g.category))
{
    for (size_t i = 0; i < group.plugins.size(); ++i)
    {
        const auto& product = productOf (group, i);
        const auto text = product.category == kUnknownCategory ? group.plugins[i].name : product.displayName;
        auto item = std::make_unique<PluginListItem> (text, group.plugins[i].fileOrIdentifier, selection);
        bindDoubleClick (owner, *item);
        addAndMakeVisible (*item);
        items.push_back (std::move (item));
    }
    setTitle (TRANS (title));
    // Three plug-ins give 80: a 20 pixel heading and three rows of 20. This comes last because the
    // size change calls resized, which places the items made above.
    setSize (250, 20 * (int) items.size() + 20);
}

void PluginVListComponent::resized()
{
    for (size_t i = 0; i < items.size(); ++i)
        items[i]->setBounds (0, 20 + 20 * (int) i, juce::jmax (0, getWidth()), 20);
}

void PluginVListComponent::paint (juce::Graphics& g) { drawHeading (g, TRANS (title), { 0, 2, getWidth(), 16 }); }

//==============================================================================
PluginThumbnailComponent::PluginThumbnailComponent (PluginBrowserOwner* o, const PluginCategoryGroup& g,
                                                    PluginItemSelection& selection)
    : owner (o), group (g)
{
    for (size_t i = 0; i < group.plugins.size(); ++i)
    {
        const auto& product = productOf (group, i);
        const bool known = product.category != kUnknownCategory;
        const auto& picture = known ? product : kDefaultProduct;
        auto item = std::make_unique<PluginThumbnailItem> (known ? product.model : group.plugins[i].name,
                                                           group.plugins[i].fileOrIdentifier, selection,
                                                           picture.thumbnailData, picture.thumbnailSize);
        bindDoubleClick (owner, *item);
        addAndMakeVisible (*item);
        items.push_back (std::move (item));
    }
    setTitle (TRANS (getHeading()));
    updateSize();
}

juce::String PluginThumbnailComponent::getHeading() const { return getCategoryName (group.category); }

void PluginThumbnailComponent::updateSize()
{
    // Rounds up: with 3 columns, 7 items give (7 + 2) / 3 = 3 rows and 6 items give 2.
    const int rows = ((int) items.size() + columns - 1) / columns;
    setSize (columns * kCellWidth - 6, rows * kCellHeight + kHeadingHeight);
}

void PluginThumbnailComponent::setColumns (int n)
{
    // Keeps columns at 2 or more, since resized and updateSize divide by it.
    n = n < 3 ? 2 : n;
    if (n == columns)
        return;
    columns = n;
    // A different column count changes the width, so setSize calls resized and the tiles move to
    // their new cells.
    updateSize();
}

void PluginThumbnailComponent::resized()
{
    for (size_t i = 0; i < items.size(); ++i)
    {
        const int k = (int) i;
        items[i]->setBounds ((k % columns) * kCellWidth, (k / columns) * kCellHeight + kHeadingHeight, kTileSize, kTileSize);
    }
}

void PluginThumbnailComponent::paint (juce::Graphics& g) { drawHeading (g, TRANS (getHeading()), { 0, 0, getWidth(), 16 }); }

//==============================================================================
PluginsListView::PluginsListView (PluginBrowserOwner* owner, const KQPluginManager& manager)
{
    int height = 10;
    for (const auto& group : manager.getCategoryGroups())
    {
        auto block = std::make_unique<PluginVListComponent> (owner, group, selection);
        addAndMakeVisible (*block);
        height += block->getHeight() + 20;
        blocks.push_back (std::move (block));
    }
    selection.selectByPath (currentPathOf (owner));
    // One group of three plug-ins gives 10 + 80 + 20 + 10 = 120. resized has to use the same 10 at
    // the top and 20 between blocks.
    setSize (288, height + 10);
}

void PluginsListView::resized()
{
    int y = 10;
    for (auto& block : blocks)
    {
        block->setTopLeftPosition (14, y);
        y += block->getHeight() + 20;
    }
}

void PluginsListView::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff2e2e2e));
    // Writing i + 1 keeps the test right with no blocks, where size() - 1 would wrap round, and
    // draws no line after the last block. The line sits in the middle of the 20 pixel gap.
    for (size_t i = 0; i + 1 < blocks.size(); ++i)
        g.fillRect (14, blocks[i]->getBottom() + 10, getWidth() - 24, 1);
}

//==============================================================================
PluginsThumbnailView::PluginsThumbnailView (PluginBrowserOwner* owner, const KQPluginManager& manager)
{
    for (const auto& group : manager.getCategoryGroups())
    {
        auto block = std::make_unique<PluginThumbnailComponent> (owner, group, selection);
        addAndMakeVisible (*block);
        blocks.push_back (std::move (block));
    }
    selection.selectByPath (currentPathOf (owner));
    setSize (288, blocksHeight());
}

int PluginsThumbnailView::blocksHeight() const
{
    int height = 7;
    for (const auto& block : blocks)
        height += block->getHeight() + 16;
    return height;
}

void PluginsThumbnailView::setColumns (int n)
{
    n = n < 3 ? 2 : n;
    for (auto& block : blocks)
        if (block->getColumns() != n)
            block->setColumns (n);
    // front() needs at least one block. All blocks have the same column count by now and so the
    // same width, which lets the first stand for them all; the 9 is the left margin used in
    // resized.
    if (blocks.empty())
        setSize (0, 0);
    else
        setSize (blocks.front()->getWidth() + 9, blocksHeight());
}

void PluginsThumbnailView::resized()
{
    int y = 6;
    for (auto& block : blocks)
    {
        block->setTopLeftPosition (9, y);
        y += block->getHeight() + 16;
    }
}

//==============================================================================
KQPluginSelector::KQPluginSelector (PluginBrowserOwner* o, KQPluginManager& m) : owner (o), manager (m)
{
    manager.addChangeListener (this);
    listButton = std::make_unique<KQTabButton> (this, TRANS ("List"));
    thumbnailButton = std::make_unique<KQTabButton> (this, TRANS ("Thumbnail"));
    for (auto* b : { listButton.get(), thumbnailButton.get() })
    {
        b->setRadioGroupId (109);
        addAndMakeVisible (*b);
    }
    listButton->setToggleState (! thumbnailMode, juce::dontSendNotification);
    thumbnailButton->setToggleState (thumbnailMode, juce::dontSendNotification);

    viewport = std::make_unique<juce::Viewport>();
    viewport->setScrollBarsShown (true, false, false, false);
    viewport->setTitle (TRANS ("Plug-ins"));
    addAndMakeVisible (*viewport);
    // Needs the viewport, and setSize below needs both tabs and the viewport, because it calls
    // resized, which uses them unchecked.
    buildView();

    setLookAndFeel (&getHostLookAndFeel());
    setTitle (TRANS ("Plug-ins"));
    setSize (kWidth, 678);
}

KQPluginSelector::~KQPluginSelector()
{
    // Comes first so that no change message can build a view while the parts are being taken down.
    manager.removeChangeListener (this);
    setLookAndFeel (nullptr);
    viewport.reset();
    thumbnailButton.reset();
    listButton.reset();
}

void KQPluginSelector::buildView()
{
    std::unique_ptr<juce::Component> view;
    if (thumbnailMode)
        view = std::make_unique<PluginsThumbnailView> (owner, manager);
    else
        view = std::make_unique<PluginsListView> (owner, manager);
    // The viewport owns the view and deletes the one it held, with all its items, so this must not
    // run inside a handler of one of those items.
    viewport->setViewedComponent (view.release(), true);
}

void KQPluginSelector::showThumbnails (bool thumbnails)
{
    (thumbnails ? thumbnailButton : listButton)->setToggleState (true, juce::dontSendNotification);
    buttonClicked (thumbnails ? thumbnailButton.get() : listButton.get());
}

void KQPluginSelector::buttonClicked (juce::Button* b)
{
    const bool wantsThumbnails = b == thumbnailButton.get();
    // wantsThumbnails is false for a foreign button too, so without this test it would switch to
    // the list.
    if (b != thumbnailButton.get() && b != listButton.get())
        return;
    // The tab of the mode shown stays on and keeps its view.
    listButton->setToggleState (! wantsThumbnails, juce::dontSendNotification);
    thumbnailButton->setToggleState (wantsThumbnails, juce::dontSendNotification);
    if (wantsThumbnails == thumbnailMode)
        return;
    thumbnailMode = wantsThumbnails;
    buildView();
    resized();
}

void KQPluginSelector::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &manager)
        return;
    // Items are made only in the constructors of the blocks, so a newly published scan shows up
    // only through a rebuild.
    buildView();
    resized();
}

void KQPluginSelector::resized()
{
    listButton->setBounds (3, 3, 75, 30);
    thumbnailButton->setBounds (80, 3, 75, 30);
    viewport->setBounds (4, 40, juce::jmax (0, getWidth() - 8), juce::jmax (0, getHeight() - 44));
    // Whole cells only, as the division drops the rest; a narrow viewport may give 0 or less,
    // which setColumns raises to 2.
    if (auto* thumbnails = getThumbnailView())
        thumbnails->setColumns ((viewport->getWidth() - 21) / PluginThumbnailComponent::kCellWidth);
}

void KQPluginSelector::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (0xff4b4b4b));
    g.setColour (juce::Colour (0xff3c3c3c));
    g.fillRect (1, 1, juce::jmax (0, w - 2), juce::jmax (0, h - 2));
    g.setColour (juce::Colour (0xff4b4b4b));
    g.drawRect (3, 35, juce::jmax (0, w - 6), juce::jmax (0, h - 38), 1);
    g.setColour (juce::Colour (0xff1e1e1e));
    // Fills exactly the inside of the frame drawn above, whose line is 1 pixel wide.
    g.fillRect (4, 36, juce::jmax (0, w - 8), juce::jmax (0, h - 40));
}
} // namespace tessary
