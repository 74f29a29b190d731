/*
 * Turns five envelope parameters into draggable points and back again, and draws the curve through
 * them. The points array is the shared state: updatePointPositions maps values to pixels,
 * valueFromPosition maps pixels back during a drag, and buildCurvePath needs both values and
 * up-to-date positions. mouseMove picks the hovered point and the grab offset, which mouseDown and
 * mouseDrag then act on. Drags, Ctrl-clicks and field edits leave through writeValue, while
 * parameterChanged reads outside changes back in. The kind selects the design table, the sustain
 * unit, and whether a drag or parameter change re-places the points at once or leaves that to
 * paint.
 */
#include "ui/editor/KQEnvelopeCurves.h"

#include "core/base/KQParam.h"
#include "core/base/KQParameterList.h"
#include "core/base/KQPluginExtAPI.h"
#include "core/base/Language.h"
#include "ui/kit/KQFonts.h"
#include "ui/kit/KQImageControl.h"

#include <ZevPictures.h>

#include <cmath>

namespace
{
constexpr juce::uint32 kBaselineColour = 0xffd4d4d4;
constexpr juce::uint32 kCurveColour = 0xff00b0ee;
constexpr float kE = 2.718281828459045f;

struct PointDesign
{
    const char* image;
    int imageSize;
    const char* caption;
    const char* suffix;
    int minWidth, maxWidth;
    float fixedY;   // below 0: follows the sustain level
};

// Expands to the picture's data and its matching Size constant, so a row cannot pair one picture
// with another's size.
#define ZEV_POINT(name) ZevPictures::name, ZevPictures::name##Size

// Row order is parameter order: row i is bound to parameter firstIndex + i, and the sustain row
// must sit where getSustainPoint looks, 4 here and 3 in kAdsr. The two integers bound a segment's
// pixel width, and the last number is the point's height above the baseline.
const PointDesign kAhds[5] = { { ZEV_POINT (WhitePoint05_png), "EnvStart", "ms", 6, 120, 0.0f },
                               { ZEV_POINT (WhitePoint03_png), "EnvAtt", "ms", 15, 120, 90.0f },
                               { ZEV_POINT (WhitePoint04_png), "EnvHold", "ms", 15, 120, 90.0f },
                               { ZEV_POINT (WhitePoint02_png), "EnvDec", "ms", 15, 120, -1.0f },
                               { ZEV_POINT (WhitePoint01_png), "EnvSus", "%", 15, 15, -1.0f } };

const PointDesign kAdsr[5] = { { ZEV_POINT (WhitePoint05_png), "EnvStart", "ms", 6, 120, 0.0f },
                               { ZEV_POINT (WhitePoint03_png), "EnvAtt", "ms", 15, 120, 90.0f },
                               { ZEV_POINT (WhitePoint02_png), "EnvDec", "ms", 15, 120, -1.0f },
                               { ZEV_POINT (WhitePoint01_png), "EnvSus", "db", 15, 15, -1.0f },
                               { ZEV_POINT (WhitePoint04_png), "EnvRel", "ms", 15, 120, 0.0f } };

#undef ZEV_POINT
} // namespace

//==============================================================================
ADSRPoint::ADSRPoint (KQParameterList* l, int parameterIndex, const juce::Image& strip)
    : KQBoundWidget (l, parameterIndex, nullptr), image (strip)
{
    // The strip holds two frames stacked vertically and is shown at half size, hence half the
    // width but a quarter of the height: a 30 by 60 strip gives a 15 by 15 component.
    setSize (image.getWidth() / 2, image.getHeight() / 4);
    setInterceptsMouseClicks (false, false);
}

void ADSRPoint::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;
    const int frame = image.getHeight() / 2;
    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, highlighted ? frame : 0, image.getWidth(), frame);
}

