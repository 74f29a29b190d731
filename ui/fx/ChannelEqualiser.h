#pragma once

// The equaliser of one microphone channel in a borderless window of its own: the curve, the band row, the
// spectrum before and after the channel's equaliser, the channel equaliser's switch, a title and a close
// button. The view owns its OpenGL context (attached 100 ms after the window opens when "GLEnabled" allows);
// without it the same picture is painted in software. Dragging the view's free background moves the window.
// The spectrum runs while the window shows on the screen with the channel equaliser on.
// Message thread, except the GL callbacks (the view's render thread).

#include "ui/fx/EqualiserControls.h"
#include "ui/fx/EqualiserPage.h"
#include "ui/fx/GLViews.h"

#include <functional>

class KQChannelEQUIV1 : public OpenGLComponent,
                        public EQUICore,
                        public EQGLCore,
                        private juce::Timer
{
public:
    static constexpr int kPointRadius = 9;

    KQChannelEQUIV1 (KQPluginExtAPI* api, ZUNParameterList* list, const juce::Image& background, int channelIndex,
                     bool glEnabled, const juce::String& title);
    ~KQChannelEQUIV1() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    /** Shown, the channel equaliser on and the window's corner on its screen area: the feed and the timer run. */
    void updateDisplayState();
    bool isDisplayRunning() const { return isTimerRunning(); }
    /** One tick of the display timer (tests). */
    void timerCallback() override;

    const int channelIndex;
    const int toggleParameterIndex;
    const bool glEnabled;
    bool onScreen = true;   // the window's top-left corner lies on its parent area
    ComponentSlot<FXStateButton> channelToggleButton;
    ComponentSlot<FXLabel> titleLabel;
    ComponentSlot<FXClickButton> closeButton;
    std::function<void()> closeCallback;

private:
    juce::Image halfSource, halfBackground;
    juce::ComponentDragger dragger;
    juce::TooltipWindow tooltipWindow { this, 700 };
};

class ChannelEQPanel : public juce::DocumentWindow,
                       private juce::Timer,
                       public juce::ActionBroadcaster
{
public:
    /** Reads "GLEnabled" (section "info"): OpenGL unless it says "false" in any letter case. */
    static bool readGLEnabled();

    ChannelEQPanel (KQPluginExtAPI* api, ZUNParameterList* list, int channelIndex, const juce::String& title);
    ~ChannelEQPanel() override;

    juce::BorderSize<int> getBorderThickness() override { return {}; }
    juce::BorderSize<int> getContentComponentBorder() override { return {}; }
    void paint (juce::Graphics&) override;
    void moved() override;
    void visibilityChanged() override;
    void closeButtonPressed() override;

    KQChannelEQUIV1& getView() noexcept { return *view.get(); }

    const int channelIndex;
    const bool glEnabled;

private:
    void timerCallback() override;

    juce::Image background;
    ComponentSlot<KQChannelEQUIV1> view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelEQPanel)
};
