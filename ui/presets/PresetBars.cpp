/*
 * Runs the preset bars: one for a single preset kind, one for the global preset with a play
 * button. A click either steps through the manager's list until a preset loads, or opens a loading
 * window or save dialog that the bar owns. The bar listens to those windows and, when one reports
 * a change, reads the current name from the manager again. The global bar also listens to the
 * parameter list, puts a star before the name while there are unsaved changes, and asks before
 * stepping away from them. Without a manager, the play button is the only one that still acts.
 */
#include "ui/presets/PresetBars.h"

#include "core/ZUNParameterList.h"
#include "core/base/KQPluginExtAPI.h"
#include "core/base/Language.h"
#include "presets/KQPresetManager.h"
#include "ui/kit/KQAlertWindow.h"
#include "ui/kit/KQLookAndFeels.h"
#include "ui/presets/PresetBrowsers.h"
#include "ui/presets/PresetWarning.h"

#include <ZevPictures.h>

namespace
{
/** A name button reads as the name it shows; what a click does is its description and tooltip. */
void showName (juce::Button& b, const juce::String& text)
{
    // Text and title change together, or a screen reader would go on announcing the previous
    // preset.
    b.setButtonText (text);
    b.setTitle (text);
}

void setTip (juce::Component& c, const char* key)
{
    // Not every component can hold a tooltip, hence the cast. The title is set in any case,
    // because an icon button has no text that could be read out.
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&c))
        client->setTooltip (translateKey (key));
    c.setTitle (translateKey (key));
}
} // namespace

namespace zev::presets
{
// Returns at the first preset that loads; the path of each failed one is added to skipped for the
// caller to report. With three presets and a next index of 2, a failure at 2 leads to (2 + 1) % 3
// = 0. The number of tries is limited to the list's size at the start, so a list in which nothing
// loads ends with false after one round. A negative index from the manager ends it at once.
bool stepToLoadablePreset (KQPresetManager& manager, bool previous, juce::StringArray& skipped)
{
    const int size = (int) manager.getPresets().size();
    int i = (previous ? manager.peekPreviousPreset() : manager.peekNextPreset()).index;
    for (int tried = 0; tried < size && i >= 0; ++tried)
    {
        // Copied: a load may rescan the list.
        const auto path = manager.getPresets()[(size_t) i].path;
        if (manager.loadPreset (path))
            return true;
        skipped.add (path);
        // The size is read again because the failed load may have changed the list. The remainder
        // by the fresh size keeps the index inside it, and an empty list must stop here, before
        // the division by zero.
        const int n = (int) manager.getPresets().size();
        if (n == 0)
            break;
        // Adding n keeps the backward step from going negative: from 0 in a list of 3 it goes to
        // (0 - 1 + 3) % 3 = 2.
        i = previous ? (i - 1 + n) % n : (i + 1) % n;
    }
    return false;
}

void showCentredOnPrimaryDisplay (juce::Component& window, bool onTop, int desktopStyle)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // Without a display the window stays as it is, unshown.
    if (display == nullptr)
        return;
    window.setAlwaysOnTop (onTop);
    window.setCentrePosition (display->userArea.getCentre());
    auto* topLevel = dynamic_cast<juce::TopLevelWindow*> (&window);
    // A style of 0 or more is applied on every call. With a negative one, a window already on the
    // desktop keeps its native window, a top-level window picks its own style flags, and a plain
    // component gets style 0.
    if (desktopStyle >= 0)
        window.addToDesktop (desktopStyle);
    else if (! window.isOnDesktop() && topLevel != nullptr)
        topLevel->addToDesktop();
    else if (! window.isOnDesktop())
        window.addToDesktop (0);
    // Made visible only after it has been placed, so it does not first appear elsewhere.
    window.setVisible (true);
    window.toFront (true);
}
} // namespace zev::presets

