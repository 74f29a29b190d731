/*
 * Turns the presets of a folder into the sorted, filtered table of a browser, once for whole
 * instruments and once for a single effect, on top of the shared `PresetContent`. Presets come in
 * through `filterPresets`, which rebuilds `rows` and hands over to `showFilteredRows`; `sortRows`
 * and `getCellText` then work on those same rows. The column ids tie everything together: they
 * follow from the order of the columns in each constructor, and sorting, cell text, titles and the
 * rating column must agree with them. Loading goes through `loadPresetFile`, which calls
 * `onLoaded` only after a load that succeeded.
 */
#include "ui/presets/PresetBrowsers.h"

#include "core/ZUNParameterList.h"
#include "core/base/Language.h"
#include "tables/PresetTables.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQImageControl.h"
#include "ui/kit/KQLookAndFeels.h"
#include "ui/presets/PresetWarning.h"

#include <ZevPictures.h>

#include <cmath>

namespace
{
struct Column
{
    const char* name;
    int width, minimum;
};

// Ids are handed out from 1 in list order, because JUCE reserves 0 for "no column". Moving a
// column in a constructor's list therefore renumbers it, and the switches in `sortRows` and
// `getCellText` as well as `getRatingColumnId` have to follow. The -1 leaves the maximum width
// unlimited.
void addColumns (juce::TableHeaderComponent& header, std::initializer_list<Column> columns)
{
    const int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                      | juce::TableHeaderComponent::sortable;
    int id = 1;
    for (const auto& c : columns)
        header.addColumn (c.name, id++, c.width, c.minimum, -1, flags);
}

int compareText (const juce::String& a, const juce::String& b)
{
    // By code point with case: upper-case letters before lower-case ones.
    return a.compare (b);
}

// Rounded up, so that a rectangle of this width is not a fraction of a pixel too narrow for the
// text.
int textWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}

void logFiltering (const char* text) { logPresetBrowserLine (text); }
} // namespace

//==============================================================================
GlobalPresetContent::GlobalPresetContent (juce::Component* window, ZUNParameterList* list)
    : PresetContent (window, list, 0, list->getPresetManager (0)),
      columnTitles ({ "Preset Name", "Last Modified Time", "Type", "Category", "Author", "Rating" })
{
    setLookAndFeel (getLookAndFeelWhite());
    auto menu = loadCachedImage (ZevPictures::MenuMain_png, ZevPictures::MenuMain_pngSize);
    auto* icon = titleIcon.emplace (nullptr);
    // The icon is the 54 by 54 square that starts 54 pixels down the menu picture. An invalid
    // picture is passed on unclipped.
    icon->setImage (menu.isValid() ? menu.getClippedImage ({ 0, 54, 54, 54 }) : menu);
    icon->setTitle (titleText);
    addAndMakeVisible (icon);

    // The table must exist before its header can take the columns.
    makeTableAndResizer();
    addColumns (table->getHeader(), { { "Name", 130, 130 }, { "LMTime", 120, 120 }, { "Type", 80, 80 },
                                      { "Cat", 100, 40 }, { "Author", 120, 40 }, { "Rat", 85, 85 } });
    columnWidthRatios = { 0.26f, 0.15f, 0.15f, 0.1f, 0.1f, 0.1f };

    auto* type = typeBox.emplace (this, ZevPictures::WhiteIconSelection_png, ZevPictures::WhiteIconSelection_pngSize, false);
    fillFilterBox (*type, kPresetStyleTags);
    type->setLookAndFeel (getLookAndFeelWhite());
    type->setTooltip (translateKey ("PLTypeBox"));
    type->setTitle (translateKey ("PLTypeBox"));
    addAndMakeVisible (type);

    // Sizing runs `resized`, so it comes after the controls it places have been made; the first
    // fill of the table follows.
    setSize (1320, 420);
    filterPresets (presetManager->getFolderPresets (folderTree.selectedFolder));
}

GlobalPresetContent::~GlobalPresetContent()
{
    // The box lets go of the look-and-feel before it is deleted, and it is deleted here, while the
    // browser it was given as `this` is still whole.
    if (typeBox)
        typeBox->setLookAndFeel (nullptr);
    typeBox.reset();
    setLookAndFeel (nullptr);
}

