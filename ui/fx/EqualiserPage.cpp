/*
 * Shows the main equaliser's page: input and output spectra behind the band curves, with the band
 * controls, make-up gain and output meter around them. Each timer tick pulls a spectrum frame from
 * the model through takeFrames into vertex arrays, and either drawSpectrum (OpenGL) or
 * paintSpectrum (software) turns these into translucent fills and lines. A spin lock guards the
 * arrays and the plotCleared flag, since OpenGL rendering may run on another thread than the
 * timer. Switch and visibility changes go through displayStateChanged, which decides whether the
 * analysis and its timer run. Nothing is drawn by OpenGL until createProgram has succeeded in the
 * current context.
 */
#include "ui/fx/EqualiserPage.h"

#include "core/ZUNParameterList.h"
#include "core/base/KQPluginExtAPI.h"
#include "core/base/Language.h"
#include "dsp/Equaliser.h"
#include "dsp/EqualiserAnalysis.h"
#include "dsp/FxModule.h"
#include "tables/DspTables.h"
#include "tables/ShaderSources.h"
#include "ui/fx/DisplayActivity.h"
#include "ui/kit/KQLookAndFeels.h"

#include <ZevPictures.h>

#include <cmath>

using namespace juce::gl;

namespace
{
// RGBA with straight alpha, used by both renderers, so a change here alters the two alike. The
// exception is paintSpectrum's overlap colour, which takes only the alphas from here and assumes
// both fills are white.
const float kInputFill[4] = { 1.0f, 1.0f, 1.0f, 0.06f };
const float kInputLine[4] = { 1.0f, 1.0f, 1.0f, 0.15f };
const float kOutputFill[4] = { 1.0f, 1.0f, 1.0f, 0.03f };
const float kOutputLine[4] = { 1.0f, 1.0f, 1.0f, 0.5f };

juce::Colour colourOf (const float* c) { return juce::Colour::fromFloatRGBA (c[0], c[1], c[2], c[3]); }
} // namespace

//==============================================================================
EQGLCore::EQGLCore (juce::Rectangle<int> plot, juce::Rectangle<int> view, int fft)
    : plotBounds (plot), viewBounds (view), pointCount (plot.getWidth() / 2), fftLength (fft)
{
    // The ranges are the plot's edges in OpenGL's -1 to 1 coordinates. Its y axis points up, so
    // yRange starts at the plot's bottom: with a view 300 high and a plot from y 44 to 255, it is
    // -0.7 to about 0.707.
    const float W = (float) view.getWidth(), H = (float) view.getHeight();
    // Fragment rows count upwards from the view's bottom, in unscaled pixels; drawSpectrum
    // multiplies them by the display scale. The same 300 high view gives rows 44 to 255.
    fragmentBottom = view.getHeight() - plot.getY() - plot.getHeight() - 1;
    fragmentTop = view.getHeight() - plot.getY() - 1;
    xRange[0] = 2.0f * (float) plot.getX() / W - 1.0f;
    xRange[1] = 2.0f * (float) (plot.getX() + plot.getWidth()) / W - 1.0f;
    yRange[0] = 1.0f - 2.0f * (float) (plot.getHeight() + plot.getY()) / H;
    yRange[1] = 1.0f - 2.0f * (float) plot.getY() / H;
    // A floor of -60 dB becomes 0.001; at -100 dB or lower, plain zero is used.
    floorAmplitude = kFloorDb <= -100.0f ? 0.0f : std::pow (10.0f, kFloorDb / 20.0f);

    const int n = pointCount;
    // There are 2n vertices of two floats each, log frequency then amplitude. Vertices 0 to n - 1
    // form the curve and n to 2n - 1 the floor row beneath it, so curve amplitude j sits at float
    // 2j + 1.
    inputVertices.assign ((size_t) (4 * n), 0.0f);
    // The points are evenly spaced in log frequency and include both axis ends, hence n - 1 steps;
    // a single point would otherwise divide by zero.
    const float step = n > 1 ? (kEqAxisLogMax - kEqAxisLogMin) / (float) (n - 1) : 0.0f;
    for (int j = 0; j < n; ++j)
    {
        const float lf = kEqAxisLogMin + (float) j * step;
        for (int row : { j, n + j })
        {
            inputVertices[(size_t) (2 * row)] = lf;
            inputVertices[(size_t) (2 * row + 1)] = floorAmplitude;
        }
    }
    // Copying the whole array gives every buffer the same frequencies and floor row, which later
    // updates leave out or rely on.
    outputVertices = inputVertices;
    stagingInput = inputVertices;
    stagingOutput = inputVertices;
    // Each neighbouring column pair makes two triangles between the curve and floor rows. For i =
    // 1 the indices are 0, 1, n and n, n + 1, 1, so n points need 6(n - 1) indices.
    for (int i = 1; i < n; ++i)
        for (int k : { i - 1, i, n + i - 1, n + i - 1, n + i, i })
            indices.push_back ((juce::uint32) k);
}

