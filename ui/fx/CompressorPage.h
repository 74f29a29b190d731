#pragma once

// Page 0 of the effect rack: the compressor's controls, the transfer curve with its threshold and ratio
// points, three meters and the scrolling display of input level, output level and gain reduction of the last
// few seconds. The display is GL geometry in the rack's context, or the same picture painted with
// juce::Graphics without GL. While the page shows, the compressor and the rack are on, a 13 ms timer takes
// one point a tick from the compressor's display rings (filled by the audio thread only while the page asks
// for them); the display and the meters are drawn every fourth tick (19 times a second), and only when a
// point came.
// Message thread, except renderGL and createGLResources (the rack's GL thread).

#include "ui/fx/EqualiserCurve.h"
#include "ui/fx/GLViews.h"
#include "ui/kit/ComponentSlot.h"
#include "ui/presets/PresetBars.h"
#include "ui/kit/FXButtons.h"
#include "ui/kit/FXWidgets.h"
#include "ui/kit/KQParameterBinding.h"
#include "ui/kit/KQSliders.h"
#include "ui/kit/KQStateButtons.h"
#include "ui/kit/KQTextSlider.h"

#include <juce_opengl/juce_opengl.h>

#include <memory>
#include <vector>

class KQCompressor;
class KQPluginExtAPI;
class ZUNParameterList;

/** The transfer-curve editor: input dB to the right, output dB upwards, over a 228-pixel square scale. The
    threshold and ratio points are dragged, or moved by the up and down keys (Page Up and Page Down pick the
    point), each drag and each key step one host gesture. */
class CPointPanel : public juce::Component
{
public:
    CPointPanel (KQPluginExtAPI* api, ZUNParameterList* list, KQCompressor* compressor);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override {}
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    void updateThresholdPoint();
    void updateRatioPoint();
    void rebuildCurvePath();
    /** The dashed lines through the two points, across the panel; `origin` is the panel's top left. */
    void paintDashes (juce::Graphics&, juce::Point<int> origin) const;
    void repaintWithDashes();

    juce::Point<float> dbToPixel (float inDb, float outDb) const noexcept;
    float outputDbOfPixelY (float y) const noexcept;

    juce::Point<int> thresholdCentre, ratioCentre;
    double threshold = -18.0, ratio = 4.0, outputAtZero = 0.0;
    int dragIndex = -1;
    KQPoint thresholdPoint, ratioPoint;
    int keyboardPoint = 0;   // the point the keys move: 0 threshold, 1 ratio
    juce::Path curve;
    KQTransparentComponent thresholdTip { 19, 19 }, ratioTip { 19, 19 };

    static constexpr double kMaxRatio = 8.0;
    static constexpr int kPointSize = 19, kHalf = 9;

private:
    void dragThresholdPoint (int y);
    void dragRatioPoint (int y);
    void showKeyboardPoint (bool shown);

    KQPluginExtAPI* api;
    ZUNParameterList* list;
    KQCompressor* compressor;
    juce::AffineTransform toPixel, toDb;
    juce::Point<int> downPosition;
};

/** The three histories of the level display and their drawing, in GL or in software. The timer writes them;
    the GL thread copies them under a spin lock once a frame. */
class WaveUIGL
{
public:
    WaveUIGL (juce::Rectangle<int> area, juce::Rectangle<int> page);

    /** Every gain-reduction point to 0 dB, every level point to -61 dB; nothing is drawn until the next push. */
    void reset();
    /** One new point each; the oldest leaves at the left. */
    void push (float gainReduction, float inputLevel, float outputLevel);
    bool isCleared() const;

    void createShader (juce::OpenGLContext&);
    void releaseShader();
    void render (juce::OpenGLContext&, float scale);
    /** The display without GL: a layer of the area that each update scrolls and completes at its right edge
        (the whole layer is drawn again only after a reset or a resize). Message thread. */
    void paintSoftware (juce::Graphics&);
    /** Draws points `from` to count - 1 into `g`, in the layer's coordinates. */
    void drawPoints (juce::Graphics& g, int from) const;

    /** Newest last. Message thread. */
    float gainReductionAt (int i) const { return gr[(size_t) i]; }
    float inputAt (int i) const { return input[(size_t) i]; }
    float outputAt (int i) const { return output[(size_t) i]; }

    const juce::Rectangle<int> area, page;
    const int count;

private:
    void drawBand (const std::vector<float>& vertices, const float* colour);
    void drawLine (const std::vector<float>& vertices, int n, float width, const float* colour);

    mutable juce::SpinLock lock;
    std::vector<float> gr, input, output;        // amplitudes, newest last (message thread, under the lock)
    bool cleared = true;

    // The software layer (message thread)
    juce::Image layer;
    int pushedSinceLayer = 0;
    bool layerStale = true;

    // GL thread
    std::unique_ptr<juce::OpenGLShaderProgram> program;
    GLint amplitudeAttribute = -1, pointXAttribute = -1, sourceColour = -1, yRange = -1, fragYRange = -1;
    std::vector<float> grVertices, inputVertices, outputVertices;
    std::vector<juce::uint32> bandIndices;
    float xStep, right, bottomNdc, topNdc, clipBottom, clipTop;
};

class KQCompUIV1 : public GLSubComponent,
                   private juce::Timer
{
public:
    KQCompUIV1 (KQPluginExtAPI* api, ZUNParameterList* list, const juce::Image& background,
                juce::OpenGLContext* parentContext, juce::Rectangle<int> pageRect);
    ~KQCompUIV1() override;

    void visibilityChanged() override;
    void resized() override;
    void renderGL (float scale) override;
    void createGLResources() override;
    void releaseGLResources() override;
    void paintSoftware (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    /** Visible, the compressor on and the rack on. */
    bool isDisplayActive() const;
    /** Starts or stops the display by isDisplayActive. */
    void applyActivityRule();
    void resetDisplays();
    /** One tick of the display timer (tests call it directly). */
    void timerCallback() override;
    bool isDisplayRunning() const { return isTimerRunning(); }

    void updateEnabling();

    WaveUIGL wave;
    ComponentSlot<CPointPanel> pointPanel;
    ComponentSlot<FXStateButton> onOff, bypass, autoRelease, autoGain, softKnee;
    ComponentSlot<KQStateButton> peakRms;
    ComponentSlot<KQKnob> attackKnob, releaseKnob;
    ComponentSlot<KQTextSlider> thresholdValue, ratioValue, attackValue, releaseValue, makeupValue;
    ComponentSlot<FXMeter> inputMeter, outputMeter, gainMeter;
    ComponentSlot<FXSlider> makeupSlider;
    /** The compressor presets' bar (with a parameter list that has their manager). */
    ComponentSlot<PresetComponent> presetBar;

    float inputLeft = -70.0f, inputRight = -70.0f, outputLeft = -70.0f, outputRight = -70.0f, gainReduction = 0.0f;
    int tick = 0;
    bool fresh = false;

    static constexpr int kTimerMs = 13, kTicksPerFrame = 4;

private:
    KQPluginExtAPI* api;
    ZUNParameterList* list;
    KQCompressor* compressor;
    KQParameterBindings bindings;
    juce::Rectangle<int> pageRect;
};
