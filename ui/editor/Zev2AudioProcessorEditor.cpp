/*
 * Builds the editor window: the instrument picture with title, preset bar and six tab buttons, and
 * below it one of four pages, each built when first needed and then reused. A click on one of the
 * first four tabs runs through showPage() and buildPage(), and currentPage tells painting, layout
 * and the OpenGL handling which page is up. The last two tabs open or close the sample editor and
 * the settings window. A poll timer compares the processor's notes, loading state and performance
 * values with those last drawn and repaints the instrument on a difference. The riff page takes
 * the whole window and has its own stored size, so page changes also resize the editor in a fixed
 * order.
 */
#include "ui/editor/Zev2AudioProcessorEditor.h"

#include "core/base/Language.h"
#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "presets/KQPresetManager.h"
#include "ui/editor/EditorPictures.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQImageControl.h"
#include "ui/kit/KQLookAndFeels.h"

#include <ZevInstrumentPictures.h>
#include <ZevPictures.h>

namespace
{
// Indexed by tab number, in the order of the first four rows of kTabs and of the cases in
// buildPage(). The names go into parameterList.startPageName and are read back by tabOfPageName(),
// so changing one makes an already stored name fall back to the main page.
constexpr const char* kPageNames[4] = { "main", "riff", "tab", "fx" };

struct TabPicture
{
    const char* data;
    int size;
    // A key for translateKey(), so languageChanged() can look the text up again.
    const char* tooltip;
};

// The row number is the tab number in buttonClicked(): 0 to 3 select pages, 4 toggles the sample
// editor and 5 the settings window.
const TabPicture kTabs[6] = { { ZevPictures::MenuMain_png, ZevPictures::MenuMain_pngSize, "Main" },
                              { ZevPictures::MenuRiffer_png, ZevPictures::MenuRiffer_pngSize, "Riffer" },
                              { ZevPictures::MenuTab_png, ZevPictures::MenuTab_pngSize, "Tab" },
                              { ZevPictures::MenuFX_png, ZevPictures::MenuFX_pngSize, "FX" },
                              { ZevPictures::MenuEdit_png, ZevPictures::MenuEdit_pngSize, "Editor" },
                              { ZevPictures::MenuSettings_png, ZevPictures::MenuSettings_pngSize, "Settings" } };

// Which page a stored page name starts on; an unknown name starts on the main page.
int tabOfPageName (const juce::String& name)
{
    for (int i = 0; i < 4; ++i)
        if (name == kPageNames[i])
            return i;
    return 0;
}

// A cheap fingerprint of the lit notes: the strings follow it only when it changes.
std::uint64_t fingerprint (const std::vector<KQInstrumentEvent>& notes) noexcept
{
    // Starting from the count makes an empty list give 0. Each step multiplies the earlier result,
    // so the order of the notes counts too, and overflow simply wraps in unsigned arithmetic. The
    // added 2 keeps strings and frets of -1 from going negative. One note with string 1, fret 3,
    // stringNote set, note 40 and no offset: 1000003 + 12609 + 296 * 7919 = 3356636.
    std::uint64_t h = notes.size();
    for (const auto& n : notes)
        h = h * 1000003u + (std::uint64_t) ((n.voiceString + 2) * 4096 + (n.voiceFret + 2) * 64 + (n.stringNote ? 1 : 0))
            + (std::uint64_t) (n.note + n.pitchOffset + 256) * 7919u;
    return h;
}
} // namespace

//==============================================================================
UnavailablePage::UnavailablePage (const juce::String& pageName) : name (pageName)
{
    // Opaque obliges paint() to cover the whole area, which its fillAll() does.
    setOpaque (true);
    setSize (1280, 310);
}

// The two texts share the area but lose 40 pixels at opposite ends. At a height of 310 the name is
// centred at y 135 and the explanation at 175, so they stand 40 pixels apart.
void UnavailablePage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202224));
    g.setColour (juce::Colour (0xff3a3d40));
    g.drawRect (getLocalBounds().reduced (20), 1);
    g.setColour (juce::Colour (0xffb0b4b8));
    g.setFont (getLanguageTitleFont());
    g.drawText (translateKey (name), getLocalBounds().withTrimmedBottom (40), juce::Justification::centred, true);
    g.setFont (getLanguageFont());
    g.drawText (translateKey ("PageNotAvailable"), getLocalBounds().withTrimmedTop (40), juce::Justification::centred, true);
}

