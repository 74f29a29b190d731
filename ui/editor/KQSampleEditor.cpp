/*
 * Shows one instrument's sample regions in a table that can be filtered and sorted, and lets tune
 * and gain be edited in place for one row or a whole selection. Rows hold raw region pointers that
 * belong to the sample library, so they are read inside a RegionScope, which drops them once the
 * library generation differs from the one recorded at construction. Filter boxes store their text
 * and call rebuildRows(), which picks regions from the setup bar, sorts them and refreshes the
 * table. Slider edits run through sliderValueChanged() and setCellValue() to the region and its
 * extra-layer counterparts, and clear tuningSaved, which the window checks before closing.
 */
#include "ui/editor/KQSampleEditor.h"

#include "core/ZUNParameterList.h"
#include "core/base/Language.h"
#include "core/base/LocalAppInfo.h"
#include "core/base/MusicHelpers.h"
#include "core/base/Settings.h"
#include "engine/KQInstrument.h"
#include "engine/KQLibraryLifetime.h"
#include "engine/SampleDatabase.h"
#include "ui/kit/KQAlertWindow.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQImageControl.h"
#include "ui/kit/KQLookAndFeels.h"

#include <ZevPictures.h>

#include <algorithm>
#include <cmath>

namespace
{
// Indexed by the result of kindOf(). rebuildRows() compares the filter text with these words,
// ignoring case, so renaming one here means changing it there too.
const juce::String kSampleLayerNames[2] = { "Sustain", "Harmonic" };

struct ColumnDesign
{
    // Goes into the table header as it stands, while caption is passed through translateKey() for
    // the cell labels.
    const char* header;
    // Starting width only; resized() replaces it with a share of the table's width.
    int width;
    const char* caption;
};

// The entry at index i becomes column id i + 1, and refreshComponentForCell() looks it up again as
// columnId - 1. The order here must therefore match the column ids used in the switches below.
const ColumnDesign kColumns[8] = { { "Articulation", 100, "Articulation" }, { "Pitch", 100, "Pitch" },
                                   { "String", 80, "String" },             { "Fret", 80, "Fret" },
                                   { "VelLayer", 100, "Velocity Layer" },  { "Cycle", 92, "Cycle" },
                                   { "Tune", 102, "Tune" },                { "Gain", 102, "Gain" } };


// Empty text, as before a choice has been made, counts the same as "All": no filtering.
bool isFilterInForce (const juce::String& text) { return text.isNotEmpty() && ! text.equalsIgnoreCase ("All"); }
} // namespace

//==============================================================================
RowTextSlider::RowTextSlider (juce::Slider::Listener* listener, double interval)
    : KQTextSlider (listener, interval, nullptr, -1, nullptr, -1, "cell", false)
{
    setLookAndFeel (getLookAndFeelWhite());
    // The label inside the slider is given the look and feel directly as well, and it may be
    // absent, hence the check.
    if (auto* label = getEditorLabel())
        label->setLookAndFeel (getLookAndFeelWhite());
    setFont (getFont (kFontDinMedium16));
    setTextColour (juce::Colour (0xff3c3c3c));
    automationClicks = false;
}

// Exposes the cell to screen readers as a slider with a readable and writable value, named after
// its column.
std::unique_ptr<juce::AccessibilityHandler> RowTextSlider::createAccessibilityHandler()
{
    struct Value : juce::AccessibilityRangedNumericValueInterface
    {
        explicit Value (RowTextSlider& s) : slider (s) {}
        bool isReadOnly() const override { return false; }
        double getCurrentValue() const override { return slider.getValue(); }
        // The synchronous notification makes a value set by a screen reader reach
        // sliderValueChanged() like any other edit, so the region is updated and the tuning is
        // marked unsaved.
        void setValue (double v) override { slider.setValue (v, juce::sendNotificationSync); }
        AccessibleValueRange getRange() const override
        {
            // Without an interval, the step falls back to a hundredth of the range: a range of 0
            // to 50 would give steps of 0.5.
            const double step = slider.getInterval() > 0.0 ? slider.getInterval()
                                                            : (slider.getMaximum() - slider.getMinimum()) / 100.0;
            return { { slider.getMinimum(), slider.getMaximum() }, step };
        }
        RowTextSlider& slider;
    };
    struct Handler : juce::AccessibilityHandler
    {
        explicit Handler (RowTextSlider& s)
            : juce::AccessibilityHandler (s, juce::AccessibilityRole::slider, {},
                                          juce::AccessibilityHandler::Interfaces {
                                              std::unique_ptr<juce::AccessibilityValueInterface> (new Value (s)) }),
              slider (s)
        {
        }
        // Read from the slider on each query, because refreshComponentForCell() sets the title
        // after construction and again whenever it reuses the cell.
        juce::String getTitle() const override { return slider.title; }
        RowTextSlider& slider;
    };
    return std::make_unique<Handler> (*this);
}

