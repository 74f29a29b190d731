// The envelope curve editors on the instrument's own parameters: where the points sit for a value, what a
// drag of each kind of point writes and where it stops, the Ctrl-click resets, the right-click's automation
// window, and the curve painted into an image.
#include "core/ZUNParameterList.h"
#include "core/base/Language.h"
#include "tests/support/TempHome.h"
#include "tests/ui/kit/KitFixtures.h"
#include "ui/editor/KQEnvelopeCurves.h"

#include <gtest/gtest.h>

#include <memory>

using zev::test::mouseEvent;

namespace
{
// Drives the two envelope curves with synthetic mouse events and compares the parameter list, the
// point positions and the painted pixels with worked values. The fixture loads defaults into both
// parameter blocks, each test builds a curve on that shared list, and edits show up as list
// values. Hovering comes before a press or drag, because the hovered point decides what is edited.
// The two constants are the first indices of two blocks of five consecutive parameters.
constexpr int kModFirst = 421, kSampleFirst = 399;

int openedWindows = 0;
// Stands in for the real window opener: it counts the call and returns an empty component, so a
// test can check that a window was requested without building one.
std::unique_ptr<juce::Component> countingOpener (KQBoundWidget&)
{
    ++openedWindows;
    return std::make_unique<juce::Component>();
}

// Shares one parameter list between the test body and the curve. The curve gets the list's
// address, so it must be destroyed first; curves held in local variables of a test body are.
class EnvelopeCurves : public ::testing::Test
{
protected:
    EnvelopeCurves()
    {
        KQBoundWidget::setWindowOpener (countingOpener);
        // The counter is a global that outlives a single fixture, so each test has to start it
        // again from zero.
        openedWindows = 0;
        // A list without a processor starts at zero: the envelopes start from their defaults, as in the plug-in.
        for (int first : { kSampleFirst, kModFirst })
            for (int i = first; i < first + 5; ++i)
                list.setParameter (i, list.getParameter (i)->defaultValue);
    }
    // The opener is set on the class, not on one widget, so leaving it in place would carry it
    // over into later tests.
    ~EnvelopeCurves() override { KQBoundWidget::setWindowOpener (nullptr); }

    std::unique_ptr<KQEnvelopeCurve> make (bool ahds)
    {
        std::unique_ptr<KQEnvelopeCurve> c;
        if (ahds)
            c = std::make_unique<KQAHDSCurve> (nullptr, &list, kModFirst, kModFirst + 4);
        else
            c = std::make_unique<KQADSRCurve> (nullptr, &list, kSampleFirst, kSampleFirst + 4);
        // The pixel expectations depend on this size, and the painting test uses an image of the
        // same 515 x 140.
        c->setSize (515, 140);
        return c;
    }

    // Gives the length of the segment that ends at the point. Point 0 has no predecessor, so its
    // own x counts as its width.
    float width (const KQEnvelopeCurve& c, int point) const
    {
        return point == 0 ? c.getPoint (0).x : c.getPoint (point).x - c.getPoint (point - 1).x;
    }

    /** Hovers a point, then drags it by (dx, dy) pixels. */
    void drag (KQEnvelopeCurve& c, int point, float dx, float dy)
    {
        // Read before the drag, because the point moves with it; the offset is measured from this
        // starting place.
        const auto at = c.pointCentre (point);
        c.mouseMove (mouseEvent (c, at));
        // A failed ASSERT in a helper leaves only the helper, so the calling test still runs its
        // remaining checks.
        ASSERT_EQ (c.getHoveredPoint(), point);
        c.mouseDrag (mouseEvent (c, at + juce::Point<float> (dx, dy), zev::test::leftButton, at));
    }

    zev::test::TempHome home;
    ZUNParameterList list { nullptr, nullptr, nullptr };
};
} // namespace

