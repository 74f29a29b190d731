/*
 * Edits six echo taps as points on a half-disc, by pointer and by keys. TapGrid turns a time step
 * and pan into pixels and back. updatePoint() carries parameter values into a tap's record and its
 * point; pointer edits and addTap() go the other way, from the record to the parameters. Whether a
 * tap exists is asked of the echo module's flag, not of the parameter. A change message tells
 * listeners of a new choice or new values. Gestures opened in mouseDrag() stay open until
 * endDrag() closes them.
 */
#include "ui/fx/EchoTapPoints.h"

#include "core/ZUNParameterList.h"
#include "core/base/KQPluginExtAPI.h"
#include "core/base/Language.h"
#include "dsp/FxModule.h"
#include "tables/EditorTables.h"

#include <cmath>

namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;
constexpr double kPiD = juce::MathConstants<double>::pi;

// The taps' copies of one parameter are taken to sit at consecutive indices, so a tap's index is
// simply added to the first one.
int timeIndex (int tap) { return paramIndex (ParamId::fxDelayTime1) + tap; }
int panIndex (int tap) { return paramIndex (ParamId::fxDelayPan1) + tap; }
int enabledIndex (int tap) { return paramIndex (ParamId::fxDelayEnabled1) + tap; }
int activatedIndex (int tap) { return paramIndex (ParamId::fxDelayActivated1) + tap; }
} // namespace

//==============================================================================
juce::Point<int> TapGrid::positionOf (int timeStep, float pan) const noexcept
{
    const int step = juce::jlimit (0, kSteps - 1, timeStep);
    // Pan -100 gives angle 0 and so the left end, 0 gives half of pi, 100 gives pi. Time step 3 at
    // pan 0 has radius 100 and lands at (201, 100).
    const float angle = (juce::jlimit (-100.0f, 100.0f, pan) + 100.0f) * 0.005f * kPi;
    const float r = (float) radii[(size_t) step];
    return { (int) std::round (centreX - std::cos (angle) * r), (int) std::round (centreY - std::sin (angle) * r) };
}

bool TapGrid::snap (juce::Point<int>& p, int& timeStep, float& pan) const noexcept
{
    // The base line lies at y 200, one less than the height, so a point on it is still accepted.
    if (p.y >= height)
        return false;
    const float dx = (float) p.x - centreX, dy = (float) p.y - centreY;
    const float d = std::hypot (dx, dy);
    // Ring 0 is one spacing out, hence the minus one: distance 110 is 4.4 spacings, rounds to 4
    // and gives step 3. The centre would give -1 and is clamped to the innermost ring; points far
    // outside take step 7.
    const int step = juce::jlimit (0, kSteps - 1, (int) std::round (d / ringSpacing) - 1);

    double angle;
    // Straight above the centre the slope would divide by zero. On the base line the general case
    // fails too: left of the centre atan gets minus zero, which passes a >= 0 and would turn full
    // left into full right.
    if (p.x == (int) centreX)
        angle = kPiD / 2.0;
    else if (p.y == (int) centreY)
        angle = (float) p.x > centreX ? kPiD : 0.0;
    else
    {
        // Left of the centre a is negative and the angle is -a, right of it the angle is pi - a.
        // For (101, 100) a is -pi/4, so the pan is -50; the distance 141.4 gives step 5, and p
        // moves to (95, 94).
        const float a = std::atan ((centreY - (float) p.y) / ((float) p.x - centreX));
        angle = a >= 0.0f ? kPiD - (double) a : -(double) a;
    }
    timeStep = step;
    pan = juce::jlimit (-100.0f, 100.0f, (float) (angle / kPiD * 200.0 - 100.0));
    const double r = radii[(size_t) step];
    p = { (int) std::round ((double) centreX - std::cos (angle) * r), (int) std::round ((double) centreY - std::sin (angle) * r) };
    return true;
}