EQGLCore::~EQGLCore() = default;

// Returns true only when a new frame was taken. A model set to more points than the buffers hold
// is refused before it can write past their end, and on failure the displayed arrays and
// plotCleared stay as they were.
bool EQGLCore::takeFrames (KQEQHistory& model)
{
    // The model writes amplitude j at float 2j + 1: the curve row of the vertex layout.
    if (model.getNumDisplayPoints() > pointCount || ! model.readSpectrumFrames (stagingInput.data(), stagingOutput.data()))
        return false;
    // The model was read into the staging arrays without the lock, so a renderer waits only for
    // these two copies. Only the first 2n floats are copied; the floor row never changes.
    const juce::SpinLock::ScopedLockType l (lock);
    std::copy (stagingInput.begin(), stagingInput.begin() + 2 * pointCount, inputVertices.begin());
    std::copy (stagingOutput.begin(), stagingOutput.begin() + 2 * pointCount, outputVertices.begin());
    plotCleared = false;
    return true;
}

// Lowers the curve row of displayed and staged data to the floor but keeps the frequencies, which
// the renderers still need for x. The flag then makes both renderers skip the plot until
// takeFrames succeeds again.
void EQGLCore::resetSpectrum()
{
    const juce::SpinLock::ScopedLockType l (lock);
    for (auto* v : { &inputVertices, &outputVertices, &stagingInput, &stagingOutput })
        for (int j = 0; j < pointCount; ++j)
            (*v)[(size_t) (2 * j + 1)] = floorAmplitude;
    plotCleared = true;
}

bool EQGLCore::isPlotCleared() const
{
    const juce::SpinLock::ScopedLockType l (lock);
    return plotCleared;
}

// Gives the raw amplitude, not dB and not yet divided by the FFT length. There is no bounds check:
// j must be from 0 to pointCount - 1.
float EQGLCore::amplitudeAt (bool input, int j) const
{
    const juce::SpinLock::ScopedLockType l (lock);
    return (input ? inputVertices : outputVertices)[(size_t) (2 * j + 1)];
}

// Needs the context to be current. The old program goes first and the new one is kept in a local
// until its locations are known, so a failed build leaves program null and drawSpectrum does
// nothing.
void EQGLCore::createProgram (juce::OpenGLContext& context)
{
    releaseProgram();
    auto p = std::make_unique<juce::OpenGLShaderProgram> (context);
    if (! (p->addVertexShader (juce::OpenGLHelpers::translateVertexShaderToV3 (kSpectrumVertexShader))
           && p->addFragmentShader (juce::OpenGLHelpers::translateFragmentShaderToV3 (kClipBelowFragmentShader))
           && p->link()))
    {
        juce::Logger::writeToLog ("");
        return;
    }
    p->use();
    const auto id = p->getProgramID();
    // A name that is not an active attribute or uniform gives -1. OpenGL ignores writes to uniform
    // -1, but an attribute of -1 is unusable, so drawSpectrum tests both attributes.
    amplitudeAttribute = glGetAttribLocation (id, "amplitude");
    frequencyAttribute = glGetAttribLocation (id, "frequency");
    sourceColour = glGetUniformLocation (id, "sourceColour");
    xRangeUniform = glGetUniformLocation (id, "xRange");
    yRangeUniform = glGetUniformLocation (id, "yRange");
    logRange = glGetUniformLocation (id, "freqInLog10Range");
    fftUniform = glGetUniformLocation (id, "fftLength");
    fragYRange = glGetUniformLocation (id, "fragYRange");
    juce::Logger::writeToLog ("GLSL: v" + juce::String (juce::OpenGLShaderProgram::getLanguageVersion(), 2));
    program = std::move (p);
}

