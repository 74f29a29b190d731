/*
 * Keeps a table of presets in step with a folder tree, a category box, a search field and the
 * preset manager. User input and manager notifications lead to the subclass's filterPresets, which
 * gets either one folder's entries or the whole set and fills `rows`; showFilteredRows then sorts,
 * shows and reselects. Cells and stars find their entry by row index, so a change to `rows` has to
 * be followed by a table update. The table exists only once a subclass has called
 * makeTableAndResizer, and is checked for before use. Rescans, loads and the folder choice finish
 * in callbacks that hold a SafePointer, because the browser may be closed by then.
 */
#include "ui/presets/PresetContent.h"

#include "core/ZUNParameterList.h"
#include "core/base/Language.h"
#include "presets/PresetFiles.h"
#include "tables/FontTables.h"
#include "tables/SharedVocabulary.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQImageControl.h"
#include "ui/kit/KQLabels.h"
#include "ui/kit/KQLookAndFeels.h"
#include "ui/kit/KQStars.h"

#include <ZevPictures.h>

#include <cmath>

namespace
{
using zev::presets::equalsIgnoreCase;

juce::String folderOf (const juce::String& path)
{
    return zev::presets::getParentPath (path);
}

int textWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}
} // namespace

//==============================================================================
PresetCellLabel::PresetCellLabel()
    : ReadonlyLabelAccessible (getFont (kFontHelveticaRegular14), juce::Colour (0xff000000), juce::Justification::centredLeft)
{
}

void PresetCellLabel::paint (juce::Graphics& g)
{
    // The header's captions start 4 pixels into their columns; the cells follow them.
    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (4, 0);
    ReadonlyLabelAccessible::paint (g);
}

//==============================================================================
PresetContent::PresetContent (juce::Component* target, ZUNParameterList* list, int presetKind, KQPresetManager* manager)
    : WhiteComponent (target, true), presetManager (manager), folderTree (manager), parameterList (list), kind (presetKind)
{
    // Callers build browsers only for kinds that have a manager (ZUNParameterList::getPresetManager).
    jassert (manager != nullptr);
    // From here on presetsChanged can be called, so the destructor has to take the listener off
    // again.
    presetManager->addPresetListener (this);

    auto* folder = folderButton.emplace (this, nullptr, 0);
    folder->setButtonText (presetManager->getRoot().path);
    folder->setTextColour (juce::Colour (0xff3c3c3c));
    folder->setName ("url");
    folder->setTitle (translateKey ("PresetRootFolder"));
    folder->setTooltip (translateKey ("PresetRootFolder"));
    addAndMakeVisible (folder);

    auto* search = searchButton.emplace (this, ZevPictures::WhiteIconSearch_png, ZevPictures::WhiteIconSearch_pngSize);
    search->setButtonText (translateKey ("__search"));
    search->setTitle (translateKey ("__search"));
    search->setTooltip (translateKey ("__search"));
    addAndMakeVisible (search);

    auto* refresh = refreshButton.emplace (this, ZevPictures::WhiteIconRefresh_png, ZevPictures::WhiteIconRefresh_pngSize);
    refresh->setButtonText (translateKey ("__refresh"));
    refresh->setTitle (translateKey ("__refresh"));
    refresh->setTooltip (translateKey ("__refresh"));
    addAndMakeVisible (refresh);

    auto* label = searchLabel.emplace (this, nullptr, 0, false);
    // One click starts editing, and leaving the field keeps the typed text instead of discarding
    // it.
    label->setEditable (true, false, false);
    label->setJustificationType (juce::Justification::centredLeft);
    label->setTooltip (translateKey ("SearchLbl"));
    label->setTitle (translateKey ("SearchLbl"));
    addAndMakeVisible (label);

    auto* spinner = scanSpinner.emplace (true);
    // The table is added later, by makeTableAndResizer, and would otherwise cover the spinner.
    // Clicks pass through it to the table, and it stays hidden until rescanPresets shows it.
    spinner->setAlwaysOnTop (true);
    spinner->setInterceptsMouseClicks (false, false);
    addChildComponent (spinner);

    auto* category = categoryBox.emplace (this, ZevPictures::WhiteIconSelection_png, ZevPictures::WhiteIconSelection_pngSize, false);
    juce::StringArray genres;
    // The order matters: the box stores only positions in this list, and readCommonFilters builds
    // the same list to turn a position back into a genre.
    for (const auto& g : kPresetGenres)
        genres.add (g);
    fillFilterBox (*category, genres);
    category->setLookAndFeel (getLookAndFeelWhite());
    category->setTooltip (translateKey ("PLCatBox"));
    category->setTitle (translateKey ("PLCatBox"));
    addAndMakeVisible (category);
}