//==============================================================================
KQPresetLoadingWindow::KQPresetLoadingWindow (juce::ChangeListener* l, ZUNParameterList* params, int kind)
    : KQWindowWhite ("presetWindow", false), tooltipWindow (this, 700), listener (l)
{
    setName ("presetWindow");
    tooltipWindow.setOpaque (false);
    if (listener != nullptr)
        addChangeListener (listener);
    // The range test relies on the effect kinds being numbered without a gap from kindCompressor
    // to kindReverb. A kind outside both tests leaves the window empty, so whoever opens it checks
    // for content first.
    if (kind == KQPresetManager::kindGlobal)
        content = std::make_unique<GlobalPresetContent> (this, params);
    else if (kind >= KQPresetManager::kindCompressor && kind <= KQPresetManager::kindReverb)
        content = std::make_unique<FXPresetContent> (this, params, kind);
    // The window only refers to the content, which stays owned by the member; true makes the
    // window take the content's size.
    if (content != nullptr)
        setContentNonOwned (content.get(), true);
    // This area stands in when no display is found for the window.
    juce::Rectangle<int> area (0, 0, 1920, 1080);
    if (const auto* d = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        area = d->userArea;
    // The upper limits are raised to the lower ones where needed: on a work area 800 wide the
    // width is fixed at 1000, as a maximum below the minimum would contradict it.
    setResizeLimits (1000, 400, juce::jmax (1000, area.getWidth()), juce::jmax (400, area.getHeight()));
    setLookAndFeel (getLookAndFeelWhite());
}

KQPresetLoadingWindow::~KQPresetLoadingWindow()
{
    if (listener != nullptr)
        removeChangeListener (listener);
    // Detached first and destroyed second, so the window never refers to content that is gone.
    clearContentComponent();
    content.reset();
}

//==============================================================================
namespace
{
KQPresetManager* managerOf (ZUNParameterList& list, int kind, const juce::String& databaseName)
{
    // An empty database name is passed on as null, not as a pointer to an empty string. The
    // pointer refers to this local string, so it is valid only during the call.
    const auto name = databaseName.toStdString();
    return list.getPresetManager (kind, databaseName.isEmpty() ? nullptr : &name);
}
} // namespace

PresetComponentBase::PresetComponentBase (ZUNParameterList* list, int presetKind, const juce::String& database, bool white)
    : whiteStyle (white), kind (presetKind), params (list), databaseName (database),
      manager (managerOf (*list, presetKind, database))
{
    namespace P = ZevPictures;
    auto* prev = prevButton.emplace (this, white ? P::WhiteIconPrev_png : P::RiffButtonPre_png,
                                     white ? P::WhiteIconPrev_pngSize : P::RiffButtonPre_pngSize);
    auto* next = nextButton.emplace (this, white ? P::WhiteIconNext_png : P::RiffButtonNext_png,
                                     white ? P::WhiteIconNext_pngSize : P::RiffButtonNext_pngSize);
    auto* save = saveButton.emplace (this, white ? P::WhiteIconSave_png : P::PresetSave2_png,
                                     white ? P::WhiteIconSave_pngSize : P::PresetSave2_pngSize);
    if (white)
    {
        // The style calls need the concrete class, so they are made before the button goes into
        // nameButton, through which it is seen as a plain juce::Button.
        auto* b = new FXClickTextButton (this, nullptr, -1);
        b->setFlatStyle();
        b->setTextColour (juce::Colour (0xff000000));
        b->setStarElision();
        b->setLookAndFeel (getLookAndFeelWhite());
        nameButton.reset (b);
    }
    else
    {
        auto* b = new PresetLoadButton();
        b->addListener (this);
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        b->setLookAndFeel (getLookAndFeelV1());
        nameButton.reset (b);
    }
    for (auto* b : { prev, next, save })
    {
        b->hoverOverlay = ! white;
        b->overlayUnderImage = false;
    }
    for (auto* b : { (juce::Button*) prev, (juce::Button*) next, (juce::Button*) save, nameButton.get() })
        addAndMakeVisible (b);
    setTip (*prev, "PresetPrev");
    setTip (*next, "PresetNext");
    setTip (*save, "PresetSave");
    nameButton->setTooltip (translateKey ("PresetLoad"));
    nameButton->setDescription (translateKey ("PresetLoad"));
    // Its questions and notices take the look of the page it sits on.
    setLookAndFeel (white ? (juce::LookAndFeel*) getLookAndFeelWhite() : (juce::LookAndFeel*) getLookAndFeelV1());
    // setSize leads straight to resized, which uses all four buttons, so it has to follow their
    // creation. The width fits the white layout, whose save button ends at 264 + 26 = 290.
    setSize (290, 26);
}

PresetComponentBase::~PresetComponentBase()
{
    setLookAndFeel (nullptr);
    nameButton->setLookAndFeel (nullptr);
    nameButton.reset();
}

void PresetComponentBase::setNameText (const juce::String& text)
{
    showName (*nameButton, text);
}

void PresetComponentBase::setNameButtonTooltip (const juce::String& key)
{
    nameButton->setTooltip (translateKey (key));
    nameButton->setDescription (translateKey (key));
}

void PresetComponentBase::resized()
{
    // The white style spreads the buttons: the name starts at 29 instead of 28, the next button at
    // 232 instead of 230, and the save button at 264 instead of 258. That widens the first two
    // gaps from 2 to 3 pixels and the last from 2 to 6.
    const int d = whiteStyle ? 1 : 0;
    prevButton->setBounds (0, 0, 26, 26);
    nameButton->setBounds (28 + d, 0, 200, 26);
    nextButton->setBounds (230 + 2 * d, 0, 26, 26);
    saveButton->setBounds (258 + 6 * d, 0, 26, 26);
}

void PresetComponentBase::showSkippedNotice (const juce::StringArray& skipped)
{
    // Callers may pass the list unchecked; an empty one shows nothing.
    if (skipped.isEmpty())
        return;
    juce::StringArray names;
    // File names are listed instead of full paths to keep the notice short.
    for (const auto& p : skipped)
        names.add (zev::presets::getFileName (p));
    showAlertAsync (this, juce::MessageBoxIconType::WarningIcon, translateKey ("Warning"),
                    translateKey ("PresetStepSkipped") + "\n" + names.joinIntoString ("\n"), translateKey ("OK"), {},
                    nullptr);
}

//==============================================================================
PresetComponent::PresetComponent (ZUNParameterList* list, int presetKind, bool white)
    : PresetComponentBase (list, presetKind, {}, white)
{
    // Without a manager for this kind, the name is left unset.
    if (manager != nullptr)
        setNameText (manager->getCurrentPreset().name);
}

PresetComponent::~PresetComponent()
{
    // Both windows were given this bar as their listener, so they are destroyed first, while the
    // bar is still whole.
    saveDialog.reset();
    loadingWindow.reset();
}

void PresetComponent::buttonClicked (juce::Button* b)
{
    // This check also covers step, which uses the manager without testing it.
    if (manager == nullptr)
        return;
    if (b == prevButton.get() || b == nextButton.get())
        step (b == prevButton.get());
    else if (b == nameButton.get())
        openLoadingWindow();
    else if (b == saveButton.get())
        openSaveDialog();
}

void PresetComponent::step (bool previous)
{
    juce::StringArray skipped;
    // If nothing loads, the old name stays. The notice follows in either case, since presets may
    // have been skipped before one loaded.
    if (zev::presets::stepToLoadablePreset (*manager, previous, skipped))
        setNameText (manager->getCurrentPreset().name);
    showSkippedNotice (skipped);
}

void PresetComponent::openLoadingWindow()
{
    // Built at the first opening and kept afterwards. Because the window outlives each use, its
    // list is rescanned every time it is opened.
    if (! loadingWindow)
        loadingWindow.emplace (this, params, kind);
    if (auto* c = loadingWindow->getContent())
        c->rescanPresets (false);
    zev::presets::showCentredOnPrimaryDisplay (*loadingWindow, params->uiSettings.dialogsAlwaysOnTop, -1);
    // Opening the loading window discards an open save dialog; opening the save dialog does not
    // hide the loading window.
    saveDialog.reset();
}

void PresetComponent::openSaveDialog()
{
    // Destroyed before the new one is built. Assignment alone would construct the second dialog
    // while the first still existed.
    saveDialog.reset();
    saveDialog = std::make_unique<FXPresetSaveDialog> (this, params, kind);
    zev::presets::showCentredOnPrimaryDisplay (*saveDialog, params->uiSettings.dialogsAlwaysOnTop,
                                               juce::ComponentPeer::windowHasCloseButton);
}

void PresetComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (manager == nullptr)
        return;
    // The message carries no name, so the source is only compared and the name comes from the
    // manager.
    if (source == loadingWindow.get() || source == saveDialog.get())
        setNameText (manager->getCurrentPreset().name);
}