TEST_F (EnvelopeCurves, SegmentWidthsFollowTheValuesByTheFourthRoot)
{
    // Apart from point 0, a width is 15 + 105 * fourth root of (value - minimum) / (maximum -
    // minimum). For 424 the share is 1/16, its fourth root 1/2, and the width 67.5; the same share
    // on 403 is cut to 67. The delay instead runs from 6 to 120.
    const struct
    {
        bool ahds;
        int index;
        float value;
        int point;
        float width;
    } cases[] = {
        { true, 421, 0.0f, 0, 6.0f },      // no delay: point 0 at curve x 6
        { true, 421, 1000.0f, 0, 120.0f },
        { true, 422, 10.0f, 1, 15.0f },    // the shortest attack
        { true, 422, 1000.0f, 1, 120.0f }, // the longest
        { true, 424, 10.0f + 4990.0f / 16.0f, 3, 15.0f + 105.0f * 0.5f },   // a sixteenth of the range: half way
        { false, 400, 1.0f, 1, 15.0f },
        { false, 400, 9000.0f, 1, 120.0f },
        { false, 403, 1.0f + 8999.0f / 16.0f, 4, 67.0f },   // whole pixels in the sample envelope
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.index) + " = " + juce::String (c.value));
        list.setParameter (c.index, c.value);
        auto curve = make (c.ahds);
        curve->updatePointPositions();
        EXPECT_NEAR (width (*curve, c.point), c.width, 0.01f);
        // The points' pictures sit where the points are.
        EXPECT_EQ (curve->getPointComponent (c.point)->getBounds().getTopLeft(),
                   juce::Point<int> ((int) (curve->getPoint (c.point).x + 6.0f - 8.0f),
                                     (int) (106.0f - curve->getPoint (c.point).y - 8.0f)));
        EXPECT_EQ (curve->getPointComponent (c.point)->getWidth(), 15);
    }

    list.setParameter (421, 0.0f);
    auto curve = make (true);
    EXPECT_FLOAT_EQ (curve->pointCentre (0).x, 12.0f) << "component x 12";
}

TEST_F (EnvelopeCurves, SustainLevelSitsOnItsScale)
{
    // The AHDS sustain is a linear percentage of 90 pixels, so 50 gives 45. The ADSR sustain is in
    // decibels, drawn as gain: -6.0206 dB is a factor of 0.5, again 45, and -99 dB is about 0.001
    // pixel, within the tolerance of zero.
    const struct
    {
        bool ahds;
        float value, y;
    } cases[] = { { true, 100.0f, 90.0f }, { true, 50.0f, 45.0f }, { true, 0.0f, 0.0f },
                  { false, 0.0f, 90.0f }, { false, -6.0206f, 45.0f }, { false, -99.0f, 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        list.setParameter (c.ahds ? 425 : 402, c.value);
        auto curve = make (c.ahds);
        const int s = curve->getSustainPoint();
        EXPECT_NEAR (curve->getPoint (s).y, c.y, 0.01f);
        EXPECT_NEAR (curve->getPoint (s - 1).y, c.y, 0.01f) << "the end of the decay is at the sustain level";
        // Sustain has a level but no duration, so its segment keeps a fixed 15 pixels whatever the
        // value.
        EXPECT_FLOAT_EQ (curve->getPoint (s).x, curve->getPoint (s - 1).x + 15.0f);
    }
}

TEST_F (EnvelopeCurves, SustainDragsStopAtTheTopAndTheBaseline)
{
    // Component y grows downwards, so a negative dy raises the level. 300 pixels is far more than
    // the 90-pixel scale, which forces the drag into its limit.
    const struct
    {
        bool ahds;
        float dy, value;
    } cases[] = { { true, -300.0f, 100.0f }, { true, 300.0f, 0.0f }, { false, -300.0f, 0.0f }, { false, 300.0f, -99.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.ahds ? "AHDS " : "ADSR ") + juce::String (c.dy));
        // Starting between the limits makes both directions change the value, so a drag that wrote
        // nothing would fail.
        list.setParameter (c.ahds ? 425 : 402, c.ahds ? 50.0f : -6.0f);
        auto curve = make (c.ahds);
        drag (*curve, curve->getSustainPoint(), 0.0f, c.dy);
        // At the baseline the ADSR gain is zero, whose logarithm has no finite value; the result
        // must be the parameter's -99.
        EXPECT_FLOAT_EQ (list.getParameterValue (c.ahds ? 425 : 402), c.value);
    }
}

