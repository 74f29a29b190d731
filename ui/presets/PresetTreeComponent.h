#pragma once

// The folder tree on the left of every preset browser: one row per folder of a preset manager's tree, built
// lazily (a folder's rows exist only while it is open), a click makes that folder the browser's, and preset
// files dragged from the system's file manager onto a row are moved into its folder, asking before a file
// of the same name is replaced and saying which files were refused. Message thread only.

#include "presets/KQPresetManager.h"
#include "ui/kit/ComponentSlot.h"
#include "ui/kit/KQLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PresetTreeItem;

/** Writes a preset browser's diagnostic line to the JUCE logger when diagnostics are on (Debug builds, or
    ZEV_LOG set). */
void logPresetBrowserLine (const juce::String& line);

/** The tree view with the two events its items report. */
class PresetTreeComponentBase : public juce::TreeView
{
public:
    PresetTreeComponentBase() = default;

    virtual void onItemOpennessChanged (juce::TreeViewItem* item) = 0;
    virtual void onItemClicked (PresetTreeItem* item) = 0;
};

/** The row of one folder as the tree view sees it. */
class PresetTreeItemBase : public juce::TreeViewItem
{
public:
    PresetTreeItemBase (const juce::String& path, bool hasSubFolders);

    bool mightContainSubItems() override { return true; }
    int getItemWidth() const override { return -1; }
    bool canBeSelected() const override { return true; }
    juce::String getAccessibilityName() override { return "Folder Name:" + displayName; }

    juce::String displayName;
    juce::String folderPath;
    bool hasSubFolders = false;
};

class PresetTreeComponent : public PresetTreeComponentBase,
                            public juce::ChangeBroadcaster
{
public:
    explicit PresetTreeComponent (KQPresetManager* manager);
    ~PresetTreeComponent() override;

    void onItemOpennessChanged (juce::TreeViewItem* item) override;
    void onItemClicked (PresetTreeItem* item) override;

    /** Shows `path` as the selected folder and selects its row when the row exists (all its parents open). */
    void selectFolder (const juce::String& path);
    /** Adds the row of a folder the manager has just made, when its parent's row is open. */
    void addFolderItem (const juce::String& path);
    /** Builds the rows again from the manager's tree: the root and its direct children. */
    void rebuildTree (bool keepSelection);

    /** The row of a folder below `item`, along a relative path, among the rows that exist; null if none. */
    PresetTreeItem* findItem (juce::TreeViewItem* item, const juce::String& relative) const;
    PresetTreeItem* getRootPresetItem() const;

    /** Space shows the selected row's folder, as a click does: the arrow keys only move the selection, and
        Return opens or closes the row (JUCE's keys). */
    bool keyPressed (const juce::KeyPress&) override;

    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Moves dropped files into a folder: refused files are named in a notice, and files whose names the folder
        already holds are moved only after the user agrees to replace them. */
    void dropFilesOnFolder (const juce::StringArray& files, const juce::String& folderPath);

    /** What a drop shows the user; tests replace it. The question's answer (1 replace) arrives later, and
        only while the tree exists. */
    struct DropQuestions
    {
        std::function<void (juce::Component* owner, const juce::String& message)> notifyRefused;
        std::function<void (juce::Component* owner, const juce::StringArray& conflicts, std::function<void (int)> answer)> askReplace;
    };
    static DropQuestions& dropQuestions();

    /** The outline over the row a file drag hovers. */
    class TargetGroupHighlight : public juce::Component
    {
    public:
        TargetGroupHighlight();
        void paint (juce::Graphics&) override;
        juce::TreeViewItem* item = nullptr;
    };

    /** The row under y (tree coordinates), else the root row. */
    PresetTreeItem* targetAt (int y) const;

    std::unique_ptr<TargetGroupHighlight> dropHighlight;
    juce::String selectedFolder;
    KQPresetManager* presetManager = nullptr;

private:
    void showHighlight (PresetTreeItem* target);
    void removeHighlight();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetTreeComponent)
};

class PresetTreeItem : public PresetTreeItemBase
{
public:
    PresetTreeItem (PresetTreeComponent* tree, const PresetFolder& folder);

    int getItemHeight() const override { return 26; }
    std::unique_ptr<juce::Component> createItemComponent() override;
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemOpennessChanged (bool isNowOpen) override;
    void itemClicked (const juce::MouseEvent&) override;
    void itemDoubleClicked (const juce::MouseEvent&) override;
    juce::var getDragSourceDescription() override { return {}; }
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int insertIndex) override;

    /** The row shows its expand button only when its folder had sub-folders when the row was made. */
    void updateExpandButton();
    /** The fill of a row: hovered and selected, hovered, selected, or neither. */
    static juce::Colour rowColour (bool hovered, bool selected);

    PresetTreeComponent* ownerTree;
    PresetFolder folder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetTreeItem)
};

/** The row component: expand button, folder icon and name. It handles the row's mouse itself. */
class TreeItemComponent : public juce::Component,
                          public juce::Button::Listener
{
public:
    explicit TreeItemComponent (PresetTreeItem& item);
    ~TreeItemComponent() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void buttonClicked (juce::Button*) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    KQDualStateButton* getExpandButton() const noexcept { return expandButton.get(); }

    PresetTreeItem& item;
    juce::Image folderIcon;
    /** The mouse is over the row component itself (not over its expand button). */
    bool hovered = false;

private:
    void logHover (const char* what);

    ComponentSlot<KQDualStateButton> expandButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TreeItemComponent)
};
