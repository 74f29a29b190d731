/*
 * Builds the four effect pages once, keeps them as children of the panel and switches between them
 * by visibility, while an atomic page number tells the render thread what to draw. A click in
 * buttonClicked hides the old page, lets showPage bring up the new one and then records it in the
 * effect rack, or in a fallback field without one. The outer component owns the panel and shuts
 * its OpenGL context down before destroying it.
 */
#include "ui/fx/FXRackPage.h"

#include "core/ZUNParameterList.h"
#include "core/base/Language.h"
#include "dsp/FxModule.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQLookAndFeels.h"

#include <ZevPictures.h>

using namespace juce::gl;

namespace
{
struct PageResources
{
    const char* background;
    int backgroundSize;
    const char* button;
    int buttonSize;
    const char* tooltip;
    juce::Rectangle<int> bounds;
};

// Indexed by page number, so the order has to match getPage and the composites the constructor
// hands to each page.
const PageResources kPages[KQFXPanelV1::kNumPages] = {
    { ZevPictures::FXBGCompressor_png, ZevPictures::FXBGCompressor_pngSize, ZevPictures::FXMenuComp_png,
      ZevPictures::FXMenuComp_pngSize, "Compressor", { 13, 52, 35, 35 } },
    { ZevPictures::FXBGEQ_png, ZevPictures::FXBGEQ_pngSize, ZevPictures::FXMenuEQ_png, ZevPictures::FXMenuEQ_pngSize, "EQ",
      { 13, 107, 35, 35 } },
    { ZevPictures::FXBGEcho_png, ZevPictures::FXBGEcho_pngSize, ZevPictures::FXMenuDelay_png, ZevPictures::FXMenuDelay_pngSize,
      "Echo", { 13, 162, 35, 35 } },
    { ZevPictures::FXBGReverb_png, ZevPictures::FXBGReverb_pngSize, ZevPictures::FXMenuReverb_png,
      ZevPictures::FXMenuReverb_pngSize, "Reverb", { 13, 218, 35, 35 } },
};
} // namespace

//==============================================================================
FXUnavailablePage::FXUnavailablePage (const juce::String& key, const juce::Image& image)
    : titleKey (key), background (image.isValid() ? image.rescaled (image.getWidth() / 2, image.getHeight() / 2) : juce::Image())
{
    // Nothing is painted behind an opaque component, so paint has to cover the whole area itself,
    // with the picture at half its pixel size or a plain fill.
    setOpaque (true);
    setTitle (translateKey (key));
}

void FXUnavailablePage::paint (juce::Graphics& g)
{
    if (background.isValid())
        g.drawImageAt (background, 0, 0);
    else
        g.fillAll (juce::Colour (0xff1e1e1e));
    // On a 1280 x 310 page the box is 1078 x 190 at (162, 60). Trimming 40 from the bottom for the
    // title and 40 from the top for the message centres the two lines at y 135 and 175.
    const auto area = getLocalBounds().withTrimmedLeft (122).reduced (40, 60);
    g.setColour (juce::Colour (0xc0000000));
    g.fillRoundedRectangle (area.toFloat(), 10.0f);
    g.setColour (juce::Colour (0xffb0b4b8));
    g.setFont (getLanguageTitleFont());
    g.drawText (translateKey (titleKey), area.withTrimmedBottom (40), juce::Justification::centred, true);
    g.setFont (getLanguageFont());
    g.drawText (translateKey ("PageNotAvailable"), area.withTrimmedTop (40), juce::Justification::centred, true);
}

