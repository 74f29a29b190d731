/*
 * Draws one channel's equaliser curve and live spectrum, through OpenGL or in software, and hosts
 * the view in a window. The window loads the background, builds the view with it and passes on its
 * own moves and visibility changes. The view's updateDisplayState combines these with the
 * channel's toggle to run or stop its timer and the model's analysis. Each tick takes frames from
 * the model and, when there are some, asks for a GL frame or a repaint of the plot. The GL context
 * has to be closed before the view is destroyed.
 */
#include "ui/fx/ChannelEqualiser.h"

#include "core/ZUNParameterList.h"
#include "core/base/KQPluginExtAPI.h"
#include "core/base/Language.h"
#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "dsp/Equaliser.h"
#include "dsp/EqualiserAnalysis.h"
#include "dsp/FxModule.h"
#include "tables/FontTables.h"
#include "ui/fx/DisplayActivity.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQImageControl.h"
#include "ui/kit/KQLookAndFeels.h"

#include <ZevPictures.h>

using namespace juce::gl;

namespace
{
constexpr ParamId kToggles[3] = { ParamId::fxChannelEq1Toggle, ParamId::fxChannelEq2Toggle, ParamId::fxChannelEq3Toggle };

// Returns a borrowed pointer: the rack keeps ownership, so the list has to outlive the view. The
// channel counts from 0 and is clamped, so 5 gives the model at index 2.
KQEQV1* channelModel (ZUNParameterList* list, int channel)
{
    return list->effectRack->channelEqs[(size_t) juce::jlimit (0, 2, channel)].get();
}
} // namespace

// The channel counts from 0 here, but EQUICore gets it counted from 1: channel 1 is stored as
// channelIndex 1 and passed on as 2. Each use clamps the argument again, so the model, the number
// and the toggle always belong to the same channel.
KQChannelEQUIV1::KQChannelEQUIV1 (KQPluginExtAPI* api, ZUNParameterList* list, const juce::Image& background, int channel,
                                  bool gl, const juce::String& title)
    : OpenGLComponent (background),
      EQUICore (api, list, channelModel (list, channel), juce::jlimit (0, 2, channel) + 1),
      EQGLCore ({ 27, 54, 1032, 211 }, { 0, 0, 1110, 320 },
                EQSpectrumAnalyser::fftSizeForRate (channelModel (list, channel)->getSampleRate())),
      channelIndex (juce::jlimit (0, 2, channel)),
      toggleParameterIndex (paramIndex (kToggles[juce::jlimit (0, 2, channel)])),
      glEnabled (gl)
{
    namespace P = ZevPictures;
    setLookAndFeel (getLookAndFeelV1());
    tooltipWindow.setOpaque (false);
    eqModel->setNumDisplayPoints (pointCount);
    eqModel->metersOn.store (false);
    // Painted in software too when GL is off.
    eqModel->spectrumOn.store (true);

    channelToggleButton.emplace (this, P::FXSwitch01_png, P::FXSwitch01_pngSize, list, toggleParameterIndex);
    channelToggleButton->setTooltip (translateKey ("OnOff"));
    channelToggleButton->setTitle (translateKey ("OnOff"));
    titleLabel.emplace (nullptr, 0, juce::String(), false);
    titleLabel->setText (title, juce::dontSendNotification);
    titleLabel->setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    titleLabel->setFont (getFont (kFontDinRegular16).boldened().withHeight (16.0f));
    closeButton.emplace (this, P::WindowX01_png, P::WindowX01_pngSize);
    closeButton->overlayUnderImage = false;
    closeButton->setButtonText (translateKey ("__close"));
    closeButton->setTitle (translateKey ("__close"));
    closeButton->setTooltip (translateKey ("__close"));

    addChildComponent (filterTypeSelector.get());
    for (juce::Component* c : { (juce::Component*) frequencyLines.get(), (juce::Component*) curvePanel.get(),
                                (juce::Component*) bandLabel.get(), (juce::Component*) bandOnOffButton.get(),
                                (juce::Component*) soloButton.get(), (juce::Component*) filterTypeButton.get(),
                                (juce::Component*) frequencySlider.get(), (juce::Component*) upperFrequencySlider.get(),
                                (juce::Component*) gainSlider.get(), (juce::Component*) qSlider.get(),
                                (juce::Component*) slopeComboBox.get(), (juce::Component*) removeButton.get(),
                                (juce::Component*) titleLabel.get(), (juce::Component*) closeButton.get(),
                                (juce::Component*) channelToggleButton.get() })
        addAndMakeVisible (c);
    // The slope box shares its place with the gain slider, and the upper frequency slider with the
    // Q slider, so the second of each pair starts hidden.
    slopeComboBox->setVisible (false);
    upperFrequencySlider->setVisible (false);
    // The grid and the curves change only on edits: each spectrum frame composites their cached pictures.
    frequencyLines->setBufferedToImage (true);
    curvePanel->setBufferedToImage (true);
    setTitle (title);
    // Listens to nested children too, so a press on a slider or button also reaches mouseDown and
    // can close the filter type selector.
    addMouseListener (this, true);
    // Has to come last: setting the size calls resized() at once, which places the controls built
    // above.
    setSize (1110, 320);
}

