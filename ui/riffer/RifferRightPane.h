#pragma once

// The narrow column at the right edge of the riff editor: three page buttons above three pages, one showing
// at a time: the undo history (0), the MIDI tools (1) and the options (2). The pane builds the pages, switches
// between them as one radio group, remembers the page in the parameter list's variable and passes the mouse
// wheel on. The riff viewer creates it through the factory the riff panel gives it (forViewer), places it and
// shows or hides it; everything the pages use is borrowed and outlives the pane. Message thread only.

#include "ui/kit/ComponentSlot.h"
#include "ui/kit/KQStateButtons.h"
#include "ui/riffer/HistoryPanel.h"
#include "ui/riffer/MidiPanel.h"
#include "ui/riffer/RifferOptionPanel.h"
#include "ui/riffer/RiffViewer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KQRiffer;
class SortedSelectedElements;

class RifferRightPane : public RiffViewerRightPane,
                        public juce::Button::Listener
{
public:
    enum Page
    {
        historyPage = 0,
        midiPage = 1,
        optionsPage = 2
    };

    struct Links
    {
        /** The page shown, kept by the parameter list ("riffRightPanelIndex"); outside 0..2 no page shows. */
        int* pageIndex = nullptr;
        /** The viewer's history-changed callback (after a click moved through the history). */
        std::function<void()> historyChanged;
        /** The MIDI tools page's links (callbacks into the viewer, its cursor). */
        MidiWidgets::Links midi;
        /** The option variables of the parameter list. */
        RifferOptionPanel::Values options;
        /** The viewer repaints its active note map (the note display changed). */
        std::function<void()> noteDisplayChanged;
    };

    static constexpr int buttonRowHeight = 40;

    RifferRightPane (KQRiffer& riffer, SortedSelectedElements& selection, Links links);
    ~RifferRightPane() override;

    /** The pane of a riff viewer: its riffer and selection, its callbacks for the pages, the stored page and
        the option variables of the parameter list. */
    static std::unique_ptr<RifferRightPane> forViewer (RiffViewer& viewer, int* pageIndex, const RifferOptionPanel::Values& options);

    // What the viewer drives.
    void setToolsTimerRunning (bool running) override { setChordFollowing (running); }
    void chordAtCursorChanged() override { midi->getWidgets().updateFromChord (false); }
    void refreshFromRiffer() override { options->refreshFromValues(); }
    /** The pages take the wheel over them themselves. */
    void scrollByWheel (const juce::MouseWheelDetails&) override {}

    /** The page showing, or -1. */
    int getShownPage() const noexcept;
    /** As a click on the page's button. */
    void showPage (int page);

    /** Starts or stops the MIDI tools page's 100 ms chord-following timer (the viewer: while the pane shows). */
    void setChordFollowing (bool on);

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void buttonClicked (juce::Button*) override;

    KQStateButton& getButton (int page) const;
    HistoryPanel& getHistoryPage() const { return *history; }
    MidiPanel& getMidiPage() const { return *midi; }
    RifferOptionPanel& getOptionsPage() const { return *options; }

private:
    KQStateButton* makeButton (ComponentSlot<KQStateButton>& slot, const char* image, const char* tooltipKey);
    juce::Component* pageComponent (int page) const;

    int* pageIndex;

    ComponentSlot<KQStateButton> historyButton;
    ComponentSlot<HistoryPanel> history;
    ComponentSlot<KQStateButton> midiButton;
    ComponentSlot<MidiPanel> midi;
    ComponentSlot<KQStateButton> optionsButton;
    ComponentSlot<RifferOptionPanel> options;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RifferRightPane)
};
