/*
 * Shows and edits a compressor's settings: a transfer curve with two movable points, bound
 * controls, meters and a scrolling level display. Moving a point writes its parameter inside a
 * host gesture, then the panel reads the list back and rebuilds the curve; the bound controls
 * reach the same update methods through their callbacks. For the display, the timer takes levels
 * from the compressor, pushes them into three histories and requests a drawing every fourth tick,
 * done by a shader or from a scrolled image. The histories are shared with the GL thread under a
 * spin lock. Point values must be updated before the path is rebuilt.
 */
#include "ui/fx/CompressorPage.h"

#include "core/ZUNParameterList.h"
#include "ui/fx/DisplayActivity.h"
#include "core/base/KQPluginExtAPI.h"
#include "core/base/Language.h"
#include "dsp/CompressorCurve.h"
#include "dsp/FxModule.h"
#include "tables/ShaderSources.h"
#include "ui/kit/KQLookAndFeels.h"

#include <ZevPictures.h>

#include <cmath>

using namespace juce::gl;

namespace
{
constexpr float kCurveLow = -60.0f;   // the lower bound of the compressor's curve model
// One dB below the -60 dB bottom of the scale, so the lower edge of the bands, and a level point
// that holds no signal yet, fall outside the visible area. In software the area is 209 pixels high
// and -61 dB lands at about y 212.5, below the 210-row layer.
constexpr float kBaseLineDb = -61.0f;

// Red, green, blue and alpha from 0 to 1. The same arrays go to the shader's colour uniform and,
// through colourOf, to juce::Graphics, so a change here alters both ways of drawing.
const float kInputBand[4] = { 1.0f, 1.0f, 1.0f, 0.06f };
const float kInputLine[4] = { 1.0f, 1.0f, 1.0f, 0.15f };
const float kOutputBand[4] = { 1.0f, 1.0f, 1.0f, 0.03f };
const float kOutputLine[4] = { 1.0f, 1.0f, 1.0f, 0.5f };
const float kGainLine[4] = { 0.9333f, 0.0f, 0.2235f, 0.75f };

juce::Colour colourOf (const float* c)
{
    return juce::Colour::fromFloatRGBA (c[0], c[1], c[2], c[3]);
}

// The path of the compressor's curve for these settings, built as the compressor builds its own.
std::vector<CurvePathElement> curveFor (float threshold, float ratio, bool softKnee)
{
    KQCurveModel model (kCurveLow, 0.0f, softKnee ? 0.5f : 0.0f, 0.05f);
    model.addPoint ({ kCurveLow, kCurveLow });
    model.addPoint ({ threshold, threshold });
    // The output at 0 dB input: threshold -18 and ratio 4 give -18 + 4.5 = -13.5. A ratio below 1
    // counts as 1, which also keeps a zero from being a divisor.
    model.addPoint ({ 0.0f, threshold - threshold / juce::jmax (1.0f, ratio) });
    model.rebuildSegments();
    return model.getPathCopy();
}
} // namespace

//==============================================================================
CPointPanel::CPointPanel (KQPluginExtAPI* a, ZUNParameterList* l, KQCompressor* c)
    : thresholdPoint (getFXPointImages().front()), ratioPoint (getFXPointImages().front()), api (a), list (l), compressor (c)
{
    // The scale spans 209 pixels (228 less one point size), with half a point of margin so that a
    // point at 0 dB still fits. For input, x 10 is -60 dB and x 219 is 0 dB; for output, y 9 is 0
    // dB and y 218 is -60 dB. One pixel is 60 / 209, about 0.287 dB.
    const float b = kCurveLow, cc = (float) (228 - kPointSize), h = (float) kHalf;
    toDb = juce::AffineTransform (-b / cc, 0.0f, (228.0f - h) * b / cc, 0.0f, b / cc, -h * b / cc);
    toPixel = toDb.inverted();
    setWantsKeyboardFocus (true);
    for (auto* tip : { &thresholdTip, &ratioTip })
    {
        // Clicks must pass through the tips, which lie right over the points: the panel does its
        // own hit test in mouseDown.
        tip->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (tip);
    }
    setInterceptsMouseClicks (true, false);
    updateThresholdPoint();
    updateRatioPoint();
    rebuildCurvePath();
}

// Input and output share one scale, so equal values lie on the diagonal: (-18, -18) gives about
// (156.3, 71.7).
juce::Point<float> CPointPanel::dbToPixel (float inDb, float outDb) const noexcept
{
    return juce::Point<float> (inDb, outDb).transformedBy (toPixel);
}

// Both drag methods refuse a value above 0. Without the snap to zero, a tiny positive rounding
// error on row 9 would make 0 dB impossible to reach.
float CPointPanel::outputDbOfPixelY (float y) const noexcept
{
    // The transform's rounding must not push the 0 dB row above 0.
    const float v = juce::Point<float> (0.0f, y).transformedBy (toDb).y;
    return std::abs (v) < 1e-4f ? 0.0f : v;
}

