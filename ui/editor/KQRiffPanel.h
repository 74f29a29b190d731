#pragma once

// The editor's Riffer page: a row of view buttons, the inspector row of the first selected note or control
// point, the riff's title, the riff viewer in the middle, the measures and follow controls, and the transport
// row (drag out, file menu, previous and next riff, edit tools, audition, insert and fixed velocity, quantize,
// first bar, play, loop, host playback, tempo sync, tempo, metronome, metre, snap and grid).
//
// KQRiffPanelBase builds every control and turns every use of one into an edit of the riff: a named entry of
// the riff's history through its edit controller, or a parameter write through the processor. KQRiffPanel adds
// the view buttons, the layout, the painting and the keys. Completions that the history keeps never hold the
// panel: they look it up through getRiffPanel each time they run, so undo works with the editor closed.
// Message thread only.

#include "core/Zev2AudioProcessor.h"
#include "riffer/KQRiffer.h"
#include "ui/editor/InstrumentBody.h"
#include "ui/kit/ComponentSlot.h"
#include "ui/kit/FXButtons.h"
#include "ui/kit/KQButtons.h"
#include "ui/kit/KQComboBoxes.h"
#include "ui/kit/KQEditorUpdateTarget.h"
#include "ui/kit/KQLabels.h"
#include "ui/kit/KQParameterBinding.h"
#include "ui/kit/KQStateButtons.h"
#include "ui/kit/KQTextSlider.h"
#include "ui/kit/KQWindows.h"
#include "ui/presets/RiffPresetWindows.h"
#include "ui/riffer/NotePositionEditor.h"
#include "ui/riffer/RiffViewer.h"

#include <functional>
#include <memory>

class Zev2AudioProcessorEditor;
class ZUNParameterList;
class WQLocalPluginController;
class KQRiffPanel;

/** The riff panel of the processor's open editor, or null (no editor, or its riff page was never built). */
KQRiffPanel* getRiffPanel (KQPluginExtAPI* processor);

/** The edit tools of the six tool buttons, in button order. */
inline constexpr int kToolButtonTools[6] = { 0, 2, 3, 4, 7, 8 };

/** A metre the riff page accepts from a typed text: numerator 1..128 over a power of two 2..128 (so "3/3",
    "3/1" and "0/4" are refused, and ticks per measure never overflow). */
bool isAcceptedTimeSignatureText (const juce::String& text, int& numerator, int& denominator);

/** The riffer's position of a natural harmonic: whether (string, fret) sounds `pitch` (MIDI) as a harmonic. */
bool isHarmonicPosition (int pitch, int string, int fret) noexcept;