//==============================================================================
Zev2AudioProcessorEditor::Zev2AudioProcessorEditor (Zev2AudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      KQAutomationControl (&p.getParameterList(), paramIndex (ParamId::mCapo), nullptr),
      processor (p),
      parameterList (p.getParameterList())
{
    // Children without a look of their own inherit this one from their parent. The destructor
    // takes it off again.
    setLookAndFeel (getLookAndFeelV1());
    // The processor's change message ends the loading state in changeListenerCallback().
    processor.addChangeListener (this);

    auto& module = processor.getControlModule();
    auto& list = parameterList;
    // These readers must be filled before the views below are built, which are handed performance;
    // the main page keeps a reference to it. The captured references bind to the processor's own
    // objects, not to the local names, so they stay usable after the constructor returns.
    performance.handPosition = [&module] { return module.getRangeOffset(); };
    performance.articulationState = [&module] { return module.getPlayMode(); };
    performance.stringAssignment = [&module] { return module.getForcedString(); };
    performance.capoLogic = [&list] { return (int) list.getParameterValue (ParamId::mCapoLogicSwitch); };
    performance.soundingNotes = &processor.getController().getActiveNotes();

    {
        namespace I = ZevInstrumentPictures;
        // Index 1 selects the Chinese caption picture; any other index gets the English one.
        const bool chinese = getLanguageIndex() == 1;
        prepareHalfSizePictures ({ { I::ZEVBody01_png, I::ZEVBody01_pngSize },
                                   { I::ZEVBackground_png, I::ZEVBackground_pngSize },
                                   { ZevPictures::MainBG01_png, ZevPictures::MainBG01_pngSize },
                                   { chinese ? I::MainTextZEVCN_png : I::MainTextZEVEN_png,
                                     chinese ? I::MainTextZEVCN_pngSize : I::MainTextZEVEN_pngSize },
                                   { I::ZEVStr4_png, I::ZEVStr4_pngSize }, { I::ZEVStr3_png, I::ZEVStr3_pngSize },
                                   { I::ZEVStr2_png, I::ZEVStr2_pngSize }, { I::ZEVStr1_png, I::ZEVStr1_pngSize } },
                                 // The main page's largest film strips, which its widgets decode whole.
                                 { { ZevPictures::Knob01_png, ZevPictures::Knob01_pngSize },
                                   { ZevPictures::Slider02_png, ZevPictures::Slider02_pngSize },
                                   { ZevPictures::Wheel01_png, ZevPictures::Wheel01_pngSize } });
        globalBackground = halfSizePicture (I::ZEVBackground_png, I::ZEVBackground_pngSize);
    }

    // Added first, so it lies behind the children added later. That matters because its area
    // reaches down to y 570 while the pages start at y 330. Layout, polling and the capo display
    // use it without a null test.
    instrumentView.emplace (parameterList, &processor, processor.getController(), performance, true);
    addAndMakeVisible (instrumentView.get());

    title.emplace (loadCachedImage (ZevInstrumentPictures::TitleZEV_png, ZevInstrumentPictures::TitleZEV_pngSize));
    addAndMakeVisible (title.get());

    addAndMakeVisible (presetBar.emplace (&parameterList, &processor));

    for (int i = 0; i < 6; ++i)
    {
        auto* b = tabButtons.add (static_cast<juce::Button::Listener*> (this), kTabs[i].data, kTabs[i].size, nullptr, -1, juce::String(), true);
        b->setTooltip (translateKey (kTabs[i].tooltip));
        b->hoverOverlay = true;
        // The page tabs form a radio group, so lighting one puts out the others. The two window
        // tabs stay outside it, as their light follows their own window.
        if (i < 4)
            b->setRadioGroupId (1, juce::dontSendNotification);
        addAndMakeVisible (b);
    }

    // buildPage() hands the page back hidden, so it is shown here, and showPage() is not needed
    // for the first page.
    const int startTab = tabOfPageName (parameterList.startPageName);
    currentPage = buildPage (startTab);
    tabButtons[startTab]->setToggleState (true, juce::dontSendNotification);
    currentPage->setVisible (true);
    if (mainPage.get() != nullptr && currentPage != mainPage.get())
        mainPage->stopMeter();
    if (currentPage == fxPage.get())
        enteredEffectTab();

    fitSizeLimitsToScreens();

    cornerResizer = std::make_unique<CornerResizer> (this, &constrainer);
    addChildComponent (cornerResizer.get());

    // The spinner, like the title, preset bar and instrument view, must exist before the first
    // setSize() below, because resized() uses them without a null test.
    spinner.emplace (false);
    spinner->setAlwaysOnTop (true);
    addChildComponent (spinner.get());

    setTooltipsEnabled (! parameterList.uiSettings.tooltipsOff);
    {
        // A missing entry counts as on. Otherwise the text must read "true" once trimmed, in upper
        // or lower case, so " True " switches it on and "1" does not.
        const auto gl = readConfigValue ("info", getAppInfo().getProductCode(), "GLEnabled");
        openGLEnabled = isConfigNotFound (gl) || gl.toString().trim().equalsIgnoreCase ("true");
    }

    // Starting on the riff page takes its stored size instead of the fixed one. The page is
    // already visible at this point, which resized() requires before it lays the page out.
    if (currentPage != nullptr && currentPage == riffPage.get())
    {
        instrumentView->setVisible (false);
        cornerResizer->setVisible (true);
        setSize (parameterList.uiSettings.riffPanelWidth, parameterList.uiSettings.riffPanelHeight);
    }
    else
        setSize (kWidth, kHeight);
    // No host factor is known yet, so the user's own scale applies alone until setScaleFactor() is
    // called.
    applyScale (1.0f);

    processor.getController().attachEditor (this);
    startTimer (kPollTimer, kPollPeriodMs);
    // Polling at once fills in the display without waiting for the first timer period.
    poll();

    // poll() shows the loading state just on a visible editor, and a component under construction
    // is not visible yet, so a load already running is picked up here.
    if (processor.isLoading())
        showLoadingState();
}

Zev2AudioProcessorEditor::~Zev2AudioProcessorEditor()
{
    // First of all, so that no poll can reach views that are being taken down.
    stopTimer (kPollTimer);
    // Closes an open window without a fade; the next call removes one still fading from an earlier
    // close, which is held in a separate pointer.
    closeSettingsWindow (false);
    destroyFadingSettingsWindow();
    if (auto* w = sampleEditorWindow.get())
        w->removeChangeListener (this);
    sampleEditorWindow.reset();
    stopTimer (kGLTimer);
    fxPage.reset();
    cornerResizer.reset();
    riffPage.reset();
    // Detaches just while this editor is the attached one, so an editor that attached itself since
    // then keeps its place.
    if (processor.getController().getEditor() == this)
        processor.getController().attachEditor (nullptr);
    processor.removeChangeListener (this);
    setLookAndFeel (nullptr);
}

//==============================================================================
juce::Component* Zev2AudioProcessorEditor::buildPage (int tab)
{
    // Builds the page on the first request and returns the same object later. New pages are added
    // hidden, and showing them is left to the caller.
    juce::Component* page = nullptr;
    switch (tab)
    {
        case 0:
            buildMainPage();
            return mainPage.get();
        case 1:
            if (riffPage.get() == nullptr)
            {
                // Behind the tab buttons, which stay on top of the whole-window page.
                addChildComponent (riffPage.emplace (processor.getRiffer(), processor, parameterList, processor.getController(),
                                                     this, performance),
                                   getIndexOfChildComponent (tabButtons[0]));
                riffPage->getViewer().setLayoutEnabled (true);
            }
            return riffPage.get();
        case 2:
            if (tabPage.get() == nullptr)
                addChildComponent (tabPage.emplace (loadCachedImage (ZevPictures::TabBG01_png, ZevPictures::TabBG01_pngSize),
                                                    processor.getTabPlayer(), processor, parameterList,
                                                    processor.getController(), *this));
            page = tabPage.get();
            break;
        // Tab 3, as callers pass 0 to 3.
        default:
            if (fxPage.get() == nullptr)
                addChildComponent (fxPage.emplace (&processor, &parameterList, juce::Image()));
            page = fxPage.get();
            break;
    }
    // Reached by the tab and effect pages. The main page gets its bounds in buildMainPage(), and
    // the riff page fills the window when it is shown.
    page->setBounds (0, 330, 1280, 310);
    return page;
}

void Zev2AudioProcessorEditor::buildMainPage()
{
    if (mainPage.get() == nullptr)
    {
        mainPage.emplace (ZevPictures::MainBG01_png, ZevPictures::MainBG01_pngSize, &processor, &parameterList,
                          parameterList.uiSettings, &processor.getInstrument(), &processor.getController(), performance);
        // Moves the marker at once instead of at the next poll.
        mainPage->onStringAssignmentChanged = [this] { refreshStringAssignmentMarker(); };
        mainPage->setBounds (0, 330, 1280, 310);
        addChildComponent (mainPage.get());
    }
    // Outside the test for a first build, because showPage() stops the meter on leaving the page
    // and a return has to start it again.
    mainPage->startMeter();
}

void Zev2AudioProcessorEditor::showPage (int tab)
{
    // The window tabs 4 and 5 are no pages and change nothing here.
    if (tab < 0 || tab > 3)
        return;
    auto* page = buildPage (tab);
    // Done before the early return below, so choosing the page already shown still stores its name
    // and keeps its button lit.
    parameterList.startPageName = kPageNames[tab];
    tabButtons[tab]->setToggleState (true, juce::dontSendNotification);
    if (page == currentPage)
        return;
    // Holds the page being left while the steps below hide it and undo its state; cleared again on
    // both ways out.
    previousPage = currentPage;
    if (mainPage.get() != nullptr && page != mainPage.get())
        mainPage->stopMeter();
    if (page == riffPage.get())
    {
        // Leaving the effect page has to drop its pending or running OpenGL on this path too, as
        // the code further down is not reached.
        if (previousPage != nullptr && previousPage == fxPage.get())
            leftEffectTab();
        previousPage->setVisible (false);
        instrumentView->setVisible (false);
        // Set before the resize, but the page itself stays hidden until afterwards. resized()
        // stores the window size as the riff panel size just while the riff page is current and
        // visible, so the full size set here does not overwrite the stored width and height.
        currentPage = page;
        if (parameterList.uiSettings.riffFullSize)
        {
            const auto full = riffPage->getFullSize();
            setSize (full.getWidth(), full.getHeight());
        }
        else
            setSize (parameterList.uiSettings.riffPanelWidth, parameterList.uiSettings.riffPanelHeight);
        // Needed because resized() passed over the still hidden page during setSize().
        page->setBounds (getLocalBounds());
        page->setVisible (true);
        cornerResizer->setVisible (true);
        // The page covers the whole window, so the resizer has to be raised above it to be
        // reached.
        cornerResizer->toFront (false);
        previousPage = nullptr;
        repaint();
        return;
    }
    if (previousPage != nullptr && previousPage == riffPage.get())
    {
        // currentPage is still the riff page here. Hiding it before setSize() keeps resized() from
        // storing kWidth and kHeight as the riff panel size.
        previousPage->setVisible (false);
        cornerResizer->setVisible (false);
        setSize (kWidth, kHeight);
        repaint();
    }
    instrumentView->setVisible (true);
    page->setBounds (0, 330, 1280, 310);
    // The new page appears before the old one is hidden, so the area between them is not left
    // bare.
    page->setVisible (true);
    currentPage = page;
    if (previousPage != nullptr)
        previousPage->setVisible (false);
    if (previousPage != nullptr && previousPage == fxPage.get())
        leftEffectTab();
    if (page == fxPage.get())
        enteredEffectTab();
    previousPage = nullptr;
}

void Zev2AudioProcessorEditor::enteredEffectTab()
{
    auto& panel = fxPage->getPanel();
    panel.setTooltipsEnabled (tooltipsEnabled);
    // Asks for the inner page shown last, the counterpart of hideAllPages() in leftEffectTab().
    panel.showPage (panel.getShownPage());
    // The context attaches once the page is on screen and has settled.
    if (openGLEnabled)
        startTimer (kGLTimer, kGLDelayMs);
}

void Zev2AudioProcessorEditor::leftEffectTab()
{
    // Stopped first, so that a quick visit does not attach the context after the page has been
    // left.
    stopTimer (kGLTimer);
    fxPage->hideAllPages();
    fxPage->getPanel().disableGL();
}

void Zev2AudioProcessorEditor::setOpenGLEnabled (bool enabled)
{
    // Kept even when the effect page is not up, since enteredEffectTab() reads it on the next
    // visit.
    openGLEnabled = enabled;
    if (fxPage.get() == nullptr || currentPage != fxPage.get())
        return;
    if (enabled)
        startTimer (kGLTimer, kGLDelayMs);
    else
    {
        stopTimer (kGLTimer);
        fxPage->getPanel().disableGL();
    }
}

// The names must match kPageNames. A page not built yet is null and so cannot match a set
// currentPage.
juce::String Zev2AudioProcessorEditor::getCurrentPageName() const
{
    if (currentPage == mainPage.get())
        return "main";
    if (currentPage == riffPage.get())
        return "riff";
    if (currentPage == tabPage.get())
        return "tab";
    return "fx";
}

//==============================================================================
void Zev2AudioProcessorEditor::showLoadingState()
{
    // The flag lets poll() show and hide the state once per load. Constructor, poll and visibility
    // change may each call this, and repeating it does no more than set the same values.
    loading = true;
    spinner->setVisible (true);
    spinner->toFront (false);
    // Disabling the editor also blocks input to its child components until hideLoadingState()
    // enables them again.
    setEnabled (false);
    repaint();
}

// Called from poll() or on the processor's change message, whichever comes first; a second call
// changes nothing but a repaint.
void Zev2AudioProcessorEditor::hideLoadingState()
{
    loading = false;
    spinner->setVisible (false);
    setEnabled (true);
    repaint();
}

void Zev2AudioProcessorEditor::setTooltipsEnabled (bool enabled)
{
    // Remembered for parts built later: the sample editor and the effect page take the value over
    // when they open. Those already open are told below.
    tooltipsEnabled = enabled;
    if (auto* w = settingsWindow.get())
        w->setTooltipsShown (enabled);
    if (! enabled)
        tooltipWindow.reset();
    else if (tooltipWindow.get() == nullptr)
    {
        // Built just when there is none, so switching on twice keeps the existing window.
        auto* t = tooltipWindow.emplace (this, 1000);
        t->setLookAndFeel (getLookAndFeelWhite());
        t->setOpaque (false);
    }
    if (auto* w = sampleEditorWindow.get())
        w->setTooltipsEnabled (enabled);
    if (fxPage.get() != nullptr)
        fxPage->getPanel().setTooltipsEnabled (enabled);
}

void Zev2AudioProcessorEditor::setCapoDisplay (int fret)
{
    instrumentView->setCapoFret (fret);
}

void Zev2AudioProcessorEditor::refreshStringAssignmentMarker()
{
    // Recorded along with the redraw, so the next poll finds no difference and does not draw the
    // marker again.
    shownStringAssignment = performance.readStringAssignment();
    instrumentView->updateStringAssignmentMarker();
}

void Zev2AudioProcessorEditor::setStringPlayState (int string, bool playing)
{
    if (string < 0 || string > 3)
        return;
    instrumentView->setStringActive (string, playing);
}

void Zev2AudioProcessorEditor::repaintInstrumentBody()
{
    instrumentView->repaintFretboard();
}

// The editor is itself the control bound to the capo parameter, so a change of that parameter
// arrives here.
void Zev2AudioProcessorEditor::parameterChanged()
{
    setCapoDisplay ((int) parameterList.getParameterValue (ParamId::mCapo));
}

//==============================================================================
Zev2AudioProcessorEditor::SizeLimits Zev2AudioProcessorEditor::sizeLimitsFor (int largestWidth, int largestHeight,
                                                                             bool rightPanelVisible) noexcept
{
    // A 1920 x 1040 screen without the right panel gives widths 1280 to 1670 and heights 748 to
    // 936. At 1366 x 768 the reduced values 1188 and 691 fall below the minimum and are raised to
    // 1280 and 748.
    SizeLimits l;
    largestWidth = std::max (largestWidth, 1280);
    largestHeight = std::max (largestHeight, 748);
    l.minWidth = rightPanelVisible ? 1440 : 1280;
    l.minHeight = 748;
    // A screen no wider than the minimum gets no upper limit: 1366 with the right panel is below
    // 1440, so the maximum is the largest int. The height works the same way at 748.
    l.maxWidth = largestWidth > l.minWidth ? (int) ((double) largestWidth * 0.87) : std::numeric_limits<int>::max();
    l.maxHeight = largestHeight > 748 ? (int) ((double) largestHeight * 0.9) : std::numeric_limits<int>::max();
    // A screen too small for the reduced maximum keeps the minimum rather than a maximum below it.
    l.maxWidth = std::max (l.maxWidth, l.minWidth);
    l.maxHeight = std::max (l.maxHeight, l.minHeight);
    return l;
}

void Zev2AudioProcessorEditor::fitSizeLimitsToScreens()
{
    int w = 1280, h = 748;
    // Width and height are taken separately, so the largest values may come from two different
    // screens. With no display the starting values remain.
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
    {
        w = std::max (w, d.userArea.getWidth());
        h = std::max (h, d.userArea.getHeight());
    }
    const auto l = sizeLimitsFor (w, h, parameterList.uiSettings.riffRightPaneVisible);
    // The riff page may ask for more height than the screens allow. The maximum is then raised
    // with the minimum: 900 against a maximum of 748 makes both 900.
    const int minHeight = std::max (l.minHeight, riffMinimumHeight);
    constrainer.setSizeLimits (l.minWidth, minHeight, l.maxWidth, std::max (l.maxHeight, minHeight));
}

void Zev2AudioProcessorEditor::setRiffPageSize (int width, int height)
{
    setSize (width, height);
}

void Zev2AudioProcessorEditor::setRiffPageMinimumHeight (int height)
{
    riffMinimumHeight = height;
    // Applied at once, so the corner resizer already keeps to the new minimum at the next drag.
    fitSizeLimitsToScreens();
}

void Zev2AudioProcessorEditor::applyScale (float hostScale)
{
    // A stored index outside the table is pulled to its nearest end. The user's percentage and the
    // host's factor multiply: 150 percent at a host scale of 1.25 gives 1.875.
    const int index = juce::jlimit (0, SavedUiSettings::kNumScales - 1, parameterList.uiSettings.interfaceScale);
    const float newScale = (float) SavedUiSettings::kScalePercents[index] * 0.01f * hostScale;
    // The factor belongs to the desktop and reaches all JUCE windows in the process, so it is set
    // just when it differs.
    if (newScale != juce::Desktop::getInstance().getGlobalScaleFactor())
        juce::Desktop::getInstance().setGlobalScaleFactor (newScale);
    if (newScale != scale)
        instrumentView->setNoteLabelOutlineThickness (newScale);
    scale = newScale;
}

// Takes the place of JUCE's own handling, which puts a transform on the editor. The host's factor
// goes into the desktop's global one instead.
void Zev2AudioProcessorEditor::setScaleFactor (float newScale)
{
    lastHostScale = newScale;
    applyScale (newScale);
    // Screen areas are measured in scaled pixels, so a new factor changes the limits as well.
    fitSizeLimitsToScreens();
}

//==============================================================================
void Zev2AudioProcessorEditor::poll()
{
    auto& controller = processor.getController();
    // Delivers the note displays and update codes the audio thread queued, whether or not it woke us.
    controller.handleAsyncUpdate();

    // Read after the delivery above, so the notes it brought are already counted.
    const auto print = fingerprint (controller.getActiveNotes());
    if (print != notesFingerprint)
    {
        notesFingerprint = print;
        // All four strings go off first, then the notes light theirs again, so a string that lost
        // its note does not stay lit. When two notes name the same string, the later one decides.
        for (int s = 0; s < 4; ++s)
            setStringPlayState (s, false);
        for (const auto& n : controller.getActiveNotes())
            if (n.voiceString >= 0 && n.voiceString <= 3)
                setStringPlayState (n.voiceString, n.stringNote);
        repaintInstrumentBody();
    }

    // The loading state follows the loading thread, also for a load started from another thread (a host's
    // state call), which does not reach the editor; the processor's change message ends it as well.
    if (! loading && processor.isLoading() && isVisible())
        showLoadingState();
    else if (loading && ! processor.isLoading())
        hideLoadingState();

    // The sample editor's rows point into the loaded library: a reload or a release closes it.
    if (auto* w = sampleEditorWindow.get(); w != nullptr && ! w->getEditor().regionsAreCurrent())
        closeSampleEditorWindow();

    // Catches changes that did not come through the main page's callback, for instance while that
    // page has not been built.
    if (performance.readStringAssignment() != shownStringAssignment)
        refreshStringAssignmentMarker();

    const int hand = performance.readHandPosition(), articulation = performance.readArticulationState();
    const int capoLogic = performance.readCapoLogic();
    // Compared with the values last drawn, so an idle poll costs no repaint.
    if (hand != shownHand || articulation != shownArticulation || capoLogic != shownCapoLogic)
    {
        shownHand = hand;
        shownArticulation = articulation;
        shownCapoLogic = capoLogic;
        repaintInstrumentBody();
    }
}

void Zev2AudioProcessorEditor::timerCallback (int timerId)
{
    if (timerId == kPollTimer)
        poll();
    else if (timerId == kFadeTimer)
        destroyFadingSettingsWindow();
    if (timerId == kGLTimer)
    {
        // JUCE timers repeat, and this one is meant to fire once per visit.
        stopTimer (kGLTimer);
        // Checked again because the page may have been left, OpenGL switched off or the window
        // hidden during the delay.
        if (openGLEnabled && fxPage.get() != nullptr && currentPage == fxPage.get() && isShowing())
            fxPage->getPanel().enableGL();
    }
}

void Zev2AudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &processor)
    {
        hideLoadingState();
        // Also brings the failure banner of paintOverChildren() up or takes it away, as the status
        // text can differ after a load.
        repaint();
    }
    else if (settingsWindow.get() != nullptr && source == settingsWindow.get())
    {
        closeSettingsWindow (false);
    }
    else if (source != nullptr && source == sampleEditorWindow.get())
    {
        closeSampleEditorWindow();
    }
}