void CPointPanel::updateThresholdPoint()
{
    // The list holds the true value; this member is a copy that rebuildCurvePath and
    // dragRatioPoint use, so this must run before them when the threshold changes.
    threshold = list->getParameterValue (ParamId::fxCompThres);
    const auto p = dbToPixel ((float) threshold, (float) threshold);
    // The cast drops the fraction: -18 dB at y 71.7 is drawn at row 71. Key steps start from this
    // whole row, not from the exact value.
    thresholdCentre = { (int) p.x, (int) p.y };
    thresholdTip.setTopLeftPosition (thresholdCentre.x - kHalf, thresholdCentre.y - kHalf);
    thresholdTip.setTooltip (translateKey ("Threshold") + ":" + juce::String (threshold, 1) + "dB");
}

// The ratio point stays in the 0 dB input column and shows the output there. That output depends
// on the threshold too, so a moved threshold needs this call as well: at ratio 4, going from -18
// to -24 dB takes the point from -13.5 to -18 dB.
void CPointPanel::updateRatioPoint()
{
    ratio = list->getParameterValue (ParamId::fxCompRatio);
    const double t = list->getParameterValue (ParamId::fxCompThres);
    outputAtZero = t - t / juce::jmax (1.0, ratio);
    const auto p = dbToPixel (0.0f, (float) outputAtZero);
    ratioCentre = { (int) p.x, (int) p.y };
    ratioTip.setTopLeftPosition (ratioCentre.x - kHalf, ratioCentre.y - kHalf);
    ratioTip.setTooltip (translateKey ("Ratio") + ":" + juce::String (ratio, 1));
}

// Uses the threshold and ratio members as they stand, while the knee is read from the list. Call
// updateThresholdPoint and updateRatioPoint first, or the curve will not meet its points.
void CPointPanel::rebuildCurvePath()
{
    curve.clear();
    const bool knee = list->getParameterValue (ParamId::fxCompSoftKnee) > 0.5f;
    // Elements arrive in dB and are converted one by one. For a quadratic element, x1 and y1 are
    // the control point and x2 and y2 the end.
    for (const auto& e : curveFor ((float) threshold, (float) ratio, knee))
    {
        const auto p1 = dbToPixel (e.x1, e.y1);
        if (e.kind == CurvePathElement::moveTo)
            curve.startNewSubPath (p1);
        else if (e.kind == CurvePathElement::lineTo)
            curve.lineTo (p1);
        else
            curve.quadraticTo (p1, dbToPixel (e.x2, e.y2));
    }
    repaintWithDashes();
}

void CPointPanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff00b0ee));
    g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    // The centre less the radius gives the top left corner that the image is drawn from.
    thresholdPoint.draw (g, thresholdCentre.x - thresholdPoint.radius, thresholdCentre.y - thresholdPoint.radius);
    ratioPoint.draw (g, ratioCentre.x - ratioPoint.radius, ratioCentre.y - ratioPoint.radius);
    // The dashed lines through the points cross the level display: the page draws them over its children
    // (paintOverChildren), so a display update does not stroke this panel's curve again.
}

void CPointPanel::paintDashes (juce::Graphics& g, juce::Point<int> origin) const
{
    // Dashes 4 on, 2 off, one pixel high, from x 9 to the panel's width less 9.
    auto dashes = [&] (int y) {
        juce::RectangleList<int> rects;
        // The jmin cuts a last dash that would run past the right margin. At a width of 894 the
        // dashes start at 9, 15 and so on to 879, 146 in all, and the last one fits whole.
        for (int x = 9; x < getWidth() - 9; x += 6)
            rects.addWithoutMerging ({ origin.x + x, origin.y + y, juce::jmin (4, getWidth() - 9 - x), 1 });
        return rects;
    };
    g.setColour (juce::Colour (0xff00b0ec));
    g.fillRectList (dashes (thresholdCentre.y));
    g.setColour (juce::Colours::white);
    // Filled second, so the white line covers the blue one when both points share a row.
    g.fillRectList (dashes (ratioCentre.y));
}

void CPointPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position.roundToInt();
    downPosition = p;
    // Clears the keyboard highlight as well, since both uses share the selected flags; mouseUp
    // brings it back if the panel has focus.
    thresholdPoint.selected = ratioPoint.selected = false;
    // The threshold is tested first, so it wins where the two points overlap. The gesture opened
    // here is closed by mouseUp according to dragIndex.
    if (thresholdPoint.contains (thresholdCentre.x, thresholdCentre.y, p.x, p.y))
    {
        dragIndex = 0;
        thresholdPoint.selected = true;
        list->beginParameterGesture (ParamId::fxCompThres);
    }
    else if (ratioPoint.contains (ratioCentre.x, ratioCentre.y, p.x, p.y))
    {
        dragIndex = 1;
        ratioPoint.selected = true;
        list->beginParameterGesture (ParamId::fxCompRatio);
    }
    else
    {
        dragIndex = -1;
    }
    repaint();
}

void CPointPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (dragIndex < 0)
        return;
    const auto offset = (e.position - e.mouseDownPosition).roundToInt();
    // A click without movement must not change the value: the pointer is seldom on the exact
    // centre row, and the point would jump to it.
    if (offset.x == 0 && offset.y == 0)
        return;
    const auto now = downPosition + offset;
    if (dragIndex == 0)
    {
        // Only the height moves the threshold: a sideways drag leaves it where it was.
        if (offset.y != 0)
            dragThresholdPoint (now.y);
    }
    else
    {
        dragRatioPoint (now.y);
    }
}

