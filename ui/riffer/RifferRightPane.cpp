/*
 * Shows one of three pages (history, MIDI, options) below a row of switch buttons. All three pages
 * are created up front and stay alive; switching changes only their visibility and the lit button.
 * User clicks and showPage() both end in buttonClicked(), which keeps one page visible and stores
 * its number through pageIndex when there is one. forViewer() wires the pages' callbacks to a
 * viewer.
 */
#include "ui/riffer/RifferRightPane.h"

#include "riffer/KQRiffer.h"
#include "ui/riffer/RightPaneCommon.h"

RifferRightPane::RifferRightPane (KQRiffer& riffer, SortedSelectedElements& selection, Links links)
    : pageIndex (links.pageIndex)
{
    // Each page is added hidden, and the start page is revealed below. The links are moved out one
    // member at a time, so the members still to be used remain intact.
    makeButton (historyButton, "RiffSwitchHistory_png", "__riffHistBtn");
    addChildComponent (history.emplace (riffer.getEditController(), links.historyChanged));
    makeButton (midiButton, "RiffSwitchMIDI_png", "__riffMidiBtn");
    addChildComponent (midi.emplace (riffer, selection, std::move (links.midi)));
    makeButton (optionsButton, "RiffSwitchSettings_png", "__riffOptBtn");
    addChildComponent (options.emplace (riffer, links.options, std::move (links.noteDisplayChanged)));

    // A null pageIndex or a number that is no page finds no component, so the pane opens with no
    // page shown and no button lit. The start page is set directly because the stored index needs
    // no update.
    const int page = pageIndex != nullptr ? *pageIndex : -1;
    if (auto* c = pageComponent (page))
    {
        c->setVisible (true);
        getButton (page).setToggleState (true, juce::dontSendNotification);
    }
    setOpaque (true);
    // The pane itself takes no clicks, but its child components still do.
    setInterceptsMouseClicks (false, true);
}

// Stops the widgets' timer while the MIDI page still exists.
RifferRightPane::~RifferRightPane() { setChordFollowing (false); }

std::unique_ptr<RifferRightPane> RifferRightPane::forViewer (RiffViewer& viewer, int* pageIndex, const RifferOptionPanel::Values& options)
{
    // The callbacks capture this raw pointer, so the viewer must still exist whenever one of them
    // runs.
    auto* v = &viewer;
    Links links;
    links.pageIndex = pageIndex;
    // The viewer's callback is fetched on each call, so one set or replaced later is still found,
    // and an empty one is skipped.
    links.historyChanged = [v] {
        if (const auto& f = v->getHistoryChangedCallback())
            f();
    };
    // A copy: the measure-count entry keeps it and may run after the viewer has gone (the panel's own handler
    // looks the panel up each time).
    links.midi.measureCountHandler = viewer.getMeasureCountHandler();
    links.midi.repaintMaps = [v] { v->repaintAfterToolEdit(); };
    links.midi.swingQuantize = [v] (int amount) { v->swingQuantize (amount); };
    links.midi.selectionRefresh = [v] { v->refreshSelectionFromRiff(); };
    links.midi.chordQuery = [v] { return v->chordBlockAtCursor(); };
    // The address is fetched once and read at each query, which gives the current tick. The
    // variable must therefore stay at that address.
    links.midi.cursorTick = [cursor = viewer.getCursorTickAddress()] { return *cursor; };
    links.midi.afterEdit = [v] { v->runAfterEditCallback(); };
    links.midi.showMessage = [v] (const juce::String& text) { v->showNotice (text); };
    links.options = options;
    links.noteDisplayChanged = [v] { v->settingsChanged(); };
    return std::make_unique<RifferRightPane> (viewer.getRiffer(), viewer.getSelection(), std::move (links));
}

KQStateButton* RifferRightPane::makeButton (ComponentSlot<KQStateButton>& slot, const char* image, const char* tooltipKey)
{
    int size = 0;
    const auto* data = RightPane::pictureData (image, size);
    auto* b = slot.emplace (this, data, size, nullptr, -1, juce::String(), false);
    b->hoverOverlay = true;
    b->setTooltip (juce::translate (tooltipKey));
    b->setTitle (juce::translate (tooltipKey));
    addAndMakeVisible (b);
    return b;
}

