/*
 * Browses, loads and saves riff presets. The browser content filters the selected folder's presets
 * into rows, and a picked file goes to loadRiffPresetFile, directly or after an unsaved-changes
 * question. Loading reads the document first, then replaces the riff, sets its name and place from
 * the file, clears both unsaved marks and applies the settings. The load window wraps that
 * content, while the save dialog writes the riff and ends its modal state with 1 when saved or 0
 * when closed.
 */
#include "ui/presets/RiffPresetWindows.h"

#include "core/StateTree.h"
#include "core/ZUNParameterList.h"
#include "core/base/Language.h"
#include "presets/KQPresetManager.h"
#include "presets/PresetFiles.h"
#include "presets/PresetPaths.h"
#include "riffer/KQRiffer.h"
#include "riffer/RiffDocument.h"
#include "tables/PresetTables.h"
#include "tables/SharedVocabulary.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQLookAndFeels.h"

#include <ZevPictures.h>

#include <cmath>

namespace
{
using zev::presets::equalsIgnoreCase;

// Rounds up so that text is not cut for want of a fraction of a pixel: 41.2 gives 42.
int textWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}

// Untranslated type names in table order. The same list fills the type filter box and reads its
// choice back, so both uses must see one order.
juce::StringArray riffTypes()
{
    juce::StringArray a;
    for (const auto& t : kRiffTypeNames)
        a.add (t);
    return a;
}

// Case-sensitive, so "Zed" sorts before "alpha"; the filters, in contrast, ignore case.
int compareText (const juce::String& a, const juce::String& b) { return a.compare (b); }
} // namespace

//==============================================================================
bool riffHasUnsavedChanges (ZUNParameterList* params)
{
    if (params == nullptr)
        return false;
    // Two separate marks tell of changes: this flag on the parameter list and the clean state of
    // the riffer's content. Either one is enough.
    if (params->riffModified.load())
        return true;
    return params->riffer != nullptr && ! params->riffer->getContent().isClean();
}

bool loadRiffPresetFile (ZUNParameterList* params, const juce::String& path, std::function<void()> onLoaded)
{
    // Each refusal, here and after the read, comes before anything is changed, so a false result
    // leaves the current riff as it was.
    if (params == nullptr || params->riffer == nullptr || ! juce::File::isAbsolutePath (path))
        return false;
    const juce::File file (path);
    const auto element = zev::presets::readPresetDocument (file);
    if (element == nullptr)
        return false;

    auto& riffer = *params->riffer;
    const auto extension = file.getFileExtension();
    // With state links the document is loaded through them; without, it goes straight into the
    // riffer, which must then be told that its content changed.
    if (params->stateLinks != nullptr)
        params->stateLinks->loadRiff (element.get(), extension);
    else
    {
        loadRiffDocument (riffer, element.get(), extension);
        riffer.contentChanged();
    }

    // The file is what the riff is now, whatever its document said of its name and place.
    auto& content = riffer.getContent();
    // For a file "Funk.abc" in "/Riffs/Bass" this stores the path "/Riffs/Bass", the name "Funk"
    // and the extension ".abc", dot included. It has to follow the load, which could otherwise
    // overwrite these fields.
    content.path = file.getParentDirectory().getFullPathName();
    content.name = file.getFileNameWithoutExtension();
    content.extension = extension;
    // Resets both marks that riffHasUnsavedChanges reads. If one were left set, the next load
    // would ask about changes the user never made.
    content.setClean (true, true);
    params->riffModified.store (false);
    params->riffPath = content.path;
    if (params->stateLinks != nullptr)
        params->stateLinks->applyRiffSettings();
    else
        params->applyRiffSettings();

    // Called last and only on success, when the riff's name, path and settings are already in
    // place.
    if (onLoaded)
        onLoaded();
    return true;
}