// Moves the threshold to a pixel row. The caller must have opened the gesture, as mouseDown and
// keyPressed do. Rows 9 to 217 are accepted; a row outside is ignored, not limited, so the point
// stays where it was.
void CPointPanel::dragThresholdPoint (int y)
{
    const float v = outputDbOfPixelY ((float) y);
    if (v > 0.0f || v < -59.9f)
        return;
    threshold = v;
    api->setParameterFromControl (ParamId::fxCompThres, v, nullptr);
    // The threshold goes first, then the ratio point that depends on it, then the curve that needs
    // both.
    updateThresholdPoint();
    updateRatioPoint();
    rebuildCurvePath();
}

bool CPointPanel::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey)
    {
        // With two points, Page Up and Page Down do the same thing: 0 becomes 1 and 1 becomes 0.
        keyboardPoint = 1 - keyboardPoint;
        showKeyboardPoint (true);
        return true;
    }
    if (code != juce::KeyPress::upKey && code != juce::KeyPress::downKey)
        return false;
    // A key during a mouse drag is swallowed, so that no second gesture opens inside the one the
    // drag holds.
    if (dragIndex >= 0)
        return true;
    // One step of a drag: the same limits, one gesture of its own.
    const int dy = (code == juce::KeyPress::upKey ? -1 : 1) * (key.getModifiers().isShiftDown() ? 10 : 1);
    const auto id = keyboardPoint == 0 ? ParamId::fxCompThres : ParamId::fxCompRatio;
    list->beginParameterGesture (id);
    // A step counts in pixel rows from the drawn centre. From -18 dB, drawn at row 71, one step up
    // goes to row 70, about -17.5 dB, and one step down to row 72, about -18.1 dB. With Shift the
    // step is 10 rows, about 2.9 dB.
    if (keyboardPoint == 0)
        dragThresholdPoint (thresholdCentre.y + dy);
    else
        dragRatioPoint (ratioCentre.y + dy);
    list->endParameterGesture (id);
    return true;
}

void CPointPanel::showKeyboardPoint (bool shown)
{
    // At most one point is highlighted, and neither when shown is false.
    thresholdPoint.selected = shown && keyboardPoint == 0;
    ratioPoint.selected = shown && keyboardPoint == 1;
    repaint();
}

void CPointPanel::focusGained (FocusChangeType)
{
    showKeyboardPoint (true);
}

void CPointPanel::focusLost (FocusChangeType)
{
    showKeyboardPoint (false);
}

void CPointPanel::repaintWithDashes()
{
    // The panel's own repaint covers the curve and points. The dashes are painted by the parent,
    // so its matching region is marked too.
    repaint();
    if (auto* parent = getParentComponent())
        parent->repaint (getBounds());
}

// Moves the ratio point to a pixel row, inside a gesture the caller has opened. Rows below the
// threshold point are refused, since the output at 0 dB cannot lie under the threshold, and so are
// rows above 0 dB.
void CPointPanel::dragRatioPoint (int y)
{
    if (y > thresholdCentre.y)
        return;
    const double v = outputDbOfPixelY ((float) y);
    if (v > 0.0)
        return;
    const double t = threshold;
    // Level with the threshold point (within its pixel) gives the largest ratio.
    const double r = v - t > 1e-9 ? juce::jlimit (1.0, kMaxRatio, -t / (v - t)) : kMaxRatio;
    // Several rows can give the same ratio: at -18 dB, rows 64 to 71 all reach the limit of 8.
    // Moving among them writes no parameter and rebuilds nothing.
    if (std::abs (r - ratio) < 1e-6)
        return;
    api->setParameterFromControl (ParamId::fxCompRatio, (float) r, nullptr);
    // Read back from the list, so the point, the tip and the curve show the value the parameter
    // holds. The column stays as it is; only the row changes.
    ratio = list->getParameterValue (ParamId::fxCompRatio);
    outputAtZero = t - t / juce::jmax (1.0, ratio);
    ratioCentre.y = (int) dbToPixel (0.0f, (float) outputAtZero).y;
    ratioTip.setTopLeftPosition (ratioCentre.x - kHalf, ratioCentre.y - kHalf);
    ratioTip.setTooltip (translateKey ("Ratio") + ":" + juce::String (ratio, 1));
    rebuildCurvePath();
}

void CPointPanel::mouseUp (const juce::MouseEvent&)
{
    if (dragIndex == 0)
        list->endParameterGesture (ParamId::fxCompThres);
    else if (dragIndex == 1)
        list->endParameterGesture (ParamId::fxCompRatio);
    dragIndex = -1;
    // Dragging does not change keyboardPoint, so with focus the highlight returns to the point the
    // keys move, even if the other one was just dragged.
    showKeyboardPoint (hasKeyboardFocus (false));
}