juce::Component* RifferRightPane::pageComponent (int page) const
{
    switch (page)
    {
        case historyPage: return history.get();
        case midiPage: return midi.get();
        case optionsPage: return options.get();
        default: return nullptr;
    }
}

// Any number other than the MIDI or options page yields the history button, so callers with an
// unchecked page must test pageComponent() first.
KQStateButton& RifferRightPane::getButton (int page) const
{
    return page == midiPage ? *midiButton : page == optionsPage ? *optionsButton : *historyButton;
}

int RifferRightPane::getShownPage() const noexcept
{
    // Reads each page's own visibility flag, so the answer stays right while the pane itself is
    // hidden. The loops over 0 to 2 use pageComponent() without a null check, so the page numbers
    // must be exactly these.
    for (int p = 0; p < 3; ++p)
        if (pageComponent (p)->isVisible())
            return p;
    return -1;
}

void RifferRightPane::showPage (int page)
{
    if (pageComponent (page) == nullptr)
        return;
    // The button has to be on before buttonClicked() runs. An unlit button would be taken for a
    // click on the lit one, and the function would return without switching pages.
    getButton (page).setToggleState (true, juce::dontSendNotification);
    buttonClicked (&getButton (page));
}

// While on, the widgets' timer fires about ten times a second; the MIDI page must already exist.
void RifferRightPane::setChordFollowing (bool on)
{
    auto& widgets = midi->getWidgets();
    if (on)
        widgets.startTimer (100);
    else
        widgets.stopTimer();
}

void RifferRightPane::resized()
{
    const int w = getWidth(), h = getHeight();
    // The buttons start at x = 5, 36 and 67: each is 26 wide with a gap of 5.
    historyButton->setBounds (5, 7, 26, 26);
    midiButton->setBounds (historyButton->getRight() + 5, 7, 26, 26);
    optionsButton->setBounds (midiButton->getRight() + 5, 7, 26, 26);
    const juce::Rectangle<int> pageArea (0, buttonRowHeight + 1, w, h - buttonRowHeight - 1);
    // Hidden pages get their bounds too, so switching needs no new layout.
    history->setBounds (pageArea);
    midi->setBounds (pageArea);
    options->setBounds (pageArea);
}

void RifferRightPane::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (juce::Colour (RightPane::background));
    g.fillRect (0, 0, w, buttonRowHeight);
    // Skips the row at buttonRowHeight, which paintOverChildren() fills with the black line.
    // Together they cover the whole area, as an opaque component must.
    g.fillRect (0, buttonRowHeight + 1, w, h - buttonRowHeight - 1);
}

void RifferRightPane::paintOverChildren (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    g.fillRect (0, buttonRowHeight, getWidth(), 1);
}

void RifferRightPane::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The wheel goes to whichever of these two pages is visible; with the options page shown,
    // nothing happens.
    if (history->isVisible())
        history->mouseWheelMove (e, wheel);
    else if (midi->isVisible())
        midi->mouseWheelMove (e, wheel);
}

void RifferRightPane::buttonClicked (juce::Button* b)
{
    int page = -1;
    for (int p = 0; p < 3; ++p)
        if (b == &getButton (p))
            page = p;
    if (page < 0)
        return;
    if (! b->getToggleState())
    {
        // A click on the lit button turned it off: the radio group keeps one page.
        b->setToggleState (true, juce::dontSendNotification);
        return;
    }
    // For page 1 this turns off buttons 0 and 2 and hides their pages, silently, so no further
    // click handling starts.
    for (int p = 0; p < 3; ++p)
        if (p != page)
        {
            getButton (p).setToggleState (false, juce::dontSendNotification);
            pageComponent (p)->setVisible (false);
        }
    // Stored before the page appears, so code reacting to the visibility change already reads the
    // new number.
    if (pageIndex != nullptr)
        *pageIndex = page;
    pageComponent (page)->setVisible (true);
}