void EQGLCore::releaseProgram()
{
    program.reset();
    // Locations belong to the program just deleted; -1 keeps them from being used with a later
    // one.
    amplitudeAttribute = frequencyAttribute = -1;
    sourceColour = xRangeUniform = yRangeUniform = logRange = fftUniform = fragYRange = -1;
}

// Uploads one side's vertices and draws its fill, then its line. The program must already be in
// use, because the colour uniform is set here for each part.
void EQGLCore::drawMesh (const std::vector<float>& vertices, const float* fill, const float* line)
{
    auto attributes = [this] {
        // A vertex is 8 bytes: the frequency at offset 0 and the amplitude at offset 4. The
        // pointers refer to whichever array buffer is bound at the time of the call, so
        // attributes() must come after that binding.
        glVertexAttribPointer ((GLuint) frequencyAttribute, 1, GL_FLOAT, GL_FALSE, 8, nullptr);
        glVertexAttribPointer ((GLuint) amplitudeAttribute, 1, GL_FLOAT, GL_FALSE, 8, (const void*) 4);
        glEnableVertexAttribArray ((GLuint) frequencyAttribute);
        glEnableVertexAttribArray ((GLuint) amplitudeAttribute);
    };
    auto noAttributes = [this] {
        glDisableVertexAttribArray ((GLuint) frequencyAttribute);
        glDisableVertexAttribArray ((GLuint) amplitudeAttribute);
    };
    glUniform4f (sourceColour, fill[0], fill[1], fill[2], fill[3]);
    GLuint buffers[2] = {};
    glGenBuffers (2, buffers);
    glBindBuffer (GL_ARRAY_BUFFER, buffers[0]);
    glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (vertices.size() * sizeof (float)), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData (GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr) (indices.size() * sizeof (juce::uint32)), indices.data(), GL_STATIC_DRAW);
    attributes();
    // Two triangles per column pair: drawn as triangles, each pair is filled once.
    glDrawElements (GL_TRIANGLES, (GLsizei) indices.size(), GL_UNSIGNED_INT, nullptr);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
    // The line: the curve row, the first pointCount vertices of the same buffer.
    glUniform4f (sourceColour, line[0], line[1], line[2], line[3]);
    glLineWidth (1.0f);
    glDrawArrays (GL_LINE_STRIP, 0, pointCount);
    noAttributes();
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glDeleteBuffers (2, buffers);
}

void EQGLCore::drawSpectrum (float scale)
{
    if (program == nullptr || amplitudeAttribute < 0 || frequencyAttribute < 0)
        return;
    {
        // The lock covers only the copy, so the timer never waits for OpenGL calls. glInput and
        // glOutput keep their storage between frames, so later copies of the same size need no
        // allocation.
        const juce::SpinLock::ScopedLockType l (lock);
        if (plotCleared)
            return;
        glInput = inputVertices;
        glOutput = outputVertices;
    }
    glEnable (GL_MULTISAMPLE);
    glEnable (GL_BLEND);
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    program->use();
    glUniform2f (yRangeUniform, yRange[0], yRange[1]);
    glUniform2f (xRangeUniform, xRange[0], xRange[1]);
    glUniform2f (logRange, kEqAxisLogMin, kEqAxisLogMax);
    glUniform1f (fftUniform, (float) fftLength.load());
    // Fragment coordinates are in physical pixels, so rows 44 to 255 become 88 to 510 at a scale
    // of 2.
    glUniform2f (fragYRange, (float) fragmentBottom * scale, (float) fragmentTop * scale);
    drawMesh (glInput, kInputFill, kInputLine);
    drawMesh (glOutput, kOutputFill, kOutputLine);
    glUseProgram (0);
}

