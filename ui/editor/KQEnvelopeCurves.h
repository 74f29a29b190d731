#pragma once

// The envelope curve editors: an envelope of five parameters drawn as a curve whose points the user drags.
// Sideways drags set a segment's length (a fourth-power law from the parameter's range to a pixel range),
// the sustain point moves up and down; a caption and one numeric field below the curve name and edit the
// point under the mouse. Each point is a child bound to its parameter, so a right-click on it opens that
// parameter's automation window. KQAHDSCurve: delay, attack, hold, decay, sustain (percent) — the modulation
// envelope. KQADSRCurve: delay, attack, decay, sustain (decibels), release — the sample envelope.
// Message thread only.

#include "core/base/KQAutomationControl.h"
#include "ui/kit/ComponentSlot.h"
#include "ui/kit/KQBoundWidget.h"
#include "ui/kit/KQTextSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class KQPluginExtAPI;
class KQParameterList;

/** One point's picture: a two-frame strip shown at half size, the lower frame while highlighted. It takes
    no mouse clicks, so the curve sees every mouse event. */
class ADSRPoint : public juce::Component,
                  public KQBoundWidget
{
public:
    ADSRPoint (KQParameterList* list, int parameterIndex, const juce::Image& strip);

    void paint (juce::Graphics&) override;
    void parameterChanged() override {}

    juce::Image image;
    bool highlighted = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSRPoint)
};

/** A point in curve coordinates (x from the left margin, y up from the baseline), its value and range. */
struct EnvelopeCurvePoint
{
    float x = 0, y = 0, value = 0, minimum = 0, maximum = 1;
};

/** The design both curves share; the two classes below fix its kind. */
class KQEnvelopeCurve : public juce::Component,
                        public juce::Slider::Listener,
                        public MultiParametersAutomationControl
{
public:
    enum class Kind
    {
        ahds,
        adsr
    };

    static constexpr int kNumPoints = 5;
    static constexpr float kLeft = 6.0f, kBaseline = 106.0f, kTop = 90.0f;
    static constexpr int kHitRadius = 8;
    static constexpr float kSustainWidth = 15.0f;

    ~KQEnvelopeCurve() override;

    /** Places the points from their values. */
    void updatePointPositions();
    /** The value a point's current position stands for. */
    float valueFromPosition (int point) const;

    int getSustainPoint() const noexcept { return kind == Kind::ahds ? 4 : 3; }
    int getHoveredPoint() const noexcept { return hovered; }
    const EnvelopeCurvePoint& getPoint (int i) const noexcept { return points[(size_t) i]; }
    juce::Range<int> getWidthRange (int i) const noexcept { return widthRanges[(size_t) i]; }
    int getFirstIndex() const noexcept { return firstIndex; }
    int getLastIndex() const noexcept { return lastIndex; }
    /** The component position of a point's centre. */
    juce::Point<float> pointCentre (int i) const noexcept;
    ADSRPoint* getPointComponent (int i) const noexcept { return pointComponents[i]; }
    KQTextSlider* getField (int i) const noexcept { return fields[i]; }
    juce::Label* getCaption() const noexcept { return caption.get(); }
    Kind getKind() const noexcept { return kind; }

    /** The curve as painted: one vertex per pixel column. */
    juce::Path buildCurvePath() const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void parameterChanged (int index) override;
    using MultiParametersAutomationControl::parameterChanged;

protected:
    KQEnvelopeCurve (Kind kind, KQPluginExtAPI* processor, KQParameterList* list, int first, int last);

private:
    void readValues();
    void writeValue (int point, float value, KQAutomationControl* source);
    void hover (int point);
    void setHighlights();

    const Kind kind;
    KQPluginExtAPI* processor;
    KQParameterList* list;
    const int firstIndex, lastIndex;
    std::array<EnvelopeCurvePoint, kNumPoints> points {};
    std::array<juce::Range<int>, kNumPoints> widthRanges {};
    ComponentArray<ADSRPoint, kNumPoints> pointComponents;
    std::array<juce::Image, kNumPoints> images;
    int hovered = -1;
    int grabX = 0, grabY = 0;
    juce::Point<float> hoverMouse;
    ComponentSlot<juce::Label> caption;
    ComponentArray<KQTextSlider, kNumPoints> fields;
    juce::StringArray captions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQEnvelopeCurve)
};

/** Start delay, attack, hold, decay and sustain in percent. */
class KQAHDSCurve : public KQEnvelopeCurve
{
public:
    KQAHDSCurve (KQPluginExtAPI* owner, KQParameterList* parameters, int first, int last)
        : KQEnvelopeCurve (Kind::ahds, owner, parameters, first, last)
    {
    }
};

/** Start delay, attack, decay, sustain in decibels and release. */
class KQADSRCurve : public KQEnvelopeCurve
{
public:
    KQADSRCurve (KQPluginExtAPI* owner, KQParameterList* parameters, int first, int last)
        : KQEnvelopeCurve (Kind::adsr, owner, parameters, first, last)
    {
    }
};