//==============================================================================
WaveUIGL::WaveUIGL (juce::Rectangle<int> a, juce::Rectangle<int> p) : area (a), page (p), count (a.getWidth() / 2)
{
    // GL coordinates run from -1 to 1 across the page, so a length in pixels is scaled by 2 / page
    // size and y is flipped. Points lie two pixels apart: an area 666 pixels wide holds 333 of
    // them, about 4.3 seconds at one point per 13 ms tick.
    const float pw = (float) page.getWidth(), ph = (float) page.getHeight();
    xStep = 2.0f * 2.0f / pw;
    right = 2.0f * (float) area.getRight() / pw - 1.0f;
    bottomNdc = 1.0f - 2.0f * (float) area.getBottom() / ph;
    topNdc = juce::jmax (1.0f - 2.0f * (float) area.getY() / ph, bottomNdc);
    // Fragment rows count upwards from the bottom of the page, in unscaled pixels; render
    // multiplies by the scale. For a page 320 high and an area at y 45 with height 209, the limits
    // are 65 and 274.
    clipBottom = ph - (float) area.getY() - (float) area.getHeight() - 1.0f;
    clipTop = ph - (float) area.getY() - 1.0f;
    gr.assign ((size_t) count, 0.0f);
    input.assign ((size_t) count, kBaseLineDb);
    output.assign ((size_t) count, kBaseLineDb);
    // Vertices 0 to count - 1 are the upper edge and count to 2 * count - 1 the base line. Each
    // step makes two triangles: for count 333, step 1 gives 0, 1, 333 and 333, 334, 1. The list
    // depends only on count, so it is built once.
    for (int i = 1; i < count; ++i)
        for (int k : { i - 1, i, count + i - 1, count + i - 1, count + i, i })
            bandIndices.push_back ((juce::uint32) k);
}

void WaveUIGL::reset()
{
    const juce::SpinLock::ScopedLockType l (lock);
    std::fill (gr.begin(), gr.end(), 0.0f);
    std::fill (input.begin(), input.end(), kBaseLineDb);
    std::fill (output.begin(), output.end(), kBaseLineDb);
    cleared = true;
    // The software layer still holds the old picture, so the next paint must redraw it instead of
    // scrolling it.
    layerStale = true;
    pushedSinceLayer = 0;
}

void WaveUIGL::push (float g, float in, float out)
{
    const juce::SpinLock::ScopedLockType l (lock);
    // Shifts each history one place to the left, which is allowed in place because the target lies
    // before the source. The last slot is then overwritten with the new point.
    for (auto* h : { &gr, &input, &output })
        std::move (h->begin() + 1, h->end(), h->begin());
    gr.back() = g;
    input.back() = in;
    output.back() = out;
    cleared = false;
    // Only paintSoftware sets this back besides reset. While GL draws, it keeps growing, and a
    // later software paint then finds the shift wider than the layer and redraws everything.
    ++pushedSinceLayer;
}

bool WaveUIGL::isCleared() const
{
    const juce::SpinLock::ScopedLockType l (lock);
    return cleared;
}

void WaveUIGL::createShader (juce::OpenGLContext& context)
{
    // The old program goes first, so a failed compile or link leaves program null and render draws
    // nothing. The context must be current here.
    releaseShader();
    auto p = std::make_unique<juce::OpenGLShaderProgram> (context);
    if (! (p->addVertexShader (juce::OpenGLHelpers::translateVertexShaderToV3 (kAmplitudeLineVertexShader))
           && p->addFragmentShader (juce::OpenGLHelpers::translateFragmentShaderToV3 (kClipBelowFragmentShader))
           && p->link()))
    {
        juce::Logger::writeToLog ("Compressor display shader: " + p->getLastError());
        return;
    }
    p->use();
    const auto id = p->getProgramID();
    // A name the linked program does not use gives -1. For the two attributes render then returns
    // early.
    amplitudeAttribute = glGetAttribLocation (id, "amplitude");
    pointXAttribute = glGetAttribLocation (id, "pointX");
    sourceColour = glGetUniformLocation (id, "sourceColour");
    yRange = glGetUniformLocation (id, "yRange");
    fragYRange = glGetUniformLocation (id, "fragYRange");
    juce::Logger::writeToLog ("GLSL: v" + juce::String (juce::OpenGLShaderProgram::getLanguageVersion(), 2));
    program = std::move (p);
}

void WaveUIGL::releaseShader()
{
    program.reset();
}

void WaveUIGL::drawBand (const std::vector<float>& vertices, const float* colour)
{
    glUniform4f (sourceColour, colour[0], colour[1], colour[2], colour[3]);
    // The buffers live for this one draw, so releaseShader has no buffers to free.
    GLuint buffers[2] = {};
    glGenBuffers (2, buffers);
    glBindBuffer (GL_ARRAY_BUFFER, buffers[0]);
    glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (vertices.size() * sizeof (float)), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData (GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr) (bandIndices.size() * sizeof (juce::uint32)), bandIndices.data(), GL_STATIC_DRAW);
    // Each vertex is two floats, 8 bytes: the amplitude at byte 0 and x at byte 4. render must
    // fill its vectors in this order.
    glVertexAttribPointer ((GLuint) amplitudeAttribute, 1, GL_FLOAT, GL_FALSE, 8, nullptr);
    glVertexAttribPointer ((GLuint) pointXAttribute, 1, GL_FLOAT, GL_FALSE, 8, (const void*) 4);
    glEnableVertexAttribArray ((GLuint) amplitudeAttribute);
    glEnableVertexAttribArray ((GLuint) pointXAttribute);
    // The index list holds two triangles per step.
    glDrawElements (GL_TRIANGLES, (GLsizei) bandIndices.size(), GL_UNSIGNED_INT, nullptr);
    glDisableVertexAttribArray ((GLuint) amplitudeAttribute);
    glDisableVertexAttribArray ((GLuint) pointXAttribute);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers (2, buffers);
}