class KQRiffPanelBase : public juce::Component,
                        public juce::ChangeListener,
                        public juce::Button::Listener,
                        public juce::Slider::Listener,
                        public juce::ActionListener,
                        public juce::ComboBox::Listener,
                        public juce::AsyncUpdater
{
public:
    KQRiffPanelBase (KQRiffer& riffer, Zev2AudioProcessor& processor, ZUNParameterList& parameterList,
                     WQLocalPluginController& controller, Zev2AudioProcessorEditor* editor,
                     const KQPerformanceSources& performance);
    ~KQRiffPanelBase() override;

    virtual void updateInspector (bool noteMode, bool retried) { juce::ignoreUnused (noteMode, retried); }
    virtual void refreshTitle() {}
    virtual int getToolForButton (int index) { return kToolButtonTools[juce::jlimit (0, 5, index)]; }
    virtual void syncToolButtons() {}

    //==============================================================================
    // Inspector and listener dispatch

    void sliderDragStarted (juce::Slider*) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void actionListenerCallback (const juce::String& message) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;

    int onNoteBeginEdited (int tick);
    int onNoteEndEdited (int tick);
    int onControlPointTickEdited (int tick);
    void onCurveTypeChanged();
    void onStringChosen (int itemId);
    void fixVelocities();
    void updateArticulationEnabled();
    void hideNoteInspector();
    void hideControlPointInspector();
    /** Fills the pitch box with the frets of `string` (0 to its highest fret). */
    void fillPitchBoxForString (int string);

    //==============================================================================
    // Transport and riff-wide settings

    void refreshTransportControls();
    void onTimeSignatureTextChanged();
    /** Asks whether to transpose, then changes the key. */
    void keyChosen (int key);
    /** The key change the question's answer makes; runs without a panel too. */
    static void changeRiffKey (int key, bool transpose, ZUNParameterList& list, KQPluginExtAPI* processor);
    void stepRiffPreset (bool next);
    void chooseTool (int buttonIndex);
    void setLoop (bool on);
    void goToFirstBar();

    //==============================================================================
    // File commands

    /** Item ids 1..7 of the file menu; others do nothing. */
    void performFileMenuCommand (int itemId);
    void newRiffWithUnsavedCheck();
    void startNewRiff();
    void showLoadWindow();
    /** Writes the riff over its file; without one, asks for a file as Save As. */
    void saveRiff();
    void showSaveWindow();
    /** Saves the riff as `file` (".briff" added): false, the riff still unsaved and the user told, when the
        file could not be written. */
    bool saveRiffAs (const juce::File& file);
    void onSaveWindowClosed (int result);
    void importMidiWithUnsavedCheck();
    void chooseMidiFileToImport();
    /** Refused (false) while the riff plays. */
    bool importChosenMidiFile (const juce::File& file);
    void loadRiffWithUnsavedCheck (const juce::MidiFile* parsed, const juce::String& path);
    bool loadRiffFromMidi (const juce::MidiFile* parsed, const juce::String& path);
    void loadRiffPresetWithUnsavedCheck (const juce::String& path);
    /** Refused (false) while the riff plays. */
    bool loadRiffPreset (const juce::String& path);
    void chooseMidiExportFile();
    void chooseAudioExportFile();
    /** Exports the riff (kind 0 MIDI, 1 WAV) to `target`. The old file is replaced only by a complete copy;
        failures are told to the user and leave it as it was. */
    bool exportToChosenFile (int kind, const juce::File& target);

    void handleAsyncUpdate() override;

    //==============================================================================
    // Questions and notices go through these (the defaults show the kit's alert window; tests answer them).

    /** title, message, yes/no (else OK/Cancel) buttons, the answer (1 the first button). */
    std::function<void (const juce::String&, const juce::String&, bool, std::function<void (int)>)> askQuestion;
    /** A failure the user should hear of (title and message, translated). */
    std::function<void (const juce::String&, const juce::String&)> showNotice;
    /** Replaces the file choosers, and the riff browser and save windows, when set: title, patterns, save
        mode, and where the choice goes (an empty File: cancelled, nothing happens). */
    std::function<void (const juce::String&, const juce::String&, bool, std::function<void (const juce::File&)>)> chooseFile;

    //==============================================================================
    KQRiffer& getRiffer() noexcept { return *riffer; }
    KQRiffLoadWindowV1* getLoadWindow() noexcept { return loadWindow.get(); }
    KQRiffSaveWindowV1* getSaveWindow() noexcept { return saveWindow.get(); }
    RiffViewer& getViewer() noexcept { return *viewer.get(); }
    InstrumentBody& getInstrumentBody() noexcept { return *instrumentBody.get(); }
    bool isRiffPlaying() const noexcept { return riffPlaying; }
    bool isAutoScrollOn() const noexcept { return autoScroll; }

    // Every control, for the layout and the tests.
    ComponentSlot<KQLabel> titleLabel;
    ComponentSlot<KQSimpleImageComponent> stringIcon;
    ComponentSlot<KQSimpleComboBox> stringBox;
    ComponentSlot<KQSimpleImageComponent> pitchIcon, velocityIcon, offVelocityIcon;
    ComponentSlot<KQSimpleCustomComboBox> pitchBox, fxArticulationBox, articulationBox, slideOutBox, legatoTypeBox;
    ComponentSlot<KQTextSlider> velocitySlider, offVelocitySlider;
    std::unique_ptr<NotePositionEditor> pointPositionEditor;
    ComponentSlot<KQSimpleComboBox> laneBox;
    ComponentSlot<KQSimpleCustomComboBox> curveTypeBox;
    ComponentSlot<KQTextSlider> pointValueSlider;
    ComponentSlot<KQExportClickButton> exportButton;
    juce::PopupMenu fileMenu;
    ComponentSlot<KQPopUpClickButtonV1> fileButton;
    ComponentArray<FXStateButton, 6> toolButtons;
    ComponentSlot<FXStateButton> feedbackButton, metronomeButton, snapButton;
    ComponentSlot<KQSimpleImageComponent> insertIcon;
    ComponentSlot<KQTextSlider> insertVelocitySlider;
    ComponentSlot<FXClickButton> fixVelocityButton, previousRiffButton, nextRiffButton, quantizeOnButton,
        quantizeOffButton, firstBarButton;
    ComponentSlot<FXStateButton> playButton, syncButton, loopButton, hostSyncButton, autoScrollButton;
    std::unique_ptr<TimeSignatureLabel> timeSignatureLabel;
    ComponentSlot<KQTextSlider> tempoSlider;
    ComponentSlot<KQSimpleCustomComboBox> quantizeBox;
    ComponentSlot<KQSimpleImageComponent> noteOnIcon, noteOffIcon;
    std::unique_ptr<NotePositionEditor> noteBeginEditor, noteEndEditor;
    ComponentSlot<KQTextSlider> measuresSlider;
    ComponentSlot<KQSimpleCustomComboBox> keyBox;

protected:
    /** The edit tool whose button a viewer's tool is, or -1. */
    int findToolButtonIndex (const juce::Button* button) const;
    void showAlertQuestion (const juce::String& title, const juce::String& message, bool yesNo, std::function<void (int)> onResult);
    void askUnsaved (bool yesNo, std::function<void()> proceed);
    void launchChooser (std::unique_ptr<juce::FileChooser>& slot, const juce::String& title, const juce::File& initial,
                        const juce::String& patterns, int chooserFlags, std::function<void (const juce::File&)> onChosen);
    RiffNotePtr firstSelectedNote() const;
    void relinkStringLanes (TickRange range);
    int laneOfControllerMap() const;
    void afterPlayStateChanged();

    KQRiffer* riffer;
    Zev2AudioProcessor* processor;
    ZUNParameterList* parameterList;
    WQLocalPluginController* controller;
    Zev2AudioProcessorEditor* owningEditor;
    KQParameterBindings bindings;
    KQParameterBinding* playBinding = nullptr;
    KQParameterBinding* syncBinding = nullptr;
    KQParameterBinding* hostSyncBinding = nullptr;
    std::unique_ptr<KQFileExporter> dragExporter;
    ComponentSlot<InstrumentBody> instrumentBody;
    std::unique_ptr<InstrumentBodyContainer> instrumentFrame;
    ComponentSlot<RiffViewer> viewer;
    std::unique_ptr<juce::FileChooser> importChooser, exportChooser, riffChooser;
    // The riff browser and the riff save window (the preset interface's), made when first opened.
    std::unique_ptr<KQRiffLoadWindowV1> loadWindow;
    std::unique_ptr<KQRiffSaveWindowV1> saveWindow;
    bool riffPlaying = false;
    bool autoScroll = true;
    AutoScrollSwitch onAutoScrollChanged;
    std::function<void (int)> onMeasuresChanged;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQRiffPanelBase)
};