WrappedCellTextSlider::WrappedCellTextSlider (juce::Slider::Listener* listener, double interval)
    : slider (listener, interval)
{
    addAndMakeVisible (slider);
}

void WrappedCellTextSlider::setRange (double minimum, double maximum, double interval)
{
    slider.setRange (minimum, maximum, interval);
}

// Keeps the slider at 45 by 26 pixels and centres it across the cell: a cell 102 wide puts it at x
// = 28.
void WrappedCellTextSlider::resized() { slider.setBounds ((getWidth() - 45) / 2, 0, 45, 26); }

//==============================================================================
KQSampleEditor::KQSampleEditor (KQSampleEditorWindowV1* window, ZUNParameterList* l, KQInstrument* i,
                                KQLibraryLifetime* libraryLifetime)
    : WhiteComponent (window, true), list (l), instrument (i), lifetime (libraryLifetime)
{
    // The generation recorded here is the one each later RegionScope presents to the library. It
    // has to be set before the first scope is opened on the next lines.
    if (lifetime != nullptr)
        builtGeneration = lifetime->generation();
    // The regions are collected and read inside the library's lifetime, as every later access is.
    const RegionScope building (*this, false);
    // Before the children, which take their colours from it when they are built.
    setLookAndFeel (getLookAndFeelWhite());

    titleIcon.emplace (nullptr, ZevPictures::WhiteTitleEdit_png, ZevPictures::WhiteTitleEdit_pngSize);
    titleIcon->setTitle (translateKey ("Editor"));
    addAndMakeVisible (titleIcon.get());
    selectAll.emplace (this, ZevPictures::WhiteIconSelectAll1_png, ZevPictures::WhiteIconSelectAll1_pngSize);
    deselectAll.emplace (this, ZevPictures::WhiteIconSelectAll2_png, ZevPictures::WhiteIconSelectAll2_pngSize);
    selectAll->setTooltip (translateKey ("SelAll"));
    deselectAll->setTooltip (translateKey ("DeselAll"));
    selectAll->setTitle (translateKey ("SelAll"));
    deselectAll->setTitle (translateKey ("DeselAll"));
    addAndMakeVisible (selectAll.get());
    addAndMakeVisible (deselectAll.get());

    // Layers from 1 up to getExtraLayers() are indexed by group id, then by velocity layer and
    // cycle, so that setCellValue() can find the regions that match an edited one. The step is
    // skipped when the library could not be entered.
    if (auto* db = getSampleDatabase(); db != nullptr && instrument != nullptr && building)
        for (int layer = 1; layer <= instrument->getExtraLayers(); ++layer)
            for (auto* r : db->collectRegions ({ instrument->getDatabaseName (layer) }))
            {
                const auto& s = r->getSettings();
                extraLayers[s.groupId][s.velocityLayer * 256 + s.cycle].push_back (r);
            }

    setupBar.emplace (list, instrument != nullptr ? instrument->getName() : juce::String(), this);
    // A load or save reads the regions only while the library they belong to is still the loaded one.
    setupBar->regionsReadable = [this] { return regionsAreCurrent(); };
    addAndMakeVisible (setupBar.get());

    table.emplace ("samples list", this);
    auto& header = table->getHeader();
    const int columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                      | juce::TableHeaderComponent::sortable;
    // Ids start at 1 because JUCE reserves 0 for "no column", which is also what sortRows() takes
    // as unsorted.
    for (int c = 0; c < 8; ++c)
        header.addColumn (kColumns[c].header, c + 1, kColumns[c].width, 40, -1, columnFlags);
    table->setMultipleSelectionEnabled (true);
    addAndMakeVisible (table.get());

    stringFilter.emplace (this, ZevPictures::WhiteIconSelection_png, ZevPictures::WhiteIconSelection_pngSize, false);
    stringFilter->addItem ("All", 1);
    // Item ids are shifted by one because id 1 is "All" and JUCE does not accept 0 as an item id.
    // The filter itself works from the item's text.
    for (int s = 1; s <= 4; ++s)
        stringFilter->addItem (juce::String (s), s + 1);
    stringFilter->setSelectedId (1, juce::dontSendNotification);
    stringFilter->setTooltip (translateKey ("TableStrFilter"));
    stringFilter->setTitle (translateKey ("String"));
    addAndMakeVisible (stringFilter.get());

    articulationFilter.emplace (this, ZevPictures::WhiteIconSelection_png, ZevPictures::WhiteIconSelection_pngSize, false);
    articulationFilter->setTooltip (translateKey ("TableArtFilter"));
    articulationFilter->setTitle (translateKey ("Articulation"));
    addAndMakeVisible (articulationFilter.get());
    // Reads setupBar->regions and fills articulationFilter, so both have to exist by this point.
    rebuildArticulationFilter();

    pitchFilter.emplace (this, ZevPictures::WhiteIconSelection_png, ZevPictures::WhiteIconSelection_pngSize, false);
    pitchFilter->addItem ("All", 1);
    // Notes 40 to 77 take ids 2 to 39, following on from "All" at 1.
    for (int note = 40; note <= 77; ++note)
        pitchFilter->addItem (pitchFilterName (note), note - 38);
    pitchFilter->setSelectedId (1, juce::dontSendNotification);
    pitchFilter->setTooltip (translateKey ("TablePitchFilter"));
    pitchFilter->setTitle (translateKey ("Pitch"));
    addAndMakeVisible (pitchFilter.get());

    for (auto* box : { stringFilter.get(), articulationFilter.get(), pitchFilter.get() })
    {
        box->setLookAndFeel (getLookAndFeelWhite());
        box->setColour (juce::ComboBox::textColourId, juce::Colour (0xff404040));
    }

    // Ends by refreshing the table, so it has to come after the table and the setup bar have been
    // built.
    rebuildRows();
    // If the library could not be entered at the start, the extra layers were not collected, so
    // whatever the setup bar or the rebuilds gathered since is discarded too.
    if (! building)
        dropRows (false);
    // Comes last because a size change calls resized() at once, and that dereferences the icons,
    // setup bar, table and filter boxes.
    setSize (916, 792);
}