//==============================================================================
KQEnvelopeCurve::KQEnvelopeCurve (Kind k, KQPluginExtAPI* p, KQParameterList* l, int first, int last)
    : MultiParametersAutomationControl (l, first, last, nullptr),
      kind (k),
      processor (p),
      list (l),
      firstIndex (first),
      lastIndex (last)
{
    const auto* design = kind == Kind::ahds ? kAhds : kAdsr;
    // The pictures are loaded before the point components are made, because each component takes
    // its size from the strip it is given.
    for (int i = 0; i < kNumPoints; ++i)
        images[(size_t) i] = loadCachedImage (design[i].image, design[i].imageSize);

    for (int i = 0; i < kNumPoints; ++i)
    {
        auto& pt = points[(size_t) i];
        widthRanges[(size_t) i] = { design[i].minWidth, design[i].maxWidth };
        // The -1 marker of a level-following point becomes 0 here; updatePointPositions sets its
        // real height once the values are read.
        pt.y = juce::jmax (0.0f, design[i].fixedY);
        // Without a list or a parameter the point keeps the default range of 0 to 1.
        if (list != nullptr)
            if (auto* param = list->getParameter (firstIndex + i))
            {
                pt.minimum = param->minimum;
                pt.maximum = param->maximum;
            }
        addAndMakeVisible (pointComponents.add (list, firstIndex + i, images[(size_t) i]));
        captions.add (translateKey (design[i].caption));
    }
    readValues();

    auto* label = caption.emplace (juce::String(), juce::String());
    label->setBorderSize ({});
    label->setJustificationType (juce::Justification::centredLeft);
    label->setText (captions[0], juce::dontSendNotification);
    label->setFont (getLanguageFont());
    addAndMakeVisible (label);

    for (int i = 0; i < kNumPoints; ++i)
    {
        // Sustain in decibels is edited in tenths, everything else in whole units.
        const double step = kind == Kind::adsr && i == getSustainPoint() ? 0.1 : 1.0;
        auto* field = fields.add (this, step, nullptr, -1, list, firstIndex + i, captions[i], false);
        field->setLabelText (design[i].suffix);
        if (auto* editor = field->getEditorLabel())
            editor->suffix = design[i].suffix;
        field->setTooltip ({});
        field->setTitle (captions[i]);
        if (kind == Kind::adsr)
            field->automationClicks = false;
        addChildComponent (field);
    }
    // The start point's field and caption are shown first although no point is hovered yet, so the
    // strip below the curve is not empty before the mouse reaches a point.
    fields[0]->setVisible (true);

    updatePointPositions();
    hovered = -1;
}

KQEnvelopeCurve::~KQEnvelopeCurve()
{
    // Members are destroyed after this body runs, so the fields still exist here and are detached
    // before the curve they would notify goes away.
    for (int i = 0; i < kNumPoints; ++i)
        if (auto* f = fields[i])
            f->removeListener (this);
}

void KQEnvelopeCurve::readValues()
{
    if (list == nullptr)
        return;
    for (int i = 0; i < kNumPoints; ++i)
        points[(size_t) i].value = list->getParameterValue (firstIndex + i);
}

// The point's own value is set first, then the change goes to the processor, or straight to the
// list when there is no processor. With neither, it stays in the point alone.
void KQEnvelopeCurve::writeValue (int point, float value, KQAutomationControl* source)
{
    points[(size_t) point].value = value;
    if (processor != nullptr)
        processor->setParameterFromControl (firstIndex + point, value, source);
    else if (list != nullptr)
        list->setParameter (firstIndex + point, value);
}

//==============================================================================
void KQEnvelopeCurve::updatePointPositions()
{
    // Positions accumulate from left to right, so the loop order matters and a longer segment
    // pushes all later points along. Sustain has no duration and takes a fixed width instead.
    const int sustain = getSustainPoint();
    float previousX = 0.0f;
    for (int i = 0; i < kNumPoints; ++i)
    {
        auto& pt = points[(size_t) i];
        if (i == sustain)
        {
            pt.x = previousX + kSustainWidth;
        }
        else
        {
            const auto range = widthRanges[(size_t) i];
            const float span = pt.maximum - pt.minimum;
            const float f = span > 0.0f ? juce::jlimit (0.0f, 1.0f, (pt.value - pt.minimum) / span) : 0.0f;
            // The fourth root gives short times more room. For a width range of 15 to 120, a value
            // at 1/16 of its parameter range has f = 0.0625, whose fourth root is 0.5, giving 15 +
            // 105 * 0.5 = 67.5 pixels. A parameter with an empty range gets the minimum width.
            float width = (float) range.getStart() + (float) range.getLength() * std::pow (f, 0.25f);
            // The ADSR curve keeps whole-pixel widths, so 67.5 becomes 67; the AHDS curve keeps
            // the fraction.
            if (kind == Kind::adsr)
                width = (float) juce::jlimit (range.getStart(), range.getEnd(), (int) width);
            pt.x = previousX + width;
        }
        previousX = pt.x;
    }

    auto& s = points[(size_t) sustain];
    float level;
    // Percent maps linearly, 50 to 45 pixels. Decibels map through gain, so -20 dB is a gain of
    // 0.1 and gives 9 pixels, and the parameter's minimum is drawn as silence at height 0.
    if (kind == Kind::ahds)
        level = s.value * 0.9f;
    else
        level = s.value <= s.minimum ? 0.0f : kTop * std::pow (10.0f, s.value / 20.0f);
    level = juce::jlimit (0.0f, kTop, level);
    s.y = level;
    // Decay ends at the sustain level, so the point before sustain shares its height.
    points[(size_t) sustain - 1].y = level;

    for (int i = 0; i < kNumPoints; ++i)
        if (auto* c = pointComponents[i])
            c->setTopLeftPosition ((int) (points[(size_t) i].x + kLeft - (float) kHitRadius),
                                   (int) (kBaseline - points[(size_t) i].y - (float) kHitRadius));
}

