#pragma once

// Undo actions on the riff as a whole: its settings (tempo, metre, host sync, measures, key, the tuning of one
// string), which call a function the edit command supplies with the value to apply or restore, and the
// replacement of the whole riff (new, cleared, loaded), which keeps a snapshot of the content.

#include "riffer/KQMidiMessageSequence.h"
#include "riffer/RiffContent.h"
#include "riffer/RiffGroupActions.h"

#include <functional>
#include <optional>

/** A setting of the riff: `apply` gets the value of the side being restored. */
template <typename Value>
class RiffSettingAction : public RiffAction
{
public:
    RiffSettingAction (KQRiffer& r, Value oldV, Value newV, std::function<void (Value)> fn,
                       std::optional<RiffPart> rebuildPart, bool merges)
        : RiffAction (r, TickRange::emptyRange()), oldValue (oldV), newValue (newV), apply (std::move (fn)), part (rebuildPart), coalesces (merges)
    {
    }
    void doAction (bool undo) override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override;

    Value oldValue, newValue;
    std::function<void (Value)> apply;
    /** The generator part rebuilt afterwards (tempo, metre or both), if any. */
    std::optional<RiffPart> part;
    bool coalesces;
};

/** Tempo (merging), sync state, measures (merging). */
using ChangeRifferTempoAction = RiffSettingAction<float>;
using ChangeRifferSyncStateAction = RiffSettingAction<bool>;
using ChangeRifferMeasuresAction = RiffSettingAction<int>;
/** numerator * 100 + denominator would lose nothing, but a pair reads better. */
using ChangeRifferTimeSignatureAction = RiffSettingAction<std::pair<int, int>>;

/** The key: a note action over the whole riff, since a transposition to the key follows in its entry. */
class ChangeRifferKeyAction : public NoteMoveActionBase
{
public:
    ChangeRifferKeyAction (KQRiffer& riffer, int key, std::function<void (int)> apply);
    void doAction (bool undo) override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override;

    int newValue, oldValue;
    std::function<void (int)> apply;
};

/** A string's tuning offset; notes whose pitch would leave 38..77 move their fret to stay inside. */
class TunerChangeAction : public RiffAction
{
public:
    TunerChangeAction (KQRiffer& riffer, int stringIndex, int oldOffset, int newOffset, std::function<void (int)> apply);
    void doAction (bool undo) override;

    int oldValue, newValue;
    std::function<void (int)> apply;
    int stringIndex;
    RiffNoteList notes;
    std::vector<int> oldValues, newValues;
};

/** New (kind 0), clear (1) or load (2): perform puts in the defaults, an empty riff or `loaded`; undo puts
    back the snapshot. */
class WholeRiffAction : public NoteMoveActionBase
{
public:
    enum Kind { newRiff, clearRiff, loadRiff };
    WholeRiffAction (KQRiffer& riffer, Kind kind, TickRange range, std::function<void()> apply, const RiffContent* loaded = nullptr);
    void doAction (bool undo) override;

    Kind kind;
    RiffContent snapshot;
    RiffContent loaded;
    std::function<void()> apply;
};
