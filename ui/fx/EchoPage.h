#pragma once

// Page 2 of the effect rack: the echo. The tap points with one row of editors for the chosen tap (on/off,
// time, volume, pan, feedback, low and high cut), the note value that sets every tap's time step, the echo
// tempo with its host sync, the send and reverb-send faders with their lock, three meters and two translucent
// half-discs that hang from the top of the page and scroll the left and right send levels of the last two
// seconds around their arcs. The half-discs are GL geometry in the rack's context, or the same picture painted
// with juce::Graphics without GL.
//
// While the page shows with the echo and the rack on, a 20 ms timer takes one point a tick from the echo's
// display rings, which the audio thread fills only then. Message thread, except renderGL and
// createGLResources/releaseGLResources (the rack's GL thread).

#include "ui/fx/EchoTapPoints.h"
#include "ui/fx/GLViews.h"
#include "ui/kit/ComponentSlot.h"
#include "ui/kit/FXButtons.h"
#include "ui/kit/FXWidgets.h"
#include "ui/kit/KQComboBoxes.h"
#include "ui/kit/KQTextSlider.h"
#include "ui/presets/PresetBars.h"

#include "core/base/KQAutomationControl.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <memory>
#include <vector>

class KQEchoModule;
class KQPluginExtAPI;
class ZUNParameterList;

/** The tap controls: the points panel, the row that edits the chosen tap, the note value and the tempo.
    Not a component: the page places its controls. */
class DelayUICore : public juce::Slider::Listener,
                    public juce::Button::Listener,
                    public juce::ComboBox::Listener,
                    public juce::ChangeListener,
                    public MultiParametersAutomationControl
{
public:
    DelayUICore (KQPluginExtAPI* api, ZUNParameterList* list, KQEchoModule* echo);
    ~DelayUICore() override;

    /** The row shows the chosen tap, bound to its parameters; with none it is disabled and unbound. */
    void refreshTapControls();
    /** The echo tempo field shows the host's tempo while synced, else its own. */
    void updateTempoDisplay();
    /** A tap parameter changed elsewhere (automation, a preset, the points). */
    void refreshFromParameters();
    using MultiParametersAutomationControl::parameterChanged;
    void parameterChanged (int index) override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** The note value's item texts: "1/1" ... "1/32", then triplets (T) and dotted (D). */
    static juce::String noteValueText (int index);

    ComponentSlot<PointsPanel> points;
    ComponentSlot<FXComboBox> noteValue;
    ComponentSlot<FXLabel> tapName, panIcon, feedbackIcon, volumeIcon;
    ComponentSlot<FXStateButton> tapOnOff, lowCutSwitch, highCutSwitch, tempoSync;
    ComponentSlot<KQTextSlider> pan, feedback, lowCutFrequency, highCutFrequency, time, tempo, volume;
    ComponentSlot<FXClickButton> removeTap;

protected:
    /** The nine editors of the row with their first-tap indices, in binding order. */
    std::vector<std::pair<KQAutomationControl*, int>> tapEditors() const;
    bool isTempoSynced();

    KQPluginExtAPI* plugin;
    ZUNParameterList* parameters;
    KQEchoModule* echo;

private:
    // A drag of a row field keeps the index it started on, so it stays one gesture on one parameter even when
    // the chosen tap changes under it.
    juce::Slider* draggedSlider = nullptr;
    int draggedIndex = -1;

    JUCE_DECLARE_NON_COPYABLE (DelayUICore)
};

/** The two send-level half-discs: histories of 101 radii each (newest at the right end of the arc), their GL
    drawing and the same picture in software. The timer writes the histories; the GL thread copies them under a
    spin lock once a frame. */
class DelayGLCore
{
public:
    static constexpr int kSteps = 100;          // angle steps over the half-disc
    static constexpr int kVertexCount = kSteps + 1;

    DelayGLCore (int pageWidth, int pageHeight);

    /** Every radius back to the base; nothing is drawn until the next push. */
    void resetHistories();
    /** One level (dB) with the send gain at its peak (dB) into the left (0) or right (1) history. */
    void pushLevel (int side, float levelDb, float sendGainDb);
    bool isCleared() const;
    /** Radius in pixels for a level and send gain, as pushLevel stores it (times the page height / 2). */
    float radiusPixels (float levelDb, float sendGainDb) const;
    /** The radius in pixels of history `side` at angle step k (0 left end ... 100 right end). Message thread. */
    float historyPixels (int side, int k) const;

    void createShader (juce::OpenGLContext&);
    void releaseShader();
    /** Whether a linked program is held; read it only while no context is attached. */
    bool hasShader() const noexcept { return program != nullptr; }
    void render();
    /** The half-discs without GL. Message thread. */
    void paintHistories (juce::Graphics&) const;
    /** The area the half-discs may cover, in page pixels. */
    juce::Rectangle<int> historyArea() const;

    const int width, height;
    const float heightOverWidth, baseRadius, radiusRange;
    const juce::Point<float> centres[2];         // normalised device coordinates
    const juce::Point<float> centrePixels[2] { { 344.0f, 30.0f }, { 909.0f, 30.0f } };

    static constexpr juce::uint32 kFillColour = 0x2e00b0ec;  // (0, 0.6902, 0.9255) at 0.18

private:
    float radiusFor (float levelDb, float sendGainDb) const;

    mutable juce::SpinLock lock;
    std::array<std::array<float, kVertexCount>, 2> radii {};   // normalised, under the lock
    bool cleared = true;

    // GL thread
    std::unique_ptr<juce::OpenGLShaderProgram> program;
    GLint radiusAttribute = -1, angleAttribute = -1, centreUniform = -1, ratioUniform = -1;
    std::vector<float> vertices;
    std::vector<juce::uint32> indices;
};

class KQDelayUIV1 : public GLSubComponent,
                    public DelayUICore,
                    public DelayGLCore,
                    private juce::Timer
{
public:
    KQDelayUIV1 (KQPluginExtAPI* api, ZUNParameterList* list, const juce::Image& background, juce::OpenGLContext* context);
    ~KQDelayUIV1() override;

    /** Visible, the echo on and the rack on. */
    bool isDisplayActive();
    /** Starts or stops the timer and the echo's feed by isDisplayActive. */
    void applyDisplayRule();
    void resetDisplays();
    bool isDisplayRunning() const { return isTimerRunning(); }
    /** One tick of the display timer (tests call it directly). */
    void timerCallback() override;

    void visibilityChanged() override;
    void resized() override;
    void renderGL (float scale) override;
    void createGLResources() override;
    void releaseGLResources() override;
    void paintSoftware (juce::Graphics&) override;

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    ComponentSlot<FXStateButton> bypass, onOff, sendLock;
    ComponentSlot<FXMeter> inputMeter, sendMeter, reverbSendMeter;
    ComponentSlot<FXSlider> sendFader, reverbSendFader;
    ComponentSlot<KQTextSlider> sendValue, reverbSendValue;
    ComponentSlot<PresetComponent> presetBar;

    float inputLeft = -60.0f, inputRight = -60.0f, reverbLeft = -60.0f, reverbRight = -60.0f;

    static constexpr int kTimerMs = 20;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQDelayUIV1)
};
