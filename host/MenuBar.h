#pragma once

// The strip along the top of the host window: the logo, the two view tabs (plug-in editor, settings), the
// tempo and volume fields, and the record, browser and keyboard buttons. It only reports what the user does;
// the main component acts on it. Message thread only.

#include "host/HostWidgets.h"
#include "host/KQRectSlider.h"

#include <functional>
#include <memory>

namespace tessary
{
class MenuBar : public MouseTransparentComponent,
                public juce::ActionBroadcaster,
                public juce::Button::Listener,
                public juce::Slider::Listener
{
public:
    MenuBar();
    ~MenuBar() override;

    std::function<void (int)> onViewTab;
    std::function<void (double)> onTempoChanged;
    std::function<void (float)> onVolumeChanged;
    std::function<void (bool)> onRecordChanged;
    std::function<void()> onBrowserToggled;
    std::function<void()> onKeyboardToggled;

    double getTempo() const { return tempoField->getValue(); }
    void setTempo (double bpm) { tempoField->setValue (bpm, juce::dontSendNotification); }
    /** Shows view tab `index` as chosen, telling nobody. */
    void showViewTab (int index);

    KQStateButton& getRecordButton() noexcept { return *recordButton; }
    KQStateButton& getViewTab (int index) noexcept { return index == 0 ? *editorTab : *settingsTab; }
    KQRectSlider& getTempoField() noexcept { return *tempoField; }
    KQRectSlider& getVolumeField() noexcept { return *volumeField; }

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

private:
    juce::Image logo, tempoIcon, volumeIcon;
    std::unique_ptr<KQStateButton> editorTab, settingsTab, recordButton;
    std::unique_ptr<KQRectSlider> tempoField, volumeField;
    std::unique_ptr<KQClickButton> browserButton, keyboardButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuBar)
};
} // namespace tessary
