/*
 * Undoable edits of chord blocks: adding and deleting, moving, scaling in time, changing one field
 * and replacing a chord. Each action holds shared pointers to its blocks and the state before and
 * after, so doAction writes one of the two instead of computing a reverse step. Changes of
 * position are followed by a new sort of the lane, and each doAction ends by marking the chords
 * dirty. Consecutive moves or field changes of the same target can merge into one undo step.
 */
#include "riffer/RiffChordActions.h"

#include "riffer/KQRiffer.h"

#include <algorithm>

void ChordAction::requestRebuild() const { riffer->markChordsDirty(); }

ChordBlockAddOrDeleteAction::ChordBlockAddOrDeleteAction (KQRiffer& r, ChordBlockPtr b, bool add) : ChordAction (r), block (std::move (b)), isAdd (add) {}

void ChordBlockAddOrDeleteAction::doAction (bool undo)
{
    // Doing an add and undoing a delete both insert; the other two cases remove. The action's own
    // pointer keeps a removed block alive, so the same object returns.
    if (undo != isAdd)
        riffer->getContent().addChordBlock (block);
    else
        riffer->getContent().removeChordBlock (block.get());
    requestRebuild();
}

GroupChordBlockAddOrDeleteAction::GroupChordBlockAddOrDeleteAction (KQRiffer& r, ChordBlockList list) : ChordAction (r), blocks (std::move (list)) {}

void GroupChordBlockAddOrDeleteAction::doAction (bool undo)
{
    for (const auto& b : blocks)
    {
        if (undo != isAdd)
            riffer->getContent().addChordBlock (b);
        else
            riffer->getContent().removeChordBlock (b.get());
    }
    // Requested once, after the last block, so the whole group is one change.
    requestRebuild();
}

//==============================================================================
ChordBlockMoveAction::ChordBlockMoveAction (KQRiffer& r, ChordBlockPtr b, int delta)
    : ChordAction (r), block (std::move (b)), oldTimes (block->begin, std::max (block->begin, block->end)),
      newTimes (block->begin + delta, std::max (block->begin + delta, block->end + delta))
{
}

void ChordBlockMoveAction::doAction (bool undo)
{
    // Both ranges were fixed at construction, so doing, undoing and doing again cannot add the
    // delta twice.
    const auto& t = undo ? oldTimes : newTimes;
    block->begin = t.first;
    block->end = t.second;
    // The sort has to follow the write, since a moved block may have passed its neighbours.
    riffer->getContent().sortChordBlocks();
    requestRebuild();
}

juce::UndoableAction* ChordBlockMoveAction::createCoalescedAction (juce::UndoableAction* next)
{
    // The merged action takes the first one's old range: after moves from 0 to 120 and from 120 to
    // 240, one undo returns the block to 0.
    return riff_actions::coalesce (*this, next, [] (const ChordBlockMoveAction& a, const ChordBlockMoveAction& b) { return a.block == b.block; },
                                   [] (ChordBlockMoveAction& merged, const ChordBlockMoveAction& first) { merged.oldTimes = first.oldTimes; });
}

// Scales times about tick 0 by numerator / denominator: 3 / 2 turns 480..960 into 720..1440.
GroupChordBlockMoveAction::GroupChordBlockMoveAction (KQRiffer& r, ChordBlockList list, int numerator, int denominator)
    : ChordAction (r), blocks (std::move (list))
{
    for (const auto& b : blocks)
    {
        oldTimes.push_back ({ b->begin, std::max (b->begin, b->end) });
        // A zero denominator keeps the old times. It still adds an entry, because doAction pairs
        // blocks and times by index.
        if (denominator == 0)
        {
            newTimes.push_back (oldTimes.back());
            continue;
        }
        // The product is formed in 64 bits, as 100000 * 30000 already exceeds an int. Division
        // cuts off the fraction: a third of 100 is 33, and three times that is 99, which is why
        // undo uses the stored times.
        const int nb = (int) ((std::int64_t) numerator * b->begin / denominator);
        newTimes.push_back ({ nb, std::max (nb, (int) ((std::int64_t) numerator * b->end / denominator)) });
    }
}

void GroupChordBlockMoveAction::doAction (bool undo)
{
    const auto& times = undo ? oldTimes : newTimes;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        blocks[i]->begin = times[i].first;
        blocks[i]->end = times[i].second;
    }
    // Sorted after the loop, once all blocks have their final times.
    riffer->getContent().sortChordBlocks();
    requestRebuild();
}

juce::UndoableAction* GroupChordBlockMoveAction::createCoalescedAction (juce::UndoableAction* next)
{
    // Merges only when both actions hold the same blocks in the same order, since the old times
    // taken over belong to them by index.
    return riff_actions::coalesce (*this, next, [] (const GroupChordBlockMoveAction& a, const GroupChordBlockMoveAction& b) { return a.blocks == b.blocks; },
                                   [] (GroupChordBlockMoveAction& merged, const GroupChordBlockMoveAction& first) { merged.oldTimes = first.oldTimes; });
}

//==============================================================================
namespace
{
// Null for an unknown number tells the caller to write nothing.
std::int32_t* chordBlockField (ChordBlock& block, int property) noexcept
{
    switch (property)
    {
        case 0: return &block.chord.base;
        case 1: return &block.chord.root;
        case 2: return &block.chord.extension;
        case 3: return &block.chord.alteration;
        case 4: return &block.chord.bass;
        case 5: return &block.begin;
        case 6: return &block.end;
        default: return nullptr;
    }
}
} // namespace

// The old value is read through block because b has been emptied by the move. The code counts as
// in ChordBlock::getProperty.
ChordBlockPropertyChangeAction::ChordBlockPropertyChangeAction (KQRiffer& r, ChordBlockPtr b, int code, int value)
    : ChordAction (r), block (std::move (b)), property (code), oldValue (block->getProperty (code)), newValue (value)
{
}

void ChordBlockPropertyChangeAction::doAction (bool undo)
{
    if (auto* field = chordBlockField (*block, property))
    {
        *field = undo ? oldValue : newValue;
        // Code 5 is the begin; a new end or chord field does not call for a new order.
        if (property == 5)
            riffer->getContent().sortChordBlocks();
    }
    requestRebuild();
}

juce::UndoableAction* ChordBlockPropertyChangeAction::createCoalescedAction (juce::UndoableAction* next)
{
    // The property must match as well, so a change of begin and a change of end stay separate undo
    // steps.
    return riff_actions::coalesce (
        *this, next, [] (const ChordBlockPropertyChangeAction& a, const ChordBlockPropertyChangeAction& b) { return a.block == b.block && a.property == b.property; },
        [] (ChordBlockPropertyChangeAction& merged, const ChordBlockPropertyChangeAction& first) { merged.oldValue = first.oldValue; });
}

ChordUpdateAction::ChordUpdateAction (KQRiffer& r, ChordBlockPtr b, const RiffChord& chord)
    : ChordAction (r), block (std::move (b)), oldChord (block->chord), newChord (chord)
{
}

// Replaces the chord as a whole, so kind, notes, pitch classes and parts stay in agreement. The
// block's range is untouched, hence no sort.
void ChordUpdateAction::doAction (bool undo)
{
    block->chord = undo ? oldChord : newChord;
    requestRebuild();
}