// Inverts updatePointPositions, reading only the current positions, so a drag must move the point
// before calling this. The start point measures its width from 0, the others from the point before
// them.
float KQEnvelopeCurve::valueFromPosition (int point) const
{
    const auto& pt = points[(size_t) point];
    if (point == getSustainPoint())
    {
        if (kind == Kind::ahds)
            return pt.y / kTop * 100.0f;
        // The logarithm of 0 is minus infinity, so the baseline returns the floor of -99 dB; very
        // low positions are held to the same floor. A height of 9 gives 20 * log10 (0.1) = -20.
        if (pt.y <= 0.0f)
            return -99.0f;
        return juce::jmax (-99.0f, 20.0f * std::log10 (pt.y / kTop));
    }
    const float width = point == 0 ? pt.x : pt.x - points[(size_t) point - 1].x;
    const auto range = widthRanges[(size_t) point];
    const float f = range.getLength() > 0
                        ? juce::jlimit (0.0f, 1.0f, (width - (float) range.getStart()) / (float) range.getLength())
                        : 0.0f;
    // The fourth power undoes the fourth root: 67.5 pixels in a range of 15 to 120 gives f = 0.5
    // and so 0.0625 of the parameter range.
    return pt.minimum + (pt.maximum - pt.minimum) * std::pow (f, 4.0f);
}

juce::Point<float> KQEnvelopeCurve::pointCentre (int i) const noexcept
{
    return { points[(size_t) i].x + kLeft, kBaseline - points[(size_t) i].y };
}

//==============================================================================
juce::Path KQEnvelopeCurve::buildCurvePath() const
{
    const float x0 = points[0].x;
    const int X0 = (int) (x0 + kLeft), Y0 = (int) (kBaseline - points[0].y);
    juce::Path path;
    path.startNewSubPath (kLeft, kBaseline);
    path.lineTo ((float) X0, (float) Y0);

    const float s = kSustainWidth;
    // L lives outside the loops so that columns matched by no segment repeat the last level. This
    // draws the hold and sustain plateaus.
    float L = 0.0f;
    if (kind == Kind::ahds)
    {
        // These widths are divisors below. They cannot be zero once updatePointPositions has run,
        // because its narrowest attack, decay and release segments are 15 pixels.
        const float a = points[1].x - points[0].x, h = points[2].x - points[1].x, d = points[3].x - points[2].x;
        const int T = (int) (a + h + d), N = (int) ((float) T + s);
        // v is the level the decay would approach without end, chosen so that it has reached S
        // after exactly d pixels. For S = 0.5, v is about 0.209, and 0.791 / e + 0.209 comes back
        // to 0.5.
        const float S = points[4].value / 100.0f, v = (kE * S - 1.0f) / (kE - 1.0f);
        const int a100 = (int) (100.0f * a), h100 = (int) (100.0f * h), d100 = (int) (100.0f * d);
        for (int i = 0; i <= N; ++i)
        {
            if (i <= T)
            {
                // The factor e / (e - 1) scales the attack so that it reaches exactly 1 at i = a,
                // where the exponential term is 1 / e. Segment limits are compared in hundredths
                // of a pixel because the widths can be fractional.
                if (100 * i <= a100)
                    L = (kE / (kE - 1.0f)) * (1.0f - std::exp (-(float) i / a));
                else if (a100 + h100 <= 100 * i && 100 * i <= a100 + h100 + d100)
                    L = (1.0f - v) * std::exp (-(float) (100 * i - a100 - h100) / (100.0f * d)) + v;
            }
            path.lineTo ((float) (X0 + i), (float) Y0 - kTop * L);
        }
    }
    else
    {
        const float a = points[1].x - points[0].x, d = points[2].x - points[1].x, r = points[4].x - points[3].x;
        const int T = (int) (a + d);
        const float U = (float) T + s;
        const int N = (int) (U + r);
        const float l = std::pow (10.0f, points[3].value / 20.0f), v = (kE * l - 1.0f) / (kE - 1.0f);
        const int a100 = (int) (100.0f * a);
        // A is the release's target below zero. Aiming there makes the curve cross 0 after r
        // pixels instead of only approaching it: (l - A) / e + A = 0.
        const float A = l / (1.0f - kE);
        for (int i = 0; i <= N; ++i)
        {
            if (i <= T)
            {
                if (100 * i < a100)
                    L = (kE / (kE - 1.0f)) * (1.0f - std::exp (-(float) i / a));
                else
                    L = (1.0f - v) * std::exp (-(float) (100 * i - a100) / (100.0f * d)) + v;
            }
            else if ((float) i >= U)
            {
                L = (l - A) * std::exp (-(float) (int) (100.0f * ((float) i - a - d - s)) / (100.0f * r)) + A;
                L = juce::jlimit (0.0f, 1.0f, L);
            }
            path.lineTo ((float) (X0 + i), (float) Y0 - kTop * L);
        }
    }
    return path;
}