//==============================================================================
GlobalPresetComponent::GlobalPresetComponent (ZUNParameterList* list, KQPluginExtAPI* p)
    : params (list), manager (list->getPresetManager (KQPresetManager::kindGlobal)), processor (p)
{
    namespace P = ZevPictures;
    auto* prev = prevButton.emplace (this, P::RiffButtonPre_png, P::RiffButtonPre_pngSize);
    auto* next = nextButton.emplace (this, P::RiffButtonNext_png, P::RiffButtonNext_pngSize);
    auto* save = saveButton.emplace (this, P::PresetSave2_png, P::PresetSave2_pngSize);
    for (auto* b : { prev, next, save })
    {
        b->hoverOverlay = true;
        b->overlayUnderImage = false;
    }
    auto* play = riffPlayButton.emplace (this, P::RiffButtonPlay_png, P::RiffButtonPlay_pngSize, list,
                                         paramIndex (ParamId::rPlayToggle));
    menuButton = std::make_unique<PresetMenuButton> (this, list->riffer);
    menuButton->setLookAndFeel (getLookAndFeelV1());
    for (auto* b : { (juce::Button*) prev, (juce::Button*) save, (juce::Button*) menuButton.get(), (juce::Button*) next,
                     (juce::Button*) play })
        addAndMakeVisible (b);
    setTip (*prev, "PresetPrev");
    setTip (*next, "PresetNext");
    setTip (*save, "PresetSave");
    menuButton->setTooltip (translateKey ("PresetLoad"));
    menuButton->setDescription (translateKey ("PresetLoad"));
    setTip (*play, "RiffPlay");
    refreshName();
    // Registered once the name button exists, because the callback writes to it.
    params->addChangeListener (this);
    setLookAndFeel (getLookAndFeelV1());
    setSize (312, 26);
}