//==============================================================================
PointsPanel::PointsPanel (KQPluginExtAPI* a, ZUNParameterList* l)
    : api (a), list (l), echo (l != nullptr && l->effectRack != nullptr ? &l->effectRack->echo : nullptr)
{
    const auto& images = getFXPointImages();
    if (! images.empty() && images[0].isValid())
    {
        // A point's side is half the picture's width. pointOffset leads from the pointer, taken as
        // the point's centre, to the top-left corner that the grid counts in.
        pointSize = images[0].getWidth() / 2;
        pointOffset = pointSize / 2;
    }
    for (int t = 0; t < kNumTaps; ++t)
    {
        TapPoint record;
        record.index = t;
        record.pan = list->getParameterValue (panIndex (t));
        // The parameter counts time steps from 1, the grid from 0; each write adds the 1 back.
        record.timeStep = (int) (list->getParameterValue (timeIndex (t)) - 1.0f);
        record.point = std::make_shared<FXRoundPoint> ((size_t) t < images.size() ? images[(size_t) t] : juce::Image());
        record.point->setTitle (translateKey ("Echo") + " " + juce::String (t + 1));
        // Points start hidden and without bounds; resized() places them and shows those of active
        // taps.
        addChildComponent (record.point.get());
        record.point->setAlwaysOnTop (true);
        taps.push_back (record);
    }
    selectLastActive();
    setTitle (translateKey ("Echo"));
    setWantsKeyboardFocus (true);
}

PointsPanel::~PointsPanel()
{
    // Closes gestures a drag still holds open, so the host is not left with a begin that has no
    // end.
    endDrag();
    for (auto& t : taps)
        removeChildComponent (t.point.get());
}

bool PointsPanel::isTapActive (int t) const noexcept
{
    // No echo module, or an index out of range, counts as an inactive tap, so callers can pass -1.
    return echo != nullptr && t >= 0 && t < kNumTaps && echo->getTap (t).activated.load();
}

int PointsPanel::getActiveTapCount() const noexcept
{
    int n = 0;
    for (int t = 0; t < kNumTaps; ++t)
        n += isTapActive (t) ? 1 : 0;
    return n;
}

juce::String PointsPanel::getTapName (int t) const
{
    if (t < 0 || t >= kNumTaps)
        return {};
    // Reads the pan from the record, not the parameter list. Index 2 at pan 30 gives "R3".
    return juce::String (taps[(size_t) t].pan <= 0.0f ? "L" : "R") + juce::String (t + 1);
}

void PointsPanel::selectLastActive()
{
    if (selectedTap >= 0)
        taps[(size_t) selectedTap].point->setSelected (false);
    selectedTap = -1;
    // Counting down meets the highest number first; with no active tap selectedTap stays -1.
    for (int t = kNumTaps - 1; t >= 0; --t)
        if (isTapActive (t))
        {
            selectedTap = t;
            taps[(size_t) t].point->setVisible (true);
            taps[(size_t) t].point->setSelected (true);
            return;
        }
}

juce::String PointsPanel::describeTap (int t)
{
    if (t < 0 || t >= kNumTaps)
        return {};
    const auto& tap = taps[(size_t) t];
    const int noteValue = juce::jlimit (0, 17, (int) list->getParameterValue (ParamId::fxDelayGrid));
    return getTapName (t) + ": " + juce::String (tap.timeStep + 1) + " x 1/" + kDelaySyncNames[noteValue] + ", "
           + translateKey ("DelayPan") + " " + juce::String (juce::roundToInt (tap.pan));
}

// The parameters win here: a record changed without its parameter would be overwritten. Callers
// use it after a write, on a resize and after changes from elsewhere.
void PointsPanel::updatePoint (int t)
{
    if (t < 0 || t >= kNumTaps)
        return;
    auto& tap = taps[(size_t) t];
    tap.pan = list->getParameterValue (panIndex (t));
    tap.timeStep = (int) (list->getParameterValue (timeIndex (t)) - 1.0f);
    tap.position = grid.positionOf (tap.timeStep, tap.pan);
    tap.point->setBounds (tap.position.x, tap.position.y, pointSize, pointSize);
    tap.point->setTooltip (describeTap (t));
    tap.point->setDescription (tap.point->getTooltip());
    if (isTapActive (t))
    {
        tap.point->setVisible (true);
        if (t == selectedTap)
            tap.point->setSelected (true);
        return;
    }
    tap.point->setVisible (false);
    // A tap removed under a drag (automation, a preset) ends that drag's gestures.
    if (t == draggedTap)
        endDrag();
    // The choice must not stay on a hidden tap, so the highest one left takes over.
    // selectLastActive() is silent, which is why the message is sent here.
    if (t == selectedTap)
    {
        tap.point->setSelected (false);
        selectLastActive();
        sendChangeMessage();
    }
}