class KQRiffPanel : public KQRiffPanelBase, public KQEditorUpdateTarget::RiffPage
{
public:
    KQRiffPanel (KQRiffer& riffer, Zev2AudioProcessor& processor, ZUNParameterList& parameterList,
                 WQLocalPluginController& controller, Zev2AudioProcessorEditor* editor,
                 const KQPerformanceSources& performance);
    ~KQRiffPanel() override;

    void updateInspector (bool noteMode, bool retried) override;
    void refreshTitle() override;
    int getToolForButton (int index) override { return KQRiffPanelBase::getToolForButton (index); }
    void syncToolButtons() override;

    void refreshFromRiffer() override;
    void refreshTransportControls() override { KQRiffPanelBase::refreshTransportControls(); }
    void updateStringAssignmentMarker() override { getInstrumentBody().updateStringAssignmentMarker(); }
    void repaint() override { juce::Component::repaint(); }
    /** After an undo or redo from the history page. */
    void onViewerChanged();

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    /** The view buttons' clicks. */
    void themeClicked();
    void fullSizeClicked();
    void showControllerLaneClicked();
    void showTopPaneClicked();
    void showRightPaneClicked();
    void viewModeClicked();

    /** The page's full size (the editor's, from the screens). */
    juce::Rectangle<int> getFullSize() const;

    ComponentSlot<KQSimpleStateButton> themeBtn, fullsizeBtn, showCCBtn, showRightPaneBtn, showTopPaneBtn, riffViewMode;

private:
    void resizeEditor (int width, int height);
    void setEditorMinimumHeight (int height);
    int minimumHeightForPanes() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQRiffPanel)
};