KQSampleEditor::~KQSampleEditor()
{
    if (auto* t = table.get())
    {
        t->setAccessible (false);
        // Detaches the editor as the table's model first, so the table cannot call back for rows
        // or cells while things are being taken down.
        t->setModel (nullptr);
    }
    for (auto* box : { stringFilter.get(), articulationFilter.get(), pitchFilter.get() })
        box->setLookAndFeel (nullptr);
    // The children are destroyed by hand, in reverse order of creation, while the rest of the
    // editor is still whole.
    pitchFilter.reset();
    articulationFilter.reset();
    stringFilter.reset();
    table.reset();
    setupBar.reset();
    deselectAll.reset();
    selectAll.reset();
    titleIcon.reset();
    setLookAndFeel (nullptr);
}

//==============================================================================
int KQSampleEditor::stringOf (int code) noexcept
{
    if (code >= 56 && code <= 59)
        return code - 55;
    if (code >= 27 && code <= 30)
        return code - 26;
    return -1;
}

// Gives 0 for sustain codes and 1 for harmonic codes, which are the indexes of kSampleLayerNames.
// A result of -1 keeps the region out of the table. The code ranges must stay the same as in
// stringOf().
int KQSampleEditor::kindOf (int code) noexcept
{
    if (code >= 56 && code <= 59)
        return 0;
    if (code >= 27 && code <= 30)
        return 1;
    return -1;
}

// Works out the fret from the distance in semitones between the root note and the open string. For
// a sustained sample that distance is the fret; a harmonic needs the table below. Returns -1 for
// an unknown code or a distance with no harmonic listed.
int KQSampleEditor::fretOf (int code, int rootNote) noexcept
{
    const int s = stringOf (code);
    if (s < 0)
        return -1;
    // The open notes are stored from string 4 to string 1, so string 4 reads index 0 and string 1
    // reads index 3.
    const int d = rootNote - kOpenStringNotes[(size_t) (4 - s)];   // open notes of strings 4 to 1
    if (kindOf (code) == 0)
        return d;
    // The distances are those of natural harmonics less an octave. Touching a string at fret 7
    // sounds 19 semitones above the open note, and 19 - 12 = 7; fret 5 sounds 24 above, which
    // gives 12.
    switch (d)
    {
        case 0: return 12;
        case 7: return 7;
        case 12: return 5;
        case 16: return 9;
        case 19: return 3;
        default: return -1;
    }
}