PresetContent::~PresetContent()
{
    if (table)
        table->setAccessible (false);
    // Both listeners come off before anything is taken apart, so no notification can reach a
    // half-destroyed browser. Removing the tree's listener does no harm if makeTableAndResizer
    // never added it.
    presetManager->removePresetListener (this);
    folderTree.removeChangeListener (this);
    folderChooser.reset();
    scanSpinner.reset();
    // Cleared while the table still exists: if the table asks its model for anything during the
    // teardown, it finds no rows.
    rows.clear();
    columnWidthRatios.clear();
    // The box only borrows its look-and-feel, so the link is cut before the box is destroyed.
    if (categoryBox)
        categoryBox->setLookAndFeel (nullptr);
    folderButton.reset();
    refreshButton.reset();
    searchLabel.reset();
    searchButton.reset();
    titleIcon.reset();
    categoryBox.reset();
    treeResizer.reset();
    table.reset();
}

// Called by the subclass while it sets itself up. It adds no columns: those, and the matching
// `columnWidthRatios`, are the subclass's to supply.
void PresetContent::makeTableAndResizer()
{
    auto* t = table.emplace ("Presets", this);
    t->setClickingTogglesRowSelection (false);
    t->setRowSelectedOnMouseDown (true);
    t->getHeader().setName ("CenterLeft");
    t->setTitle (presetManager->getManagerName());
    addAndMakeVisible (t);

    addAndMakeVisible (folderTree);
    folderTree.addChangeListener (this);

    // This lets a drag go down to 60 pixels, but childBoundsChanged then widens the tree to
    // `minTreeWidth` again, so that value is the real lower limit.
    treeConstrainer.setMinimumWidth (60);
    auto* r = treeResizer.emplace (&folderTree, &treeConstrainer, juce::ResizableEdgeComponent::rightEdge);
    addAndMakeVisible (r);
    titleText = presetManager->getManagerName();
}

void PresetContent::fillFilterBox (juce::ComboBox& box, const juce::StringArray& values)
{
    box.clear (juce::dontSendNotification);
    box.addItem (translateKey ("All"), 1);
    // Id 0 means "nothing selected" in a ComboBox and 1 is "All", so the value at index i gets id
    // i + 2. The third value, index 2, has id 4, and filterValue turns 4 back into index 2.
    for (int i = 0; i < values.size(); ++i)
        box.addItem (juce::translate (values[i]), i + 2);
    // Silent, so that filling a box does not start a filtering.
    box.setSelectedId (1, juce::dontSendNotification);
}

juce::String PresetContent::filterValue (const juce::ComboBox& box, const juce::StringArray& values)
{
    const int id = box.getSelectedId();
    // Ids 0 and 1 both mean no filter. The array passed must have the order given to
    // fillFilterBox, or the wrong value comes back.
    return id >= 2 ? values[id - 2] : juce::String();
}

juce::String PresetContent::formatTime (juce::int64 millis)
{
    return juce::Time (millis).formatted ("%m/%d/%Y %H:%M");
}

bool PresetContent::hasSearchText() const
{
    return searchLabel && searchLabel->getText().isNotEmpty();
}

// A search ignores the tree and covers every folder. The text "*" counts as a search too, and
// passesCommonFilters lets everything through for it, so "*" lists the presets of all folders,
// still limited by the category box.
void PresetContent::refreshList()
{
    if (hasSearchText())
        filterPresets (presetManager->getPresets());
    else
        filterPresets (presetManager->getFolderPresets (folderTree.selectedFolder));
}

void PresetContent::rescanPresets (bool keepTreeSelection)
{
    rescanning = true;
    if (scanSpinner)
        scanSpinner->setVisible (true);
    juce::Component::SafePointer<PresetContent> safe (this);
    // The callback may run after the browser has been closed, hence the SafePointer test before
    // any member is touched. The list is refreshed first, with the folder that was selected during
    // the scan, and then the tree is rebuilt.
    presetManager->rescanInBackground ([safe, keepTreeSelection] {
        if (safe == nullptr)
            return;
        safe->rescanning = false;
        if (safe->scanSpinner)
            safe->scanSpinner->setVisible (false);
        safe->refreshList();
        safe->folderTree.rebuildTree (keepTreeSelection);
    });
}