void PointsPanel::resized()
{
    for (int t = 0; t < kNumTaps; ++t)
        updatePoint (t);
}

int PointsPanel::tapAt (juce::Point<int> p) const
{
    // Where points overlap, the lowest index wins.
    for (int t = 0; t < kNumTaps; ++t)
        if (isTapActive (t) && taps[(size_t) t].point->getBounds().contains (p))
            return t;
    return -1;
}

void PointsPanel::choose (int t)
{
    taps[(size_t) t].point->setSelected (true);
    // Hovering calls this on each mouse move, so a tap already chosen sends no further message.
    if (t == selectedTap)
        return;
    if (selectedTap >= 0)
        taps[(size_t) selectedTap].point->setSelected (false);
    selectedTap = t;
    sendChangeMessage();
}

// Choosing the new tap and sending the change message are left to the caller.
int PointsPanel::addTap (int timeStep, float pan)
{
    int t = -1;
    // Free numbers are filled from below: with taps 0 and 2 active, the new one is tap 1.
    for (int i = 0; i < kNumTaps && t < 0; ++i)
        if (! isTapActive (i))
            t = i;
    if (t < 0 || echo == nullptr)
        return -1;
    timeStep = juce::jlimit (0, TapGrid::kSteps - 1, timeStep);
    pan = juce::jlimit (-100.0f, 100.0f, pan);
    // The audio thread sees the tap at once; the parameters follow, "exists" last.
    echo->setTapActivated (t, true);
    auto& tap = taps[(size_t) t];
    tap.timeStep = timeStep;
    tap.pan = pan;
    tap.position = grid.positionOf (timeStep, pan);
    tap.point->setBounds (tap.position.x, tap.position.y, pointSize, pointSize);
    tap.point->setVisible (true);
    api->setParameterFromControl (timeIndex (t), (float) (timeStep + 1), nullptr);
    api->setParameterFromControl (panIndex (t), pan, nullptr);
    api->setParameterFromControl (enabledIndex (t), 1.0f, nullptr);
    api->setParameterFromControl (activatedIndex (t), 1.0f, nullptr);
    return t;
}

void PointsPanel::mouseMove (const juce::MouseEvent& e)
{
    if (const int t = tapAt (e.getPosition()); t >= 0)
        choose (t);
}

void PointsPanel::mouseDown (const juce::MouseEvent& e)
{
    // Repeats mouseDrag() every 200 ms while the button is held, even over a still pointer; the
    // offset check there drops such repeats.
    beginDragAutoRepeat (200);
    endDrag();
    lastDragOffset = {};
    const int t = tapAt (e.getMouseDownPosition());
    if (t < 0)
        return;
    // The press chooses the tap under it: a point moved under a still pointer (automation) must not leave the
    // drag editing the tap chosen before.
    choose (t);
    draggedTap = t;
}

void PointsPanel::mouseDrag (const juce::MouseEvent& e)
{
    const int t = draggedTap;
    if (t < 0 || ! isTapActive (t))
        return;
    const auto offset = e.getOffsetFromDragStart();
    if (offset == lastDragOffset)
        return;
    lastDragOffset = offset;
    // Pointer to top-left corner: (130, 109) with pointOffset 9 becomes (121, 100). Where inside
    // the point the press fell is not kept, so the first move centres the point on the pointer.
    auto target = e.getMouseDownPosition() - juce::Point<int> (pointOffset, pointOffset) + offset;
    int step = 0;
    float pan = 0.0f;
    if (! grid.snap (target, step, pan))
        return;
    auto& tap = taps[(size_t) t];
    // Moves that snap to the same pixel write nothing, even when their pan differs by a fraction.
    if (target == tap.position)
        return;
    // One gesture per parameter a drag touches, opened at its first change: one undo step for the host.
    if (step != tap.timeStep)
    {
        if (! timeGestureOpen)
        {
            list->beginParameterGesture (timeIndex (t));
            timeGestureOpen = true;
        }
        tap.timeStep = step;
        api->setParameterFromControl (timeIndex (t), (float) (step + 1), nullptr);
    }
    if (pan != tap.pan)
    {
        if (! panGestureOpen)
        {
            list->beginParameterGesture (panIndex (t));
            panGestureOpen = true;
        }
        tap.pan = pan;
        api->setParameterFromControl (panIndex (t), pan, nullptr);
    }
    tap.position = target;
    tap.point->setTopLeftPosition (target);
    tap.point->setTooltip (describeTap (t));
    sendChangeMessage();
}