void EQGLCore::paintSpectrum (juce::Graphics& g)
{
    // Column by column, as GL rasterises it, in rectangle lists: each side's band from its curve down to the
    // plot's bottom (where both cover a column, once in their combined colour: blending the fills is most of
    // the cost), and each line one pixel wide, one span a pixel column (an aliased line, as GL's).
    const int n = pointCount;
    const float span = kEqAxisLogMax - kEqAxisLogMin, length = (float) juce::jmax (1, fftLength.load());
    const int bottom = plotBounds.getBottom();
    // Turns an amplitude into a y position, with 0 dB at the plot's top and kFloorDb at its
    // bottom. Were the floor -100 dB, -50 dB would land halfway. Silence counts as -200 dB and the
    // limit of -0.01 puts it just below the plot: 2.11 pixels for a height of 211, so its line
    // disappears instead of lying along the bottom edge.
    auto yOfExact = [&] (float a) {
        const float db = a > 0.0f ? 20.0f * std::log10 (a / length) : -200.0f;
        const float f = juce::jlimit (-0.01f, 1.0f, (db - kFloorDb) / -kFloorDb);
        return (float) bottom - (float) plotBounds.getHeight() * f;
    };
    auto xOfExact = [&] (float lf) { return (float) plotBounds.getX() + (float) plotBounds.getWidth() * (lf - kEqAxisLogMin) / span; };
    auto yOf = [&] (float a) { return juce::roundToInt (yOfExact (a)); };
    auto xOf = [&] (float lf) { return juce::roundToInt (xOfExact (lf)); };
    juce::RectangleList<int> alone[2], both, lines[2];
    {
        const juce::SpinLock::ScopedLockType l (lock);
        if (plotCleared)
            return;
        // Storage is reserved ahead because each list gets up to one rectangle per point or per
        // pixel column, on every frame.
        for (auto* list : { &alone[0], &alone[1], &both })
            list->ensureStorageAllocated (n);
        for (int side = 0; side < 2; ++side)
        {
            const auto& v = side == 0 ? inputVertices : outputVertices;
            // Points are about two pixels apart, so a line needs about 2n one-pixel columns: 1032
            // for 516 points.
            lines[side].ensureStorageAllocated (2 * n + 8);
            float x0 = xOfExact (v[0]), y0 = yOfExact (v[1]);
            for (int j = 1; j < n; ++j)
            {
                const float x1 = xOfExact (v[(size_t) (2 * j)]), y1 = yOfExact (v[(size_t) (2 * j + 1)]);
                // The columns run from first up to but not including last, so neighbouring
                // segments never share one. If the loop runs at all, x1 is greater than x0, which
                // keeps the divisions below from dividing by zero.
                const int first = juce::roundToInt (x0), last = juce::roundToInt (x1);
                for (int c = first; c < last; ++c)
                {
                    // a and b are the line's heights at the column's left and right edges. The
                    // span covers both and is at least one pixel high, so steep parts stay
                    // connected: 100.2 and 103.7 give rows 100 to 104.
                    const float a = y0 + (y1 - y0) * ((float) c - x0) / (x1 - x0);
                    const float b = y0 + (y1 - y0) * ((float) (c + 1) - x0) / (x1 - x0);
                    const int top = juce::roundToInt (juce::jmin (a, b)), end = juce::roundToInt (juce::jmax (a, b)) + 1;
                    if (top < bottom)
                        lines[side].addWithoutMerging ({ c, top, 1, juce::jmin (bottom, end) - top });
                }
                x0 = x1;
                y0 = y1;
            }
        }
        // The fills use whole-pixel steps between neighbouring points, each at the mean height of
        // its two ends. The x positions come from the input side and serve both sides, which rely
        // on equal frequencies.
        int previousY[2] = { yOf (inputVertices[1]), yOf (outputVertices[1]) };
        int previousX = xOf (inputVertices[0]);
        for (int j = 1; j < n; ++j)
        {
            const int x = xOf (inputVertices[(size_t) (2 * j)]);
            const int y[2] = { yOf (inputVertices[(size_t) (2 * j + 1)]), yOf (outputVertices[(size_t) (2 * j + 1)]) };
            const int w = x - previousX;
            // Points that round to the same pixel column have no width to fill; the next wider
            // step starts from the later one.
            if (w > 0)
            {
                int top[2];
                for (int side = 0; side < 2; ++side)
                    top[side] = (y[side] + previousY[side]) / 2;
                // The smaller y is the higher curve. With tops at 100 and 140 and a bottom of 255,
                // the higher side alone gets 40 rows and the shared area 115. The rectangles
                // cannot overlap, so they are added without a merging check.
                const int higher = top[0] <= top[1] ? 0 : 1;
                const int mid = juce::jmin (bottom, top[1 - higher]), high = juce::jmin (bottom, top[higher]);
                if (mid > high)
                    alone[higher].addWithoutMerging ({ previousX, high, w, mid - high });
                if (bottom > mid)
                    both.addWithoutMerging ({ previousX, mid, w, bottom - mid });
            }
            previousX = x;
            previousY[0] = y[0];
            previousY[1] = y[1];
        }
    }
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (plotBounds);
    // Gives the same result as laying one white fill over the other: 1 - 0.94 x 0.97 = 0.0882.
    const float bothAlpha = 1.0f - (1.0f - kInputFill[3]) * (1.0f - kOutputFill[3]);
    g.setColour (juce::Colours::white.withAlpha (bothAlpha));
    g.fillRectList (both);
    g.setColour (colourOf (kInputFill));
    g.fillRectList (alone[0]);
    g.setColour (colourOf (kOutputFill));
    g.fillRectList (alone[1]);
    g.setColour (colourOf (kInputLine));
    g.fillRectList (lines[0]);
    g.setColour (colourOf (kOutputLine));
    g.fillRectList (lines[1]);
}