TEST_F (EnvelopeCurves, APointDraggedPastItsRangeStopsAndTheLaterPointsFollowUnchanged)
{
    for (bool ahds : { true, false })
    {
        SCOPED_TRACE (ahds ? "AHDS" : "ADSR");
        const int first = ahds ? kModFirst : kSampleFirst;
        list.setParameter (first + 1, ahds ? 100.0f : 100.0f);
        auto curve = make (ahds);
        const float before2 = curve->getPoint (2).x;
        // Saved so that the first drag can be shown to write the attack alone, although the later
        // points shift on screen.
        const float values[3] = { list.getParameterValue (first + 2), list.getParameterValue (first + 3),
                                  list.getParameterValue (first + 4) };

        // A segment is at most 120 pixels wide, so 400 pixels overshoots from any starting value.
        drag (*curve, 1, 400.0f, 0.0f);
        const auto* p = list.getParameter (first + 1);
        EXPECT_FLOAT_EQ (list.getParameterValue (first + 1), p->maximum) << "the attack's longest";
        EXPECT_NEAR (width (*curve, 1), 120.0f, 0.01f);
        EXPECT_GT (curve->getPoint (2).x, before2) << "the next point moved with it";
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ (list.getParameterValue (first + 2 + k), values[k]);

        drag (*curve, 1, -400.0f, 0.0f);
        EXPECT_FLOAT_EQ (list.getParameterValue (first + 1), p->minimum) << "the attack's shortest";
    }
}

TEST_F (EnvelopeCurves, ADragThatHasNotMovedChangesNothing)
{
    // Value and position are linked by a fourth root, so writing back an unmoved position could
    // alter 300 by rounding.
    list.setParameter (422, 300.0f);
    auto curve = make (true);
    const auto at = curve->pointCentre (1);
    curve->mouseMove (mouseEvent (*curve, at));
    curve->mouseDrag (mouseEvent (*curve, at, zev::test::leftButton, at));
    EXPECT_FLOAT_EQ (list.getParameterValue (422), 300.0f);
}

TEST_F (EnvelopeCurves, CtrlClickResetsTheHoveredPointOrAllFive)
{
    // Known values off the minimum let the single reset be told apart from its neighbour, which
    // must keep minimum + 5.
    for (int i = 0; i < 5; ++i)
        list.setParameter (kModFirst + i, list.getParameter (kModFirst + i)->minimum + 5.0f);
    auto curve = make (true);

    curve->mouseMove (mouseEvent (*curve, curve->pointCentre (2)));
    curve->mouseDown (mouseEvent (*curve, curve->pointCentre (2), zev::test::ctrlLeft));
    EXPECT_FLOAT_EQ (list.getParameterValue (423), list.getParameter (423)->defaultValue);
    EXPECT_FLOAT_EQ (list.getParameterValue (422), list.getParameter (422)->minimum + 5.0f) << "only the hovered one";

    // This spot is clear of the points; moving there drops the hover to -1, and that is what turns
    // the next Ctrl-click into a reset of the whole envelope.
    curve->mouseMove (mouseEvent (*curve, { 400.0f, 10.0f }));
    EXPECT_EQ (curve->getHoveredPoint(), -1);
    curve->mouseDown (mouseEvent (*curve, { 400.0f, 10.0f }, zev::test::ctrlLeft));
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (list.getParameterValue (kModFirst + i), list.getParameter (kModFirst + i)->defaultValue) << i;
}