// Note 40 becomes "E1(40)": 40 % 12 is 4, and 40 / 12 - 2 is 1. rebuildRows() reads the number
// back from between the brackets, so that part of the format must stay.
juce::String KQSampleEditor::pitchFilterName (int note)
{
    static const char* const names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return juce::String (names[((note % 12) + 12) % 12]) + juce::String (note / 12 - 2) + "(" + juce::String (note) + ")";
}

//==============================================================================
KQSampleEditor::RegionScope::RegionScope (KQSampleEditor& e, bool refreshTable)
    : editor (e), inside (e.lifetime == nullptr || e.lifetime->enter (e.builtGeneration))
{
    if (! inside)
        editor.dropRows (refreshTable);
}

KQSampleEditor::RegionScope::~RegionScope()
{
    // Leaves only what was entered; a refused scope has nothing to give back.
    if (inside && editor.lifetime != nullptr)
        editor.lifetime->leave();
}

// The temporary scope ends before the caller gets the result, so this answers for the moment of
// the call and keeps nothing held. A stale library also has its rows dropped along the way.
bool KQSampleEditor::regionsAreCurrent() { return (bool) RegionScope (*this); }

void KQSampleEditor::dropRows (bool refreshTable)
{
    // Returns early when there is nothing to drop. This also ends the recursion when a refresh
    // below makes the table call getNumRows(), whose own scope is refused and comes back here.
    // During construction the setup bar may not exist yet, hence the null check.
    if (rows.empty() && extraLayers.empty() && (setupBar.get() == nullptr || setupBar->regions.empty()))
        return;
    // The pointers go before the table is touched, so the refresh that follows finds no rows left
    // to read.
    rows.clear();
    dragSnapshot.clear();
    extraLayers.clear();
    if (auto* bar = setupBar.get())
        bar->dropRegions();
    if (auto* t = table.get(); t != nullptr && refreshTable)
    {
        t->deselectAllRows();
        t->updateContent();
        t->repaint();
    }
}

// Offers only the articulations that occur among the setup bar's regions, next to "All". Signals
// are suppressed throughout, so refilling the box does not trigger comboBoxChanged().
void KQSampleEditor::rebuildArticulationFilter()
{
    auto& box = *articulationFilter.get();
    box.clear (juce::dontSendNotification);
    box.addItem ("All", 1);
    bool kinds[2] = { false, false };
    if (const RegionScope scope { *this })
        for (auto* r : setupBar->regions)
        {
            const int k = kindOf (r->getSettings().groupId);
            if (k >= 0)
                kinds[k] = true;
        }
    // Ids are handed out in sequence, so "Harmonic" is 3 after "Sustain" but 2 on its own. That is
    // why the filter is matched by text and not by id.
    int id = 2;
    for (int k = 0; k < 2; ++k)
        if (kinds[k])
            box.addItem (kSampleLayerNames[k], id++);
    box.setSelectedId (1, juce::dontSendNotification);
}

void KQSampleEditor::rebuildRows()
{
    // Cleared before the library is entered, so a refused scope still leads to an empty table and
    // the refresh at the end.
    rows.clear();
    if (const RegionScope scope { *this })
    {
        const int wantedString = isFilterInForce (stringFilterText) ? stringFilterText.getIntValue() : 0;
        // -2 means no articulation filter and -1 an unrecognised name. The latter matches nothing,
        // because regions whose kind is -1 are skipped first.
        int wantedKind = -2;
        if (isFilterInForce (articulationFilterText))
            wantedKind = articulationFilterText.equalsIgnoreCase ("sustain")    ? 0
                         : articulationFilterText.equalsIgnoreCase ("harmonic") ? 1
                                                                                : -1;
        // Takes the number between the brackets, so "E1(40)" gives 40.
        const int wantedNote = isFilterInForce (pitchFilterText)
                                   ? pitchFilterText.fromFirstOccurrenceOf ("(", false, false)
                                         .upToFirstOccurrenceOf (")", false, false)
                                         .getIntValue()
                                   : -1;
        const bool noteFilter = isFilterInForce (pitchFilterText);

        const auto& regions = setupBar->regions;
        for (int index = 0; index < (int) regions.size(); ++index)
        {
            const auto& s = regions[(size_t) index]->getSettings();
            if (kindOf (s.groupId) < 0)
                continue;
            if (wantedString != 0 && stringOf (s.groupId) != wantedString)
                continue;
            if (wantedKind != -2 && kindOf (s.groupId) != wantedKind)
                continue;
            if (noteFilter && s.rootNote != wantedNote)
                continue;
            // Keeps the position in setupBar->regions beside the pointer; setCellValue() uses that
            // position to reach the region it writes to.
            rows.push_back ({ index, regions[(size_t) index] });
        }
        sortRows();
    }
    table->updateContent();
    table->deselectAllRows();
    table->repaint();
}

