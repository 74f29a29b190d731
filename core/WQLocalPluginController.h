#pragma once

#include "core/base/KQPluginController.h"

#include <atomic>
#include <cstdint>
#include <vector>

class KQSampleRegion;
class ZUNParameterList;

/** Control events the parameter dispatcher posts for the audio thread besides the instrument's kinds and
    the tab transport commands; the block-end drain hands them to the parameter list's applyControlEvent. */
namespace ZUNControlEvent
{
/** The tab player moves to the track given in `note`. */
inline constexpr std::int32_t tabSelectTrack = 100;
/** The tab player takes "T-Sync Toggle" as it is now. */
inline constexpr std::int32_t tabTempoSync = 101;
/** Every active voice takes the hold pedal as it is now. */
inline constexpr std::int32_t holdPedalUpdate = 102;
} // namespace ZUNControlEvent

/** The processor's objects that the controller reaches. The processor implements it over its instrument,
    the control module's tab player and the keyboard state. */
class KQControllerLinks
{
public:
    virtual ~KQControllerLinks() = default;

    /** The instrument's processEvent: `scratch` is a fresh event that the call may overwrite. Audio thread. */
    virtual void processEvent (KQInstrumentEvent& scratch, const UiMidiMessage& message) noexcept = 0;
    /** The instrument's dispatchEvent. Audio thread. */
    virtual void dispatchEvent (KQInstrumentEvent& event) noexcept = 0;
    /** The tab player's transport command (types 18 to 26). Audio thread. */
    virtual void handleTransportCommand (const KQInstrumentEvent& event) noexcept = 0;

    /** The keyboard state's colour mode synchronisation with the control module. Message thread. */
    virtual void syncKeyboardMode() = 0;
    /** The region of the note the instrument started last, or null. Message thread. */
    virtual const KQSampleRegion* getLastStartedRegion() = 0;
    /** What the processor does on every tick of the controller's timer. Message thread. */
    virtual void messageThreadTick() {}
};

/** The product's controller: drains the audio-bound queues at the end of every block, keeps the list of lit
    notes, delivers editor update codes and refreshes the bound widgets every 100 ms. */
class WQLocalPluginController : public KQPluginController
{
public:
    /** The most items of one queue taken in one block or one delivery; the rest wait, in order, for the
        next, so a poster that never stops cannot hold the audio thread. */
    static constexpr int kMaxItemsPerDrain = 4096;
    /** Lit notes kept at most; a note beyond it pushes out the oldest. */
    static constexpr size_t kMaxActiveNotes = 256;

    /** Message thread; allocates. */
    explicit WQLocalPluginController (juce::AudioProcessor* processor);
    ~WQLocalPluginController() override;

    /** The parameter list (widget refresh, values and saved settings the codes read) and the processor's
        objects; either may be null. Message thread, before audio runs. */
    void attach (ZUNParameterList* list, KQControllerLinks* links) noexcept;

    /** Every queued user-interface MIDI message through the instrument, then every queued control event to
        the instrument, the tab player or (the dispatcher's own kinds) the list's tab player and instrument;
        other event types are dropped. Audio thread, the last step of processBlock; no allocation, no lock
        but the queues' and the task list's spin locks. */
    void processBlockEnd() override;

    /** Refreshes the bound widgets whose parameter changed, tells the host of the values the audio thread
        set, gives the processor its tick, then applies a voice count that had to wait (it suspends
        processing). Message thread. */
    void timerWork() override;

    /** Applies the queued note-display events to the lit notes, then delivers the queued codes in
        posting order. Message thread. */
    void handleAsyncUpdate() override;

    /** One code to the attached editor; nothing without an editor or outside 0 to 24. Message thread. */
    void handleUpdateCode (EditorUpdateCode code);

    /** Message thread. */
    const std::vector<KQInstrumentEvent>& getActiveNotes() const noexcept { return activeNotes; }

private:
    void applyDisplayEvent (const KQInstrumentEvent& event);

    juce::AudioProcessor* const localProcessor;
    std::atomic<ZUNParameterList*> parameterList { nullptr };
    std::atomic<KQControllerLinks*> processorLinks { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WQLocalPluginController)
};