// Draws the first n vertices only. In the input and output vectors those are the upper edge, so
// one vector serves both the band and its outline.
void WaveUIGL::drawLine (const std::vector<float>& vertices, int n, float width, const float* colour)
{
    glUniform4f (sourceColour, colour[0], colour[1], colour[2], colour[3]);
    GLuint buffer = 0;
    glGenBuffers (1, &buffer);
    glBindBuffer (GL_ARRAY_BUFFER, buffer);
    glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) ((size_t) n * 2 * sizeof (float)), vertices.data(), GL_STATIC_DRAW);
    glVertexAttribPointer ((GLuint) amplitudeAttribute, 1, GL_FLOAT, GL_FALSE, 8, nullptr);
    glVertexAttribPointer ((GLuint) pointXAttribute, 1, GL_FLOAT, GL_FALSE, 8, (const void*) 4);
    glEnableVertexAttribArray ((GLuint) amplitudeAttribute);
    glEnableVertexAttribArray ((GLuint) pointXAttribute);
    glLineWidth (width);
    glDrawArrays (GL_LINE_STRIP, 0, n);
    glDisableVertexAttribArray ((GLuint) amplitudeAttribute);
    glDisableVertexAttribArray ((GLuint) pointXAttribute);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glDeleteBuffers (1, &buffer);
}

void WaveUIGL::render (juce::OpenGLContext&, float scale)
{
    if (program == nullptr || amplitudeAttribute < 0 || pointXAttribute < 0)
        return;
    const int n = count;
    // Sized before the lock is taken, so nothing is allocated while the timer may be spinning on
    // it. The gain vector has no base row and must not go to drawBand, whose indices reach 2 * n -
    // 1.
    grVertices.resize ((size_t) (2 * n));
    inputVertices.resize ((size_t) (4 * n));
    outputVertices.resize ((size_t) (4 * n));
    {
        const juce::SpinLock::ScopedLockType l (lock);
        if (cleared)
            return;
        // Only the copy happens under the lock; all GL calls work on the copies afterwards.
        for (int i = 0; i < n; ++i)
        {
            const float x = right - (float) (n - 1 - i) * xStep;
            grVertices[(size_t) (2 * i)] = gr[(size_t) i];
            grVertices[(size_t) (2 * i + 1)] = x;
            inputVertices[(size_t) (2 * i)] = input[(size_t) i];
            outputVertices[(size_t) (2 * i)] = output[(size_t) i];
            inputVertices[(size_t) (2 * i + 1)] = outputVertices[(size_t) (2 * i + 1)] = x;
            inputVertices[(size_t) (2 * (n + i))] = outputVertices[(size_t) (2 * (n + i))] = kBaseLineDb;
            inputVertices[(size_t) (2 * (n + i) + 1)] = outputVertices[(size_t) (2 * (n + i) + 1)] = x;
        }
    }
    glEnable (GL_MULTISAMPLE);
    glEnable (GL_BLEND);
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    program->use();
    glUniform2f (yRange, bottomNdc, topNdc);
    glUniform2f (fragYRange, clipBottom * scale, clipTop * scale);
    // Blending makes the order matter: the input lies at the back, the output over it and the gain
    // line on top.
    drawBand (inputVertices, kInputBand);
    drawLine (inputVertices, n, 1.0f, kInputLine);
    drawBand (outputVertices, kOutputBand);
    drawLine (outputVertices, n, 2.0f, kOutputLine);
    drawLine (grVertices, n, 2.0f, kGainLine);
    glUseProgram (0);
}

// Reads the histories without locking. The caller holds the lock, and juce::SpinLock is not
// re-entrant, so taking it here would hang.
void WaveUIGL::drawPoints (juce::Graphics& g, int from) const
{
    from = juce::jlimit (0, count - 1, from);
    const float height = (float) area.getHeight();
    const float rightPx = (float) area.getWidth();
    // The same scale as the shader path: 0 dB is the top row and -60 dB the area's height. The
    // newest point sits at the right edge, x 666 for an area that wide, and point 0 at x 2.
    auto yOf = [&] (float db) { return height - (db / 60.0f + 1.0f) * height; };
    auto xOf = [&] (int i) { return rightPx - (float) (count - 1 - i) * 2.0f; };
    auto line = [&] (const std::vector<float>& h) {
        juce::Path p;
        // A line point takes three floats in a juce::Path. The spare 9 cover the two base line
        // corners and the closing mark that band adds.
        p.preallocateSpace (3 * (count - from) + 9);
        p.startNewSubPath (xOf (from), yOf (h[(size_t) from]));
        for (int i = from + 1; i < count; ++i)
            p.lineTo (xOf (i), yOf (h[(size_t) i]));
        return p;
    };
    auto band = [&] (const std::vector<float>& h) {
        auto p = line (h);
        p.lineTo (xOf (count - 1), yOf (kBaseLineDb));
        p.lineTo (xOf (from), yOf (kBaseLineDb));
        p.closeSubPath();
        return p;
    };
    g.setColour (colourOf (kInputBand));
    g.fillPath (band (input));
    g.setColour (colourOf (kInputLine));
    g.strokePath (line (input), juce::PathStrokeType (1.0f));
    g.setColour (colourOf (kOutputBand));
    g.fillPath (band (output));
    g.setColour (colourOf (kOutputLine));
    g.strokePath (line (output), juce::PathStrokeType (2.0f));
    g.setColour (colourOf (kGainLine));
    g.strokePath (line (gr), juce::PathStrokeType (2.0f));
}