// Reads region settings while comparing, so the caller must already hold a RegionScope.
void KQSampleEditor::sortRows()
{
    // With no sort column the rows keep the order they already have.
    if (sortColumn <= 0)
        return;
    const int column = sortColumn;
    auto key = [column] (const Row& r) -> double {
        const auto& s = r.region->getSettings();
        switch (column)
        {
            case pitchColumn: return s.rootNote;
            case stringColumn: return stringOf (s.groupId);
            case fretColumn: return fretOf (s.groupId, s.rootNote);
            case velocityLayerColumn: return s.velocityLayer;
            case cycleColumn: return s.cycle;
            case tuneColumn: return r.region->tune();
            case gainColumn: return r.region->gain();
            default: return 0;
        }
    };
    const bool forwards = sortForwards;
    // The stable sort leaves equal rows in their earlier order, so sorting by pitch and then by
    // string lists each string's rows by pitch. Descending order swaps the comparison to > and
    // does not negate <, since equal elements must compare false both ways.
    std::stable_sort (rows.begin(), rows.end(), [&] (const Row& a, const Row& b) {
        if (column == articulationColumn)
        {
            const int c = a.region->getSettings().groupName.compare (b.region->getSettings().groupName);
            return forwards ? c < 0 : c > 0;
        }
        return forwards ? key (a) < key (b) : key (a) > key (b);
    });
}

void KQSampleEditor::sortOrderChanged (int columnId, bool forwards)
{
    sortColumn = columnId;
    sortForwards = forwards;
    if (const RegionScope scope { *this })
        sortRows();
    table->updateContent();
    table->repaint();
}

int KQSampleEditor::getNumRows()
{
    const RegionScope scope (*this, false);   // the table is asking: no refresh from inside its own
    return (int) rows.size();
}

// Opens no scope of its own, so it must be called inside one, as refreshComponentForCell() does.
// Velocity layer and cycle are stored from 0 and shown from 1.
juce::String KQSampleEditor::cellText (int row, int columnId) const
{
    if (row < 0 || row >= (int) rows.size())
        return {};
    const auto& s = rows[(size_t) row].region->getSettings();
    switch (columnId)
    {
        case articulationColumn: return kindOf (s.groupId) >= 0 ? kSampleLayerNames[kindOf (s.groupId)] : juce::String();
        case pitchColumn: return getMidiNoteNameWithNumber (s.rootNote);
        case stringColumn: return juce::String (stringOf (s.groupId));
        case fretColumn: return juce::String (fretOf (s.groupId, s.rootNote));
        case velocityLayerColumn: return juce::String (s.velocityLayer + 1);
        case cycleColumn: return juce::String (s.cycle + 1);
        default: return {};
    }
}

// JUCE hands over ownership of the existing component: it must be either returned for reuse or
// deleted here. Text columns get a read-only label, tune and gain get a slider, and a component of
// the wrong type is replaced.
juce::Component* KQSampleEditor::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    const RegionScope scope (*this, false);
    if (! scope || row < 0 || row >= (int) rows.size())
    {
        delete existing;
        return nullptr;
    }
    if (columnId >= articulationColumn && columnId <= cycleColumn)
    {
        auto* label = dynamic_cast<ReadonlyLabelAccessible*> (existing);
        if (label == nullptr)
        {
            delete existing;
            label = new ReadonlyLabelAccessible (getFont (kFontHelveticaRegular14), juce::Colours::black,
                                                 juce::Justification::centred);
        }
        label->setText (translateKey (kColumns[columnId - 1].caption), cellText (row, columnId));
        return label;
    }
    if (columnId == tuneColumn || columnId == gainColumn)
    {
        auto* cell = dynamic_cast<WrappedCellTextSlider*> (existing);
        if (cell == nullptr)
        {
            delete existing;
            const double interval = columnId == tuneColumn ? 1.0 : 0.1;
            cell = new WrappedCellTextSlider (this, interval);
            const auto range = rangeOf (columnId);
            cell->setRange (range.getStart(), range.getEnd(), interval);
        }
        // A reused cell may have served another row, so its row, column and title are set on each
        // refresh. The slider callbacks depend on them to find the region.
        cell->slider.row = row;
        cell->slider.columnId = columnId;
        cell->slider.title = columnId == tuneColumn ? "Tune" : "Gain";
        // Silent, because filling a cell during a scroll or refresh must not be taken for an edit.
        cell->slider.setValue (currentValue (row, columnId), juce::dontSendNotification);
        return cell;
    }
    delete existing;
    return nullptr;
}