//==============================================================================
RiffPresetContent::RiffPresetContent (juce::Component* window, ZUNParameterList* list)
    : PresetContent (window, list, KQPresetManager::kindRiff, list->getPresetManager (KQPresetManager::kindRiff)),
      columnTitles ({ "Riff Name", "Last Modified Time", "Author", "Rating", "Key", "Time Signature", "BPM", "Type",
                      "Category", "Instrument" })
{
    setLookAndFeel (getLookAndFeelWhite());
    auto* icon = titleIcon.emplace (nullptr, ZevPictures::WhiteTitleRiffer_png, ZevPictures::WhiteTitleRiffer_pngSize);
    addAndMakeVisible (icon);

    auto* type = typeBox.emplace (this, ZevPictures::WhiteIconSelection_png, ZevPictures::WhiteIconSelection_pngSize, false);
    fillFilterBox (*type, riffTypes());
    type->setLookAndFeel (getLookAndFeelWhite());
    type->setTooltip (translateKey ("PLTypeBox"));
    type->setTitle (translateKey ("PLTypeBox"));
    addAndMakeVisible (type);

    // The table must exist before the columns are added to its header below.
    makeTableAndResizer();
    const int columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                      | juce::TableHeaderComponent::sortable;
    const struct
    {
        const char* name;
        int width;
    } columns[] = { { "Name", 130 }, { "LMTime", 120 }, { "Author", 120 }, { "Rat", 85 }, { "__Key", 50 },
                    { "RiffTS", 60 }, { "RiffBpm", 50 }, { "Type", 50 }, { "Cat", 80 }, { "Inst", 80 } };
    // Ids run from 1 to 10 in the order of the array. sortRows and getCellText switch on them and
    // getColumnTitle indexes columnTitles by them, so a column moved or inserted here must be
    // changed there too.
    int id = 1;
    for (const auto& c : columns)
        table->getHeader().addColumn (c.name, id++, c.width, c.width, -1, columnFlags);
    // One share per column in id order; the ten add up to 1.
    columnWidthRatios = { 0.2f, 0.17f, 0.12f, 0.1f, 0.05f, 0.05f, 0.08f, 0.05f, 0.09f, 0.09f };
    // Calls resized(), which uses the title icon and type box without a null check, so it must
    // come after both are made.
    setSize (1220, 420);
    filterPresets (presetManager->getFolderPresets (folderTree.selectedFolder));
}

RiffPresetContent::~RiffPresetContent()
{
    // Closes a question that is still open. Its callback runs later, finds its safe pointer null
    // and loads nothing.
    if (auto* q = dynamic_cast<juce::AlertWindow*> (question.getComponent()))
        q->exitModalState (0);
    if (typeBox)
        typeBox->setLookAndFeel (nullptr);
    typeBox.reset();
    setLookAndFeel (nullptr);
}

// Rebuilds the rows from the given presets. A preset must pass the category, the type and the text
// search; an empty filter value lets everything through.
void RiffPresetContent::filterPresets (const std::vector<PresetInfo>& presets)
{
    logPresetBrowserLine ("start to filtering preset files");
    rows.clear();
    juce::StringArray genres;
    for (const auto& g : kPresetGenres)
        genres.add (g);
    const auto category = categoryBox ? filterValue (*categoryBox.get(), genres) : juce::String();
    const auto type = typeBox ? filterValue (*typeBox.get(), riffTypes()) : juce::String();
    const auto search = searchLabel ? searchLabel->getText() : juce::String();
    // An empty search and a lone "*" both mean no text filter.
    const bool searching = search.isNotEmpty() && search != "*";
    for (const auto& e : presets)
    {
        if (category.isNotEmpty() && ! equalsIgnoreCase (e.category, category))
            continue;
        if (type.isNotEmpty() && ! equalsIgnoreCase (e.type, type))
            continue;
        if (searching)
        {
            // One field containing the text is enough, in any case of letters. The tempo is
            // searched as text, so "12" finds both 120 and 128. Quantize is searched although it
            // has no column, and the rating is not searched.
            const juce::String fields[] = { e.author, e.name, e.quantize, e.category, e.timeSignature,
                                            juce::String (e.tempo), e.key, e.type, e.inst, formatTime (e.modifiedTime) };
            bool found = false;
            for (const auto& f : fields)
                found = found || f.containsIgnoreCase (search);
            if (! found)
                continue;
        }
        rows.push_back (e);
    }
    showFilteredRows();
}

