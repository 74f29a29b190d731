/*
 * Shows a manager's preset folders as a tree and lets files be dropped on them. Each
 * PresetTreeItem stands for a folder, and its visible row is a TreeItemComponent that JUCE creates
 * on demand and that sends mouse actions back to the item. The items hand clicks, opening and
 * drops on to PresetTreeComponent, which talks to the manager. Sub-items exist only while their
 * folder is open: opening builds them from the manager's tree and closing deletes them.
 * selectedFolder holds the path listeners read after a change message, and it can name a folder
 * that has no row.
 */
#include "ui/presets/PresetTreeComponent.h"

#include "core/base/Language.h"
#include "platform/System.h"
#include "ui/kit/KQAlertWindow.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQImageControl.h"

#include <ZevPictures.h>

namespace
{
using zev::presets::equalsIgnoreCase;

juce::String lastComponent (const juce::String& path)
{
    return zev::presets::getFileName (path);
}

// JUCE wraps the custom row in a component of its own, so the row is looked up among the wrapper's
// children. Null is a normal result, for example when the item is scrolled out of view, and
// callers have to test for it.
TreeItemComponent* rowComponentOf (const PresetTreeItem& item)
{
    auto* tree = item.getOwnerView();
    auto* wrapper = tree != nullptr ? tree->getItemComponent (&item) : nullptr;
    if (wrapper == nullptr)
        return nullptr;
    for (auto* child : wrapper->getChildren())
        if (auto* row = dynamic_cast<TreeItemComponent*> (child))
            return row;
    return nullptr;
}

juce::String fileNames (const juce::StringArray& paths)
{
    juce::StringArray names;
    for (const auto& p : paths)
        names.add (zev::presets::getFileName (p));
    return names.joinIntoString (", ");
}
} // namespace

void logPresetBrowserLine (const juce::String& line)
{
    if (zev::platform::diagnosticsEnabled())
        juce::Logger::writeToLog (line);
}

//==============================================================================
PresetTreeItemBase::PresetTreeItemBase (const juce::String& path, bool subFolders)
    : displayName (lastComponent (path)), folderPath (path), hasSubFolders (subFolders)
{
    // Lets paintItem() draw left of the item's own area, so the row colour can reach the edge of
    // the tree.
    setDrawsInLeftMargin (true);
}

//==============================================================================
PresetTreeComponent::TargetGroupHighlight::TargetGroupHighlight()
{
    setAlwaysOnTop (true);
    // The highlight lies on top of the row under the pointer. If it took mouse events, it would
    // get in the way of the rows below it.
    setInterceptsMouseClicks (false, false);
}

void PresetTreeComponent::TargetGroupHighlight::paint (juce::Graphics& g)
{
    auto* tree = findParentComponentOfClass<juce::TreeView>();
    g.setColour (tree != nullptr ? tree->findColour (juce::TreeView::dragAndDropIndicatorColourId) : juce::Colours::blue);
    // A 2-pixel line is centred on its path, so shrinking the rectangle by 1 keeps the whole
    // stroke inside the component.
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 3.0f, 2.0f);
}

//==============================================================================
PresetTreeComponent::PresetTreeComponent (KQPresetManager* manager)
    : presetManager (manager)
{
    setName ({});
    getViewport()->setLookAndFeel (getLookAndFeelWhite());
    getViewport()->setScrollBarsShown (true, true);
    setMultiSelectEnabled (false);
    setRootItemVisible (true);
    setIndentSize (9);
    // JUCE's own open/close buttons are off because each row brings its own expand button.
    setOpenCloseButtonsVisible (false);
    setColour (juce::TreeView::backgroundColourId, juce::Colours::white);
    setColour (juce::TreeView::dragAndDropIndicatorColourId, juce::Colour (0xff1a9fd6));
    setTitle (translateKey ("PresetFolders"));

    // TreeView does not own its root item. The item made here is freed by deleteRootItem(), in the
    // destructor or in rebuildTree().
    auto* root = new PresetTreeItem (this, presetManager->getRoot());
    setRootItem (root);
    // Opening runs onItemOpennessChanged(), which creates the first level of folders.
    root->setOpen (true);
    // Selected silently, since no listener needs to hear about the initial state. selectedFolder
    // is therefore set by hand below.
    root->setSelected (true, true, juce::dontSendNotification);
    selectedFolder = presetManager->getRoot().path;
}

