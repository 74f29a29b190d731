#pragma once

// The kit's value controls bound to one parameter: film-strip knobs and faders, a thumb slider, a flat
// horizontal bar and the tuning peg; and the unbound multi-handle editor of a list of 0..127 values. The
// controls never write their parameter: the owning panel is their slider listener, writes each change and
// brackets each drag with a host gesture (sliderDragStarted / sliderDragEnded). Message thread only.

#include "ui/kit/KQBoundWidget.h"
#include "ui/kit/KQImageControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include <array>
#include <vector>

class KQLabel;
class KQParameterList;

/** A value as the kit shows it: 3 decimals for intervals below 0.01, 2 below 0.1, 1 below 1, otherwise six
    significant digits with whole values shown without a point. */
juce::String kqFormatSliderValue (double value, double interval);

/** The slider bound to one parameter, skinned by its picture. */
class KQSliderAndKnob : public juce::Slider,
                        public KQImageControl,
                        public KQBoundWidget
{
public:
    KQSliderAndKnob (juce::Slider::Listener* listener, double interval, const void* imageData, int imageSize,
                     KQParameterList* list, int index, const juce::String& infoTitle = {},
                     const juce::String& infoText = {});

    void mouseDown (const juce::MouseEvent&) override;
    void valueChanged() override;
    void parameterChanged() override;
    juce::String getTextFromValue (double value) override;

    /** While the user drags, a change from elsewhere waits for the drag's end: the knob stays under the
        user's hand, and the other change shows once the drag is over. */
    bool isUserDragging() const noexcept { return userDragging; }
    bool hasPendingRefresh() const noexcept { return refreshPending; }

    KQLabel* valueLabel = nullptr;
    juce::String infoTitle, infoText;

protected:
    /** The right-click, Alt and Ctrl gestures and the information message, before the slider's own press. */
    void pressSteps (const juce::MouseEvent&);
    /** Writes the value into valueLabel. */
    void showValueInLabel();

    void startedDragging() override;
    void stoppedDragging() override;

private:
    bool userDragging = false, refreshPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQSliderAndKnob)
};

/** One frame of a vertical film strip at double resolution; may move a group of linked sliders with it. */
class KQKnob : public KQSliderAndKnob
{
public:
    KQKnob (juce::Slider::Listener* listener, double interval, const void* imageData, int imageSize,
            KQParameterList* list, int index, const juce::String& infoTitle = {}, const juce::String& infoText = {});

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void valueChanged() override;

    /** The strip frame shown for the current value. */
    int currentFrame() const;

    std::vector<KQSliderAndKnob*> linkedSliders;
    double lastValue = 0.0;

private:
    bool clampingGroup = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQKnob)
};

/** A thumb picture (normal above pressed, at double size) moved along the slider. */
class KQSlider : public KQSliderAndKnob
{
public:
    KQSlider (juce::Slider::Listener* listener, double interval, const void* imageData, int imageSize,
              KQParameterList* list, int index);

    void paint (juce::Graphics&) override;

    /** Where the thumb is drawn for the current value. */
    juce::Point<int> thumbPosition() const;

    bool vertical = true;
    bool pressedFrame = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQSlider)
};

/** A flat horizontal bar, or a strip of frames at screen size when one is given. */
class KQSliderH : public KQKnob
{
public:
    KQSliderH (juce::Slider::Listener* listener, float interval, KQParameterList* list, int index);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::Image frameStrip;
    int frameCount = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQSliderH)
};

/** A tuning peg that only reacts where its picture is opaque and shows helpers while pressed. */
class KQTuner : public KQKnob
{
public:
    KQTuner (juce::Slider::Listener* listener, double interval, const void* imageData, int imageSize,
             KQParameterList* list, int index);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;

    /** Shown from the press to the release; null entries are skipped. The owner keeps them alive. */
    std::array<juce::Component*, 4> shownWhilePressed {};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQTuner)
};

/** Several handles on one line editing the panel's list of 0..127 values, held strictly decreasing from the
    first to the last (the first between 1 and 125, the others at least 1). Ctrl-click resets them. */
class KQMultipleSlidersV1 : public juce::Component,
                            public juce::SettableTooltipClient
{
public:
    explicit KQMultipleSlidersV1 (std::vector<int>* handleValues);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Left edge of handle i: value 127 at the left, 0 at the right. */
    int handleX (int i) const;

    /** The reset values for n handles. */
    static std::vector<int> defaultValues (int n);

    static constexpr int handleWidth = 15;

    /** After a drag step or a reset changed the list. */
    std::function<void()> onValuesChanged;

    std::vector<int>* const handleValues;
    int selectedIndex = -1;
    std::array<juce::Image, 4> handleImages;
    int lastMoveX = 0, grabOffset = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQMultipleSlidersV1)
};
