#pragma once

// The sample editor: a window with a table of the library's sustained and harmonic samples, filtered by
// string, articulation and pitch and sorted by any column, whose Tune and Gain cells correct single samples
// (and every selected row with them) in the loaded regions at once, so the next note is heard corrected.
// The set-up bar above the table names the sample set-up in use and marks unsaved corrections. The window
// asks before it closes with unsaved corrections.
//
// The rows point into the sound engine's regions, which live only as long as the library that holds them:
// the editor reads them only inside the library's lifetime (KQLibraryLifetime) and drops every row the
// moment the library is reloaded or released, before anything reads a region again. Message thread only.

#include "ui/kit/ComponentSlot.h"
#include "ui/kit/KQButtons.h"
#include "ui/kit/KQComboBoxes.h"
#include "ui/kit/KQEditorUpdateTarget.h"
#include "ui/kit/KQLabels.h"
#include "ui/kit/KQStateButtons.h"
#include "ui/kit/KQTableListBox.h"
#include "ui/kit/KQTextSlider.h"
#include "ui/kit/KQTooltipWindow.h"
#include "ui/kit/KQWindows.h"
#include "ui/presets/SamplesComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>
#include <vector>

class KQInstrument;
class KQLibraryLifetime;
class KQSampleRegion;
class ZUNParameterList;
class KQSampleEditorWindowV1;

/** A cell's numeric field that knows its row and column. */
class RowTextSlider : public KQTextSlider
{
public:
    RowTextSlider (juce::Slider::Listener* listener, double interval);

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    int row = -1, columnId = 0;
    juce::String title;
};

/** Holds a RowTextSlider of 45 x 26 centred at the top of its cell. */
class WrappedCellTextSlider : public juce::Component
{
public:
    WrappedCellTextSlider (juce::Slider::Listener* listener, double interval);

    void setRange (double minimum, double maximum, double interval);
    void resized() override;

    RowTextSlider slider;
};

class KQSampleEditor : public WhiteComponent,
                       public juce::Button::Listener,
                       public KQTableListBoxModel,
                       public juce::ComboBox::Listener,
                       public juce::Slider::Listener,
                       public juce::ChangeListener
{
public:
    enum Column
    {
        articulationColumn = 1,
        pitchColumn,
        stringColumn,
        fretColumn,
        velocityLayerColumn,
        cycleColumn,
        tuneColumn,
        gainColumn
    };

    /** Without a lifetime the regions are taken to live as long as the editor. */
    KQSampleEditor (KQSampleEditorWindowV1* window, ZUNParameterList* list, KQInstrument* instrument,
                    KQLibraryLifetime* lifetime = nullptr);
    ~KQSampleEditor() override;

    /** String 1 to 4 of a group code, -1 for codes outside the editor's eight. */
    static int stringOf (int groupCode) noexcept;
    /** 0 sustain, 1 harmonic, -1 other. */
    static int kindOf (int groupCode) noexcept;
    static int fretOf (int groupCode, int rootNote) noexcept;
    static juce::String pitchFilterName (int note);

    struct Row
    {
        int index;
        KQSampleRegion* region;
    };
    const std::vector<Row>& getRows() const noexcept { return rows; }

    /** The text of a read-only cell as the table shows it. */
    juce::String cellText (int row, int columnId) const;

    void setCellValue (double value, int row, int columnId);
    void rebuildRows();
    void rebuildArticulationFilter();
    void selectRegionRow (const KQSampleRegion* region);

    /** False once the library the rows point into was reloaded or released; the rows are then gone. */
    bool regionsAreCurrent();

    KQTableListBoxV1& getTable() noexcept { return *table.get(); }
    SamplesComponent& getSetupBar() noexcept { return *setupBar.get(); }
    KQSimpleComboBox& getStringFilter() noexcept { return *stringFilter.get(); }
    KQSimpleComboBox& getArticulationFilter() noexcept { return *articulationFilter.get(); }
    KQSimpleComboBox& getPitchFilter() noexcept { return *pitchFilter.get(); }
    KQDStateButton& getSelectAllButton() noexcept { return *selectAll.get(); }
    KQDStateButton& getDeselectAllButton() noexcept { return *deselectAll.get(); }
    /** The cell field of a row shown in the table, or null. */
    RowTextSlider* getCellSlider (int row, int columnId);

    // Table model
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int, int, int, bool) override {}
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int row, int columnId, bool isSelected, juce::Component* existing) override;
    void sortOrderChanged (int columnId, bool forwards) override;

    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Snapshot
    {
        int row;
        double start;
    };

    /** Counted in as a reader of the regions while it lives; false (and the rows dropped) once the
        library the rows point into was retired. */
    class RegionScope
    {
    public:
        RegionScope (KQSampleEditor& editor, bool refreshTable = true);
        ~RegionScope();
        explicit operator bool() const noexcept { return inside; }

    private:
        KQSampleEditor& editor;
        bool inside;
    };
    void dropRows (bool refreshTable);
    void sortRows();
    double currentValue (int row, int columnId) const;
    juce::Range<double> rangeOf (int columnId) const;
    int captionX0() const;

    ZUNParameterList* list;
    KQInstrument* instrument;
    KQLibraryLifetime* lifetime;
    std::uint64_t builtGeneration = 0;

    ComponentSlot<FXImageButton> titleIcon;
    ComponentSlot<KQDStateButton> selectAll, deselectAll;
    ComponentSlot<SamplesComponent> setupBar;
    ComponentSlot<KQTableListBoxV1> table;
    ComponentSlot<KQSimpleComboBox> stringFilter, articulationFilter, pitchFilter;
    float shares[7] = { 0.1814f, 0.12442f, 0.107f, 0.10116f, 0.1174f, 0.1058f, 0.115f };
    juce::StringArray filterCaptions { "String", "Articulation", "Pitch" };
    std::map<int, std::map<int, std::vector<KQSampleRegion*>>> extraLayers;
    juce::Range<double> tuneRange { -100.0, 100.0 }, gainRange { 0.0, 2.0 };
    std::vector<Row> rows;
    juce::String stringFilterText, articulationFilterText, pitchFilterText;
    std::vector<Snapshot> dragSnapshot;
    int sortColumn = 0;
    bool sortForwards = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQSampleEditor)
};

/** The window "Edit" that holds the sample editor. It broadcasts a change when it wants to be closed. */
class KQSampleEditorWindowV1 : public KQWindowWhite,
                               public juce::ChangeBroadcaster,
                               public KQEditorUpdateTarget::SampleEditorWindow
{
public:
    KQSampleEditorWindowV1 (ZUNParameterList* list, KQInstrument* instrument, KQLibraryLifetime* lifetime = nullptr);
    ~KQSampleEditorWindowV1() override;

    /** Closes at once when the set-up is saved; otherwise asks, and closes on OK. */
    void closeButtonPressed() override;

    void setTooltipsEnabled (bool enabled);
    void setAlwaysOnTop (bool onTop) override { juce::Component::setAlwaysOnTop (onTop); }
    void selectRegion (const KQSampleRegion* region) override { editor->selectRegionRow (region); }
    bool areTooltipsEnabled() const noexcept { return tooltipWindow.get() != nullptr; }

    KQSampleEditor& getEditor() noexcept { return *editor.get(); }
    /** The question asked on closing, while it is open. */
    juce::Component* getOpenQuestion() const noexcept { return question.getComponent(); }

private:
    ZUNParameterList* list;
    ComponentSlot<KQSampleEditor> editor;
    ComponentSlot<KQTooltipWindow> tooltipWindow;
    juce::Component::SafePointer<juce::Component> question;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQSampleEditorWindowV1)
};