// The model outlives the view, so its analysis is switched off and its display data cleared here;
// otherwise it would go on working for a closed view.
KQChannelEQUIV1::~KQChannelEQUIV1()
{
    stopTimer();
    eqModel->analysisOn.store (false);
    eqModel->clearDisplayData();
    removeMouseListener (this);
    setLookAndFeel (nullptr);
}

void KQChannelEQUIV1::resized()
{
    frequencyLines->setBounds (plotBounds);
    // The panel starts 9 pixels left of and above the plot, which leaves room for a point on the
    // plot's edge to be drawn whole. A plot at x 27 puts the panel at x 18.
    curvePanel->setBounds (plotBounds.getX() - kPointRadius, plotBounds.getY() - kPointRadius, EQControlPanel::kWidth,
                           EQControlPanel::kHeight);
    const auto row = filterTypeSelector->getRowBounds();
    filterTypeSelector->setBounds (350, 239, row.getWidth(), row.getHeight());
    bandLabel->setBounds (378, 279, 30, 26);
    bandOnOffButton->setBounds (406, 279, 26, 26);
    soloButton->setBounds (435, 279, 26, 26);
    filterTypeButton->setBounds (464, 279, 50, 26);
    frequencySlider->setBounds (517, 279, 60, 26);
    gainSlider->setBounds (580, 279, 60, 26);
    slopeComboBox->setBounds (580, 279, 60, 26);
    qSlider->setBounds (643, 279, 60, 26);
    upperFrequencySlider->setBounds (643, 279, 60, 26);
    removeButton->setBounds (706, 279, 26, 26);
    channelToggleButton->setBounds (28, 279, 26, 26);
    titleLabel->setBounds (61, 279, 200, 26);
    closeButton->setBounds (1079, 5, 26, 26);
    updateDisplayState();
    updateForSelectedBand();
}

void KQChannelEQUIV1::paint (juce::Graphics& g)
{
    // With GL active, renderOpenGL draws both the background and the spectrum.
    if (isGLActive())
        return;
    // The double-resolution picture resampled once at 100 %, not at every spectrum frame.
    const auto& image = selectedImage();
    if (image.isValid() && g.getInternalContext().getPhysicalPixelScaleFactor() < 1.01f)
    {
        // Images compare by the pixel data they share, not by content, so this test is cheap. The
        // copy is made again only when another picture is selected or the size changes.
        if (halfSource != image || halfBackground.getWidth() != getWidth() || halfBackground.getHeight() != getHeight())
        {
            halfSource = image;
            halfBackground = image.rescaled (getWidth(), getHeight(), juce::Graphics::highResamplingQuality);
        }
        g.drawImageAt (halfBackground, 0, 0);
    }
    else
    {
        OpenGLComponent::paint (g);
    }
    paintSpectrum (g);
}