//==============================================================================
KQFXPanelV1::KQFXPanelV1 (KQPluginExtAPI* a, ZUNParameterList* l, const juce::Image& background)
    : OpenGLComponent (juce::Image()), api (a), list (l)
{
    setLookAndFeel (getLookAndFeelV1());
    // Half the background's pixels, but at least 1280 x 310, which is also what an invalid image
    // of size 0 gives. compositeFor reads these bounds, so they must be set before the loop below.
    pageBounds = { 0, 0, juce::jmax (1280, background.getWidth() / 2), juce::jmax (310, background.getHeight() / 2) };

    juce::Image composites[kNumPages];
    for (int p = 0; p < kNumPages; ++p)
        composites[p] = compositeFor (background, p);

    compressor.emplace (api, list, composites[0], &context, pageBounds);
    if (list != nullptr && list->effectRack != nullptr)
    {
        echoPage.emplace (api, list, composites[2], &context);
        addGLChild (echoPage.get());
    }
    else
    {
        echo.emplace ("Echo", composites[2]);
    }
    if (list != nullptr && list->effectRack != nullptr)
        equaliserPage.emplace (api, list, composites[1], &context, pageBounds);
    else
        equaliser.emplace ("EQ", composites[1]);
    reverb.emplace (api, list, composites[3]);
    for (int p = 0; p < kNumPages; ++p)
        addChildComponent (getPage (p));

    for (int p = 0; p < kNumPages; ++p)
    {
        auto* b = buttons.add (static_cast<juce::Button::Listener*> (this), kPages[p].button, kPages[p].buttonSize);
        b->setTooltip (translateKey (kPages[p].tooltip));
        b->setTitle (translateKey (kPages[p].tooltip));
    }
    addGLChild (compressor.get());
    if (equaliserPage.get() != nullptr)
        addGLChild (equaliserPage.get());
    for (int p = 0; p < kNumPages; ++p)
        addAndMakeVisible (buttons[p]);

    // The stored page may be out of range: 7 becomes 3 and -1 becomes 0.
    const int shown = juce::jlimit (0, kNumPages - 1, getShownPage());
    currentPage = showPage (shown);
    buttons[shown]->setToggleState (true, juce::dontSendNotification);
    // Last, because setSize calls resized, which uses every page and button without a null check.
    setSize (pageBounds.getWidth(), pageBounds.getHeight());
}

KQFXPanelV1::~KQFXPanelV1()
{
    // The base destructor detaches too, but by then this class's pages are gone while the render
    // thread could still be drawing them in renderOpenGL. So the context has to go here first.
    if (isContextAttached())
        context.detach();
    setLookAndFeel (nullptr);
}

// Draws both pictures at their own pixel size, the page's artwork over the background, into a
// canvas twice as large as the page: 2560 x 620 for 1280 x 310. The page size comes from the
// constructor's background, so a larger alternate image is cut off at the edges.
juce::Image KQFXPanelV1::compositeFor (const juce::Image& background, int page) const
{
    const auto pagePicture = loadCachedImage (kPages[page].background, kPages[page].backgroundSize);
    juce::Image composite (juce::Image::ARGB, pageBounds.getWidth() * 2, pageBounds.getHeight() * 2, true);
    juce::Graphics g (composite);
    if (background.isValid())
        g.drawImageAt (background, 0, 0);
    else
        g.fillAll (juce::Colour (0xff1e1e1e));
    if (pagePicture.isValid())
        g.drawImageAt (pagePicture, 0, 0);
    return composite;
}

// Returns the value as stored; a caller that uses it as an index has to clamp it first.
int KQFXPanelV1::getShownPage() const noexcept
{
    return list != nullptr && list->effectRack != nullptr ? list->effectRack->effectPage : fallbackPage;
}

// For 1 and 2 the constructor makes either the real page or the plain panel, so 0 to 3 are never
// null afterwards, and resized and hideAllPages rely on that.
juce::Component* KQFXPanelV1::getPage (int page) const noexcept
{
    switch (page)
    {
        case 0: return compressor.get();
        case 1: return equaliserPage.get() != nullptr ? (juce::Component*) equaliserPage.get() : (juce::Component*) equaliser.get();
        case 2: return echoPage.get() != nullptr ? (juce::Component*) echoPage.get() : (juce::Component*) echo.get();
        case 3: return reverb.get();
        default: return nullptr;
    }
}

juce::Component* KQFXPanelV1::showPage (int page)
{
    auto* c = getPage (page);
    if (c == nullptr)
        return nullptr;
    // Stored before requestFrame, so the frame asked for there already draws the new page.
    glPage.store (page);
    if (page == 2 && echoPage.get() != nullptr)
        echoPage->updateTempoDisplay();
    c->setVisible (true);
    requestFrame();
    return c;
}

// Leaves glPage, currentPage, the buttons and the rack's stored page as they are.
void KQFXPanelV1::hideAllPages()
{
    for (int p = 0; p < kNumPages; ++p)
        getPage (p)->setVisible (false);
}

void KQFXPanelV1::resized()
{
    for (int p = 0; p < kNumPages; ++p)
    {
        getPage (p)->setBounds (getLocalBounds());
        buttons[p]->setBounds (kPages[p].bounds);
    }
}