void Zev2AudioProcessorEditor::buttonClicked (juce::Button* button)
{
    for (int i = 0; i < 4; ++i)
        if (button == tabButtons[i])
            showPage (i);
    if (button == tabButtons[4])
        toggleSampleEditor();
    if (button == tabButtons[5])
        toggleSettingsWindow();
}

//==============================================================================
void Zev2AudioProcessorEditor::toggleSettingsWindow()
{
    if (settingsWindow.get() != nullptr)
        closeSettingsWindow (true);
    else
        openSettingsWindow();
}

void Zev2AudioProcessorEditor::openSettingsWindow()
{
    // Opening twice would replace the live window while its listener and animation are still set
    // up.
    if (settingsWindow.get() != nullptr)
        return;
    auto& ui = parameterList.uiSettings;
    settingsWindow = std::make_unique<KQSettingsPanelV1> (&processor, &parameterList, &processor.getInstrument(), &processor.getController(), 4);
    auto* w = settingsWindow.get();
    w->displayPage->onScaleChanged = [this] { interfaceScaleChanged(); };
    w->displayPage->onLanguageChanged = [this] {
        // The page that asked is destroyed by the rebuild: build again after its call has returned.
        juce::Component::SafePointer<Zev2AudioProcessorEditor> editor (this);
        // The safe pointer turns null when the editor is destroyed before the message runs, and
        // the call then does nothing.
        juce::MessageManager::callAsync ([editor] {
            if (editor != nullptr)
                editor->languageChanged();
        });
    };
    w->setCentreRelative (0.5f, 0.5f);
    w->addToDesktop (juce::ComponentPeer::windowHasCloseButton);
    w->toFront (true);
    w->setAlwaysOnTop (ui.dialogsAlwaysOnTop);
    w->addChangeListener (this);
    w->setTooltipsShown (! ui.tooltipsOff);
    if (ui.animationOff)
    {
        w->setVisible (true);
    }
    else
    {
        // Made transparent before it is shown, so the window does not flash at full strength ahead
        // of the fade.
        w->setAlpha (0.0f);
        w->setVisible (true);
        juce::Desktop::getInstance().getAnimator().fadeIn (w, kFadeMs);
    }
    w->grabKeyboardFocus();
    tabButtons[5]->setToggleState (true, juce::dontSendNotification);
}