juce::Range<double> KQSampleEditor::rangeOf (int columnId) const { return columnId == tuneColumn ? tuneRange : gainRange; }

double KQSampleEditor::currentValue (int row, int columnId) const
{
    if (row < 0 || row >= (int) rows.size())
        return 0.0;
    const auto* r = rows[(size_t) row].region;
    return columnId == tuneColumn ? (double) r->tune() : (double) r->gain();
}

// Finds the slider currently showing a cell, or null when the row has no component, the component
// now serves another row, or the column is hidden. Callers have to expect null for rows scrolled
// out of view.
RowTextSlider* KQSampleEditor::getCellSlider (int row, int columnId)
{
    auto* rowComponent = dynamic_cast<TableRowComp*> (table->getComponentForRowNumber (row));
    if (rowComponent == nullptr || rowComponent->row != row)
        return nullptr;
    // Cell components are counted by visible position, which differs from the column id once a
    // column is hidden or moved.
    const int visibleIndex = table->getHeader().getIndexOfColumnId (columnId, true);
    if (visibleIndex < 0)
        return nullptr;
    if (auto* cell = dynamic_cast<WrappedCellTextSlider*> (rowComponent->getCellComponent (visibleIndex)))
        return &cell->slider;
    return nullptr;
}

// Writes one value to a row's region and to the extra-layer regions with the same group, velocity
// layer and cycle, so the layers stay matched. It does not clip; sliderValueChanged() does that
// for the rows that follow a selection.
void KQSampleEditor::setCellValue (double value, int row, int columnId)
{
    const RegionScope scope (*this);
    if (! scope || row < 0 || row >= (int) rows.size())
        return;
    const int index = rows[(size_t) row].index;
    if (index < 0 || index >= (int) setupBar->regions.size())
        return;
    auto* region = setupBar->regions[(size_t) index];
    const auto& s = region->getSettings();
    std::vector<KQSampleRegion*> targets { region };
    // The inner key must be built as in the constructor: velocity layer 2 with cycle 3 gives 2 *
    // 256 + 3 = 515. Keys stay distinct as long as cycle is between 0 and 255.
    if (auto g = extraLayers.find (s.groupId); g != extraLayers.end())
        if (auto c = g->second.find (s.velocityLayer * 256 + s.cycle); c != g->second.end())
            targets.insert (targets.end(), c->second.begin(), c->second.end());

    for (auto* r : targets)
    {
        if (columnId == tuneColumn)
            r->setTune ((int) value);
        else if (columnId == gainColumn)
            r->setGain ((float) value);   // the effective gain follows the region's own scale
    }

    // Updates the slider if it is on screen, without a notification, which would otherwise lead
    // back into sliderValueChanged().
    if (auto* cell = getCellSlider (row, columnId))
        cell->setValue (value, juce::dontSendNotification);
}

//==============================================================================
void KQSampleEditor::sliderDragStarted (juce::Slider* slider)
{
    // Records the starting values of the other selected rows. The dragged row is left out because
    // its own slider supplies its value.
    dragSnapshot.clear();
    auto* cell = dynamic_cast<RowTextSlider*> (slider);
    const RegionScope scope (*this);
    if (cell == nullptr || ! scope)
        return;
    const auto selected = table->getSelectedRows();
    for (int i = 0; i < selected.size(); ++i)
    {
        const int row = selected[i];
        if (row != cell->row && row >= 0 && row < (int) rows.size())
            dragSnapshot.push_back ({ row, currentValue (row, cell->columnId) });
    }
}