PresetTreeComponent::~PresetTreeComponent()
{
    // Goes before the items because it holds a plain pointer to one of them.
    dropHighlight.reset();
    deleteRootItem();
    getViewport()->setLookAndFeel (nullptr);
}

PresetTreeItem* PresetTreeComponent::getRootPresetItem() const
{
    return dynamic_cast<PresetTreeItem*> (getRootItem());
}

// Sends the message even when the folder was selected before, so clicking it again makes listeners
// refresh.
void PresetTreeComponent::onItemClicked (PresetTreeItem* item)
{
    if (item == nullptr)
        return;
    selectedFolder = item->folderPath;
    sendChangeMessage();
}

void PresetTreeComponent::onItemOpennessChanged (juce::TreeViewItem* treeItem)
{
    auto* item = dynamic_cast<PresetTreeItem*> (treeItem);
    if (item == nullptr)
        return;
    if (item->isOpen())
    {
        // Cleared first, or opening an item that already has rows would list its folders twice. If
        // the manager no longer knows the folder, the item stays open but empty.
        item->clearSubItems();
        // Opening reads the manager's tree as it is now, so a folder shows what the last scan found.
        const auto ref = presetManager->findFolder (item->folderPath);
        if (ref.folder == nullptr)
            return;
        for (const auto& child : ref.folder->children)
            item->addSubItem (new PresetTreeItem (this, child));
        return;
    }

    // When the selected row lies inside the closing folder, the selection moves up to that folder.
    // This has to happen before clearSubItems() deletes the selected item. The others need no
    // deselecting, as the old selection goes with the sub-items.
    if (auto* selected = dynamic_cast<PresetTreeItem*> (getSelectedItem (0)))
        if (KQPresetManager::isInsideFolder (selected->folderPath, item->folderPath))
            item->setSelected (true, false, juce::sendNotification);
    item->clearSubItems();
}

// Looks for an item by its path relative to `item`, ignoring case. Only existing items are
// searched, and a closed folder has none, so null can also mean that a parent is closed.
PresetTreeItem* PresetTreeComponent::findItem (juce::TreeViewItem* item, const juce::String& relative) const
{
    if (item == nullptr)
        return nullptr;
    const auto separator = zev::presets::separator();
    const int i = relative.indexOfChar (separator);
    // Peels off one folder per call: for "Bass" and "Slap" joined by a separator, it finds "Bass"
    // here and then searches its sub-items for "Slap". A name without a separator is matched
    // directly below.
    if (i > 0)
    {
        const auto head = relative.substring (0, i);
        const auto rest = relative.substring (i + 1);
        for (int k = 0; k < item->getNumSubItems(); ++k)
            if (auto* sub = dynamic_cast<PresetTreeItem*> (item->getSubItem (k)))
                if (equalsIgnoreCase (sub->displayName, head))
                    if (auto* hit = findItem (sub, rest))
                        return hit;
        return nullptr;
    }
    for (int k = 0; k < item->getNumSubItems(); ++k)
        if (auto* sub = dynamic_cast<PresetTreeItem*> (item->getSubItem (k)))
            if (equalsIgnoreCase (sub->displayName, relative))
                return sub;
    return nullptr;
}

void PresetTreeComponent::selectFolder (const juce::String& path)
{
    // Stored before any early return, so selectedFolder takes the new path even when no row for it
    // can be selected.
    selectedFolder = path;
    if (auto* selected = dynamic_cast<PresetTreeItem*> (getSelectedItem (0)))
        if (equalsIgnoreCase (selected->folderPath, path))
            return;

    auto* root = getRootPresetItem();
    if (root == nullptr)
        return;
    PresetTreeItem* target = root;
    if (! equalsIgnoreCase (path, root->folderPath))
    {
        const auto& rootPath = presetManager->getRoot().path;
        if (! KQPresetManager::isInsideFolder (path, rootPath))
            return;
        // The + 1 skips the separator after the root path. With the root "/P" of length 2,
        // "/P/Bass" is cut at 3 and leaves "Bass".
        target = findItem (root, path.substring (rootPath.length() + 1));
        if (target == nullptr)
            return;
    }
    target->setSelected (true, true, juce::sendNotification);
    sendChangeMessage();
}