// Each case supplies a strict ascending "less", false for equal rows as a sort requires. Time,
// rating and tempo are compared as values, not as text: tempo 95 comes before 120, while the
// strings would sort the other way.
void RiffPresetContent::sortRows()
{
    using E = const PresetInfo&;
    switch (sortColumnId)
    {
        case 1: stableSortRows ([] (E a, E b) { return compareText (a.name, b.name) < 0; }); break;
        case 2: stableSortRows ([] (E a, E b) { return a.modifiedTime < b.modifiedTime; }); break;
        case 3: stableSortRows ([] (E a, E b) { return compareText (a.author, b.author) < 0; }); break;
        case 4: stableSortRows ([] (E a, E b) { return a.rating < b.rating; }); break;
        case 5: stableSortRows ([] (E a, E b) { return compareText (a.key, b.key) < 0; }); break;
        case 6: stableSortRows ([] (E a, E b) { return compareText (a.timeSignature, b.timeSignature) < 0; }); break;
        case 7: stableSortRows ([] (E a, E b) { return a.tempo < b.tempo; }); break;
        case 8: stableSortRows ([] (E a, E b) { return compareText (a.type, b.type) < 0; }); break;
        case 9: stableSortRows ([] (E a, E b) { return compareText (a.category, b.category) < 0; }); break;
        case 10: stableSortRows ([] (E a, E b) { return compareText (a.inst, b.inst) < 0; }); break;
        default: break;
    }
}

juce::String RiffPresetContent::getCellText (int row, int columnId)
{
    // A row outside the filtered list gives an empty cell. So does column 4, the rating, which has
    // no case below.
    if (row < 0 || row >= (int) rows.size())
        return {};
    const auto& e = rows[(size_t) row];
    switch (columnId)
    {
        case 1: return e.name;
        // A time beyond the year 9999 is shown as blank.
        case 2: return juce::Time (e.modifiedTime).getYear() > 9999 ? juce::String() : formatTime (e.modifiedTime);
        case 3: return e.author;
        case 5: return e.key;
        case 6: return e.timeSignature;
        case 7: return juce::String (e.tempo);
        case 8: return e.type;
        // Translated for display only; filtering and sorting use the stored category.
        case 9: return juce::translate (e.category);
        case 10: return e.inst;
        default: return {};
    }
}

juce::String RiffPresetContent::getColumnTitle (int columnId)
{
    // Ids start at 1 and the titles at 0: id 1 gives "Riff Name", while 0 and 11 give an empty
    // string.
    return columnId >= 1 && columnId <= columnTitles.size() ? columnTitles[columnId - 1] : juce::String();
}

void RiffPresetContent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == categoryBox.get() || box == typeBox.get())
        refreshList();
}

void RiffPresetContent::loadPresetFile (const juce::String& path, std::function<void()> onLoaded)
{
    if (! riffHasUnsavedChanges (parameterList))
    {
        loadRiffPresetFile (parameterList, path, onLoaded);
        return;
    }
    // While one question is open, a further request is dropped, so its path is not loaded later.
    if (question != nullptr)
        return;
    juce::Component::SafePointer<RiffPresetContent> safe (this);
    // showAsync returns no window, so the front modal component is noted before the call and
    // compared with the one after it.
    auto* before = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (translateKey ("Warning"))
                                      .withMessage (translateKey ("RiffUnsavedWarning"))
                                      .withButton (translateKey ("OK"))
                                      .withButton (translateKey ("Cancel"))
                                      .withAssociatedComponent (this),
                                  [safe, path, onLoaded] (int result) {
                                      // A browser that went while its question was open loads nothing.
                                      if (safe == nullptr)
                                          return;
                                      // Cleared before the load, so that onLoaded can already
                                      // start another request.
                                      safe->question = nullptr;
                                      if (result == 1)
                                          loadRiffPresetFile (safe->parameterList, path, onLoaded);
                                  });
    auto* shown = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    // If the front modal component is unchanged, the call put up no JUCE window, and there is
    // nothing for the destructor to close.
    question = shown != before ? shown : nullptr;
}