GlobalPresetComponent::~GlobalPresetComponent()
{
    // Unsubscribed first, so a change during the teardown cannot reach buttons that are already
    // gone.
    params->removeChangeListener (this);
    // A question still open is closed with 0. Its callback steps only on 1 and checks that the bar
    // exists, so closing it never loads a preset.
    if (auto* q = dynamic_cast<juce::AlertWindow*> (question.getComponent()))
        q->exitModalState (0);
    menuButton->setLookAndFeel (nullptr);
    menuButton.reset();
    saveDialog.reset();
    loadingWindow.reset();
    setLookAndFeel (nullptr);
}

void GlobalPresetComponent::refreshName()
{
    if (manager == nullptr)
        return;
    const auto& name = manager->getCurrentPreset().name;
    // A preset named "Lead" reads "*Lead" while it has unsaved changes.
    showName (*menuButton, params->hasUnsavedChanges() ? "*" + name : name);
}

void GlobalPresetComponent::resized()
{
    prevButton->setBounds (0, 0, 26, 26);
    riffPlayButton->setBounds (28, 0, 26, 26);
    // Only the position is set; the button keeps its own size. There are 202 pixels from here to
    // the next button at 258.
    menuButton->setTopLeftPosition (56, 0);
    nextButton->setBounds (258, 0, 26, 26);
    saveButton->setBounds (286, 0, 26, 26);
}

void GlobalPresetComponent::buttonClicked (juce::Button* b)
{
    // Handled before the manager check, because playing does not depend on presets.
    if (b == riffPlayButton.get())
    {
        toggleRiffPlay();
        return;
    }
    if (manager == nullptr)
        return;
    if (b == prevButton.get() || b == nextButton.get())
        step (b == prevButton.get());
    else if (b == menuButton.get())
        openLoadingWindow();
    else if (b == saveButton.get())
        openSaveDialog();
}

void GlobalPresetComponent::toggleRiffPlay()
{
    // The switch is turned back by what the parameter says, not by the click.
    riffPlayButton->setToggleState (params->getParameterValue (ParamId::rPlayToggle) > 0.5f, juce::dontSendNotification);
    // On is sent as 1 and off as -1, not 0. A parameter at 0 therefore gets 1, and one at 1 gets
    // -1; exactly 0.5 counts as on here and gets -1.
    const float value = params->getParameterValue (ParamId::rPlayToggle) < 0.5f ? 1.0f : -1.0f;
    // With a processor the change goes through it as a control's change; without one it is written
    // straight into the parameter list.
    if (processor != nullptr)
        processor->setParameterFromControl (paramIndex (ParamId::rPlayToggle), value, nullptr);
    else
        params->setParameter (ParamId::rPlayToggle, value);
}