void PointsPanel::endDrag()
{
    // The indices are derived from draggedTap, so it may be cleared only after the gestures are
    // closed. With no drag under way this just resets the fields.
    if (draggedTap >= 0)
    {
        if (timeGestureOpen)
            list->endParameterGesture (timeIndex (draggedTap));
        if (panGestureOpen)
            list->endParameterGesture (panIndex (draggedTap));
    }
    timeGestureOpen = panGestureOpen = false;
    draggedTap = -1;
}

void PointsPanel::mouseUp (const juce::MouseEvent&)
{
    endDrag();
    lastDragOffset = {};
}

void PointsPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (getActiveTapCount() >= kNumTaps)
        return;
    auto target = e.getMouseDownPosition() - juce::Point<int> (pointOffset, pointOffset);
    int step = 0;
    float pan = 0.0f;
    if (! grid.snap (target, step, pan))
        return;
    const int t = addTap (step, pan);
    if (t < 0)
        return;
    if (selectedTap >= 0)
        taps[(size_t) selectedTap].point->setSelected (false);
    selectedTap = t;
    auto& tap = taps[(size_t) t];
    // snap() rounds in double and positionOf() in float, so the two may differ by a pixel. The
    // record takes snap()'s result, which mouseDrag() compares with.
    tap.position = target;
    tap.point->setTopLeftPosition (target);
    tap.point->setSelected (true);
    tap.point->setVisible (true);
    tap.point->setTooltip (describeTap (t));
    sendChangeMessage();
}

void PointsPanel::writeByKey (int index, float value)
{
    list->beginParameterGesture (index);
    api->setParameterFromControl (index, value, nullptr);
    list->endParameterGesture (index);
}

bool PointsPanel::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey)
    {
        const int direction = code == juce::KeyPress::pageUpKey ? 1 : -1;
        for (int k = 1; k <= kNumTaps; ++k)
        {
            // Adding twice the tap count keeps the sum positive: from tap 0 downwards, 0 - 1 + 12
            // = 11 gives tap 5. The last round comes back to the starting tap, so a lone tap is
            // found as well.
            const int t = ((selectedTap < 0 ? 0 : selectedTap) + direction * k + 2 * kNumTaps) % kNumTaps;
            if (isTapActive (t))
            {
                choose (t);
                return true;
            }
        }
        return true;
    }
    if (code == juce::KeyPress::insertKey)
    {
        if (getActiveTapCount() < kNumTaps)
        {
            // A tap made by key starts on the innermost ring, straight up.
            if (const int t = addTap (0, 0.0f); t >= 0)
                choose (t);
        }
        return true;
    }
    const int t = selectedTap;
    // With no chosen tap the remaining keys are reported as unused and can travel on to a parent.
    if (t < 0 || ! isTapActive (t))
        return false;
    auto& tap = taps[(size_t) t];
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        // -1 takes a tap away, as 1 in addTap() creates it.
        api->setParameterFromControl (activatedIndex (t), -1.0f, nullptr);
        updatePoint (t);
        return true;
    }
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        const float step = (key.getModifiers().isShiftDown() ? 1.0f : 5.0f) * (code == juce::KeyPress::leftKey ? -1.0f : 1.0f);
        // Rounded to a whole number, then clamped: pan 12.4 and Left give 7, pan -98 and Left stop
        // at -100.
        writeByKey (panIndex (t), juce::jlimit (-100.0f, 100.0f, std::round (tap.pan + step)));
    }
    else if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const int step = juce::jlimit (0, TapGrid::kSteps - 1, tap.timeStep + (code == juce::KeyPress::upKey ? 1 : -1));
        writeByKey (timeIndex (t), (float) (step + 1));
    }
    else
    {
        return false;
    }
    updatePoint (t);
    sendChangeMessage();
    return true;
}