void RiffPresetContent::resized()
{
    WhiteComponent::resized();
    const int W = getWidth(), H = getHeight();
    // The tree is placed again only when it has no width or its height no longer fits; otherwise
    // its present width is kept.
    if (folderTree.getWidth() <= 0 || folderTree.getHeight() != H - 122)
        folderTree.setBounds (11, 61, treeWidth, juce::jmax (0, H - 122));
    placeTable();
    const auto font = getLanguageFont();
    const int c = textWidth (font, translateKey ("Cat"));
    const int t = textWidth (font, translateKey ("Type"));
    // Centres the strip of captions, boxes and search field. With W 1220, "Cat" 60 wide and "Type"
    // 30, x is 307 + 80 = 387; the strip then runs from 317, where the first caption starts, to
    // 903, leaving 317 on both sides.
    const int x = (W - 20 - t - 496 - c) / 2 + 20 + c;
    categoryBox->setBounds (x, H - 48, 100, 26);
    typeBox->setBounds (x + t + 130, H - 48, 100, 26);
    searchButton->setBounds (x + t + 250, H - 48, 26, 26);
    searchLabel->setBounds (x + t + 286, H - 48, 200, 26);
    titleIcon->setBounds (22, 21, 27, 27);
    // Centred on the table, so it must follow placeTable().
    if (scanSpinner && table)
        scanSpinner->setBounds (juce::Rectangle<int> (50, 50).withCentre (table->getBounds().getCentre()));
    placeFolderButtons (21);
}

void RiffPresetContent::paint (juce::Graphics& g)
{
    WhiteComponent::paint (g);
    const auto titleFont = getLanguageTitleFont();
    g.setFont (titleFont);
    g.setColour (juce::Colour (0xff3c3c3c));
    g.drawText (titleText, juce::Rectangle<int> (58, 25, textWidth (titleFont, titleText), 18), juce::Justification::centred, true);
    const auto font = getLanguageFont();
    g.setFont (font);
    g.setColour (juce::Colour (0xff000000));
    const auto cat = translateKey ("Cat"), type = translateKey ("Type");
    const int c = textWidth (font, cat), t = textWidth (font, type);
    // Each caption ends 10 pixels left of its box. Its width is measured with the same font as in
    // resized(), which left room for it.
    g.drawText (cat, juce::Rectangle<int> (categoryBox->getX() - c - 10, categoryBox->getY(), c, 26), juce::Justification::centred, true);
    g.drawText (type, juce::Rectangle<int> (typeBox->getX() - t - 10, typeBox->getY(), t, 26), juce::Justification::centred, true);
}

