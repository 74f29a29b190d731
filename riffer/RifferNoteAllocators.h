#pragma once

// The riffer's note pools and the factories that build ready notes from them. Any thread; each call holds
// one pool's spin lock briefly and allocates only a shared pointer's control block (and a new 64-slot block
// when a pool's last open block fills).

#include "riffer/ElementPool.h"
#include "riffer/RiffElements.h"

#include <memory>

class RifferNoteAllocators
{
public:
    RifferNoteAllocators() = default;

    std::shared_ptr<KQRiffToneNote> newToneNote (int velocity, int offVelocity, int articulation, int begin, int end)
    {
        return toneNotePool.make (velocity, offVelocity, articulation, begin, end);
    }
    /** Pitch index 40, no string. */
    std::shared_ptr<KQRiffLegatoNote> newLegatoNote (int legatoType, int velocity, int begin, int end)
    {
        auto note = legatoNotePool.make (velocity, legatoType, begin, end);
        note->pitchIndex = kRiffLegatoLane;
        note->string = -1;
        return note;
    }
    /** Pitch index 41, no string. */
    std::shared_ptr<KQRiffFXNote> newFXNote (int velocity, int fxArticulation, int begin, int end)
    {
        auto note = fxNotePool.make (velocity, fxArticulation, begin, end);
        note->pitchIndex = kRiffFxLane;
        note->string = -1;
        return note;
    }

    /** Raw slots; the frees are for the shared pointers' deleters and tests only. */
    void* allocateFXNote() { return fxNotePool.allocate(); }
    void* allocateLegatoNote() { return legatoNotePool.allocate(); }
    void* allocateToneNote() { return toneNotePool.allocate(); }
    void freeFXNote (KQRiffFXNote* note) noexcept { fxNotePool.free (note); }
    void freeLegatoNote (KQRiffLegatoNote* note) noexcept { legatoNotePool.free (note); }
    void freeToneNote (KQRiffToneNote* note) noexcept { toneNotePool.free (note); }

    ElementPool<KQRiffFXNote>& getFXNotePool() noexcept { return fxNotePool; }
    ElementPool<KQRiffLegatoNote>& getLegatoNotePool() noexcept { return legatoNotePool; }
    ElementPool<KQRiffToneNote>& getToneNotePool() noexcept { return toneNotePool; }

protected:
    ~RifferNoteAllocators() = default;

private:
    ElementPool<KQRiffFXNote> fxNotePool;
    ElementPool<KQRiffLegatoNote> legatoNotePool;
    ElementPool<KQRiffToneNote> toneNotePool;

    JUCE_DECLARE_NON_COPYABLE (RifferNoteAllocators)
};