void KQChannelEQUIV1::updateDisplayState()
{
    // A rate below 1 means the display does not run. The 20 ms then only avoids a division by
    // zero; a rate of 30 gives a period of 33 ms.
    const int rate = (int) eqModel->displayRate;
    const auto* window = getParentComponent();
    const bool shown = isVisible() && (window == nullptr || window->isVisible());
    // The switch writes 1 for on and -1 for off, so 0.5 separates the two.
    const bool run = shown && onScreen && parameterList->getParameterValue (toggleParameterIndex) > 0.5f;
    zev::fx::followDisplayRule (run && rate >= 1, *this, rate >= 1 ? 1000 / rate : 20, &eqModel->analysisOn, [this] {
        resetSpectrum();
        eqModel->clearDisplayData();
        repaint (plotBounds);
    });
}

void KQChannelEQUIV1::visibilityChanged()
{
    updateDisplayState();
}

void KQChannelEQUIV1::timerCallback()
{
    // Read again at each tick, so the FFT length follows a change of the sample rate while the
    // window is open.
    fftLength.store (EQSpectrumAnalyser::fftSizeForRate (eqModel->getSampleRate()));
    if (eqModel->spectrumOn.load() && takeFrames (*eqModel))
    {
        if (isGLActive())
            requestFrame();
        else
            repaint (plotBounds);
    }
}

void KQChannelEQUIV1::buttonClicked (juce::Button* button)
{
    if (button == channelToggleButton.get())
    {
        parameterList->beginParameterGesture (toggleParameterIndex);
        processor->setParameterFromControl (toggleParameterIndex, channelToggleButton->getToggleState() ? 1.0f : -1.0f,
                                            channelToggleButton.get());
        parameterList->endParameterGesture (toggleParameterIndex);
        // Has to follow the parameter change, because it reads the toggle's new value from the
        // list.
        updateDisplayState();
    }
    else if (button == closeButton.get())
    {
        if (closeCallback)
            closeCallback();
    }
    else
    {
        EQUICore::buttonClicked (button);
    }
}

void KQChannelEQUIV1::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The switch changed elsewhere (automation, a preset): the spectrum follows it.
    if (source == static_cast<juce::ChangeBroadcaster*> (channelToggleButton.get()))
        updateDisplayState();
    else
        EQUICore::changeListenerCallback (source);
}

void KQChannelEQUIV1::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).position.roundToInt();
    // Only a press on the view itself starts a drag. The positions are taken relative to the
    // window, since that is what moves.
    if (e.eventComponent == this)
        if (auto* window = getParentComponent())
            dragger.startDraggingComponent (window, e.getEventRelativeTo (window));
    if (e.eventComponent != filterTypeSelector.get() && ! filterTypeSelector->isParentOf (e.eventComponent))
        closeFilterTypeSelectorForPress (p, *this);
}

void KQChannelEQUIV1::mouseDrag (const juce::MouseEvent& e)
{
    // Drags on child controls arrive here too; without this test, moving a slider would also move
    // the window.
    if (e.eventComponent != this)
        return;
    if (auto* window = getParentComponent())
        dragger.dragComponent (window, e.getEventRelativeTo (window), nullptr);
}

void KQChannelEQUIV1::newOpenGLContextCreated()
{
    OpenGLComponent::newOpenGLContextCreated();
    createProgram (context);
}

void KQChannelEQUIV1::renderOpenGL()
{
    // Fills viewportSize, which the next calls use. The background goes first because the spectrum
    // is drawn over it.
    measureViewport();
    glViewport (0, 0, viewportSize[0], viewportSize[1]);
    drawTexture (viewportSize[0], viewportSize[1], false);
    drawSpectrum ((float) renderScale.load());
    finishFrame();
}