//==============================================================================
KQRiffLoadWindowV1::KQRiffLoadWindowV1 (juce::ChangeListener* l, ZUNParameterList* params)
    : KQWindowWhite ("presetWindow", false), listener (l)
{
    setName ("presetWindow");
    if (listener != nullptr)
        addChangeListener (listener);
    content.emplace (this, params);
    // The window takes its size from the content but does not own it; the content slot does.
    setContentNonOwned (content.get(), true);
    setAlwaysOnTop (true);
    // Stands in when no display is found for the window.
    juce::Rectangle<int> area (0, 0, 1920, 1080);
    if (const auto* d = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        area = d->userArea;
    // jmax keeps the maximum from falling below the minimum on a small screen: a 640 by 360 area
    // still gives 800 by 400.
    setResizeLimits (800, 400, juce::jmax (800, area.getWidth()), juce::jmax (400, area.getHeight()));
    setLookAndFeel (getLookAndFeelWhite());
}

KQRiffLoadWindowV1::~KQRiffLoadWindowV1()
{
    // The window must let go of the content before the slot destroys it, or it would hold a
    // dangling pointer.
    clearContentComponent();
    content.reset();
    if (listener != nullptr)
        removeChangeListener (listener);
}

//==============================================================================
KQRiffSaveWindowV1::KQRiffSaveWindowV1 (ZUNParameterList* list, RiffContent& riff)
    : PresetSaveDialog (nullptr, list, KQPresetManager::kindRiff), savedRiff (&riff)
{
    // Takes the riff's name unless the label already has it, ignoring case. Asterisks are removed,
    // so "Funk*" becomes "Funk".
    if (! equalsIgnoreCase (nameLabel->getText(), riff.name))
        nameLabel->setText (riff.name.removeCharacters ("*"), juce::dontSendNotification);
    auto* icon = titleIcon.emplace (nullptr, ZevPictures::WhiteTitleRiffer_png, ZevPictures::WhiteTitleRiffer_pngSize);
    addAndMakeVisible (icon);
    // Item ids are the riff's zero-based values plus 1, because JUCE reserves id 0 for no
    // selection: category 2 selects id 3. The type box below follows the same rule.
    categoryBox->setSelectedId (riff.category + 1, juce::dontSendNotification);

    auto* type = typeBox.emplace (nullptr, ZevPictures::WhiteIconSelection_png, ZevPictures::WhiteIconSelection_pngSize, false);
    for (int i = 0; i < 4; ++i)
        type->addItem (juce::translate (kRiffTypeNames[i]), i + 1);
    type->setSelectedId (riff.type + 1, juce::dontSendNotification);
    type->setLookAndFeel (getLookAndFeelWhite());
    type->setTooltip (translateKey ("PSTypeBox"));
    type->setTitle (translateKey ("PSTypeBox"));
    addAndMakeVisible (type);

    setLookAndFeel (getLookAndFeelWhite());
    setSize (520, 300);
}

KQRiffSaveWindowV1::~KQRiffSaveWindowV1()
{
    if (typeBox)
        typeBox->setLookAndFeel (nullptr);
    typeBox.reset();
}

bool KQRiffSaveWindowV1::savePreset (const juce::String& path)
{
    // Passes zero-based item indexes, the counterpart of the id minus 1; a box with no selection
    // gives -1.
    const bool result = manager->saveRiffPreset (path, authorLabel->getText(), categoryBox->getSelectedItemIndex(),
                                                 typeBox->getSelectedItemIndex());
    // The opener learns whether the riff is on disk; after a failure the window stays, showing why.
    if (result && isCurrentlyModal())
        exitModalState (1);
    return result;
}

void KQRiffSaveWindowV1::buttonClicked (juce::Button* b)
{
    PresetSaveDialog::buttonClicked (b);
    // The base class handles the click first. Closing then ends the modal state with 0, which the
    // opener can tell from the 1 of a finished save.
    if (b == closeButton.get() && isCurrentlyModal())
        exitModalState (0);
}

void KQRiffSaveWindowV1::resized()
{
    WhiteComponent::resized();
    titleIcon->setBounds (22, 21, 27, 27);
    closeButton->setBounds (getWidth() - 42, 22, 26, 26);
    // Most rows hang from the one above, so moving the name moves them too: browse at 146, author
    // at 182, category and type at 218, save at 253. The path label keeps its own fixed place.
    nameLabel->setBounds (122, 108, 360, 26);
    browseButton->setBounds (392, nameLabel->getY() + 38, 90, 20);
    authorLabel->setBounds (122, browseButton->getY() + 36, 360, 26);
    categoryBox->setBounds (122, authorLabel->getY() + 36, 200, 26);
    typeBox->setBounds (categoryBox->getRight() + 60, categoryBox->getY(), 100, 26);
    saveButton->setBounds (392, typeBox->getBottom() + 9, 90, 20);
    pathLabel->setBounds (80, 78, 410, 14);
}

void KQRiffSaveWindowV1::paint (juce::Graphics& g)
{
    WhiteComponent::paint (g);
    // The type caption fills the 60-pixel gap that resized() leaves between the two boxes.
    paintTitleAndCaptions (g, true, { categoryBox->getRight(), typeBox->getY() + 6, 60, 14 }, juce::Justification::centred);
}