void KQSampleEditor::sliderValueChanged (juce::Slider* slider)
{
    auto* cell = dynamic_cast<RowTextSlider*> (slider);
    const RegionScope scope (*this);
    if (cell == nullptr || ! scope)
        return;
    const int column = cell->columnId;
    const auto range = rangeOf (column);
    // Only a selected row carries the others with it; an unselected row's own edit always lands.
    if (table->isRowSelected (cell->row))
    {
        const double delta = cell->getSnappedValue();
        // During a drag the change is added to the recorded start, so repeated callbacks do not
        // pile up: a start of 1 with deltas 2 and then 3 gives 3 and then 4, not 6. It also lets a
        // row that was clipped at the limit return to its old offset when the drag reverses.
        if (! dragSnapshot.empty())
        {
            for (const auto& e : dragSnapshot)
                setCellValue (range.clipValue (e.start + delta), e.row, column);
        }
        else
        {
            // With no snapshot, as for a value entered without dragging, the change is added once
            // to each row's current value.
            const auto selected = table->getSelectedRows();
            for (int i = 0; i < selected.size(); ++i)
                if (selected[i] != cell->row)
                    setCellValue (range.clipValue (currentValue (selected[i], column) + delta), selected[i], column);
        }
    }
    setCellValue (cell->getValue(), cell->row, column);

    // The first edit after a save clears the flag and refreshes the setup bar's name; later edits
    // skip this until the flag is set again.
    if (list != nullptr && list->tuningSaved)
    {
        list->tuningSaved = false;
        setupBar->refreshName();
    }
}

// An old snapshot would make the next edit without a drag start from outdated values.
void KQSampleEditor::sliderDragEnded (juce::Slider*) { dragSnapshot.clear(); }

void KQSampleEditor::comboBoxChanged (juce::ComboBox* box)
{
    if (box == stringFilter.get())
        stringFilterText = box->getText();
    else if (box == articulationFilter.get())
        articulationFilterText = box->getText();
    else if (box == pitchFilter.get())
        pitchFilterText = box->getText();
    rebuildRows();
}

void KQSampleEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    rebuildArticulationFilter();
    rebuildRows();
    table->updateContent();
}

void KQSampleEditor::buttonClicked (juce::Button* button)
{
    // The check for rows avoids asking for the range 0 to -1 in an empty table.
    if (button == selectAll.get() && ! rows.empty())
        table->selectRangeOfRows (0, (int) rows.size() - 1);
    else if (button == deselectAll.get())
        table->deselectAllRows();
}

// Compares pointers without reading the region passed in. A region hidden by the current filters
// has no row, so the selection then stays as it is.
void KQSampleEditor::selectRegionRow (const KQSampleRegion* region)
{
    const RegionScope scope (*this);
    if (region == nullptr || ! scope)
        return;
    for (int row = 0; row < (int) rows.size(); ++row)
        if (rows[(size_t) row].region == region)
        {
            table->selectRow (row);
            table->scrollToEnsureRowIsOnscreen (row);
            return;
        }
}

//==============================================================================
int KQSampleEditor::captionX0() const
{
    const auto font = getLanguageFont();
    int widths = 0;
    for (const auto& c : filterCaptions)
        widths += (int) std::ceil (font.getStringWidthFloat (translateKey (c)));
    // The 390 is three groups of 130: a 10 pixel gap, a 100 pixel box and 20 pixels before the
    // next caption. The last group needs no trailing 20, so adding 10, half of it, centres what is
    // visible.
    return ((getWidth() - widths - 390) >> 1) + 10;
}

void KQSampleEditor::resized()
{
    WhiteComponent::resized();
    const int w = getWidth(), h = getHeight();
    const auto font = getLanguageFont();
    // Caption widths are measured as in captionX0() and paint(). The three must agree, or the
    // drawn captions and the boxes drift apart.
    const int a = (int) std::ceil (font.getStringWidthFloat (translateKey (filterCaptions[0])));
    const int b = (int) std::ceil (font.getStringWidthFloat (translateKey (filterCaptions[1])));
    const int c = (int) std::ceil (font.getStringWidthFloat (translateKey (filterCaptions[2])));
    const int x0 = captionX0();

    titleIcon->setBounds (22, 21, 27, 27);
    selectAll->setBounds (77, 22, 26, 26);
    deselectAll->setBounds (107, 22, 26, 26);
    // The extra 10 centres the bar: at a width of 916 it starts at 313 and ends at 603, leaving
    // 313 on the right.
    setupBar->setBounds (((w - 310) >> 1) + 10, 22, 290, 27);
    table->setBounds (11, 60, w - 22, h - 120);
    stringFilter->setBounds (x0 + a + 10, h - 49, 100, 26);
    articulationFilter->setBounds (x0 + a + b + 140, h - 49, 100, 26);
    pitchFilter->setBounds (x0 + a + b + c + 270, h - 49, 100, 26);

    const int t = table->getWidth();
    int sum = 0;
    auto& header = table->getHeader();
    for (int k = 0; k < 7; ++k)
    {
        const int width = (int) ((float) t * shares[k]);
        header.setColumnWidth (k + 1, width);
        sum += width;
    }
    // The last column takes what the truncated shares of the first seven leave over, less 20
    // pixels.
    header.setColumnWidth (8, t - sum - 20);
}