void Zev2AudioProcessorEditor::closeSettingsWindow (bool fadeOut)
{
    if (auto* w = settingsWindow.get())
    {
        auto& animator = juce::Desktop::getInstance().getAnimator();
        // A fade-in may still be running. False leaves the window as it stands instead of jumping
        // to the end of the animation.
        animator.cancelAnimation (w, false);
        w->removeChangeListener (this);
        if (fadeOut && w->isShowing())
        {
            // The window fades itself: JUCE's fade-out proxy is stacked against the window, which a
            // reparenting window manager refuses with an X error.
            destroyFadingSettingsWindow();
            // A fading window takes no more clicks.
            w->setEnabled (false);
            animator.animateComponent (w, w->getBounds(), 0.0f, kFadeMs, false, 1.0, 1.0);
            // Moving it out leaves settingsWindow empty, so a new window can open while the old
            // one fades. The timer below destroys it 30 ms after the fade is due to end.
            fadingSettingsWindow = std::move (settingsWindow);
            startTimer (kFadeTimer, kFadeMs + 30);
        }
        else
        {
            w->setVisible (false);
            w->removeFromDesktop();
            settingsWindow.reset();
        }
    }
    // Runs with or without an open window, so the tab's light ends up off in both cases.
    if (auto* tab = tabButtons[5])
        tab->setToggleState (false, juce::dontSendNotification);
}