// The manager must know the folder before this is called, since the item is built from the
// manager's entry. If the parent has no item, because a folder above it is closed, nothing is
// added; opening that folder later reads the manager anyway.
void PresetTreeComponent::addFolderItem (const juce::String& path)
{
    const auto ref = presetManager->findFolder (path);
    if (ref.folder == nullptr)
        return;
    const auto parentPath = KQPresetManager::getParentPath (path);
    auto* root = getRootPresetItem();
    if (root == nullptr)
        return;
    const auto& rootPath = presetManager->getRoot().path;
    PresetTreeItem* parent = nullptr;
    if (equalsIgnoreCase (parentPath, rootPath))
        parent = root;
    else if (KQPresetManager::isInsideFolder (parentPath, rootPath))
        parent = findItem (root, parentPath.substring (rootPath.length() + 1));
    if (parent == nullptr)
        return;
    // A closed parent gets no row now, because opening it rebuilds its rows from the manager.
    if (parent->isOpen())
    {
        // The manager may announce a folder whose row exists already (made when its parent was opened).
        for (int k = 0; k < parent->getNumSubItems(); ++k)
            if (auto* sub = dynamic_cast<PresetTreeItem*> (parent->getSubItem (k)))
                if (equalsIgnoreCase (sub->folderPath, path))
                    return;
        // The manager's index can exceed the number of rows present: index 5 with 3 rows becomes
        // 3, which appends the new row.
        parent->addSubItem (new PresetTreeItem (this, *ref.folder), juce::jmin (ref.index, parent->getNumSubItems()));
    }
    parent->updateExpandButton();
}

// The path to select is worked out before the old items are deleted, because it may come from the
// selected item. With keepSelection that item wins, and the current preset's folder is the
// fallback. Otherwise the current preset's folder is used, or the root when there is no listed
// preset.
void PresetTreeComponent::rebuildTree (bool keepSelection)
{
    const auto currentFolder = [this] {
        const auto path = presetManager->getCurrentPresetInfo().path;
        return path.isEmpty() ? juce::String() : KQPresetManager::getParentPath (path);
    };
    if (keepSelection)
    {
        if (auto* selected = dynamic_cast<PresetTreeItem*> (getSelectedItem (0)))
            selectedFolder = selected->folderPath;
        else
            selectedFolder = currentFolder();
    }
    else
    {
        selectedFolder = currentFolder();
        if (selectedFolder.isEmpty())
            selectedFolder = presetManager->getRoot().path;
    }

    // The highlight points at an item of the old tree, so it must go before that tree is deleted.
    removeHighlight();
    deleteRootItem();
    auto* root = new PresetTreeItem (this, presetManager->getRoot());
    setRootItem (root);
    root->setOpen (true);
    selectFolder (selectedFolder);
}

bool PresetTreeComponent::keyPressed (const juce::KeyPress& key)
{
    // Matches the space bar without modifiers. It acts like a click on the selected row; with
    // nothing selected, the key goes on to the base class like any other.
    if (key == juce::KeyPress::spaceKey)
    {
        if (auto* selected = dynamic_cast<PresetTreeItem*> (getSelectedItem (0)))
        {
            onItemClicked (selected);
            return true;
        }
    }
    return PresetTreeComponentBase::keyPressed (key);
}

//==============================================================================
PresetTreeItem* PresetTreeComponent::targetAt (int y) const
{
    // Below the last row there is no item, so the root is the target there and empty space accepts
    // drops for the top folder.
    if (auto* item = dynamic_cast<PresetTreeItem*> (getItemAt (y)))
        return item;
    return getRootPresetItem();
}

void PresetTreeComponent::showHighlight (PresetTreeItem* target)
{
    if (dropHighlight == nullptr)
    {
        dropHighlight = std::make_unique<TargetGroupHighlight>();
        addAndMakeVisible (*dropHighlight);
    }
    dropHighlight->item = target;
    // Two positions are needed: the first follows the scrolling and gives the row's current height
    // in the view, the second ignores it and gives the plain indent. The width is what remains
    // right of the indent, so 200 visible pixels and an indent of 18 leave 182, and it never goes
    // below 0.
    const auto place = target->getItemPosition (true);
    const int indent = target->getItemPosition (false).getX();
    dropHighlight->setBounds (getViewport()->getX() + indent, getViewport()->getY() + place.getY(),
                              juce::jmax (0, getViewport()->getMaximumVisibleWidth() - indent), target->getItemHeight());
    dropHighlight->repaint();
}

