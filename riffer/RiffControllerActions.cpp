/*
 * Applies edits to a controller lane's points so that each can be undone and redone. An action
 * records the old and new state when it is built, while its points still hold their old values,
 * and doAction then writes one side or the other, so undo restores stored numbers instead of
 * reversing the arithmetic. Edits that change ticks go through the lane to keep it in tick order,
 * while value and curve edits write to the point directly. Derived anchors are refreshed after the
 * change, and the lane is marked dirty last. Successive drags of the same points can merge into
 * one history step.
 */
#include "riffer/RiffControllerActions.h"

#include "riffer/KQRiffer.h"

#include <algorithm>

namespace
{
// Compares the lists element by element, so the same selection in another order does not count as
// the same points and is not merged.
template <typename Action>
bool samePoints (const Action& a, const Action& b) noexcept { return a.lane == b.lane && a.points == b.points; }

/** Takes the point out of its lane and puts it back at `tick` among its new neighbours. */
void repositionPoint (MidiController& lane, const ControlPointPtr& point, int tick)
{
    // The tick changes only while the point is out of the lane, so the lane never holds a point
    // whose tick disagrees with its place.
    if (lane.removePoint (point))
    {
        point->tick = tick;
        lane.insertPoint (point);
    }
    else
    {
        // A point that was not in the lane still takes the tick, but is not inserted as a side
        // effect.
        point->tick = tick;
    }
}
} // namespace

// Looks the lane up on every call, since the action keeps only its index. The lane must exist
// whenever an action is built with a clamp or is run.
MidiController& CCAction::controller() const
{
    auto* c = riffer->getContent().getControllerLane (lane);
    jassert (c != nullptr);
    return *c;
}

void CCAction::updateAround (ControlPoint& point) noexcept
{
    point.update();
    if (point.prev != nullptr)
        point.prev->update();
}

void CCAction::requestRebuild() const { riffer->markLaneDirty (lane); }

//==============================================================================
CCPointAddAction::CCPointAddAction (KQRiffer& r, int l, ControlPointPtr p, bool add) : CCAction (r, l), point (std::move (p)), adds (add) {}

void CCPointAddAction::doAction (bool undo)
{
    // With adds set, doing inserts and undoing removes; with adds clear, both are swapped. For
    // example, undo = true and adds = false differ, so the deleted point goes back in.
    if (undo != adds)
        controller().insertPoint (point);
    else
        controller().removePoint (point);
    requestRebuild();
}

CCPointsDelAction::CCPointsDelAction (KQRiffer& r, int l, ControlPointList p) : CCAction (r, l), points (std::move (p)) {}

void CCPointsDelAction::doAction (bool undo)
{
    // The list keeps the pointers, so an undo puts back the same point objects and other actions
    // in the history that refer to them still match.
    for (const auto& p : points)
    {
        if (undo)
            controller().insertPoint (p);
        else
            controller().removePoint (p);
    }
    requestRebuild();
}

//==============================================================================
CCPointMoveAction::CCPointMoveAction (KQRiffer& r, int l, ControlPointPtr p, std::pair<int, float> target)
    : CCAction (r, l), point (std::move (p)), newPosition (target), oldPosition (point->tick, point->value)
{
    // Only the value is limited to the lane's range; the tick is taken as given. The stored target
    // is therefore the value the point really gets.
    newPosition.second = controller().clampToRange (newPosition.second);
}

void CCPointMoveAction::doAction (bool undo)
{
    const auto& to = undo ? oldPosition : newPosition;
    point->value = to.second;
    // The lane stays in tick order: a point moved past a neighbour changes places with it.
    if (to.first != point->tick)
        repositionPoint (controller(), point, to.first);
    // Comes after the repositioning, because updateAround follows prev, which must be the
    // neighbour at the new tick.
    updateAround (*point);
    requestRebuild();
}