void WaveUIGL::paintSoftware (juce::Graphics& g)
{
    {
        const juce::SpinLock::ScopedLockType l (lock);
        if (cleared)
            return;
        // The base line at -61 dB lies just below the area, where the GL path discards it too.
        const int w = area.getWidth(), h = area.getHeight() + 1;
        if (layer.getWidth() != w || layer.getHeight() != h)
        {
            layer = juce::Image (juce::Image::ARGB, w, h, true);
            layerStale = true;
        }
        const int shift = 2 * pushedSinceLayer;
        // Two pixels per new point. At a shift of the full width, nothing of the old picture would
        // remain. With no new point the layer is reused unchanged.
        if (layerStale || shift >= w)
        {
            layer.clear (layer.getBounds());
            juce::Graphics lg (layer);
            drawPoints (lg, 0);
        }
        else if (shift > 0)
        {
            // Scrolled by the new points; the columns they and the segment before them touch are drawn again.
            layer.moveImageSection (0, 0, shift, 0, w - shift, h);
            // Six pixels more than the shift, so the old line's end is redrawn joined to the new
            // segment. Four new points give a shift of 8 and a strip of 14, x 652 to 666. The
            // strip is cleared first, because the translucent colours would otherwise build up.
            const int strip = juce::jmin (w, shift + 6);
            layer.clear ({ w - strip, 0, strip, h });
            juce::Graphics lg (layer);
            lg.reduceClipRegion (w - strip, 0, strip, h);
            // Starts two pixels left of the strip, so the line enters it already running and the
            // clip hides its end. With four new points and count 333 that is point 324, at x 650.
            drawPoints (lg, count - 1 - pushedSinceLayer - 4);
        }
        pushedSinceLayer = 0;
        layerStale = false;
    }
    g.drawImageAt (layer, area.getX(), area.getY());
}
//==============================================================================
KQCompUIV1::KQCompUIV1 (KQPluginExtAPI* a, ZUNParameterList* l, const juce::Image& background,
                        juce::OpenGLContext* parentContext, juce::Rectangle<int> rect)
    : GLSubComponent (parentContext, background),
      wave ({ 341, 45, 666, 209 }, rect),
      api (a),
      list (l),
      compressor (l != nullptr && l->effectRack != nullptr ? &l->effectRack->compressor : nullptr),
      bindings (a),
      pageRect (rect)
{
    namespace P = ZevPictures;
    setOpaque (true);
    setLookAndFeel (getLookAndFeelV1());
    // Without a preset manager the slot stays empty, which is why resized tests it.
    if (list != nullptr && list->getPresetManager (1) != nullptr)
    {
        addAndMakeVisible (presetBar.emplace (list, 1));
        presetBar->setNameButtonTooltip ("CompLoad");
    }
    // Created before the bindings, because the callbacks set below call into it.
    pointPanel.emplace (api, list, compressor);
    pointPanel->setAlwaysOnTop (true);

    // Adds a binding, builds the widget in its slot with that binding, then attaches the two. The
    // widget and the callbacks keep the binding's address, so the collection must not move its
    // elements as more are added.
    auto bind = [this] (auto& slot, auto&&... args) -> KQParameterBinding& {
        auto& b = bindings.add();
        b.attach (*slot.emplace (&b, args...));
        return b;
    };
    auto activity = [this] (KQParameterBinding& b) {
        // The value is written before the rule runs, because the rule reads the parameter. The
        // enabling callbacks below keep the same order.
        b.onUserChange = [this, &b] (float v) { b.write (v); applyActivityRule(); };
        b.onWidgetChanged = [this] { applyActivityRule(); };
    };
    auto enabling = [this] (KQParameterBinding& b) {
        b.onUserChange = [this, &b] (float v) { b.write (v); updateEnabling(); };
        b.onWidgetChanged = [this] { updateEnabling(); };
    };
    activity (bind (onOff, P::FXSwitch01_png, P::FXSwitch01_pngSize, list, paramIndex (ParamId::fxCompToggle)));
    activity (bind (bypass, P::FXSwitch03_png, P::FXSwitch03_pngSize, list, paramIndex (ParamId::fxBypassed)));
    bind (attackKnob, 0.1, P::Knob01_png, P::Knob01_pngSize, list, paramIndex (ParamId::fxCompAttackTime));
    bind (releaseKnob, 1.0, P::Knob01_png, P::Knob01_pngSize, list, paramIndex (ParamId::fxCompReleaseTime));
    enabling (bind (autoGain, P::FXSwitchAuto_png, P::FXSwitchAuto_pngSize, list, paramIndex (ParamId::fxCompAutoGain)));
    enabling (bind (autoRelease, P::FXSwitchAuto_png, P::FXSwitchAuto_pngSize, list, paramIndex (ParamId::fxCompAutoRelease)));
    {
        auto& b = bind (softKnee, P::FXSwitchKnee_png, P::FXSwitchKnee_pngSize, list, paramIndex (ParamId::fxCompSoftKnee));
        // The knee changes only the shape between the points, so neither point is updated.
        b.onUserChange = [this, &b] (float v) { b.write (v); pointPanel->rebuildCurvePath(); };
        b.onWidgetChanged = [this] { pointPanel->rebuildCurvePath(); };
    }
    bind (peakRms, P::FXSwitchRMS_png, P::FXSwitchRMS_pngSize, list, paramIndex (ParamId::fxCompRmsDetection), juce::String(), true);
    // Copied into the callbacks below, since this local is gone once the constructor ends. The
    // threshold moves both points, the ratio only its own.
    auto thresholdMoved = [this] {
        pointPanel->updateThresholdPoint();
        pointPanel->updateRatioPoint();
        pointPanel->rebuildCurvePath();
    };
    auto ratioMoved = [this] {
        pointPanel->updateRatioPoint();
        pointPanel->rebuildCurvePath();
    };
    {
        auto& b = bind (thresholdValue, 0.1, nullptr, -1, list, paramIndex (ParamId::fxCompThres), "sliderThres", false);
        b.onUserChange = [&b, thresholdMoved] (float v) { b.write (v); thresholdMoved(); };
        b.onWidgetChanged = thresholdMoved;
    }
    {
        auto& b = bind (ratioValue, 0.1, nullptr, -1, list, paramIndex (ParamId::fxCompRatio), "sliderRatio", false);
        b.onUserChange = [&b, ratioMoved] (float v) { b.write (v); ratioMoved(); };
        b.onWidgetChanged = ratioMoved;
    }
    bind (attackValue, 0.1, nullptr, -1, list, paramIndex (ParamId::fxCompAttackTime), "sliderAtt", false);
    bind (releaseValue, 1.0, nullptr, -1, list, paramIndex (ParamId::fxCompReleaseTime), "sliderRel", false);

    const auto meter2 = loadCachedImage (P::Meter02_png, P::Meter02_pngSize);
    inputMeter.emplace (meter2, -60.0f, -60.0f, 0.0f);
    outputMeter.emplace (meter2, -60.0f, -60.0f, 0.0f);
    gainMeter.emplace (loadCachedImage (P::Meter03_png, P::Meter03_pngSize), 0.0f, -60.0f, 0.0f);
    gainMeter->growsUp = false;
    // The slider and the box edit one parameter through separate bindings, as the attack and
    // release knobs do with their boxes.
    bind (makeupSlider, 0.1, P::FXSlider01_png, P::FXSlider01_pngSize, list, paramIndex (ParamId::fxCompMakeupGain));
    bind (makeupValue, 0.1, nullptr, -1, list, paramIndex (ParamId::fxCompMakeupGain), "Gain Makeup", false);

    thresholdValue->setLabelText ("dB");
    ratioValue->setLabelText (":1");
    attackValue->setLabelText ("ms");
    releaseValue->setLabelText ("ms");

    // Every slot must be filled by now, since the loop uses each pointer. The order is also the
    // stacking order: makeupSlider comes after outputMeter because it lies on top of it, x 1244 to
    // 1258 within 1234 to 1269.
    const struct { juce::Component* c; const char* key; } tips[] = {
        { onOff.get(), "OnOff" }, { bypass.get(), "Bypass" }, { attackKnob.get(), "Attack" }, { releaseKnob.get(), "Release" },
        { autoRelease.get(), "AutoRel" }, { autoGain.get(), "AutoGain" }, { softKnee.get(), "SoftKnee" },
        { peakRms.get(), "PeakRms" }, { thresholdValue.get(), "Threshold" }, { ratioValue.get(), "Ratio" },
        { attackValue.get(), "Attack" }, { releaseValue.get(), "Release" }, { inputMeter.get(), "InMeter" },
        { outputMeter.get(), "OutMeter" }, { gainMeter.get(), "GainMeter" }, { makeupSlider.get(), "ManuGain" },
        { makeupValue.get(), "ManuGain" }
    };
    for (const auto& t : tips)
    {
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (t.c))
            client->setTooltip (translateKey (t.key));
        t.c->setTitle (translateKey (t.key));
        addAndMakeVisible (t.c);
    }
    pointPanel->setTitle (translateKey ("Compressor"));
    addAndMakeVisible (pointPanel.get());
    updateEnabling();
    // Comes last, because it calls resized, which places every control.
    setSize (rect.getWidth(), rect.getHeight());
}

