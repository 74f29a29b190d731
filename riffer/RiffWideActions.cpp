/*
 * Performs and reverts edits to riff settings, one string's tuning or the whole content. An action
 * gathers the old and new state when it is built, so it must be created before the riff changes;
 * doAction then only picks a side by its undo flag. Key and tuning write straight to the riffer
 * when no callback is supplied. Setting and key actions can merge with a following one, while the
 * other kinds refresh what depends on them at the end of doAction.
 */
#include "riffer/RiffWideActions.h"

#include "riffer/KQRiffer.h"

template <typename Value>
void RiffSettingAction<Value>::doAction (bool undo)
{
    if (apply)
        apply (undo ? oldValue : newValue);
    if (part)
        riffer->markDirty (*part);
}

template <typename Value>
juce::UndoableAction* RiffSettingAction<Value>::createCoalescedAction (juce::UndoableAction* next)
{
    if (! coalesces)
        return nullptr;
    // The merged action takes the earlier old value: tempo 120 to 121 followed by 121 to 125
    // undoes in one step to 120. Actions for different parts stay apart, since an action can mark
    // one part at most.
    return riff_actions::coalesce (*this, next, [] (const RiffSettingAction& a, const RiffSettingAction& b) { return a.part == b.part && b.coalesces; },
                                   [] (RiffSettingAction& merged, const RiffSettingAction& first) { merged.oldValue = first.oldValue; });
}

// The member bodies live in this source file, so a setting with a new value type needs its own
// instantiation here to link.
template class RiffSettingAction<float>;
template class RiffSettingAction<bool>;
template class RiffSettingAction<int>;
template class RiffSettingAction<std::pair<int, int>>;

//==============================================================================
ChangeRifferKeyAction::ChangeRifferKeyAction (KQRiffer& r, int key, std::function<void (int)> fn)
    : NoteMoveActionBase (r, {}), newValue (key), oldValue (r.getContent().keyIndex), apply (std::move (fn))
{
    const int length = r.getContent().getLengthInTicks();
    range = { 0, length < 1 ? 0 : length };
}

void ChangeRifferKeyAction::doAction (bool undo)
{
    const int v = undo ? oldValue : newValue;
    if (apply)
        apply (v);
    else
        riffer->getContent().keyIndex = v;
}

juce::UndoableAction* ChangeRifferKeyAction::createCoalescedAction (juce::UndoableAction* next)
{
    return riff_actions::coalesce (*this, next, [] (const ChangeRifferKeyAction&, const ChangeRifferKeyAction&) { return true; },
                                   [] (ChangeRifferKeyAction& merged, const ChangeRifferKeyAction& first) { merged.oldValue = first.oldValue; });
}

//==============================================================================
namespace
{
constexpr int defaultOpenNotes[kRiffStringCount] { 40, 45, 50, 55 };
}

TunerChangeAction::TunerChangeAction (KQRiffer& r, int s, int oldOffset, int newOffset, std::function<void (int)> fn)
    : RiffAction (r, TickRange::emptyRange()), oldValue (oldOffset), newValue (newOffset), apply (std::move (fn)),
      stringIndex (juce::jlimit (0, kRiffStringCount - 1, s))
{
    // Works out the fret corrections for the new offset in advance; no note is touched before
    // doAction.
    const int n = defaultOpenNotes[stringIndex] + newOffset;
    for (const auto& note : r.getContent().getLane (kRiffFirstStringLane + stringIndex).getNotes())
    {
        if (note->getProperty (RiffNoteProperty::articulation) == 2)
            continue;
        const int f = note->getProperty (RiffNoteProperty::fret);
        if (n + f >= 38 && n + f <= 77)
            continue;
        // Moves the fret just far enough to reach the nearer limit. String 0 with offset -4 has n
        // = 36, so fret 0 becomes 2 (note 38); string 3 with offset 2 has n = 57, so fret 22
        // becomes 20 (note 77).
        const int nf = n + f >= 78 ? 77 - n : 38 - n;
        if (nf != f)
        {
            notes.push_back (note);
            oldValues.push_back (f);
            newValues.push_back (nf);
        }
    }
}

void TunerChangeAction::doAction (bool undo)
{
    const int v = undo ? oldValue : newValue;
    if (apply)
        apply (v);
    else
        riffer->setOpenStringPitch (stringIndex, defaultOpenNotes[stringIndex] + v);
    // The three lists run in parallel: entry i holds a note, its fret before and its fret after.
    for (size_t i = 0; i < notes.size(); ++i)
        notes[i]->propertyRef (RiffNoteProperty::fret) = undo ? oldValues[i] : newValues[i];
    riffer->getContent().retuneString (*riffer, stringIndex);
}

//==============================================================================
WholeRiffAction::WholeRiffAction (KQRiffer& r, Kind k, TickRange affected, std::function<void()> fn, const RiffContent* newContent)
    : NoteMoveActionBase (r, affected), kind (k), snapshot (r.getContent()), apply (std::move (fn))
{
    if (newContent != nullptr)
        loaded = *newContent;
}

void WholeRiffAction::doAction (bool undo)
{
    auto& content = riffer->getContent();
    if (undo)
    {
        content.assign (snapshot);
        content.getVelocityLane().rebuildItems (content);
    }
    else if (kind == loadRiff)
    {
        content.assign (loaded);
        content.getVelocityLane().rebuildItems (content);
    }
    else
    {
        // A new riff also resets the settings to their defaults, while clearing removes the
        // elements and leaves the settings alone.
        if (kind == newRiff)
            content.setDefaults();
        content.clearElements();
    }
    if (apply)
        apply();
    riffer->markDirty (RiffPart::everything);
}