void PresetTreeComponent::removeHighlight()
{
    // Destroying the component also takes it out of the tree, and the next showHighlight() makes a
    // new one.
    dropHighlight.reset();
}

void PresetTreeComponent::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    fileDragMove (files, x, y);
}

void PresetTreeComponent::fileDragMove (const juce::StringArray& files, int x, int y)
{
    auto* view = getViewport();
    // Scrolls when the pointer is within 20 pixels of the viewport's edge, by up to 10 pixels at a
    // time. The pointer position is converted to viewport coordinates first.
    const bool scrolled = view->autoScroll (x - view->getX(), y - view->getY(), 20, 10);
    auto* target = targetAt (y);
    if (target == nullptr)
    {
        removeHighlight();
        return;
    }
    // Nothing to do while the pointer stays on the same row. After a scroll the highlight must be
    // placed again even for the same target, as the row has moved beneath it.
    if (! scrolled && dropHighlight != nullptr && dropHighlight->item == target)
        return;
    if (target->isInterestedInFileDrag (files))
        showHighlight (target);
    else
        removeHighlight();
}

void PresetTreeComponent::fileDragExit (const juce::StringArray&)
{
    removeHighlight();
}

// The target is worked out afresh from the drop position instead of being taken from the
// highlight, and it has to accept the files again.
void PresetTreeComponent::filesDropped (const juce::StringArray& files, int, int y)
{
    removeHighlight();
    auto* target = targetAt (y);
    if (target != nullptr && target->isInterestedInFileDrag (files))
        target->filesDropped (files, 0);
}

// Holds the two boxes a drop can need in one shared, replaceable object. Whatever is put in
// askReplace must answer 1 for "replace"; dropFilesOnFolder() takes any other number as a refusal.
PresetTreeComponent::DropQuestions& PresetTreeComponent::dropQuestions()
{
    static DropQuestions questions {
        [] (juce::Component* owner, const juce::String& message) {
            showAlertAsync (owner, juce::MessageBoxIconType::InfoIcon, translateKey ("Info"), message,
                            translateKey ("OK"), {}, nullptr);
        },
        [] (juce::Component* owner, const juce::StringArray& conflicts, std::function<void (int)> answer) {
            showAlertAsync (owner, juce::MessageBoxIconType::QuestionIcon, translateKey ("Warning"),
                            translateKey ("FileAlreadyExisted") + "\n" + fileNames (conflicts),
                            translateKey ("Replace"), translateKey ("Cancel"), std::move (answer));
        }
    };
    return questions;
}

// Works in up to two passes. The first passes false and reports refused files and conflicts. Only
// after the user agrees are the conflicting files sent again, this time with true. With three
// files and one conflict, the second pass gets just that one.
void PresetTreeComponent::dropFilesOnFolder (const juce::StringArray& files, const juce::String& folderPath)
{
    const auto result = presetManager->movePresetFiles (files, folderPath, false);
    auto& questions = dropQuestions();
    if (! result.refused.isEmpty() && questions.notifyRefused)
        questions.notifyRefused (this, translateKey ("PresetDropRefused") + "\n" + fileNames (result.refused));
    // Without an askReplace function the conflicting files are left as they are.
    if (! result.needsQuestion() || ! questions.askReplace)
        return;

    juce::Component::SafePointer<PresetTreeComponent> safe (this);
    // A copy of its own, because the answer arrives after this method, and result with it, has
    // ended.
    const auto conflicts = result.conflicts;
    questions.askReplace (this, conflicts, [safe, conflicts, folderPath] (int answer) {
        // The tree (and with it its manager's browser) may have gone while the question was open.
        if (safe == nullptr || answer != 1)
            return;
        const auto second = safe->presetManager->movePresetFiles (conflicts, folderPath, true);
        if (! second.refused.isEmpty() && dropQuestions().notifyRefused)
            dropQuestions().notifyRefused (safe.getComponent(),
                                           translateKey ("PresetDropRefused") + "\n" + fileNames (second.refused));
    });
}