//==============================================================================
EQPanel::EQPanel (KQPluginExtAPI* api, ZUNParameterList* list)
    : EQUICore (api, list, &list->effectRack->mainEq, 0), bindings (api)
{
    namespace P = ZevPictures;
    // Creates a widget in its slot with its binding as the first argument, then attaches the two.
    // The callbacks below hold references to the returned binding, so its address must stay valid
    // while further bindings are added.
    auto bind = [this] (auto& slot, auto&&... args) -> KQParameterBinding& {
        auto& b = bindings.add();
        b.attach (*slot.emplace (&b, args...));
        return b;
    };
    for (auto* pair : { &onOffButton, &bypassButton })
    {
        const bool on = pair == &onOffButton;
        auto& b = bind (*pair, on ? P::FXSwitch01_png : P::FXSwitch03_png, on ? P::FXSwitch01_pngSize : P::FXSwitch03_pngSize,
                        list, paramIndex (on ? ParamId::fxEqToggle : ParamId::fxBypassed));
        // The value is written before the display state is worked out, because that decision reads
        // the switch parameters.
        b.onUserChange = [this, &b] (float v) {
            b.write (v);
            displayStateChanged();
        };
        b.onWidgetChanged = [this] { displayStateChanged(); };
    }
    bind (makeupGainSlider, 0.1, P::FXSlider01_png, P::FXSlider01_pngSize, list, paramIndex (ParamId::fxEqMakeupGain));
    bind (makeupGainText, 0.1, nullptr, -1, list, paramIndex (ParamId::fxEqMakeupGain), "EQGainMakeupVSlider", false);
    // The slider lies over the output meter, which is added to the page after it and would
    // otherwise cover it.
    makeupGainSlider->setAlwaysOnTop (true);
    outputMeter.emplace (loadCachedImage (P::Meter02_png, P::Meter02_pngSize), -60.0f, -60.0f, 0.0f);
    // Without this preset manager the bar stays empty, so later code must test presetBar before
    // using it.
    if (list->getPresetManager (3) != nullptr)
    {
        presetBar.emplace (list, 3);
        presetBar->setNameButtonTooltip ("EQLoad");
    }

    const struct { juce::Component* c; const char* key; } tips[] = {
        { onOffButton.get(), "OnOff" }, { bypassButton.get(), "Bypass" }, { makeupGainSlider.get(), "ManuGain" },
        { makeupGainText.get(), "ManuGain" }, { outputMeter.get(), "OutMeter" },
    };
    for (const auto& t : tips)
    {
        // Only components that can hold a tooltip get one; the title, which JUCE offers to screen
        // readers, is set on each.
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (t.c))
            client->setTooltip (translateKey (t.key));
        t.c->setTitle (translateKey (t.key));
    }
}