void Zev2AudioProcessorEditor::destroyFadingSettingsWindow()
{
    // Also called before another fade begins and from the destructor, so the timer may be idle and
    // the pointer empty.
    stopTimer (kFadeTimer);
    if (auto* w = fadingSettingsWindow.get())
    {
        juce::Desktop::getInstance().getAnimator().cancelAnimation (w, false);
        w->setVisible (false);
        w->removeFromDesktop();
        fadingSettingsWindow.reset();
    }
}

// Reaches just an open settings window; one that is fading out is held elsewhere and stays as it
// is.
void Zev2AudioProcessorEditor::SettingsLink::setAlwaysOnTop (bool onTop)
{
    if (auto* w = editor.settingsWindow.get())
        w->setAlwaysOnTop (onTop);
}

void Zev2AudioProcessorEditor::SettingsLink::repaint()
{
    if (auto* w = editor.settingsWindow.get())
        w->repaint();
}

void Zev2AudioProcessorEditor::languageChanged()
{
    for (int i = 0; i < 6; ++i)
        tabButtons[i]->setTooltip (translateKey (kTabs[i].tooltip));

    // The preset bar's tooltips (and its dialogs' texts) are built in a language.
    removeChildComponent (presetBar.get());
    addAndMakeVisible (presetBar.emplace (&parameterList, &processor));
    // The window size does not change here, so resized() is not run and the new bar has to be
    // placed by hand. At a width of 1280 it starts at x 484.
    presetBar->setBounds ((getWidth() - 312) / 2, 11, 312, 26);

    // The main page draws its captions from a picture of the language: it is built again, on the same tab.
    if (mainPage.get() != nullptr)
    {
        // A shown page is rebuilt at once; a hidden one is merely dropped, and buildPage() makes
        // it again on the next visit.
        const bool shown = currentPage == mainPage.get();
        if (shown)
            currentPage = nullptr;
        removeChildComponent (mainPage.get());
        mainPage.reset();
        if (shown)
        {
            buildMainPage();
            currentPage = mainPage.get();
            currentPage->setVisible (true);
        }
    }

    // The settings window stays open on the page that changed the language.
    if (auto* w = settingsWindow.get())
    {
        // Page and position are read before the close destroys the window. The close has to come
        // before the open, which does nothing while a window exists.
        const auto page = w->getCurrentPageIndex();
        const auto at = w->getPosition();
        closeSettingsWindow (false);
        openSettingsWindow();
        if (auto* again = settingsWindow.get())
        {
            again->setTopLeftPosition (at);
            again->showPage (page);
        }
    }
    repaint();
}