//==============================================================================
void KQEnvelopeCurve::setHighlights()
{
    for (int i = 0; i < kNumPoints; ++i)
        if (auto* c = pointComponents[i])
        {
            const bool on = i == hovered;
            if (c->highlighted != on)
            {
                c->highlighted = on;
                c->repaint();
            }
        }
}

// Shows the caption and field of the given point. Nothing hides them when the mouse leaves the
// points, so the last field stays visible and can still be reached and edited.
void KQEnvelopeCurve::hover (int point)
{
    const bool changed = point != hovered;
    hovered = point;
    if (kind == Kind::adsr && ! changed)
        return;
    caption->setText (captions[point], juce::dontSendNotification);
    for (int i = 0; i < kNumPoints; ++i)
        fields[i]->setVisible (i == point);
    setHighlights();
    if (kind == Kind::ahds)
        repaint();
}

void KQEnvelopeCurve::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    const float cx = e.position.x - kLeft, cy = kBaseline - e.position.y;
    // Neighbouring points can be 15 pixels apart while the hit areas reach 8 to each side, so
    // areas may overlap; the lower index then wins.
    for (int i = 0; i < kNumPoints; ++i)
    {
        const auto& pt = points[(size_t) i];
        if (std::abs (cx - pt.x) <= (float) kHitRadius && std::abs (cy - pt.y) <= (float) kHitRadius)
        {
            setMouseCursor (juce::MouseCursor::PointingHandCursor);
            hoverMouse = e.position;
            // The distance from the point's centre is kept so that a drag does not make the point
            // jump to the mouse.
            grabX = (int) (cx - pt.x);
            grabY = (int) (cy - pt.y);
            hover (i);
            return;
        }
    }
    const bool had = hovered >= 0;
    hovered = -1;
    setHighlights();
    if (kind == Kind::ahds && had)
        repaint();
}

void KQEnvelopeCurve::mouseDown (const juce::MouseEvent& e)
{
    const auto mods = e.mods;
    if (mods.isCtrlDown())
    {
        for (int i = 0; i < kNumPoints; ++i)
        {
            // With a point hovered only that one is reset to its default; with none hovered all
            // five are.
            if (hovered >= 0 && i != hovered)
                continue;
            auto* param = list != nullptr ? list->getParameter (firstIndex + i) : nullptr;
            if (param == nullptr)
                continue;
            points[(size_t) i].value = param->defaultValue;
            fields[i]->setValue (param->defaultValue, juce::sendNotificationAsync);
            writeValue (i, param->defaultValue, fields[i]);
        }
        // Runs after the loop because one reset width moves the points after it.
        updatePointPositions();
        if (kind == Kind::ahds)
            repaint();
        return;
    }
    if ((mods.isRightButtonDown() || mods.isAltDown()) && hovered >= 0)
    {
        auto* point = pointComponents[hovered];
        // The point component takes no clicks, so the curve asks on its behalf. Passing a
        // right-button modifier makes an Alt-click count as a right-click.
        if (point->mouseActionFor (juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier))
            == KQBoundWidget::MouseAction::openAutomationWindow)
            point->showAutomationWindow();
    }
}