// Analysis is switched off before the data is cleared, as a running analysis could fill it again.
// Base classes are destroyed in reverse order, so the EQGLCore part of KQEQUIV1 is already gone
// here; use only the model.
EQPanel::~EQPanel()
{
    eqModel->analysisOn.store (false);
    eqModel->clearDisplayData();
}

//==============================================================================
KQEQUIV1::KQEQUIV1 (KQPluginExtAPI* api, ZUNParameterList* list, const juce::Image& background, juce::OpenGLContext* context,
                    juce::Rectangle<int> view)
    : GLSubComponent (context, background),
      EQPanel (api, list),
      EQGLCore ({ 130, 44, 1032, 211 }, view, EQSpectrumAnalyser::fftSizeForRate (list->effectRack->mainEq.getSampleRate()))
{
    setOpaque (true);
    setLookAndFeel (getLookAndFeelV1());
    // The spectrum has a value for every two pixels of the plot.
    eqModel->setNumDisplayPoints (pointCount);
    eqModel->spectrumOn.store (true);
    eqModel->metersOn.store (true);

    addChildComponent (filterTypeSelector.get());
    for (juce::Component* c : { (juce::Component*) frequencyLines.get(), (juce::Component*) curvePanel.get(),
                                (juce::Component*) onOffButton.get(), (juce::Component*) presetBar.get(),
                                (juce::Component*) bypassButton.get(),
                                (juce::Component*) bandLabel.get(), (juce::Component*) bandOnOffButton.get(),
                                (juce::Component*) soloButton.get(), (juce::Component*) filterTypeButton.get(),
                                (juce::Component*) frequencySlider.get(), (juce::Component*) upperFrequencySlider.get(),
                                (juce::Component*) gainSlider.get(), (juce::Component*) qSlider.get(),
                                (juce::Component*) slopeComboBox.get(), (juce::Component*) removeButton.get(),
                                (juce::Component*) makeupGainSlider.get(), (juce::Component*) makeupGainText.get(),
                                (juce::Component*) outputMeter.get() })
        if (c != nullptr)
            addAndMakeVisible (c);
    // These two share their places with gainSlider and qSlider, and the loop above has just made
    // all of them visible.
    slopeComboBox->setVisible (false);
    upperFrequencySlider->setVisible (false);
    // The grid and the curves change only on edits: each spectrum frame composites their cached pictures.
    frequencyLines->setBufferedToImage (true);
    curvePanel->setBufferedToImage (true);
    // Presses anywhere on the page, children included, close the open filter-type row.
    addMouseListener (this, true);
    // Setting the size calls resized(), which places the children through their pointers, so this
    // comes after they have all been created and added.
    setSize (view.getWidth(), view.getHeight());
}

KQEQUIV1::~KQEQUIV1()
{
    stopTimer();
    removeMouseListener (this);
    setLookAndFeel (nullptr);
}

void KQEQUIV1::resized()
{
    bypassButton->setBounds (85, 109, 26, 26);
    onOffButton->setBounds (85, 161, 26, 26);
    if (presetBar)
        presetBar->setBounds (5, 280, 284, 27);
    bandLabel->setBounds (464, 269, 30, 26);
    bandOnOffButton->setBounds (492, 269, 26, 26);
    soloButton->setBounds (521, 269, 26, 26);
    filterTypeButton->setBounds (550, 269, 50, 26);
    frequencySlider->setBounds (603, 269, 60, 26);
    gainSlider->setBounds (666, 269, 60, 26);
    slopeComboBox->setBounds (666, 269, 60, 26);
    qSlider->setBounds (729, 269, 60, 26);
    upperFrequencySlider->setBounds (729, 269, 60, 26);
    removeButton->setBounds (792, 269, 26, 26);
    // The meter column as the compressor's output column: inside the panel, clear of the editor's edge.
    makeupGainText->setBounds (1234, getHeight() - 31, 35, 26);
    // Reaches two pixels beyond the meter at each end, 38 to 267 against 40 to 265.
    makeupGainSlider->setBounds (1244, 38, 14, 229);
    outputMeter->setBounds (1234, 40, 35, 225);
    frequencyLines->setBounds (plotBounds);
    // The panel starts one point radius outside the plot, so a band point centred on the left or
    // top edge is drawn whole and can still be grabbed.
    curvePanel->setBounds (plotBounds.getX() - kPointRadius, plotBounds.getY() - kPointRadius, EQControlPanel::kWidth,
                           EQControlPanel::kHeight);
    const auto row = filterTypeSelector->getRowBounds();
    // The row's lower edge is at y 268, one pixel above the band controls, whatever its height.
    filterTypeSelector->setBounds (430, 268 - row.getHeight(), row.getWidth(), row.getHeight());
    updateForSelectedBand();
}