void GlobalPresetContent::filterPresets (const std::vector<PresetInfo>& presets)
{
    logFiltering ("start to filtering preset files");
    rows.clear();
    const auto type = typeBox ? filterValue (*typeBox.get(), kPresetStyleTags) : juce::String();
    const auto filters = readCommonFilters();
    for (const auto& e : presets)
    {
        // An empty type means no type filter. Otherwise the match ignores case, so a preset stored
        // as "bass" passes a filter of "Bass".
        if (type.isNotEmpty() && ! zev::presets::equalsIgnoreCase (e.type, type))
            continue;
        if (passesCommonFilters (e, filters, true))
            rows.push_back (e);
    }
    showFilteredRows();
}

void GlobalPresetContent::sortRows()
{
    // The cases are the column ids of the constructor; an id without a case leaves the order
    // alone. Times and ratings compare as stored values, not as text. Type and category compare by
    // their stored text, while the cells show its translation.
    switch (sortColumnId)
    {
        case 1: stableSortRows ([] (const PresetInfo& a, const PresetInfo& b) { return compareText (a.name, b.name) < 0; }); break;
        case 2: stableSortRows ([] (const PresetInfo& a, const PresetInfo& b) { return a.modifiedTime < b.modifiedTime; }); break;
        case 3: stableSortRows ([] (const PresetInfo& a, const PresetInfo& b) { return compareText (a.type, b.type) < 0; }); break;
        case 4: stableSortRows ([] (const PresetInfo& a, const PresetInfo& b) { return compareText (a.category, b.category) < 0; }); break;
        case 5: stableSortRows ([] (const PresetInfo& a, const PresetInfo& b) { return compareText (a.author, b.author) < 0; }); break;
        case 6: stableSortRows ([] (const PresetInfo& a, const PresetInfo& b) { return a.rating < b.rating; }); break;
        default: break;
    }
}

juce::String GlobalPresetContent::getCellText (int row, int columnId)
{
    // A row outside the current list gives empty text, since filtering can leave fewer rows than
    // before.
    if (row < 0 || row >= (int) rows.size())
        return {};
    const auto& e = rows[(size_t) row];
    switch (columnId)
    {
        case 1: return e.name;
        case 2: return formatTime (e.modifiedTime);
        case 3: return juce::translate (e.type);
        case 4: return juce::translate (e.category);
        case 5: return e.author;
        // Column 6, the rating, has no text and ends up here.
        default: return {};
    }
}

juce::String GlobalPresetContent::getColumnTitle (int columnId)
{
    // Ids start at 1 and the titles at 0, so id 1 reads `columnTitles[0]`; ids outside the list
    // give an empty title.
    return columnId >= 1 && columnId <= columnTitles.size() ? columnTitles[columnId - 1] : juce::String();
}

void GlobalPresetContent::loadPresetFile (const juce::String& path, std::function<void()> onLoaded)
{
    if (parameterList == nullptr || ! parameterList->hasUnsavedChanges())
    {
        // The order of the test matters: the preset is loaded even when `onLoaded` is empty, and
        // the callback runs only after success.
        if (presetManager->loadPreset (path) && onLoaded)
            onLoaded();
        return;
    }
    // While a question is open, a further request is dropped together with its path and callback;
    // it is not queued.
    if (asking)
        return;
    asking = true;
    juce::Component::SafePointer<GlobalPresetContent> safe (this);
    // `showAsync` returns before the user answers, so the path and callback are captured by value,
    // and the browser through a pointer that becomes null when it is deleted.
    juce::AlertWindow::showAsync (makeUnsavedPresetWarning (this), [safe, path, onLoaded] (int result) {
        // The browser may have been deleted while its question was open: then nothing is loaded.
        if (safe == nullptr)
            return;
        // Cleared for every answer, so that a refusal does not block later loads. Only result 1
        // goes on to load.
        safe->asking = false;
        if (result == 1 && safe->presetManager->loadPreset (path) && onLoaded)
            onLoaded();
    });
}

void GlobalPresetContent::resized()
{
    PresetContent::resized();
    const int W = getWidth(), H = getHeight();
    const auto font = getLanguageFont();
    const int c = textWidth (font, translateKey ("Cat"));
    const int t = textWidth (font, translateKey ("Type"));
    // Centres the filter row, whose width depends on the translated captions. With W = 1320, c =
    // 60 and t = 30, x is 714 / 2 + 80 = 437: the category box covers 437 to 537, the type box
    // starts at 597, the search button at 717 and the search label runs from 753 to 953.
    const int x = (W - t - c - 516) / 2 + c + 20;
    if (categoryBox)
        categoryBox->setBounds (x, H - 48, 100, 26);
    // The 130 is the category box (100), a gap of 20 and the gap of 10 between the "Type" caption
    // and its box.
    if (typeBox)
        typeBox->setBounds (x + t + 130, H - 48, 100, 26);
    if (searchButton)
        searchButton->setBounds (x + t + 250, H - 48, 26, 26);
    if (searchLabel)
        searchLabel->setBounds (x + t + 286, H - 48, 200, 26);
    placeFolderButtons (21);
}