PresetContent::CommonFilters PresetContent::readCommonFilters() const
{
    juce::StringArray genres;
    for (const auto& g : kPresetGenres)
        genres.add (g);
    return { categoryBox ? filterValue (*categoryBox.get(), genres) : juce::String(),
             searchLabel ? searchLabel->getText() : juce::String() };
}

// The category box and the search text must both match. An empty category means "All".
bool PresetContent::passesCommonFilters (const PresetInfo& e, const CommonFilters& filters, bool searchType)
{
    if (filters.category.isNotEmpty() && ! equalsIgnoreCase (e.category, filters.category))
        return false;
    const auto& s = filters.search;
    if (s.isEmpty() || s == "*")
        return true;
    // The category has to equal the whole search text, while the other fields only need to contain
    // it, all without regard to case. The time is matched as the text the table shows, so "03/14"
    // finds presets modified on March 14.
    return equalsIgnoreCase (e.category, s) || e.author.containsIgnoreCase (s) || e.name.containsIgnoreCase (s)
           || (searchType && e.type.containsIgnoreCase (s)) || formatTime (e.modifiedTime).containsIgnoreCase (s);
}

// The order is fixed: selection works by row index, so the rows must be in their final order and
// known to the table before the current preset is looked up.
void PresetContent::showFilteredRows()
{
    sortRows();
    showRows();
    selectCurrentPresetRow();
    if (table)
        table->repaint();
    logPresetBrowserLine ("finishing filtering preset files:" + juce::String ((int) rows.size()));
}

void PresetContent::showRows()
{
    if (! table)
        return;
    // Makes the table ask for the row count and the cell components again; without it, the table
    // would go on showing cells for the old `rows`.
    table->updateContent();
    table->repaint();
}

// Compares names only, not paths, so the caller decides whether a match by name is enough. An
// empty name selects nothing.
void PresetContent::selectRowsNamed (const juce::String& name)
{
    if (! table || name.isEmpty())
        return;
    for (int i = 0; i < (int) rows.size(); ++i)
        if (equalsIgnoreCase (rows[(size_t) i].name, name))
        {
            table->selectRow (i, false, true);
            table->scrollToEnsureRowIsOnscreen (i);
        }
}

void PresetContent::selectCurrentPresetRow()
{
    const auto entry = presetManager->getCurrentPresetInfo();
    // Rows are matched by name alone, so a preset of the same name in another folder could be
    // marked as current. The selection is therefore left alone unless the tree stands on the
    // current preset's folder.
    if (! equalsIgnoreCase (folderOf (entry.path), folderTree.selectedFolder))
        return;
    selectRowsNamed (entry.name);
}

void PresetContent::onCurrentPresetChanged()
{
    const auto entry = presetManager->getCurrentPresetInfo();
    const auto f = folderOf (entry.path);
    if (! equalsIgnoreCase (f, folderTree.selectedFolder))
    {
        // The current preset lies in another folder, so only the tree is moved here. The rows
        // still belong to the old folder; when the tree reports its change, changeListenerCallback
        // filters again and the row is selected at the end of that.
        folderTree.selectFolder (f);
        return;
    }
    if (! table)
        return;
    for (int i = 0; i < (int) rows.size(); ++i)
        if (equalsIgnoreCase (rows[(size_t) i].name, entry.name))
        {
            table->selectRow (i, false, true);
            table->scrollToEnsureRowIsOnscreen (i);
            return;
        }
}

//==============================================================================
void PresetContent::placeTable()
{
    // With a 900 x 600 panel and the tree at (11, 61), 190 wide, the resizer sits at x = 201 and
    // the table at 202. The table is 900 - 190 - 23 = 687 wide, ending 11 pixels before the right
    // edge, and 478 high, which leaves the bottom 61 pixels for the filter strip.
    const int W = getWidth(), H = getHeight();
    const int x = folderTree.getX(), y = folderTree.getY();
    if (treeResizer)
        treeResizer->setBounds (x + treeWidth, y, 1, juce::jmax (0, H - 122));
    if (table)
    {
        table->setBounds (x + treeWidth + 1, y, juce::jmax (0, W - treeWidth - 23), juce::jmax (0, H - 122));
        auto& header = table->getHeader();
        // Ratio i belongs to column id i + 1, so ids must run from 1 in the order of the ratios.
        // Ids the header does not have are skipped. A ratio of 0.2 in a table 687 wide gives 137
        // pixels.
        for (int i = 0; i < (int) columnWidthRatios.size(); ++i)
            if (header.getIndexOfColumnId (i + 1, false) >= 0)
                header.setColumnWidth (i + 1, (int) ((float) table->getWidth() * columnWidthRatios[(size_t) i]));
    }
}