bool KQEQUIV1::isDisplayActive() const
{
    return zev::fx::displayShouldRun (*this, *parameterList, ParamId::fxEqToggle);
}

// Turns the model's frame rate into a timer interval, 30 per second giving 33 ms. With no rate the
// rule is told not to run, and the 20 merely avoids a division by zero.
void KQEQUIV1::displayStateChanged()
{
    const int rate = (int) eqModel->displayRate;
    const bool run = isDisplayActive();
    zev::fx::followDisplayRule (run && rate > 0, *this, rate > 0 ? 1000 / rate : 20, &eqModel->analysisOn,
                                [this] { resetDisplays(); });
    // Active with no rate: the feed runs, nothing reads it.
    if (run && rate <= 0)
        eqModel->analysisOn.store (true);
}

void KQEQUIV1::visibilityChanged()
{
    displayStateChanged();
}

// The spectrum is marked as cleared before the repaint is requested, so the next picture shows an
// empty plot and not the last frame.
void KQEQUIV1::resetDisplays()
{
    resetSpectrum();
    eqModel->clearDisplayData();
    outputMeter->setLevels (-60.0f, -60.0f);
    outputMeter->repaint();
    repaintPlot();
}

// With OpenGL the whole frame is requested; in software only the plot's rectangle is redrawn,
// which spares the controls around it.
void KQEQUIV1::repaintPlot()
{
    if (isGLActive())
        GLSubComponent::requestFrame();
    else
        repaint (plotBounds);
}

void KQEQUIV1::timerCallback()
{
    // Refreshed on each tick because the sample rate can change while the page is open. Both
    // renderers divide by this length or pass it on, and it is atomic as the drawing may happen on
    // another thread.
    fftLength.store (EQSpectrumAnalyser::fftSizeForRate (eqModel->getSampleRate()));
    if (eqModel->spectrumOn.load() && takeFrames (*eqModel))
        repaintPlot();
    // Takes at most one value per side and tick. If the left side has none the meter keeps its
    // levels; if only the right is missing, the left value is shown on both.
    if (eqModel->leftMeter.getNumReady() > 0)
    {
        const float left = eqModel->leftMeter.popValue();
        const float right = eqModel->rightMeter.getNumReady() > 0 ? eqModel->rightMeter.popValue() : left;
        outputMeter->setLevels (left, right);
    }
}

void KQEQUIV1::mouseDown (const juce::MouseEvent& e)
{
    // As a listener for nested children, the page receives presses in the child's coordinates, so
    // they are converted to its own. Presses in the selector itself are left out, or it would
    // close before its choice was handled.
    const auto p = e.getEventRelativeTo (this).position.roundToInt();
    if (e.eventComponent != filterTypeSelector.get() && ! filterTypeSelector->isParentOf (e.eventComponent))
        closeFilterTypeSelectorForPress (p, *this);
}

void KQEQUIV1::paintSoftware (juce::Graphics& g)
{
    paintSpectrum (g);
}

void KQEQUIV1::renderGL (float scale)
{
    drawSpectrum (scale);
}

// The base class sets up first and the program follows; releaseGLResources undoes this in the
// opposite order.
void KQEQUIV1::createGLResources()
{
    GLSubComponent::createGLResources();
    if (glContext != nullptr)
        createProgram (*glContext);
}

void KQEQUIV1::releaseGLResources()
{
    // The program belongs to the closing context: deleted with it current.
    releaseProgram();
    GLSubComponent::releaseGLResources();
}
