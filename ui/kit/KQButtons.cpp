/*
 * Paints image-skinned push buttons and carries their clicks to a listener, a pop-up menu or an
 * external file drag. Where a skin has two frames, painting picks one from the pressed or toggle
 * state and lays the text over it. Menus open asynchronously, so a click returns before a choice
 * is made and the result arrives later in a callback. The parameter-bound button reads its state
 * from the list and leaves writing to its listener. The export button works once per press and is
 * rearmed by the mouse-up.
 */
#include "ui/kit/KQButtons.h"

#include "core/base/KQFileExporter.h"
#include "core/base/KQParameterList.h"

//==============================================================================
KQClickButton::KQClickButton (juce::Button::Listener* listener, const void* imageData, int imageSize,
                              const juce::String& buttonText)
    : juce::Button ({}), KQImageControl (imageData, imageSize)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    if (listener != nullptr)
        addListener (listener);
    setButtonText (buttonText);
}

void KQClickButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool dim = ! hoverOverlay && highlighted;
    g.setOpacity (dim ? 0.75f : 1.0f);
    if (image.isValid())
    {
        // The strip is cut in half by height: a 60-pixel image gives rows 0 to 29 normally and
        // rows 30 to 59 while pressed, scaled to the button's size.
        const int half = image.getHeight() / 2;
        g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, down ? half : 0, image.getWidth(), half);
    }
    g.setFont (textFont);
    // setColour replaces the fill that setOpacity acted on, so the text needs the dimming factor
    // again.
    g.setColour (textColour.withMultipliedAlpha (dim ? 0.75f : 1.0f));
    g.drawText (getButtonText(), textArea (getWidth(), getHeight()), juce::Justification::centred, false);

    if (highlighted && hoverOverlay)
    {
        g.setColour (juce::Colour (0x1affffff));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    }
}

//==============================================================================
KQPopUpClickButton::KQPopUpClickButton (juce::Button::Listener* listener, const void* imageData, int imageSize,
                                        const juce::String* choiceTexts, int numberOfChoices)
    : KQClickButton (listener, imageData, imageSize, {}), choices (choiceTexts), numChoices (numberOfChoices)
{
}

juce::PopupMenu KQPopUpClickButton::buildChoiceMenu()
{
    juce::PopupMenu built;
    built.setLookAndFeel (&getLookAndFeel());
    // Ids start at 1 because a dismissed menu reports 0. Non-null choices must point to at least
    // numChoices strings.
    for (int i = 1; i <= numChoices; ++i)
        built.addItem (i, choices != nullptr ? choices[i - 1] : juce::String (i), true, false);
    return built;
}

juce::PopupMenu::Options KQPopUpClickButton::menuOptions (bool builtMenu)
{
    // Watching the button closes its menu when the button goes away first.
    auto options = juce::PopupMenu::Options().withMousePosition().withDeletionCheck (*this);
    return builtMenu ? options.withStandardItemHeight (15) : options;
}

KQPopUpClickButton::~KQPopUpClickButton()
{
    // This call closes the open menus of the whole application, so it is made only while this
    // button's own menu is up.
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
}

void KQPopUpClickButton::clicked()
{
    // The owner's callback may reach the owner; a menu that outlives the button must not call it.
    auto callback = [safe = juce::Component::SafePointer<KQPopUpClickButton> (this), chosen = onChoice] (int result) {
        if (safe == nullptr)
            return;
        // Cleared before the owner's callback runs, so that isMenuOpen already answers false
        // inside it.
        safe->menuOpen = false;
        if (chosen)
            chosen (result);
    };
    menuOpen = true;

    if (menu != nullptr)
        menu->showMenuAsync (menuOptions (false), std::move (callback));
    else
        buildChoiceMenu().showMenuAsync (menuOptions (true), std::move (callback));
}

void KQPopUpClickButtonV1::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float opacity = isEnabled() ? 1.0f : 0.5f;
    g.setOpacity (opacity);
    if (image.isValid())
    {
        const int half = image.getHeight() / 2;
        g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, down ? half : 0, image.getWidth(), half);
    }
    g.setFont (textFont);
    g.setColour (textColour.withMultipliedAlpha (opacity));
    g.drawText (getButtonText(), textArea (getWidth(), getHeight()), juce::Justification::centred, false);

    if (highlighted)
    {
        g.setColour (juce::Colour (0x1affffff).withMultipliedAlpha (opacity));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    }
}