void PresetContent::resized()
{
    WhiteComponent::resized();
    const int W = getWidth(), H = getHeight();
    // The tree is placed only when it has no size yet or the panel's height changed, so a new
    // panel width alone does not touch it. Setting its bounds calls childBoundsChanged, which may
    // correct `treeWidth`; placeTable has to come after that.
    if (folderTree.getWidth() <= 0 || folderTree.getHeight() != H - 122)
        folderTree.setBounds (11, 61, treeWidth, juce::jmax (0, H - 122));
    placeTable();

    const int c = textWidth (getLanguageFont(), translateKey ("Cat"));
    // Centres the strip, caption included; x0 is the reference point for the controls. With W =
    // 900 and a caption 60 wide, x0 = 60 + 454 / 2 = 287. The caption then starts at 237 and the
    // search field ends at 663, which leaves 237 pixels on both sides.
    const int x0 = c + (W - c - 386) / 2;
    if (categoryBox)
        categoryBox->setBounds (x0 + 20, H - 48, 100, 26);
    if (searchButton)
        searchButton->setBounds (x0 + 140, H - 48, 26, 26);
    if (searchLabel)
        searchLabel->setBounds (x0 + 176, H - 48, 200, 26);
    if (titleIcon)
        titleIcon->setBounds (22, 21, 27, 27);
    if (scanSpinner && table)
        scanSpinner->setBounds (juce::Rectangle<int> (50, 50).withCentre (table->getBounds().getCentre()));
    placeFolderButtons (23);
}

int PresetContent::folderButtonWidth() const
{
    // The path gets 660 pixels where the panel has them; in a narrower panel the refresh button stays inside.
    const int x = table ? table->getX() : 0;
    // Takes off the right margin of 11, the gap of 10, the refresh button's 26 and another 10. A
    // panel 900 wide with the table at 202 gives 641; one 1000 wide would give 741 and is held at
    // 660. The lower limit keeps the width from going negative.
    return juce::jlimit (0, 660, getWidth() - x - 11 - 10 - 26 - 10);
}

void PresetContent::placeFolderButtons (int y)
{
    if (folderButton && table)
        folderButton->setBounds (table->getX(), y, folderButtonWidth(), 26);
    // Placed from the folder button's new bounds, so it has to come second.
    if (refreshButton && folderButton)
        refreshButton->setBounds (folderButton->getRight() + 10, folderButton->getY(), 26, 26);
}

// Runs when the resizer's drag or resized() changes the tree. The tree may take up to half of the
// panel's width less 20, but never less than `minTreeWidth`, which wins in a narrow panel. At 900
// wide the limit is 440, so 500 becomes 440 and 100 becomes 190. At 300 wide the limit is 140, yet
// the tree stays at 190.
void PresetContent::childBoundsChanged (juce::Component* child)
{
    if (child != &folderTree)
        return;
    const int d = folderTree.getWidth();
    treeWidth = d;
    const int m = (getWidth() - 20) >> 1;
    if (m < d)
    {
        treeWidth = juce::jmax (m, minTreeWidth);
        // This calls childBoundsChanged again from inside itself. It ends there, because setting
        // the same bounds a second time sends no further notification.
        folderTree.setBounds (folderTree.getX(), folderTree.getY(), treeWidth, folderTree.getHeight());
    }
    else if (d < minTreeWidth)
    {
        treeWidth = minTreeWidth;
        folderTree.setBounds (folderTree.getX(), folderTree.getY(), treeWidth, folderTree.getHeight());
    }
    placeTable();
    placeFolderButtons (21);
}