void KQEnvelopeCurve::mouseDrag (const juce::MouseEvent& e)
{
    // A press without movement still reports the position stored at hover and must not change the
    // value. JUCE sends no mouseMove while a button is held, so the hovered point stays the same
    // throughout the drag.
    if (hovered < 0 || e.position == hoverMouse)
        return;
    const int sustain = getSustainPoint();
    auto& pt = points[(size_t) hovered];
    if (hovered == sustain)
    {
        // The 16 is kBaseline - kTop, the top of the curve area. Grabbed 3 pixels above its
        // centre, a point under a mouse at y = 48 goes to 90 - (3 + 48 - 16) = 55.
        const float y = juce::jlimit (0.0f, kTop, kTop - ((float) grabY + e.position.y - 16.0f));
        pt.y = y;
        points[(size_t) sustain - 1].y = y;
    }
    else
    {
        const float wanted = e.position.x - (float) grabX - kLeft;
        const auto range = widthRanges[(size_t) hovered];
        float x;
        if (hovered == 0)
            x = (float) juce::jlimit (range.getStart(), range.getEnd(), (int) wanted);
        else
        {
            const float previous = points[(size_t) hovered - 1].x;
            x = juce::jlimit (previous + (float) range.getStart(), previous + (float) range.getEnd(), wanted);
        }
        const float shift = x - pt.x;
        // Later points move by the same amount, which keeps their segment widths and therefore
        // their values.
        for (int i = hovered; i < kNumPoints; ++i)
            points[(size_t) i].x += shift;
    }

    const float value = valueFromPosition (hovered);
    pt.value = value;
    // Skips the write when the list already holds this value, for instance while the mouse is
    // pulled past a limit.
    if (list == nullptr || value != list->getParameterValue (firstIndex + hovered))
        writeValue (hovered, value, nullptr);
    if (kind == Kind::adsr)
        updatePointPositions();
    repaint();
}

void KQEnvelopeCurve::sliderValueChanged (juce::Slider* slider)
{
    for (int i = 0; i < kNumPoints; ++i)
        if (slider == fields[i])
        {
            writeValue (i, (float) slider->getValue(), fields[i]);
            if (kind == Kind::adsr)
                updatePointPositions();
            return;
        }
}

// The index is ignored and all five values are read again.
void KQEnvelopeCurve::parameterChanged (int)
{
    readValues();
    if (kind == Kind::adsr)
        updatePointPositions();
    repaint();
}

//==============================================================================
void KQEnvelopeCurve::paint (juce::Graphics& g)
{
    // Some changes to the AHDS curve update only the values, so positions are refreshed before
    // anything is drawn from them.
    updatePointPositions();
    g.setColour (juce::Colour (kBaselineColour));
    g.fillRect (6, 105, 503, 1);

    g.setColour (juce::Colour (kCurveColour));
    g.strokePath (buildCurvePath(), juce::PathStrokeType (2.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::butt));

    const int sustain = getSustainPoint();
    for (int i = 0; i < kNumPoints; ++i)
    {
        const auto& pt = points[(size_t) i];
        const auto range = widthRanges[(size_t) i];
        if (i == hovered)
        {
            // Outlines the travel of the hovered point: its allowed widths for a time point, the
            // full 90 pixels of height for sustain. An attack point after x = 6 gets a box from 6
            // + 15 + 6.5 = 27.5, 105 pixels wide.
            juce::Rectangle<float> box;
            if (i == 0)
                box = { 14.5f, 103.5f - pt.y, (float) range.getLength(), 4.0f };
            else if (i == sustain)
                box = { (float) ((int) (pt.x + kLeft) - 3) + 0.5f, 16.5f, 4.0f, 90.0f };
            else
                box = { points[(size_t) i - 1].x + (float) range.getStart() + 6.5f, 103.5f - pt.y,
                        (float) range.getLength(), 4.0f };
            g.setColour (juce::Colour (kBaselineColour));
            g.drawRoundedRectangle (box, 2.0f, 1.0f);
        }
        if (kind == Kind::ahds && images[(size_t) i].isValid())
        {
            g.drawImage (images[(size_t) i], (int) (pt.x + kLeft - (float) kHitRadius),
                         (int) (kBaseline - pt.y - (float) kHitRadius), 15, 15, 0, i == hovered ? 30 : 0, 30, 30);
        }
    }
}

void KQEnvelopeCurve::resized()
{
    const int h = getHeight();
    const bool adsr = kind == Kind::adsr;
    // All five fields share one place in the bottom 16 pixels, since only one is visible at a
    // time.
    caption->setBounds (7, h - 16, adsr ? 100 : 60, 16);
    for (int i = 0; i < kNumPoints; ++i)
        fields[i]->setBounds (adsr ? 95 : 75, h - 16, 57, 16);
}
