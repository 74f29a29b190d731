#pragma once

// Undo actions on the chord lane: adding and deleting blocks, moving one block, scaling the times of several,
// changing a block's begin, end or one part of its chord, and replacing its whole chord. They never touch a
// note, report no tick range and end by having the chord markers rebuilt.

#include "riffer/RiffChord.h"
#include "riffer/RiffNoteActions.h"

#include <utility>
#include <vector>

using ChordBlockList = std::vector<ChordBlockPtr>;

class ChordAction : public RiffAction
{
public:
    explicit ChordAction (KQRiffer& r) noexcept : RiffAction (r, TickRange::emptyRange()) {}
    void requestRebuild() const;
};

class ChordBlockAddOrDeleteAction : public ChordAction
{
public:
    ChordBlockAddOrDeleteAction (KQRiffer& riffer, ChordBlockPtr block, bool isAdd);
    void doAction (bool undo) override;

    ChordBlockPtr block;
    bool isAdd;
};

/** Deletes the blocks (taken over); undo puts the same objects back. */
class GroupChordBlockAddOrDeleteAction : public ChordAction
{
public:
    GroupChordBlockAddOrDeleteAction (KQRiffer& riffer, ChordBlockList blocks);
    void doAction (bool undo) override;

    ChordBlockList blocks;
    bool isAdd = false;
};

class ChordBlockMoveAction : public ChordAction
{
public:
    ChordBlockMoveAction (KQRiffer& riffer, ChordBlockPtr block, int delta);
    void doAction (bool undo) override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override;

    ChordBlockPtr block;
    std::pair<int, int> oldTimes, newTimes;
};

/** Time stretch of blocks by numerator / denominator; a zero denominator leaves them. */
class GroupChordBlockMoveAction : public ChordAction
{
public:
    GroupChordBlockMoveAction (KQRiffer& riffer, ChordBlockList blocks, int numerator, int denominator);
    void doAction (bool undo) override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override;

    ChordBlockList blocks;
    std::vector<std::pair<int, int>> oldTimes, newTimes;
};

/** 0 base, 1 root, 2 extension, 3 alteration, 4 bass, 5 begin, 6 end; any other code writes nothing. */
class ChordBlockPropertyChangeAction : public ChordAction
{
public:
    ChordBlockPropertyChangeAction (KQRiffer& riffer, ChordBlockPtr block, int property, int newValue);
    void doAction (bool undo) override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override;

    ChordBlockPtr block;
    int property, oldValue, newValue;
};

/** The whole chord, its pitch-class set included, so that undo gives back exactly the chord there was. */
class ChordUpdateAction : public ChordAction
{
public:
    ChordUpdateAction (KQRiffer& riffer, ChordBlockPtr block, const RiffChord& newChord);
    void doAction (bool undo) override;

    ChordBlockPtr block;
    RiffChord oldChord, newChord;
};