void PresetContent::paint (juce::Graphics& g)
{
    WhiteComponent::paint (g);
    const auto titleFont = getLanguageTitleFont();
    g.setFont (titleFont);
    g.setColour (juce::Colour (0xff3c3c3c));
    g.drawText (titleText, juce::Rectangle<int> (58, 25, textWidth (titleFont, titleText), 18), juce::Justification::centred, false);

    if (categoryBox)
    {
        const auto font = getLanguageFont();
        const auto caption = translateKey ("Cat");
        const int w = textWidth (font, caption);
        g.setFont (font);
        g.setColour (juce::Colour (0xff000000));
        // Measured with the same font and key as in resized(), and placed from the box, so the
        // caption ends 10 pixels before it wherever the strip is centred.
        g.drawText (caption, juce::Rectangle<int> (categoryBox->getX() - w - 10, categoryBox->getY(), w, 26),
                    juce::Justification::centred, false);
    }
}

//==============================================================================
juce::Component* PresetContent::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    if (columnId == getRatingColumnId())
    {
        // The table hands back a component it used earlier, perhaps for another kind of column. It
        // must be either returned or deleted here; whatever is returned belongs to the table.
        auto* stars = dynamic_cast<KQStarsV4*> (existing);
        if (stars == nullptr)
        {
            delete existing;
            stars = new KQStarsV4 (this);
        }
        const float rating = row >= 0 && row < (int) rows.size() ? rows[(size_t) row].rating : 0.0f;
        // The fraction is dropped and the result kept within 0 to 5, so 3.7 shows three stars. A
        // row beyond `rows` shows none.
        stars->setRating (juce::jlimit (0, 5, (int) rating));
        // Set on every call, because a reused component may have stood for another row;
        // changeListenerCallback finds the entry to rate through it.
        stars->row = row;
        return stars;
    }

    auto* label = dynamic_cast<PresetCellLabel*> (existing);
    if (label == nullptr)
    {
        delete existing;
        label = new PresetCellLabel();
    }
    label->setText (getColumnTitle (columnId), getCellText (row, columnId));
    return label;
}

void PresetContent::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    sortColumnId = newSortColumnId;
    sortForwards = isForwards;
    sortRows();
    showRows();
    // The table remembers its selection by row number, and after sorting that number belongs to a
    // different preset, so the current one is looked up again by name.
    selectRowsNamed (presetManager->getCurrentPresetInfo().name);
    if (table)
        table->repaint();
}

void PresetContent::returnKeyPressed (int lastRowSelected)
{
    activateRow (lastRowSelected);
}

void PresetContent::activateRow (int row)
{
    if (row < 0 || row >= (int) rows.size())
        return;
    // A copy, not a reference: the load may finish later, and a filtering in the meantime replaces
    // `rows`.
    const auto path = rows[(size_t) row].path;
    juce::Component::SafePointer<PresetContent> safe (this);
    loadPresetFile (path, [safe, path] {
        if (safe == nullptr)
            return;
        // For these kinds the manager learns here which preset is now current; for other kinds
        // this callback does not tell it.
        if (safe->kind == 7 || safe->kind == 8 || safe->kind == 9)
            safe->presetManager->setCurrentPreset (path, true);
        // A parent that is no ChangeBroadcaster, or no parent at all, is simply not told about the
        // load.
        if (auto* window = dynamic_cast<juce::ChangeBroadcaster*> (safe->getParentComponent()))
            window->sendChangeMessage();
    });
}

void PresetContent::comboBoxChanged (juce::ComboBox* box)
{
    // Other boxes are ignored, so a subclass with further filter boxes has to react to them
    // itself.
    if (box == categoryBox.get())
        refreshList();
}

void PresetContent::labelTextChanged (juce::Label*)
{
    refreshList();
}

void PresetContent::buttonClicked (juce::Button* button)
{
    if (button == searchButton.get())
        refreshList();
    else if (button == refreshButton.get())
        rescanPresets (true);
    else if (button == folderButton.get())
        chooseRootFolder();
}

void PresetContent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &folderTree)
    {
        // Choosing a folder lists that folder even while a search text is set; the text then
        // filters within the folder until the next refreshList searches all presets again.
        filterPresets (presetManager->getFolderPresets (folderTree.selectedFolder));
        return;
    }
    auto* stars = dynamic_cast<KQStarsV4*> (source);
    // Change messages can arrive late, when a new filtering has already made `rows` shorter, so
    // the remembered row is checked again.
    if (stars == nullptr || stars->row < 0 || stars->row >= (int) rows.size())
        return;
    const int r = stars->getRating();
    auto& entry = rows[(size_t) stars->row];
    // `rows` holds copies, so this changes only the browser's own entry; the manager's follows
    // once the file has been written.
    entry.rating = (float) r;
    logPresetBrowserLine ("row:" + juce::String (stars->row) + ", change rating:" + juce::String ((double) r, 1));
    // The manager reads the entry again, so every view of the list shows the stars the file now holds.
    if (writeRatingToFile (entry.path, r))
        presetManager->addPresetFile (entry.path);
}