//==============================================================================
KQEditorUpdateTarget::SampleEditorWindow* Zev2AudioProcessorEditor::getSampleEditorWindow()
{
    return sampleEditorWindow.get();
}

void Zev2AudioProcessorEditor::closeSampleEditorWindow()
{
    // The listener goes first, then the window, and the tab's light follows. poll() uses this path
    // too when the regions shown are no longer current.
    if (auto* w = sampleEditorWindow.get())
        w->removeChangeListener (this);
    sampleEditorWindow.reset();
    tabButtons[4]->setToggleState (false, juce::dontSendNotification);
}

void Zev2AudioProcessorEditor::toggleSampleEditor()
{
    if (auto* w = sampleEditorWindow.get())
    {
        // The window decides for itself whether to close, and its change message then leads to
        // closeSampleEditorWindow().
        w->closeButtonPressed();
        // Unsaved corrections: the window asks first and stays open meanwhile.
        if (! parameterList.tuningSaved)
            tabButtons[4]->setToggleState (true, juce::dontSendNotification);
        return;
    }

    auto& p = processor;
    auto* w = sampleEditorWindow.emplace (&parameterList, &processor.getInstrument(),
                                          &p.getLibraryLifetime());
    w->addChangeListener (this);
    w->setTooltipsEnabled (tooltipsEnabled);
    tabButtons[4]->setToggleState (true, juce::dontSendNotification);
    // Without a display (a headless test) the window is built but not shown.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;
    w->centreWithSize (w->getWidth(), w->getHeight());
    w->setAlwaysOnTop (parameterList.uiSettings.dialogsAlwaysOnTop);
    w->addToDesktop();
    w->toFront (true);
    w->setVisible (true);
}