void GlobalPresetComponent::setWindowsAlwaysOnTop (bool onTop)
{
    // Only windows that exist are updated. Those opened later get the setting from uiSettings when
    // they are shown.
    if (saveDialog != nullptr)
        saveDialog->setAlwaysOnTop (onTop);
    if (loadingWindow)
        loadingWindow->setAlwaysOnTop (onTop);
}

void GlobalPresetComponent::step (bool previous)
{
    // While a question is open, further clicks on the arrows are ignored, so questions cannot pile
    // up.
    if (question != nullptr)
        return;
    if (! params->hasUnsavedChanges())
    {
        stepNow (previous);
        return;
    }
    juce::Component::SafePointer<GlobalPresetComponent> safe (this);
    // showAsync does not return the box it opens, so the frontmost modal component is noted before
    // and compared after. If it has changed, it is the new question.
    auto* before = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    juce::AlertWindow::showAsync (makeUnsavedPresetWarning (this), [safe, previous] (int result) {
        // The bar (and the editor) may have gone while the question was open.
        if (safe == nullptr)
            return;
        // Forgotten before stepping, so the arrows work again whatever the answer was.
        safe->question = nullptr;
        if (result == 1)
            safe->stepNow (previous);
    });
    auto* shown = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    // If no new modal component appeared, this stays null and later steps are not blocked.
    question = shown != before ? shown : nullptr;
}

void GlobalPresetComponent::stepNow (bool previous)
{
    juce::StringArray skipped;
    // Shows the bare name. The star returns through refreshName when the parameter list next
    // reports a change and has unsaved changes.
    if (zev::presets::stepToLoadablePreset (*manager, previous, skipped))
        showName (*menuButton, manager->getCurrentPreset().name);
    if (skipped.isEmpty())
        return;
    juce::StringArray names;
    for (const auto& p : skipped)
        names.add (zev::presets::getFileName (p));
    showAlertAsync (this, juce::MessageBoxIconType::WarningIcon, translateKey ("Warning"),
                    translateKey ("PresetStepSkipped") + "\n" + names.joinIntoString ("\n"), translateKey ("OK"), {},
                    nullptr);
}

void GlobalPresetComponent::openLoadingWindow()
{
    if (manager == nullptr)
        return;
    if (! loadingWindow)
        loadingWindow.emplace (this, params, KQPresetManager::kindGlobal);
    if (auto* c = loadingWindow->getContent())
        c->rescanPresets (false);
    zev::presets::showCentredOnPrimaryDisplay (*loadingWindow, params->uiSettings.dialogsAlwaysOnTop, -1);
    saveDialog.reset();
}

void GlobalPresetComponent::openSaveDialog()
{
    // Tested here as well, since the dialog can also be opened from saveCurrentPreset, not just by
    // a click.
    if (manager == nullptr)
        return;
    saveDialog.reset();
    saveDialog = std::make_unique<GlobalPresetSaveDialog> (this, params);
    zev::presets::showCentredOnPrimaryDisplay (*saveDialog, params->uiSettings.dialogsAlwaysOnTop,
                                               juce::ComponentPeer::windowHasCloseButton);
}

void GlobalPresetComponent::saveCurrentPreset()
{
    if (manager == nullptr)
        return;
    // A copy, so the details written back do not depend on what the manager does with its own
    // record while saving.
    const auto info = manager->getCurrentPresetInfo();
    const juce::File file (info.path);
    // Overwriting needs an existing file at an absolute path. An empty path, a relative one or a
    // file deleted in the meantime leads to the save dialog, where the user picks the details.
    if (info.path.isEmpty() || ! juce::File::isAbsolutePath (info.path) || ! file.existsAsFile())
    {
        openSaveDialog();
        return;
    }
    // Author, type and category are written back unchanged. The modified state is reset only after
    // a successful save, so a failed one keeps its star.
    if (manager->saveGlobalPreset (info.path, info.author, info.type, info.category))
        params->resetModifiedState();
}

void GlobalPresetComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (manager == nullptr)
        return;
    // A message from one of the windows shows the bare name, while one from the parameter list
    // goes through refreshName, which decides about the star.
    if (source == loadingWindow.get() || (saveDialog != nullptr && source == saveDialog.get()))
        showName (*menuButton, manager->getCurrentPreset().name);
    else if (source == params)
        refreshName();
}