//==============================================================================
KQStateClickButton::KQStateClickButton (juce::Button::Listener* listener, const void* imageData, int imageSize,
                                        const juce::String& buttonText, KQParameterList* list, int index)
    : juce::Button ({}),
      KQImageControl (imageData, imageSize),
      KQBoundWidget (list, index, dynamic_cast<juce::ChangeListener*> (listener))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    if (listener != nullptr)
        addListener (listener);
    setButtonText (buttonText);
    // Silent, so that building the button does not reach the listener just added. A value of
    // exactly 0.5 counts as off.
    if (list != nullptr)
        setToggleState (list->getParameterValue (index) > 0.5f, juce::dontSendNotification);
}

void KQStateClickButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const float opacity = ! isEnabled() ? 0.5f : highlighted ? 0.75f : 1.0f;
    g.setOpacity (opacity);
    // The source area is twice the button's size: a 40 by 20 button takes 80 by 40 pixels of the
    // strip, starting at half the strip's height when lit.
    if (image.isValid())
        g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, getToggleState() ? image.getHeight() / 2 : 0,
                     2 * getWidth(), 2 * getHeight());
    g.setFont (textFont);
    g.setColour (textColour.withMultipliedAlpha (opacity));
    g.drawText (getButtonText(), textArea (getWidth(), getHeight()), juce::Justification::centred, false);
}

void KQStateClickButton::parameterChanged()
{
    // Without notification, a value coming from the list is not taken for a click, which would
    // call the listener that does the writing.
    if (auto* list = getParameterList())
        setToggleState (list->getParameterValue (getParameterIndex()) > 0.5f, juce::dontSendNotification);
    sendChangeMessage();
}

//==============================================================================
KQExportClickButton::KQExportClickButton (KQFileExporter* exporterToUse, const void* imageData, int imageSize,
                                          const juce::String& buttonText)
    : KQClickButton (nullptr, imageData, imageSize, buttonText), exporter (exporterToUse)
{
}

void KQExportClickButton::mouseDrag (const juce::MouseEvent& e)
{
    KQClickButton::mouseDrag (e);
    dragStep();
}

void KQExportClickButton::dragStep()
{
    if (dragStarted)
        return;
    // Set before the export, so a failed one is not retried by the further drag events of the same
    // press. A button without an exporter stops just below, without calling onExportFailed.
    dragStarted = true;
    if (exporter == nullptr)
        return;

    // An exporter that failed answers with an empty path; a path that names no file is never dragged either.
    const auto path = exporter->exportToFile (0, nullptr);
    // The absolute-path test comes before a juce::File is built, since that constructor expects a
    // full path.
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
    {
        startExternalDrag (juce::File (path));
        return;
    }
    if (onExportFailed)
        onExportFailed();
}

void KQExportClickButton::mouseUp (const juce::MouseEvent& e)
{
    dragStarted = false;
    KQClickButton::mouseUp (e);
}

void KQExportClickButton::startExternalDrag (const juce::File& file)
{
    // The false tells the receiving program that it may copy the file but not move it.
    performExternalDragDropOfFiles ({ file.getFullPathName() }, false, nullptr, nullptr);
}

//==============================================================================
FXImageButton::FXImageButton (juce::Button::Listener* listenerToCall)
    : juce::Button ({}), listener (listenerToCall)
{
}

FXImageButton::FXImageButton (juce::Button::Listener* listenerToCall, const void* imageData, int imageSize)
    : FXImageButton (listenerToCall)
{
    image = loadCachedImage (imageData, imageSize);
}

void FXImageButton::setImage (const juce::Image& newImage)
{
    // Equality here means that both share the same pixel data; a separate copy with equal pixels
    // still counts as new.
    if (newImage == image)
        return;
    image = newImage;
    repaint();
}

void FXImageButton::paintButton (juce::Graphics& g, bool, bool)
{
    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat());
}

void FXImageButton::clicked (const juce::ModifierKeys&)
{
    // The listener is called from here and is not registered with the button, so also passing it
    // to addListener would bring two calls per click. It must outlive the button.
    if (listener != nullptr)
        listener->buttonClicked (this);
}