KQCompUIV1::~KQCompUIV1()
{
    // The timer stops before the feed is switched off and the meters are reset. The compressor
    // belongs to the list's effect rack, so that rack must outlive the page.
    stopTimer();
    if (compressor != nullptr)
    {
        compressor->meterFeedOn.store (false);
        compressor->resetMeters();
    }
    setLookAndFeel (nullptr);
}

void KQCompUIV1::updateEnabling()
{
    // Values above 0.5 count as on. Auto gain locks the makeup box; auto release locks both the
    // release box and its knob.
    makeupValue->setEnabled (! (list->getParameterValue (ParamId::fxCompAutoGain) > 0.5f));
    const bool manualRelease = ! (list->getParameterValue (ParamId::fxCompAutoRelease) > 0.5f);
    releaseValue->setEnabled (manualRelease);
    releaseKnob->setEnabled (manualRelease);
}

void KQCompUIV1::resized()
{
    if (presetBar)
        presetBar->setBounds (5, 280, 284, 27);
    // The position and height are tied to the level display at 341, 45 with height 209. Its left
    // edge is the curve's 0 dB column (122 + 219) and its top the 0 dB row (36 + 9), so the dashed
    // lines mark the same dB in both. Move one only with the other.
    pointPanel->setBounds (122, 36, 894, 228);
    onOff->setBounds (85, 161, 26, 26);
    bypass->setBounds (85, 109, 26, 26);
    attackKnob->setBounds (1062, 69, 54, 58);
    releaseKnob->setBounds (1062, 157, 54, 58);
    autoRelease->setBounds (1076, 219, 26, 26);
    autoGain->setBounds (1155, 278, 26, 26);
    softKnee->setBounds (469, 269, 26, 26);
    peakRms->setBounds (750, 269, 60, 26);
    thresholdValue->setBounds (498, 269, 60, 26);
    ratioValue->setBounds (561, 269, 60, 26);
    attackValue->setBounds (624, 269, 60, 26);
    releaseValue->setBounds (687, 269, 60, 26);
    // The output column ends 6 pixels inside the meter panel, clear of the editor's right edge.
    inputMeter->setBounds (1148, 40, 35, 225);
    gainMeter->setBounds (1191, 40, 35, 225);
    outputMeter->setBounds (1234, 40, 35, 225);
    makeupSlider->setBounds (1244, 38, 14, 229);
    makeupValue->setBounds (1234, 279, 35, 26);
}