// The settings window is not included; it is reached through SettingsLink.
void Zev2AudioProcessorEditor::setChildWindowsAlwaysOnTop (bool onTop)
{
    if (auto* w = sampleEditorWindow.get())
        w->setAlwaysOnTop (onTop);
    if (auto* bar = presetBar.get())
        bar->setWindowsAlwaysOnTop (onTop);
}

void Zev2AudioProcessorEditor::visibilityChanged()
{
    // Covers a load that began while the editor was hidden, when poll() does not show the state.
    if (processor.isLoading())
        showLoadingState();
}

//==============================================================================
void Zev2AudioProcessorEditor::paint (juce::Graphics& g)
{
    // The riff page fills the window itself, so the shared background is left out there.
    if (currentPage == nullptr || currentPage != riffPage.get())
        g.drawImageAt (globalBackground, 0, 0);
}

void Zev2AudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (currentPage != nullptr && currentPage == riffPage.get())
        return;
    juce::String message;
    // The banner waits for the load to end, then appears for any status text other than "Success".
    // It is drawn over the children because the instrument view would hide it.
    if (! processor.isLoading() && processor.getStatusText() != "Success")
        message << translateKey ("LoadSamplesFailed");
    if (message.isEmpty())
        return;
    const auto font = getLanguageIndex() == 1 ? getFont (kFontFzHeiRegular14) : getFont (kFontHelveticaRegular14);
    g.setFont (font.withHeight (16.0f));
    g.setColour (juce::Colour (0x99980000));
    g.fillRect (290, 85, 650, 60);
    g.setColour (juce::Colour (0xffffffff));
    // The text keeps 10 pixels from both sides of the box and may take up to three lines.
    g.drawFittedText (message, juce::Rectangle<int> (300, 85, 630, 60), juce::Justification::centredLeft, 3, 1.0f);
}