void GlobalPresetContent::paint (juce::Graphics& g)
{
    PresetContent::paint (g);
    if (! typeBox)
        return;
    const auto font = getLanguageFont();
    const auto caption = translateKey ("Type");
    // Measured with the same font and key as in `resized`, which reserves exactly this width;
    // change both together. In the example there, the caption covers 557 to 587.
    const int w = textWidth (font, caption);
    g.setFont (font);
    g.setColour (juce::Colour (0xff000000));
    g.drawText (caption, juce::Rectangle<int> (typeBox->getX() - w - 10, typeBox->getY(), w, 26), juce::Justification::centred, false);
}

void GlobalPresetContent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == categoryBox.get() || box == typeBox.get())
        refreshList();
}

//==============================================================================
FXPresetContent::FXPresetContent (juce::Component* window, ZUNParameterList* list, int presetKind)
    : PresetContent (window, list, presetKind, list->getPresetManager (presetKind)),
      columnTitles ({ "", "Last Modified Time", "Author", "Rating", "Category" })
{
    setLookAndFeel (getLookAndFeelWhite());
    auto* icon = titleIcon.emplace (nullptr, ZevPictures::WhiteTitleFX_png, ZevPictures::WhiteTitleFX_pngSize);
    addAndMakeVisible (icon);

    makeTableAndResizer();
    // The order differs from the instrument browser: there is no type column, the rating is 4 and
    // the category 5.
    addColumns (table->getHeader(), { { "Name", 130, 130 }, { "LMTime", 120, 120 }, { "Author", 120, 40 },
                                      { "Rat", 85, 85 }, { "Cat", 100, 40 } });
    columnWidthRatios = { 0.25f, 0.2f, 0.18f, 0.15f, 0.13f };
    setSize (820, 420);
}

juce::String FXPresetContent::effectName (int k)
{
    switch (k)
    {
        case 1: return "Compressor";
        case 2: return "Echo";
        case 3: return "EQ";
        case 4: return "Reverb";
        default: return {};
    }
}

void FXPresetContent::filterPresets (const std::vector<PresetInfo>& presets)
{
    logFiltering ("start to filtering preset files");
    rows.clear();
    const auto filters = readCommonFilters();
    for (const auto& e : presets)
        if (passesCommonFilters (e, filters, false))
            rows.push_back (e);
    showFilteredRows();
}

void FXPresetContent::sortRows()
{
    // Same scheme as the instrument browser's sort, but with this table's own ids: 3 is the author
    // and 5 the category.
    switch (sortColumnId)
    {
        case 1: stableSortRows ([] (const PresetInfo& a, const PresetInfo& b) { return compareText (a.name, b.name) < 0; }); break;
        case 2: stableSortRows ([] (const PresetInfo& a, const PresetInfo& b) { return a.modifiedTime < b.modifiedTime; }); break;
        case 3: stableSortRows ([] (const PresetInfo& a, const PresetInfo& b) { return compareText (a.author, b.author) < 0; }); break;
        case 4: stableSortRows ([] (const PresetInfo& a, const PresetInfo& b) { return a.rating < b.rating; }); break;
        case 5: stableSortRows ([] (const PresetInfo& a, const PresetInfo& b) { return compareText (a.category, b.category) < 0; }); break;
        default: break;
    }
}

juce::String FXPresetContent::getCellText (int row, int columnId)
{
    if (row < 0 || row >= (int) rows.size())
        return {};
    const auto& e = rows[(size_t) row];
    switch (columnId)
    {
        case 1: return e.name;
        case 2: return formatTime (e.modifiedTime);
        case 3: return e.author;
        case 5: return juce::translate (e.category);
        // The rating, column 4, gives no text.
        default: return {};
    }
}

juce::String FXPresetContent::getColumnTitle (int columnId)
{
    // Kind 2, for example, gives "Echo preset name".
    if (columnId == 1)
        return effectName (kind) + " preset name";
    return columnId >= 1 && columnId <= columnTitles.size() ? columnTitles[columnId - 1] : juce::String();
}

void FXPresetContent::loadPresetFile (const juce::String& path, std::function<void()> onLoaded)
{
    // No check for unsaved changes here; a failed load leaves `onLoaded` uncalled.
    if (presetManager->loadPreset (path) && onLoaded)
        onLoaded();
}