void KQChannelEQUIV1::openGLContextClosing()
{
    // The program belongs to this context, so it is released while the context still exists,
    // before the base class does its own closing.
    releaseProgram();
    OpenGLComponent::openGLContextClosing();
}

//==============================================================================
bool ChannelEQPanel::readGLEnabled()
{
    const auto v = readConfigValue ("info", getAppInfo().getProductCode(), "GLEnabled");
    // Only the word "false", with or without spaces around it, turns OpenGL off; a value such as
    // "0" leaves it on. The panel reads this once, when it is built.
    return ! v.toString().trim().equalsIgnoreCase ("false");
}

ChannelEQPanel::ChannelEQPanel (KQPluginExtAPI* api, ZUNParameterList* list, int channel, const juce::String& title)
    : juce::DocumentWindow ("ChannelEQ", juce::Colour (0x00ffffff), 0, false),
      channelIndex (juce::jlimit (0, 2, channel)),
      glEnabled (readGLEnabled())
{
    setUsingNativeTitleBar (false);
    setTitleBarHeight (0);
    background = loadCachedImage (ZevPictures::ChannelEQBG01_png, ZevPictures::ChannelEQBG01_pngSize);
    view.emplace (api, list, background, channelIndex, glEnabled, title);
    // The slot keeps ownership of the view, so the window must not delete it. The destructor
    // detaches it before resetting the slot.
    setContentNonOwned (view.get(), false);
    view->closeCallback = [this] { closeButtonPressed(); };
    setResizable (false, false);
    setAlwaysOnTop (true);
    setOpaque (true);
    setLookAndFeel (getLookAndFeelV1());
    setDropShadowEnabled (true);
    // The picture has double resolution: one 2220 pixels wide gives a window of 1110. The fixed
    // size serves when the picture fails to load.
    const int w = background.isValid() ? background.getWidth() / 2 : 1110;
    const int h = background.isValid() ? background.getHeight() / 2 : 320;
    setSize (w, h);
    setName ("ChannelEQ");
    if (glEnabled)
        startTimer (100);
}

ChannelEQPanel::~ChannelEQPanel()
{
    stopTimer();
    // The render thread calls into the view, so the context is detached and its closing awaited
    // before the view goes. The timer is stopped first so that it cannot attach a context during
    // the teardown.
    if (auto* v = view.get(); v != nullptr && v->isContextAttached())
    {
        v->disableGL();
        v->waitForContextClosing();
    }
    clearContentComponent();
    view.reset();
    setLookAndFeel (nullptr);
}

void ChannelEQPanel::paint (juce::Graphics& g)
{
    if (glEnabled)
        g.fillAll (juce::Colour (0xff969696));
}

void ChannelEQPanel::moved()
{
    juce::DocumentWindow::moved();
    if (auto* v = view.get())
    {
        const auto area = getParentComponent() != nullptr
                              ? getParentComponent()->getLocalBounds()
                              : juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
        // Only the top-left corner counts. On an area starting at x 0, a window at x -10 is
        // treated as off screen and its spectrum stops, though most of it still shows.
        const auto corner = getPosition();
        v->onScreen = area.contains (corner);
        v->updateDisplayState();
    }
}

void ChannelEQPanel::visibilityChanged()
{
    juce::DocumentWindow::visibilityChanged();
    // Hiding the window does not trigger the view's own visibilityChanged, so the view is told
    // here.
    if (auto* v = view.get())
        v->updateDisplayState();
}

// Hides the window without deleting it. The message, "eqClose2" for the third channel, is
// delivered asynchronously, so listeners act on it after this call has returned.
void ChannelEQPanel::closeButtonPressed()
{
    if (isCurrentlyModal (false))
        exitModalState (0);
    setVisible (false);
    sendActionMessage ("eqClose" + juce::String (channelIndex));
}

void ChannelEQPanel::timerCallback()
{
    // Makes the timer fire once, so the context is attached a single time.
    stopTimer();
    view->enableGL();
}
