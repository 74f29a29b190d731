#pragma once

// The body of every preset browser: the folder tree of one preset kind on the left, a sortable table of
// presets on the right with editable star ratings written straight into the files, the root folder's path and
// a refresh button above, and a filter strip (category, search) along the bottom. A double-click or Return
// loads a row's preset. The rows are copies of the manager's entries: sorting and filtering never read a
// file. Subclasses give the columns, the filters, the comparator, the cell texts and how a preset loads.
// Message thread only.

#include "presets/KQPresetManager.h"
#include "ui/kit/ComponentSlot.h"
#include "ui/kit/FXButtons.h"
#include "ui/kit/FXWidgets.h"
#include "ui/kit/KQButtons.h"
#include "ui/kit/KQComboBoxes.h"
#include "ui/kit/KQLabels.h"
#include "ui/kit/KQSpinner.h"
#include "ui/kit/KQTableListBox.h"
#include "ui/kit/KQWindows.h"
#include "ui/presets/PresetTreeComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class ZUNParameterList;

/** A cell's text, indented as the header's caption is. */
class PresetCellLabel : public ReadonlyLabelAccessible
{
public:
    PresetCellLabel();
    void paint (juce::Graphics&) override;
};

class PresetContent : public WhiteComponent,
                      public KQTableListBoxModel,
                      public juce::ComboBox::Listener,
                      public juce::ChangeListener,
                      public juce::Button::Listener,
                      public juce::Label::Listener,
                      public KQPresetListener,
                      public juce::DragAndDropContainer
{
public:
    /** `manager` must not be null: browsers are made only for kinds that have one. */
    PresetContent (juce::Component* dragTarget, ZUNParameterList* parameterList, int kind, KQPresetManager* manager);
    ~PresetContent() override;

    //==============================================================================
    /** Stable-sorts `rows` by `sortColumnId` and `sortForwards`; nothing while sortColumnId <= 0. */
    virtual void sortRows() = 0;
    /** Loads the preset at `path`; `onLoaded` runs only after a successful load (possibly later). */
    virtual void loadPresetFile (const juce::String& path, std::function<void()> onLoaded) = 0;
    virtual int getRatingColumnId() = 0;
    /** The text of a cell; empty beyond `rows` and for columns without text. */
    virtual juce::String getCellText (int row, int columnId) = 0;
    /** The caption naming a cell's column to screen readers. */
    virtual juce::String getColumnTitle (int columnId) = 0;
    /** `rows` = the entries of `presets` that pass the filters, in order; then sorted, shown, and the current
        preset's row selected. */
    virtual void filterPresets (const std::vector<PresetInfo>& presets) = 0;

    //==============================================================================
    bool hasSearchText() const;
    /** The selected folder's presets, or with a search text every preset. */
    void refreshList();
    /** Scans the root again on the manager's worker, keeping the current preset; the list and the tree are
        built again when the scan is in. A spinner shows over the table meanwhile. */
    void rescanPresets (bool keepTreeSelection);
    bool isRescanning() const noexcept { return rescanning; }
    void selectCurrentPresetRow();
    /** Rewrites a preset file's "Rating" through a temporary file, every other attribute and child as read;
        false, with the file untouched, when it does not read as a preset document or cannot be written. */
    static bool writeRatingToFile (const juce::String& path, int rating);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

    int getNumRows() override { return (int) rows.size(); }
    void paintRowBackground (juce::Graphics&, int, int, int, bool) override {}
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int row, int columnId, bool isRowSelected, juce::Component* existing) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    void returnKeyPressed (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>&) override { return {}; }
    void rowActivated (int row) override { activateRow (row); }
    /** Loads the row's preset; a row outside `rows` (a stale double-click) is ignored. */
    void activateRow (int row);

    void comboBoxChanged (juce::ComboBox*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;
    void labelTextChanged (juce::Label*) override;
    void presetsChanged (const KQPresetChange& change) override;

    const std::vector<PresetInfo>& getRows() const noexcept { return rows; }
    KQTableListBoxV1* getTable() const noexcept { return table.get(); }
    KQPresetManager* getPresetManager() const noexcept { return presetManager; }

    /** The translated texts of the items of a filter box, shown in place of the stored values they filter by. */
    static void fillFilterBox (juce::ComboBox& box, const juce::StringArray& values);
    /** The stored value a filter box selects, empty for "All". */
    static juce::String filterValue (const juce::ComboBox& box, const juce::StringArray& values);
    /** "%m/%d/%Y %H:%M" in local time, as the time column shows and the search reads it. */
    static juce::String formatTime (juce::int64 millis);

    /** Where the root-folder chooser is launched; tests replace it. Gets the chosen path, empty when cancelled. */
    static std::function<void (PresetContent&, std::function<void (const juce::String&)>)>& rootFolderChooser();

    KQPresetManager* presetManager;
    PresetTreeComponent folderTree;
    ZUNParameterList* parameterList;
    juce::ComponentBoundsConstrainer treeConstrainer;
    juce::String titleText;
    ComponentSlot<KQTableListBoxV1> table;
    ComponentSlot<juce::ResizableEdgeComponent> treeResizer;
    ComponentSlot<KQSimpleComboBox> categoryBox;
    ComponentSlot<FXImageButton> titleIcon;
    ComponentSlot<FXClickButton> searchButton;
    ComponentSlot<FXLabelWhite> searchLabel;
    ComponentSlot<FXClickButton> refreshButton;
    ComponentSlot<FXClickTextButton> folderButton;
    int kind;
    int sortColumnId = -1;
    bool sortForwards = true;
    int treeWidth = 190;
    std::vector<float> columnWidthRatios;
    std::vector<PresetInfo> rows;
    int minTreeWidth = 190;
    std::unique_ptr<juce::FileChooser> folderChooser;
    ComponentSlot<KQSpinner> scanSpinner;
    bool rescanning = false;

protected:
    /** The subclasses' part of the set-up: the table with this model, the resizer on the tree's edge. */
    void makeTableAndResizer();
    /** The table follows `rows`: content, repaint. */
    void showRows();
    /** The end of every filtering: `rows` sorted by the sort column, shown, the current preset's row selected. */
    void showFilteredRows();
    /** The category box's value and the search text, read once per filtering. */
    struct CommonFilters
    {
        juce::String category, search;
    };
    CommonFilters readCommonFilters() const;
    /** Whether an entry passes the category box and, when set, the search text; `searchType` searches the type too. */
    static bool passesCommonFilters (const PresetInfo& e, const CommonFilters& filters, bool searchType);
    /** Stable sort by one key, ascending or descending. */
    template <class Less>
    void stableSortRows (Less less)
    {
        if (sortForwards)
            std::stable_sort (rows.begin(), rows.end(), less);
        else
            std::stable_sort (rows.begin(), rows.end(), [&less] (const PresetInfo& a, const PresetInfo& b) { return less (b, a); });
    }
    void placeTable();
    /** The root folder's path and the refresh button at height y. */
    void placeFolderButtons (int y);
    int folderButtonWidth() const;

private:
    void onCurrentPresetChanged();
    void selectRowsNamed (const juce::String& name);
    void chooseRootFolder();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetContent)
};