bool PresetContent::writeRatingToFile (const juce::String& path, int rating)
{
    const juce::File file (path);
    auto document = zev::presets::readPresetDocument (file);
    if (document == nullptr)
        return false;
    document->setAttribute ("Rating", juce::String (rating));
    return zev::presets::writePresetFile (*document, file);
}

void PresetContent::presetsChanged (const KQPresetChange& change)
{
    using Kind = KQPresetChange::Kind;
    switch (change.kind)
    {
        case Kind::currentPreset:
            onCurrentPresetChanged();
            break;
        case Kind::entryAdded:
            // With a search the new preset may match from any folder, so everything is filtered
            // again. Without one, only an addition to the selected folder can change the list.
            if (hasSearchText())
                filterPresets (presetManager->getPresets());
            else if (equalsIgnoreCase (folderOf (change.path), folderTree.selectedFolder))
                filterPresets (presetManager->getFolderPresets (folderTree.selectedFolder));
            break;
        // The outcome is the same as for an added entry: a search filters all presets again,
        // otherwise only a file of the selected folder matters.
        case Kind::entryReread:
            if (! equalsIgnoreCase (folderOf (change.path), folderTree.selectedFolder))
            {
                if (hasSearchText())
                    filterPresets (presetManager->getPresets());
            }
            else if (hasSearchText())
                filterPresets (presetManager->getPresets());
            else
                filterPresets (presetManager->getFolderPresets (folderOf (change.path)));
            break;
        case Kind::folderFiles:
            // Here `change.path` is the folder itself, not a file in it, so it is compared without
            // folderOf.
            if (! hasSearchText() && equalsIgnoreCase (change.path, folderTree.selectedFolder))
                filterPresets (presetManager->getFolderPresets (folderTree.selectedFolder));
            break;
        case Kind::folderMade:
            folderTree.addFolderItem (change.path);
            break;
    }
}

//==============================================================================
std::function<void (PresetContent&, std::function<void (const juce::String&)>)>& PresetContent::rootFolderChooser()
{
    // One function shared by all browsers and returned by reference, so assigning to it replaces
    // the chooser for every later call.
    static std::function<void (PresetContent&, std::function<void (const juce::String&)>)> chooser =
        [] (PresetContent& content, std::function<void (const juce::String&)> done) {
            // Kept in a member because the dialog runs asynchronously and closes if its
            // FileChooser is destroyed.
            content.folderChooser = std::make_unique<juce::FileChooser> ("Select a folder where the presets are stored",
                                                                         juce::File (content.presetManager->getRoot().path),
                                                                         juce::String(), true);
            content.folderChooser->launchAsync (juce::FileBrowserComponent::openMode
                                                    | juce::FileBrowserComponent::canSelectDirectories
                                                    | juce::FileBrowserComponent::filenameBoxIsReadOnly,
                                                [done] (const juce::FileChooser& fc) {
                                                    const auto result = fc.getResult();
                                                    // A cancelled dialog yields an empty File, passed on
                                                    // as an empty string, which chooseRootFolder takes
                                                    // as "change nothing".
                                                    done (result == juce::File() ? juce::String() : result.getFullPathName());
                                                });
        };
    return chooser;
}

void PresetContent::chooseRootFolder()
{
    juce::Component::SafePointer<PresetContent> safe (this);
    rootFolderChooser() (*this, [safe] (const juce::String& p) {
        if (safe == nullptr || p.isEmpty())
            return;
        safe->presetManager->setRootFolder (p);
        // Shows the path the manager now holds rather than the one that was passed in.
        if (safe->folderButton)
            safe->folderButton->setButtonText (safe->presetManager->getRoot().path);
        // The tree is rebuilt before the filtering, which reads the folder selected in the new
        // tree; the old selection belongs to the previous root.
        safe->folderTree.rebuildTree (false);
        safe->filterPresets (safe->presetManager->getFolderPresets (safe->folderTree.selectedFolder));
    });
}