bool Zev2AudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto c = key.getTextCharacter();
    // Both the key code and the character are tested, as with Ctrl held the character need not be
    // the letter.
    const bool isS = key.getKeyCode() == 'S' || key.getKeyCode() == 's' || c == 's' || c == 'S';
    if (! isS)
        return false;
    const auto mods = key.getModifiers();
    // A plain S does nothing but still counts as used, so it is not passed on.
    if (! mods.isCtrlDown())
        return true;
    // Ctrl+S saves in place, Ctrl+Shift+S opens the save dialogs.
    savePresetAndRiff (mods.isShiftDown());
    return true;
}

void Zev2AudioProcessorEditor::savePresetAndRiff (bool saveAs)
{
    // Save as: a new dialog; save: over the current preset file, or the dialog when there is none. The riff
    // page, once built, saves its riff alongside (its window when the riff has no file yet).
    if (saveAs)
        presetBar->openSaveDialog();
    else
        presetBar->saveCurrentPreset();
    if (auto* riff = riffPage.get())
    {
        if (saveAs)
            riff->showSaveWindow();
        else
            riff->saveRiff();
    }
}

void Zev2AudioProcessorEditor::resized()
{
    // Steps of 47 pixels put the six buttons at x 10 to 245.
    for (int i = 0; i < 6; ++i)
        if (auto* b = tabButtons[i])
            b->setBounds (10 + 47 * i, 11, 27, 27);
    if (auto* m = mainPage.get())
        m->setBounds (0, 330, 1280, 310);
    // Just the position is set; the size from buildPage() stays.
    for (auto* page : { (juce::Component*) tabPage.get(), (juce::Component*) fxPage.get() })
        if (page != nullptr)
            page->setTopLeftPosition (0, 330);
    // The visibility test matters as much as the page test: showPage() resizes the window while
    // the riff page is hidden, and those sizes must not be stored.
    if (auto* riff = riffPage.get(); riff != nullptr && currentPage == riff && riff->isVisible())
    {
        riff->setBounds (getLocalBounds());
        parameterList.uiSettings.riffPanelWidth = getWidth();
        parameterList.uiSettings.riffPanelHeight = getHeight();
    }
    if (cornerResizer != nullptr)
        cornerResizer->setBounds (getWidth() - 26, getHeight() - 26, 26, 26);
    // Placed here just while the editor is its parent; under another parent its bounds are left
    // alone.
    if (instrumentView->getParentComponent() == this)
        instrumentView->setBounds (0, 0, 1280, 570);
    spinner->setBounds ((getWidth() - 50) / 2, 167, 50, 50);
    title->setTopLeftPosition (510, 53);
    presetBar->setBounds ((getWidth() - 312) / 2, 11, 312, 26);
}
