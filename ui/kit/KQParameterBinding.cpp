/*
 * Carries user changes from one widget to its parameter. The slider, button and combo-box
 * callbacks first check that the call comes from the attached widget; userChanged then reads the
 * widget's state as a value and hands it to onUserChange or, if that is empty, to write. Until
 * attach has run there is no bound widget, so callbacks, writes and gestures do nothing.
 */
#include "ui/kit/KQParameterBinding.h"

#include "core/base/KQParam.h"
#include "core/base/KQParameterList.h"
#include "core/base/KQPluginExtAPI.h"
#include "ui/kit/KQAutomationWindow.h"

void KQParameterBinding::write (float value)
{
    if (bound != nullptr && processor != nullptr)
        processor->setParameterFromControl (bound->getParameterIndex(), value, bound);
}

void KQParameterBinding::writeAndRefreshWidget (float value)
{
    if (bound != nullptr && processor != nullptr)
        processor->setParameterFromControl (bound->getParameterIndex(), value, nullptr);
}

void KQParameterBinding::beginGesture()
{
    if (auto* list = bound != nullptr ? bound->getParameterList() : nullptr)
        list->beginParameterGesture (bound->getParameterIndex());
}

void KQParameterBinding::endGesture()
{
    if (auto* list = bound != nullptr ? bound->getParameterList() : nullptr)
        list->endParameterGesture (bound->getParameterIndex());
}

// Goes through writeAndRefreshWidget because the widget did not make this change itself and has to
// be told to show it.
void KQParameterBinding::resetToDefault()
{
    if (auto* p = bound != nullptr ? bound->getParameter() : nullptr)
        writeAndRefreshWidget (p->defaultValue);
}

void KQParameterBinding::learnMidiController()
{
    if (auto* list = bound != nullptr ? bound->getParameterList() : nullptr; list != nullptr && bound->getParameter() != nullptr)
        reassignAutomation (*list, bound->getParameterIndex(), -1, true);
}

void KQParameterBinding::showAutomationWindow()
{
    if (bound != nullptr)
        bound->showAutomationWindow();
}

// A set onUserChange takes the place of write, so the handler must call write itself if the
// parameter is to change.
void KQParameterBinding::userChanged()
{
    if (! valueOfWidget)
        return;
    const float value = valueOfWidget();
    if (onUserChange)
        onUserChange (value);
    else
        write (value);
}

void KQParameterBinding::sliderValueChanged (juce::Slider* slider)
{
    if (isFromWidget (slider))
        userChanged();
}

// The value changes of a drag arrive between this call and sliderDragEnded, so their writes fall
// inside one gesture.
void KQParameterBinding::sliderDragStarted (juce::Slider* slider)
{
    if (isFromWidget (slider))
        beginGesture();
}

void KQParameterBinding::sliderDragEnded (juce::Slider* slider)
{
    if (isFromWidget (slider))
        endGesture();
}

void KQParameterBinding::buttonClicked (juce::Button* button)
{
    if (isFromWidget (button))
        userChanged();
}

void KQParameterBinding::comboBoxChanged (juce::ComboBox* box)
{
    if (isFromWidget (box))
        userChanged();
}

void KQParameterBinding::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (bound != nullptr && source == static_cast<juce::ChangeBroadcaster*> (bound) && onWidgetChanged)
        onWidgetChanged();
}

//==============================================================================
KQParameterBinding* KQParameterBindings::find (const KQBoundWidget* widget) const noexcept
{
    // A binding that was added but not attached has a null widget, so without the null test a null
    // argument would match it.
    for (const auto& b : bindings)
        if (widget != nullptr && b->getWidget() == widget)
            return b.get();
    return nullptr;
}