juce::UndoableAction* CCPointMoveAction::createCoalescedAction (juce::UndoableAction* next)
{
    // The merged action takes over the earlier starting position: a drag from tick 0 to 10 and
    // then to 20 is undone to 0 in one step.
    return riff_actions::coalesce (*this, next, [] (const CCPointMoveAction& a, const CCPointMoveAction& b) { return a.point == b.point; },
                                   [] (CCPointMoveAction& merged, const CCPointMoveAction& first) { merged.oldPosition = first.oldPosition; });
}

//==============================================================================
CCAnchorPointMoveAction::CCAnchorPointMoveAction (KQRiffer& r, int l, ControlPointPtr p, std::pair<int, float> target)
    : CCAction (r, l), point (std::move (p)), oldTickProportion (point->tickProportion), oldValueProportion (point->valueProportion),
      newTickProportion (0.5f), newValueProportion (0.5f), oldCurveType (point->curveType), newCurveType (ControlPoint::curve)
{
    // The target becomes a fraction of the segment to the next point. Between ticks 100 and 200, a
    // target of 130 gives 0.3 and one of 250 is held at 1.
    if (const auto* n = point->next)
    {
        // Equal ticks or values would divide by zero: that axis keeps the middle.
        if (n->tick != point->tick)
            newTickProportion = juce::jlimit (0.0f, 1.0f, (float) (target.first - point->tick) / (float) (n->tick - point->tick));
        // The signed difference also handles falling segments: from 80 to 40, a target of 60 gives
        // -20 / -40 = 0.5.
        if (n->value != point->value)
            newValueProportion = juce::jlimit (0.0f, 1.0f, (target.second - point->value) / (n->value - point->value));
    }
}

void CCAnchorPointMoveAction::doAction (bool undo)
{
    point->tickProportion = undo ? oldTickProportion : newTickProportion;
    point->valueProportion = undo ? oldValueProportion : newValueProportion;
    // Moving the anchor turns the segment into a curve, so the earlier type has to be restored
    // along with the proportions.
    point->curveType = undo ? oldCurveType : newCurveType;
    // The anchor belongs to the segment that starts at this point, so the previous point needs no
    // update here.
    point->update();
    requestRebuild();
}

juce::UndoableAction* CCAnchorPointMoveAction::createCoalescedAction (juce::UndoableAction* next)
{
    return riff_actions::coalesce (*this, next, [] (const CCAnchorPointMoveAction& a, const CCAnchorPointMoveAction& b) { return a.point == b.point; },
                                   [] (CCAnchorPointMoveAction& merged, const CCAnchorPointMoveAction& first)
                                   {
                                       merged.oldTickProportion = first.oldTickProportion;
                                       merged.oldValueProportion = first.oldValueProportion;
                                       // The later action already found the type set to curve;
                                       // without the first action's type, undoing the merged drag
                                       // would leave the segment curved.
                                       merged.oldCurveType = first.oldCurveType;
                                   });
}

//==============================================================================
CCCurveAddAction::CCCurveAddAction (KQRiffer& r, int l, int curveType, int lastCurveType, const std::vector<std::pair<int, float>>& shape)
    : CCAction (r, l)
{
    // The points are made once, so a redo inserts the same objects. Of four shape points, the
    // first three take curveType and the fourth takes lastCurveType, because its segment leads out
    // of the drawn shape.
    for (size_t i = 0; i < shape.size(); ++i)
        points.push_back (r.makeControlPoint (l, shape[i].first, shape[i].second, i + 1 == shape.size() ? lastCurveType : curveType));
}

void CCCurveAddAction::doAction (bool undo)
{
    // Undo takes out exactly the points the curve added, never points that were there before it.
    for (const auto& p : points)
    {
        if (undo)
            controller().removePoint (p);
        else
            controller().insertPoint (p);
    }
    requestRebuild();
}

//==============================================================================
CCPointsTickChangeAction::CCPointsTickChangeAction (KQRiffer& r, int l, ControlPointList p, int delta)
    : CCAction (r, l), points (std::move (p))
{
    // oldValues and newValues run parallel to points; doAction relies on equal indices.
    for (const auto& q : points)
    {
        oldValues.push_back (q->tick);
        newValues.push_back (q->tick + delta);
    }
}