void KQFXPanelV1::buttonClicked (juce::Button* b)
{
    auto* radio = dynamic_cast<FXRadioButton*> (b);
    const int i = radio != nullptr ? buttons.indexOf (radio) : -1;
    if (i < 0)
        return;
    // Set before the same-page test, so a second click on the current page's button leaves it lit.
    buttons[i]->setToggleState (true, juce::dontSendNotification);
    const int o = juce::jlimit (0, kNumPages - 1, getShownPage());
    if (o == i)
        return;
    buttons[o]->setToggleState (false, juce::dontSendNotification);
    // The request reaches the rack before the switch, while effectPage follows after it. Going
    // from 1 to 2, getShownPage still answers 1 until page 2 has been made visible.
    if (list != nullptr && list->effectRack != nullptr)
        list->effectRack->requestedEffectPage = i;
    getPage (o)->setVisible (false);
    currentPage = showPage (i);
    if (list != nullptr && list->effectRack != nullptr)
        list->effectRack->effectPage = i;
    else
        fallbackPage = i;
}

void KQFXPanelV1::renderOpenGL()
{
    measureViewport();
    glViewport (0, 0, viewportSize[0], viewportSize[1]);
    juce::OpenGLHelpers::clear (juce::Colour (0xff1e1e1e));
    // Only the current page's picture and geometry; the other pages are component-painted over the frame.
    if (glPage.load() == 2 && echoPage.get() != nullptr)
    {
        echoPage->drawTexture (viewportSize[0], viewportSize[1], false);
        echoPage->renderGL ((float) renderScale.load());
    }
    if (glPage.load() == 0 && compressor.get() != nullptr)
    {
        compressor->drawTexture (viewportSize[0], viewportSize[1], false);
        compressor->renderGL ((float) renderScale.load());
    }
    else if (glPage.load() == 1 && equaliserPage.get() != nullptr)
    {
        equaliserPage->drawTexture (viewportSize[0], viewportSize[1], false);
        equaliserPage->renderGL ((float) renderScale.load());
    }
    // Has to be last: a requested capture reads back the pixels drawn up to here.
    finishFrame();
}

// Each page gets its own composite of the new background. The plain panels have no alternate and
// keep the picture they were built with.
void KQFXPanelV1::setAlternateImage (const juce::Image& image)
{
    compressor->setAlternateImage (compositeFor (image, 0));
    if (echoPage.get() != nullptr)
        echoPage->setAlternateImage (compositeFor (image, 2));
    reverb->setAlternateImage (compositeFor (image, 3));
    if (equaliserPage.get() != nullptr)
        equaliserPage->setAlternateImage (compositeFor (image, 1));
}

void KQFXPanelV1::setUseAlternate (bool on)
{
    compressor->setUseAlternate (on);
    compressor->repaint();
    if (echoPage.get() != nullptr)
    {
        echoPage->setUseAlternate (on);
        echoPage->repaint();
    }
    reverb->showAlternateImage (on);
    if (equaliserPage.get() != nullptr)
    {
        equaliserPage->setUseAlternate (on);
        equaliserPage->repaint();
    }
}

//==============================================================================
FXPanelWrapped::FXPanelWrapped (KQPluginExtAPI* api, ZUNParameterList* list, const juce::Image& image)
    : background (image)
{
    setOpaque (true);
    panel.emplace (api, list, background);
    addAndMakeVisible (panel.get());
    // Takes over the size the panel gave itself in its constructor. setSize then calls resized,
    // which needs the panel to exist.
    setSize (panel->getWidth(), panel->getHeight());
}

FXPanelWrapped::~FXPanelWrapped()
{
    // GL ends while the panel and its pages are whole: disableGL detaches the context, then the
    // wait gives the closing callback up to 200 ms. A panel without an attached context skips
    // both.
    if (auto* p = panel.get(); p != nullptr && p->isContextAttached())
    {
        p->disableGL();
        p->waitForContextClosing();
    }
    panel.reset();
    background = {};
}

void FXPanelWrapped::paint (juce::Graphics& g)
{
    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat());
    else
        g.fillAll (juce::Colour (0xff1e1e1e));
}

void FXPanelWrapped::resized()
{
    panel->setBounds (getLocalBounds());
}

void FXPanelWrapped::hideAllPages()
{
    panel->hideAllPages();
}

void FXPanelWrapped::updateEchoTempoDisplay()
{
    if (auto* echoPage = panel->getEchoPage())
        echoPage->updateTempoDisplay();
}