bool KQCompUIV1::isDisplayActive() const
{
    return zev::fx::displayShouldRun (*this, *list, ParamId::fxCompToggle);
}

void KQCompUIV1::applyActivityRule()
{
    // Reached from a visibility change and from both callbacks of the on and bypass switches, so
    // it can run again with the answer unchanged.
    zev::fx::followDisplayRule (isDisplayActive(), *this, kTimerMs, compressor != nullptr ? &compressor->meterFeedOn : nullptr,
                                [this] { resetDisplays(); });
}

void KQCompUIV1::visibilityChanged()
{
    applyActivityRule();
}

void KQCompUIV1::resetDisplays()
{
    wave.reset();
    // Clears the held levels too, because timerCallback passes them to readMeters as starting
    // values.
    inputLeft = inputRight = outputLeft = outputRight = -70.0f;
    gainReduction = 0.0f;
    inputMeter->setLevels (-60.0f, -60.0f);
    outputMeter->setLevels (-60.0f, -60.0f);
    gainMeter->setLevels (0.0f, 0.0f);
    if (compressor != nullptr)
        compressor->resetMeters();
    requestFrame();
}

void KQCompUIV1::timerCallback()
{
    ++tick;
    if (compressor == nullptr)
        return;
    float in[2] = { inputLeft, inputRight }, out[2] = { outputLeft, outputRight };
    // NaN marks that no point came: if g is still NaN after the call, the held levels stay and
    // nothing is pushed.
    float g = std::numeric_limits<float>::quiet_NaN();
    compressor->readMeters (in, out, g);
    const bool got = ! std::isnan (g);
    if (got)
    {
        gainReduction = g;
        inputLeft = in[0];
        inputRight = in[1];
        outputLeft = out[0];
        outputRight = out[1];
        // The display follows the left channel only; the meters show both.
        wave.push (gainReduction, inputLeft, outputLeft);
        fresh = true;
    }
    // The fresh flag covers all four ticks, so one point among them is enough for a drawing. The
    // meters then show the latest point, not a peak. If four points came, the display moves 8
    // pixels.
    if (tick >= kTicksPerFrame)
    {
        tick = 0;
        if (fresh)
        {
            inputMeter->setLevels (inputLeft, inputRight);
            outputMeter->setLevels (outputLeft, outputRight);
            gainMeter->setLevels (gainReduction, gainReduction);
            if (isGLActive())
                requestFrame();
            else
                repaint (wave.area);
        }
        fresh = false;
    }
}

void KQCompUIV1::paintSoftware (juce::Graphics& g)
{
    wave.paintSoftware (g);
}

void KQCompUIV1::paintOverChildren (juce::Graphics& g)
{
    // Here the graphics origin is the page's, so the panel's position is added to the dash
    // coordinates.
    pointPanel->paintDashes (g, pointPanel->getPosition());
}

void KQCompUIV1::renderGL (float scale)
{
    if (glContext != nullptr)
        wave.render (*glContext, scale);
}

void KQCompUIV1::createGLResources()
{
    // The base class sets up first and the shader follows; releaseGLResources goes the other way
    // round.
    GLSubComponent::createGLResources();
    if (glContext != nullptr)
        wave.createShader (*glContext);
}

void KQCompUIV1::releaseGLResources()
{
    // The program belongs to the closing context: deleted with it current.
    wave.releaseShader();
    GLSubComponent::releaseGLResources();
}