CCPointsTickChangeAction::CCPointsTickChangeAction (KQRiffer& r, int l, ControlPointList p, int numerator, int denominator)
    : CCAction (r, l), points (std::move (p))
{
    for (const auto& q : points)
    {
        oldValues.push_back (q->tick);
        // Stretches the absolute tick, measured from 0, with a 64-bit product so the
        // multiplication does not overflow. The division truncates: 100 * 2 / 3 gives 66, and the
        // inverse ratio would return 99, which is why undo uses the saved ticks.
        newValues.push_back (denominator != 0 ? (int) ((std::int64_t) numerator * q->tick / denominator) : q->tick);
    }
}

void CCPointsTickChangeAction::doAction (bool undo)
{
    const auto& ticks = undo ? oldValues : newValues;
    auto& c = controller();
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i]->tick != ticks[i])
            repositionPoint (c, points[i], ticks[i]);
    // A second pass, since a point's neighbours may still change while the others are being moved.
    for (const auto& p : points)
        updateAround (*p);
    requestRebuild();
}

juce::UndoableAction* CCPointsTickChangeAction::createCoalescedAction (juce::UndoableAction* next)
{
    return riff_actions::coalesce (*this, next, samePoints<CCPointsTickChangeAction>,
                                   [] (CCPointsTickChangeAction& merged, const CCPointsTickChangeAction& first) { merged.oldValues = first.oldValues; });
}

//==============================================================================
CCPointsValueChangeAction::CCPointsValueChangeAction (KQRiffer& r, int l, ControlPointList p, float delta)
    : CCAction (r, l), points (std::move (p))
{
    for (const auto& q : points)
    {
        oldValues.push_back (q->value);
        // Each point is clamped by itself, so a selection pushed against a limit flattens there.
        // Undo needs the stored values, as subtracting delta would not bring back the clamped
        // ones.
        newValues.push_back (controller().clampToRange (q->value + delta));
    }
}

void CCPointsValueChangeAction::doAction (bool undo)
{
    const auto& values = undo ? oldValues : newValues;
    for (size_t i = 0; i < points.size(); ++i)
    {
        points[i]->value = values[i];
        // One pass is enough: a segment is recomputed when its start point changes and again when
        // its end point does, so its last update sees both new values.
        updateAround (*points[i]);
    }
    requestRebuild();
}

juce::UndoableAction* CCPointsValueChangeAction::createCoalescedAction (juce::UndoableAction* next)
{
    return riff_actions::coalesce (*this, next, samePoints<CCPointsValueChangeAction>,
                                   [] (CCPointsValueChangeAction& merged, const CCPointsValueChangeAction& first) { merged.oldValues = first.oldValues; });
}

//==============================================================================
CCPointsValueResetAction::CCPointsValueResetAction (KQRiffer& r, int l, const ControlPointList& list) : CCAction (r, l)
{
    for (const auto& q : list)
        if (q->value != 0.0f)
        {
            // Pushed together with its old value, so both lists stay aligned after the filtering.
            points.push_back (q);
            oldValues.push_back (q->value);
        }
}

void CCPointsValueResetAction::doAction (bool undo)
{
    for (size_t i = 0; i < points.size(); ++i)
    {
        // A lane whose range does not contain 0 gets the nearest value its range allows.
        points[i]->value = undo ? oldValues[i] : controller().clampToRange (0.0f);
        updateAround (*points[i]);
    }
    requestRebuild();
}

//==============================================================================
CCPointsCurveChangeAction::CCPointsCurveChangeAction (KQRiffer& r, int l, ControlPointList p, int curveType)
    : CCAction (r, l), points (std::move (p)), newValue (curveType)
{
    for (const auto& q : points)
        oldValues.push_back (q->curveType);
}

void CCPointsCurveChangeAction::doAction (bool undo)
{
    for (size_t i = 0; i < points.size(); ++i)
    {
        points[i]->curveType = undo ? oldValues[i] : newValue;
        // The curve type shapes only the segment that starts at the point, so the previous point
        // stays as it is.
        points[i]->update();
    }
    requestRebuild();
}
