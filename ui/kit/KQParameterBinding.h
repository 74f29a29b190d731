#pragma once

// What ties one bound widget to its parameter for the panel that shows it. The widget shows the parameter:
// it reads the value when built and again when the controller's timer finds its parameter changed. The
// binding carries the other way: it is the widget's listener, writes each user change through the
// processor's setParameterFromControl (the widget itself is then not refreshed), brackets a drag with one
// begin and one end gesture, and offers the reset, MIDI learn and the automation window.
// Message thread only.

#include "ui/kit/KQBoundWidget.h"
#include "ui/kit/KQStateButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class KQPluginExtAPI;

class KQParameterBinding final : public juce::Slider::Listener,
                                 public juce::Button::Listener,
                                 public juce::ComboBox::Listener,
                                 public juce::ChangeListener
{
public:
    /** The widget is built afterwards with the binding as its listener and then attached. */
    explicit KQParameterBinding (KQPluginExtAPI* processorToUse) noexcept : processor (processorToUse) {}

    /** Binds `widget` (built with this binding as its listener) and learns how its state reads as a value:
        a slider's value, a combo box's item index, an index button's index, a toggle's on or off value.
        Returns the widget. */
    template <class Widget>
    Widget& attach (Widget& widget)
    {
        bound = &widget;
        component = &widget;
        if constexpr (std::is_base_of_v<juce::Slider, Widget>)
            valueOfWidget = [&widget] { return (float) widget.getValue(); };
        else if constexpr (std::is_base_of_v<juce::ComboBox, Widget>)
            valueOfWidget = [&widget] { return (float) widget.getSelectedItemIndex(); };
        else if constexpr (std::is_base_of_v<KQIndexButton, Widget>)
            valueOfWidget = [&widget] { return (float) widget.currentIndex; };
        else
        {
            static_assert (std::is_base_of_v<juce::Button, Widget>, "a slider, a combo box or a button");
            valueOfWidget = [this, &widget] { return widget.getToggleState() ? onValue : offValue; };
        }
        return widget;
    }

    /** The values a toggle writes (1 and 0 unless set). */
    void setToggleValues (float on, float off) noexcept
    {
        onValue = on;
        offValue = off;
    }

    KQBoundWidget* getWidget() const noexcept { return bound; }
    /** The bound parameter's index, or -1 before attach. */
    int getParameterIndex() const noexcept { return bound != nullptr ? bound->getParameterIndex() : -1; }

    /** Writes a value as the widget's user change: the widget is its source, so it is not refreshed by it. */
    void write (float value);
    /** Writes a value without a source widget, so this widget too shows it at the next refresh. */
    void writeAndRefreshWidget (float value);

    /** The host gesture around a drag. */
    void beginGesture();
    void endGesture();

    /** Sets the parameter to its default value; the widget follows at the next refresh. */
    void resetToDefault();
    /** Arms MIDI learn: the next controller moved drives this parameter (its old assignment is cleared). */
    void learnMidiController();
    /** Opens the automation window of the widget. */
    void showAutomationWindow();

    /** Replaces the plain write of a user change (for a panel that does more with it). */
    std::function<void (float value)> onUserChange;
    /** Called after the widget refreshed from its parameter (and on any other change message it sends). */
    std::function<void()> onWidgetChanged;

    // The widget's listener callbacks.
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    bool isFromWidget (const juce::Component* source) const noexcept { return source != nullptr && source == component; }
    void userChanged();

    KQPluginExtAPI* const processor;
    KQBoundWidget* bound = nullptr;
    const juce::Component* component = nullptr;
    std::function<float()> valueOfWidget;
    float onValue = 1.0f, offValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (KQParameterBinding)
};

/** The bindings of one panel, kept at fixed addresses; declare it before the widgets, which point to their
    bindings until they are destroyed. */
class KQParameterBindings
{
public:
    explicit KQParameterBindings (KQPluginExtAPI* processorToUse) noexcept : processor (processorToUse) {}

    /** A new binding, for the next widget to be built. */
    KQParameterBinding& add()
    {
        bindings.push_back (std::make_unique<KQParameterBinding> (processor));
        return *bindings.back();
    }

    /** The binding of a widget, or null. */
    KQParameterBinding* find (const KQBoundWidget* widget) const noexcept;

    size_t size() const noexcept { return bindings.size(); }

private:
    KQPluginExtAPI* const processor;
    std::vector<std::unique_ptr<KQParameterBinding>> bindings;
};
