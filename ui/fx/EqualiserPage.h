#pragma once

// Page 1 of the effect rack: the main equaliser's curve and band controls over the spectrum of the signal
// before and after the equaliser, with the equaliser's and the rack's switches, the make-up gain and the output
// meter. The spectrum is GL geometry in the rack's context, or the same picture painted with juce::Graphics
// without GL. While the page shows with the equaliser and the rack on, a 20 ms timer takes the frames the audio
// thread collected (it collects only then) and the output levels; otherwise both stop and the displays clear.
// Message thread, except renderGL, createGLResources and releaseGLResources (the context's render thread).

#include "ui/fx/EqualiserControls.h"
#include "ui/fx/GLViews.h"
#include "ui/kit/KQParameterBinding.h"
#include "ui/presets/PresetBars.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <memory>
#include <vector>

class KQEQHistory;

/** The spectrum plot of an equaliser view: the signal before (fainter) and after the equaliser as filled bands
    with a line on top, 20 Hz to 20 kHz across, -90 to 0 dB up. The timer writes the amplitudes; the GL thread
    copies them under a spin lock once a frame. */
class EQGLCore
{
public:
    EQGLCore (juce::Rectangle<int> plot, juce::Rectangle<int> view, int fftLength);
    virtual ~EQGLCore();

    /** Takes the oldest collected frame of each side from the model; true when one came. Message thread. */
    bool takeFrames (KQEQHistory& model);
    /** Every amplitude to the floor; nothing is drawn until the next frame. */
    void resetSpectrum();
    bool isPlotCleared() const;

    /** GL thread. */
    void createProgram (juce::OpenGLContext&);
    void drawSpectrum (float scale);
    void releaseProgram();
    bool hasProgram() const noexcept { return program != nullptr; }

    /** The same picture without GL, in the coordinates of the view. Message thread. */
    void paintSpectrum (juce::Graphics&);

    /** Amplitude of curve point j of the before (input) or after (output) side. Message thread. */
    float amplitudeAt (bool input, int j) const;

    const juce::Rectangle<int> plotBounds, viewBounds;
    const int pointCount;
    /** The divisor of the amplitudes: the model's transform length, which follows its sample rate. */
    std::atomic<int> fftLength;
    int fragmentBottom = 0, fragmentTop = 0;
    float xRange[2] {}, yRange[2] {};
    static constexpr float kFloorDb = -90.0f;

private:
    void drawMesh (const std::vector<float>& vertices, const float* fill, const float* line);

    mutable juce::SpinLock lock;
    std::vector<float> inputVertices, outputVertices;   // {log10 frequency, amplitude} x 2n, under the lock
    std::vector<float> stagingInput, stagingOutput;     // the model writes here (message thread)
    std::vector<juce::uint32> indices;
    bool plotCleared = true;
    float floorAmplitude;

    // GL thread
    std::unique_ptr<juce::OpenGLShaderProgram> program;
    GLint amplitudeAttribute = -1, frequencyAttribute = -1;
    GLint sourceColour = -1, xRangeUniform = -1, yRangeUniform = -1, logRange = -1, fftUniform = -1, fragYRange = -1;
    std::vector<float> glInput, glOutput;
};

/** The main equaliser's controls and the page's own. */
class EQPanel : public EQUICore
{
public:
    EQPanel (KQPluginExtAPI* api, ZUNParameterList* list);
    ~EQPanel() override;

    virtual void displayStateChanged() {}

    KQParameterBindings bindings;
    ComponentSlot<FXStateButton> onOffButton, bypassButton;
    ComponentSlot<FXSlider> makeupGainSlider;
    ComponentSlot<KQTextSlider> makeupGainText;
    ComponentSlot<FXMeter> outputMeter;
    ComponentSlot<PresetComponent> presetBar;
};

class KQEQUIV1 : public GLSubComponent,
                 public EQPanel,
                 public EQGLCore,
                 private juce::Timer
{
public:
    static constexpr int kPointRadius = 9;

    KQEQUIV1 (KQPluginExtAPI* api, ZUNParameterList* list, const juce::Image& background, juce::OpenGLContext* context,
              juce::Rectangle<int> viewBounds);
    ~KQEQUIV1() override;

    void resized() override;
    void visibilityChanged() override;
    void mouseDown (const juce::MouseEvent&) override;
    void displayStateChanged() override;
    void renderGL (float scale) override;
    void createGLResources() override;
    void releaseGLResources() override;
    void paintSoftware (juce::Graphics&) override;

    /** Visible, the equaliser on and the rack on. */
    bool isDisplayActive() const;
    bool isDisplayRunning() const { return isTimerRunning(); }
    void resetDisplays();
    /** One tick of the display timer (tests and the benchmark call it directly). */
    void timerCallback() override;

private:
    void repaintPlot();
};