//==============================================================================
PresetTreeItem::PresetTreeItem (PresetTreeComponent* tree, const PresetFolder& f)
    : PresetTreeItemBase (f.path, ! f.children.empty()), ownerTree (tree), folder (f)
{
    // Only the folder's own node is kept: the sub-folders come fresh from the manager when it opens.
    for (auto& child : folder.children)
    {
        child.children.clear();
        child.presets.clear();
    }
    folder.presets.clear();
}

// JUCE owns the returned row and may create and destroy several during the item's life. Lasting
// state therefore belongs in the item; the row's hovered flag is lost with it.
std::unique_ptr<juce::Component> PresetTreeItem::createItemComponent()
{
    return std::make_unique<TreeItemComponent> (*this);
}

juce::Colour PresetTreeItem::rowColour (bool hovered, bool selected)
{
    if (hovered)
        return selected ? juce::Colour (0xff66d0f4) : juce::Colour (0xffd0f0fa);
    return selected ? juce::Colour (0xffa2e2f6) : juce::Colour (0xffffffff);
}

// The background is painted here, while icon and name come from the row component. An item without
// a row counts as not hovered.
void PresetTreeItem::paintItem (juce::Graphics& g, int width, int height)
{
    auto* row = rowComponentOf (*this);
    const bool hovered = row != nullptr && row->hovered;
    const int indent = getItemPosition (false).getX();
    g.setColour (rowColour (hovered, isSelected()));
    // The origin lies after the indent, so the fill starts at -indent to reach the left edge. An
    // indent of 18 and a width of 182 give a fill of 200 pixels from -18.
    g.fillRect (-indent, 0, width + indent, height);
}

// Runs for every way of opening or closing, be it button, double click, keyboard or code, so the
// arrow is updated only here. The toggle is set silently so that it does not count as another
// click.
void PresetTreeItem::itemOpennessChanged (bool isNowOpen)
{
    ownerTree->onItemOpennessChanged (this);
    if (auto* row = rowComponentOf (*this))
        if (auto* button = row->getExpandButton())
            button->setToggleState (isNowOpen, juce::dontSendNotification);
}

void PresetTreeItem::itemClicked (const juce::MouseEvent&)
{
    ownerTree->onItemClicked (this);
}

void PresetTreeItem::itemDoubleClicked (const juce::MouseEvent&)
{
    setOpen (! isOpen());
}

// One known preset file among the dragged ones is enough to accept the drag. Sorting out the rest
// is left to movePresetFiles(). An empty list is declined.
bool PresetTreeItem::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& f : files)
        if (ownerTree->presetManager->isExistingPresetFile (f))
            return true;
    return false;
}

void PresetTreeItem::filesDropped (const juce::StringArray& files, int)
{
    ownerTree->dropFilesOnFolder (files, folderPath);
}

void PresetTreeItem::updateExpandButton()
{
    if (auto* row = rowComponentOf (*this))
        if (auto* button = row->getExpandButton())
            button->setVisible (! folder.children.empty());
}

//==============================================================================
TreeItemComponent::TreeItemComponent (PresetTreeItem& i)
    : item (i), folderIcon (loadCachedImage (ZevPictures::WhiteIconSFolder02_png, ZevPictures::WhiteIconSFolder02_pngSize))
{
    auto* button = expandButton.emplace (this,
                                         loadCachedImage (ZevPictures::WhiteIconSArrow1_png, ZevPictures::WhiteIconSArrow1_pngSize),
                                         loadCachedImage (ZevPictures::WhiteIconSArrow2_png, ZevPictures::WhiteIconSArrow2_pngSize));
    button->setButtonText (translateKey ("__expandOrCollapse"));
    button->setTitle (translateKey ("__expandOrCollapse"));
    // A click must not flip the arrow by itself: it follows the item's real state, set in
    // itemOpennessChanged().
    button->setClickingTogglesState (false);
    // A row can be created for an item that is already open, so the arrow starts from the item's
    // state.
    button->setToggleState (item.isOpen(), juce::dontSendNotification);
    addAndMakeVisible (button);
    if (! item.hasSubFolders)
        button->setVisible (false);
    setTitle ("Tree Item");
}

TreeItemComponent::~TreeItemComponent()
{
    expandButton.reset();
}

