#pragma once

// Undo actions on the control points of one controller lane (-1 velocity, 0 pitch bend, 1 + n controller n):
// adding, deleting, moving points and anchors, drawing a curve, moving points in time, changing or resetting
// values and the curve type. Each ends by queueing a rebuild of its lane. None reports a tick range.

#include "riffer/ControllerLanes.h"
#include "riffer/RiffNoteActions.h"

#include <utility>
#include <vector>

using ControlPointList = std::vector<ControlPointPtr>;

/** The base of the point actions: the lane, and the rebuild request every action ends with. */
class CCAction : public RiffAction
{
public:
    CCAction (KQRiffer& r, int laneIndex) noexcept : RiffAction (r, TickRange::emptyRange()), lane (laneIndex) {}

    MidiController& controller() const;
    /** Recomputes the anchors of the point and of its previous point (whose segment ends at it). */
    static void updateAround (ControlPoint& point) noexcept;
    void requestRebuild() const;

    int lane;
};

class CCPointAddAction : public CCAction
{
public:
    CCPointAddAction (KQRiffer& riffer, int lane, ControlPointPtr point, bool add = true);
    void doAction (bool undo) override;

    ControlPointPtr point;
    bool adds;
};

class CCPointsDelAction : public CCAction
{
public:
    CCPointsDelAction (KQRiffer& riffer, int lane, ControlPointList points);
    void doAction (bool undo) override;

    ControlPointList points;
};

class CCPointMoveAction : public CCAction
{
public:
    CCPointMoveAction (KQRiffer& riffer, int lane, ControlPointPtr point, std::pair<int, float> target);
    void doAction (bool undo) override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override;

    ControlPointPtr point;
    std::pair<int, float> newPosition, oldPosition;
};

class CCAnchorPointMoveAction : public CCAction
{
public:
    /** A point with no next point, or a next point of the same tick or value, takes 0.5 on that axis. */
    CCAnchorPointMoveAction (KQRiffer& riffer, int lane, ControlPointPtr point, std::pair<int, float> target);
    void doAction (bool undo) override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override;

    ControlPointPtr point;
    float oldTickProportion, oldValueProportion, newTickProportion, newValueProportion;
    int oldCurveType, newCurveType;
};

class CCCurveAddAction : public CCAction
{
public:
    CCCurveAddAction (KQRiffer& riffer, int lane, int curveType, int lastCurveType, const std::vector<std::pair<int, float>>& shape);
    void doAction (bool undo) override;

    ControlPointList points;
};

class CCPointsTickChangeAction : public CCAction
{
public:
    CCPointsTickChangeAction (KQRiffer& riffer, int lane, ControlPointList points, int delta);
    /** Time stretch; a zero denominator leaves the ticks. */
    CCPointsTickChangeAction (KQRiffer& riffer, int lane, ControlPointList points, int numerator, int denominator);
    void doAction (bool undo) override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override;

    ControlPointList points;
    std::vector<int> oldValues, newValues;
};

class CCPointsValueChangeAction : public CCAction
{
public:
    /** value + delta within the lane's range. */
    CCPointsValueChangeAction (KQRiffer& riffer, int lane, ControlPointList points, float delta);
    void doAction (bool undo) override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override;

    ControlPointList points;
    std::vector<float> oldValues, newValues;
};

class CCPointsValueResetAction : public CCAction
{
public:
    /** Keeps only the points whose value is not 0. */
    CCPointsValueResetAction (KQRiffer& riffer, int lane, const ControlPointList& points);
    void doAction (bool undo) override;

    ControlPointList points;
    std::vector<float> oldValues;
};

class CCPointsCurveChangeAction : public CCAction
{
public:
    CCPointsCurveChangeAction (KQRiffer& riffer, int lane, ControlPointList points, int curveType);
    void doAction (bool undo) override;

    ControlPointList points;
    int newValue;
    /** Each point's own type, so that an undo gives back a mixed selection as it was. */
    std::vector<int> oldValues;
};