TEST_F (EnvelopeCurves, RightClickOpensThePointsAutomationWindowOnlyOverAPoint)
{
    auto curve = make (false);
    curve->mouseMove (mouseEvent (*curve, { 400.0f, 10.0f }));
    curve->mouseDown (mouseEvent (*curve, { 400.0f, 10.0f }, zev::test::rightButton));
    EXPECT_EQ (openedWindows, 0);

    curve->mouseMove (mouseEvent (*curve, curve->pointCentre (3)));
    curve->mouseDown (mouseEvent (*curve, curve->pointCentre (3), zev::test::rightButton));
    EXPECT_EQ (openedWindows, 1);
    EXPECT_NE (curve->getPointComponent (3)->getAutomationWindow(), nullptr);
    // Point and parameter run in parallel: 399 + 3 = 402, the sustain.
    EXPECT_EQ (curve->getPointComponent (3)->getParameterIndex(), 402);
}

TEST_F (EnvelopeCurves, HoverShowsThePointsCaptionAndField)
{
    auto curve = make (false);
    EXPECT_TRUE (curve->getField (0)->isVisible());
    curve->mouseMove (mouseEvent (*curve, curve->pointCentre (4)));
    EXPECT_EQ (curve->getCaption()->getText(), translateKey ("EnvRel"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (curve->getField (i)->isVisible(), i == 4) << i;
    EXPECT_TRUE (curve->getPointComponent (4)->highlighted);
    // Leaving a point clears its highlight but not the field, so the value can still be reached
    // with the mouse away from the point.
    curve->mouseMove (mouseEvent (*curve, { 400.0f, 10.0f }));
    EXPECT_FALSE (curve->getPointComponent (4)->highlighted);
    EXPECT_TRUE (curve->getField (4)->isVisible()) << "the last hovered point's field stays";
}

TEST_F (EnvelopeCurves, PaintsTheCurveOverTheBaseline)
{
    for (bool ahds : { true, false })
    {
        SCOPED_TRACE (ahds ? "AHDS" : "ADSR");
        auto curve = make (ahds);
        // The image starts out transparent, so the pixels counted below come from the painting
        // itself.
        juce::Image image (juce::Image::ARGB, 515, 140, true);
        {
            juce::Graphics g (image);
            curve->paintEntireComponent (g, false);
        }
        int blue = 0;
        for (int y = 0; y < 110; ++y)
            for (int x = 0; x < 515; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                blue += c.getBlue() > 200 && c.getGreen() > 140 && c.getRed() < 60 ? 1 : 0;
            }
        EXPECT_GT (blue, 200) << "the curve's stroke";
        EXPECT_EQ (image.getPixelAt (505, 105).getARGB(), 0xffd4d4d4u) << "the baseline";
        if (ahds)
        {
            // The hold stays at the top.
            const auto top = curve->pointCentre (1).toInt();
            // 12 pixels to the right clears the point's own 15-pixel picture, and y 16 is 106 -
            // 90, the top of the scale.
            const auto c = image.getPixelAt (top.x + 12, 16);
            EXPECT_TRUE (c.getBlue() > 200 && c.getRed() < 60) << c.toDisplayString (true);
        }
    }
}

TEST_F (EnvelopeCurves, FieldEditsAndChangesFromElsewhereMoveThePoints)
{
    auto curve = make (false);
    const float before = curve->getPoint (1).x;
    // The synchronous notification runs the listeners before setValue returns, so the list and the
    // points can be checked straight away.
    curve->getField (1)->setValue (9000.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (list.getParameterValue (400), 9000.0f);
    EXPECT_NEAR (width (*curve, 1), 120.0f, 0.01f) << "the sample envelope moves its point at once";
    EXPECT_GT (curve->getPoint (1).x, before);
    EXPECT_EQ (curve->getPointComponent (1)->getX(), (int) (curve->getPoint (1).x + 6.0f - 8.0f));

    // A preset or the host changed the release: the refresh of bound controls reaches the curve.
    list.setParameter (403, 1.0f);
    // Called by hand in place of the refresh. The value 1 is the release's minimum, so its segment
    // shrinks to 15 pixels.
    curve->parameterChanged (403);
    EXPECT_NEAR (width (*curve, 4), 15.0f, 0.01f);
}