void KQSampleEditor::paint (juce::Graphics& g)
{
    WhiteComponent::paint (g);
    const int h = getHeight();
    const auto font = getLanguageFont();
    const int a = (int) std::ceil (font.getStringWidthFloat (translateKey (filterCaptions[0])));
    const int b = (int) std::ceil (font.getStringWidthFloat (translateKey (filterCaptions[1])));
    const int c = (int) std::ceil (font.getStringWidthFloat (translateKey (filterCaptions[2])));
    const int x0 = captionX0();
    g.setColour (juce::Colours::black);
    g.setFont (font);
    // Captions advance by 130 plus the widths before them, the same step as the boxes in
    // resized(). Changing a gap there means changing it here and in captionX0().
    g.drawText (translateKey (filterCaptions[0]), x0, h - 46, a, 26, juce::Justification::centred, true);
    g.drawText (translateKey (filterCaptions[1]), x0 + a + 130, h - 46, b, 26, juce::Justification::centred, true);
    g.drawText (translateKey (filterCaptions[2]), x0 + a + b + 260, h - 46, c, 26, juce::Justification::centred, true);
}

//==============================================================================
KQSampleEditorWindowV1::KQSampleEditorWindowV1 (ZUNParameterList* l, KQInstrument* instrument,
                                                KQLibraryLifetime* lifetime)
    : KQWindowWhite ("Edit", false), list (l)
{
    setTooltipsEnabled (true);
    editor.emplace (this, list, instrument, lifetime);
    // The window shows the editor without owning it; the editor member does, so the destructor
    // detaches the content before destroying it.
    setContentNonOwned (editor.get(), true);
    // These limits remain in force if no primary display is reported; otherwise the next call
    // lowers or raises the maximum to the display's size, never below the minimum.
    setResizeLimits (550, 300, 8192, 8192);
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        setResizeLimits (550, 300, juce::jmax (550, display->totalArea.getWidth()),
                         juce::jmax (300, display->totalArea.getHeight()));
    setLookAndFeel (getLookAndFeelWhite());
}

KQSampleEditorWindowV1::~KQSampleEditorWindowV1()
{
    tooltipWindow.reset();
    clearContentComponent();
    editor.reset();
}

void KQSampleEditorWindowV1::setTooltipsEnabled (bool enabled)
{
    // No tooltip window, no tooltip timer.
    if (! enabled)
        tooltipWindow.reset();
    else if (tooltipWindow.get() == nullptr)
        tooltipWindow.emplace (this, 700);
}

// Does not close the window itself but sends a change message for a listener to act on. Unsaved
// tuning is confirmed first.
void KQSampleEditorWindowV1::closeButtonPressed()
{
    if (list == nullptr || list->tuningSaved)
    {
        sendChangeMessage();
        return;
    }
    // A question is already open, so another press on the close button must not stack a second
    // one.
    if (question != nullptr)
        return;
    // The answer arrives later, when the window may already be gone; the safe pointer then reads
    // as null.
    juce::Component::SafePointer<KQSampleEditorWindowV1> self (this);
    question = showAlertAsync (this, juce::MessageBoxIconType::WarningIcon, translateKey ("Warning"),
                               translateKey ("EditUnsavedWarning"), translateKey ("OK"), translateKey ("Cancel"),
                               [self] (int result) {
                                   if (self == nullptr || result != 1)
                                       return;
                                   // Edits went to the regions as they were made, so this changes
                                   // no values. It marks the tuning as settled, and another close
                                   // does not ask again.
                                   if (self->list != nullptr)
                                       self->list->tuningSaved = true;
                                   self->sendChangeMessage();
                               });
}