void TreeItemComponent::resized()
{
    if (auto* b = expandButton.get())
        b->setBounds (0, 0, 26, 26);
}

void TreeItemComponent::paint (juce::Graphics& g)
{
    // A hidden button still reports its width, so rows with and without an arrow share the same
    // start for the icon.
    const int b = expandButton ? expandButton->getWidth() : 26;
    if (folderIcon.isValid())
        g.drawImage (folderIcon, b, 0, 26, 26, 0, 0, folderIcon.getWidth(), folderIcon.getHeight());
    const auto font = getLanguageFont();
    g.setFont (font);
    g.setColour (juce::Colour (0xff000000));
    // The text starts half the image's width after the icon's left edge: an image 52 pixels wide
    // gives 26 + 26 = 52, where the 26-pixel icon ends. If the image did not load, its width is 0
    // and the name starts at 26.
    const int x = b + folderIcon.getWidth() / 2;
    const int textWidth = (int) std::ceil (font.getStringWidthFloat (item.displayName));
    // The name gets its own width or the room left, whichever is smaller. In a row 120 wide with x
    // = 52, a 90-pixel name is held to 68 and ends in an ellipsis.
    g.drawText (item.displayName, juce::Rectangle<int> (x, 0, juce::jmin (textWidth, juce::jmax (0, getWidth() - x)), getHeight()),
                juce::Justification::centredLeft, true);
}

void TreeItemComponent::mouseDown (const juce::MouseEvent& e)
{
    // The expand button's place never selects, even on a row without one.
    const int b = expandButton ? expandButton->getWidth() : 26;
    if (e.x < b)
        return;
    // The row covers the item and receives its clicks, so it has to do the selecting itself. It
    // does so without a notification, because itemClicked() sends the change message.
    item.setSelected (true, true, juce::dontSendNotification);
    item.itemClicked (e);
}

void TreeItemComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    item.itemDoubleClicked (e);
    item.repaintItem();
}

void TreeItemComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Drags and releases are passed to JUCE's wrapper, which would otherwise miss them, with the
    // position converted to its coordinates.
    if (auto* parent = getParentComponent())
        parent->mouseDrag (e.getEventRelativeTo (parent));
}

void TreeItemComponent::mouseUp (const juce::MouseEvent& e)
{
    if (auto* parent = getParentComponent())
        parent->mouseUp (e.getEventRelativeTo (parent));
}

// Writes the indent and the row's current top after the label, for example "mouse enter:9,52".
void TreeItemComponent::logHover (const char* what)
{
    const auto place = item.getItemPosition (true);
    const int indent = item.getItemPosition (false).getX();
    logPresetBrowserLine (juce::String (what) + juce::String (indent) + "," + juce::String (place.getY()));
}

void TreeItemComponent::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    logHover ("mouse enter:");
    // The hover colour is painted by the item, not by this component, so the item's whole row
    // needs the repaint.
    item.repaintItem();
}

void TreeItemComponent::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    logHover ("mouse exit:");
    item.repaintItem();
}

void TreeItemComponent::buttonClicked (juce::Button*)
{
    // Only the item is changed here; itemOpennessChanged() then builds or clears the sub-folders
    // and turns the arrow.
    item.setOpen (! item.isOpen());
    item.repaintItem();
}

namespace
{
// Presents a row to screen readers as a label with a fixed title. The folder's name is carried by
// the value, as in "Folder:Bass".
class TreeItemAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit TreeItemAccessibilityHandler (TreeItemComponent& c)
        : juce::AccessibilityHandler (c, juce::AccessibilityRole::label, {},
                                      { std::make_unique<Value> (c) })
    {
    }

    juce::String getTitle() const override { return "Tree Item"; }

private:
    class Value : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit Value (TreeItemComponent& c) : owner (c) {}
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return "Folder:" + owner.item.displayName; }
        // Empty because the value is read-only; the interface still demands an implementation.
        void setValueAsString (const juce::String&) override {}

    private:
        // The reference stays valid because the component owns its accessibility handler, which in
        // turn owns this value.
        TreeItemComponent& owner;
    };
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> TreeItemComponent::createAccessibilityHandler()
{
    return std::make_unique<TreeItemAccessibilityHandler> (*this);
}
