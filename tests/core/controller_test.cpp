// The plug-in controller: the four queues (order, routing at block end, no loss across threads, no
// allocation on the audio side), the lit-note list, the editor update codes and the widget refresh.
#include "core/base/EditorUpdateCodes.h"
#include "core/base/KQAutomationControl.h"
#include "core/WQLocalPluginController.h"
#include "core/ZUNParameterList.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The tag travels in the note field, so a test can recognise an event after it has passed through
// a queue and check its place in the order.
KQInstrumentEvent eventOf (int type, int tag = 0)
{
    KQInstrumentEvent e;
    e.type = type;
    e.note = tag;
    return e;
}

UiMidiMessage noteMessage (int note)
{
    return makeUiNoteMessage (true, note, 100, UiMidiSource::panelButton);
}

/** Records what the block-end drain hands to the instrument and the tab player. */
struct RecordingLinks : KQControllerLinks
{
    // One list for all three routes keeps the order between them visible. A call fills either the
    // event or the message and leaves the other at its defaults.
    struct Call
    {
        std::string kind; // "midi", "dispatch", "transport"
        KQInstrumentEvent event;
        UiMidiMessage message;
    };

    void processEvent (KQInstrumentEvent& scratch, const UiMidiMessage& m) noexcept override
    {
        // The flag latches: one used scratch event turns it false for good. The writes below make
        // the scratch dirty on purpose, so a controller that passed the same event again without
        // resetting it would be caught at the next message.
        scratchWasFresh = scratchWasFresh && scratch.type == KQEventType::none && scratch.note == -1;
        scratch.type = KQEventType::noteOn; // the instrument writes into it
        scratch.note = 99;
        calls.push_back ({ "midi", {}, m });
        // Runs after the call is recorded and while the controller is still draining, which lets a
        // test post new items from inside the drain.
        if (onCall)
            onCall();
    }
    void dispatchEvent (KQInstrumentEvent& e) noexcept override
    {
        calls.push_back ({ "dispatch", e, {} });
        if (onCall)
            onCall();
    }
    void handleTransportCommand (const KQInstrumentEvent& e) noexcept override { calls.push_back ({ "transport", e, {} }); }
    void syncKeyboardMode() override { ++keyboardSyncs; }
    const KQSampleRegion* getLastStartedRegion() override { return region; }

    std::vector<Call> calls;
    bool scratchWasFresh = true;
    int keyboardSyncs = 0;
    const KQSampleRegion* region = nullptr;
    std::function<void()> onCall;
};

/** The editor as the controller sees it: every delivered code with what the controller gathered for it. */
struct FakeEditor : KQEditorUpdateSink
{
    // Holds copies of the facts, with the notes in a vector of their own, so a delivery can still
    // be examined after the controller's lit-note list has moved on.
    struct Delivery
    {
        EditorUpdateCode code = EditorUpdateCode::lowest;
        bool riffPlaying = false, dialogsAlwaysOnTop = false, tooltipsOff = false, canSyncKeyboard = false;
        const KQSampleRegion* region = nullptr;
        std::vector<KQInstrumentEvent> notes;
        std::function<void()> syncKeyboardMode;
    };

    void applyUpdateCode (EditorUpdateCode code, const KQEditorUpdateFacts& f) override
    {
        deliveries.push_back ({ code, f.riffPlaying, f.dialogsAlwaysOnTop, f.tooltipsOff, (bool) f.syncKeyboardMode,
                                f.lastStartedRegion, { f.activeNotes.begin(), f.activeNotes.end() }, f.syncKeyboardMode });
    }

    // Reduces the deliveries to their codes, in order of arrival, for comparison with an expected
    // list.
    std::vector<EditorUpdateCode> codes() const
    {
        std::vector<EditorUpdateCode> c;
        for (const auto& d : deliveries)
            c.push_back (d.code);
        return c;
    }

    std::vector<Delivery> deliveries;
};

using Codes = std::vector<EditorUpdateCode>;

/** Delivers whatever is pending as the message loop would. */
void deliver (WQLocalPluginController& c) { c.handleUpdateNowIfNeeded(); }

using C = EditorUpdateCode;
/** The code the queue carries as `number`, whether or not it names one. */
constexpr EditorUpdateCode codeNumbered (int number) noexcept { return static_cast<EditorUpdateCode> (number); }
} // namespace

//==============================================================================
TEST (ControllerDrain, MidiComesFirstThenControlEventsEachInPostingOrder)
{
    WQLocalPluginController controller (nullptr);
    RecordingLinks links;
    controller.attach (nullptr, &links);

    // The posts alternate between the two queues, control 1, MIDI 2, control 3, MIDI 4, and must
    // come out as 2, 4, 1, 3. The order holds within a queue but not across the two.
    controller.postControlMessage (eventOf (KQEventType::noteOn, 1));
    controller.postUiMidiMessage (noteMessage (2));
    controller.postControlMessage (eventOf (KQEventType::noteOff, 3));
    controller.postUiMidiMessage (noteMessage (4));
    controller.processBlockEnd();

    // Fatal on failure, since the lines below index four calls.
    ASSERT_EQ (links.calls.size(), 4u);
    EXPECT_EQ (links.calls[0].kind, "midi");
    EXPECT_EQ (links.calls[0].message.data1, 2);
    EXPECT_EQ (links.calls[1].kind, "midi");
    EXPECT_EQ (links.calls[1].message.data1, 4);
    EXPECT_EQ (links.calls[2].kind, "dispatch");
    EXPECT_EQ (links.calls[2].event.note, 1);
    EXPECT_EQ (links.calls[3].kind, "dispatch");
    EXPECT_EQ (links.calls[3].event.type, KQEventType::noteOff);
    EXPECT_TRUE (links.scratchWasFresh) << "every message gets a fresh scratch event";
    EXPECT_EQ (controller.getNumPendingControlEvents() + controller.getNumPendingUiMidiMessages(), 0u);

    links.calls.clear();
    controller.processBlockEnd();
    EXPECT_TRUE (links.calls.empty()) << "empty queues: nothing happens";
}

TEST (ControllerDrain, EventTypesGoToTheInstrumentTheTabPlayerOrNowhere)
{
    struct Case
    {
        int type;
        const char* route; // "" for dropped
    };
    // Types 0, 1, 3, 4 and 5 reach the instrument and 18, 20, 21 and 26 the tab player. The other
    // entries probe the gaps between these groups and values far outside them, which must be
    // dropped without a call.
    const Case cases[] = { { 0, "dispatch" },  { 1, "dispatch" },   { 2, "" },           { 3, "dispatch" },
                           { 4, "dispatch" },  { 5, "dispatch" },   { 6, "" },           { 12, "" },
                           { 17, "" },         { 18, "transport" }, { 20, "transport" }, { 21, "transport" },
                           { 26, "transport" }, { 27, "" },         { 30, "" },          { -1, "" },
                           { 1000, "" } };

    WQLocalPluginController controller (nullptr);
    RecordingLinks links;
    controller.attach (nullptr, &links);

    for (const auto& c : cases)
    {
        links.calls.clear();
        // The seek fields get values of their own so that the checks below can show the event
        // arrives with its contents unchanged, whichever route it takes.
        auto e = eventOf (c.type, 7);
        e.seekMeasure = 12;
        e.seekBeat = 3;
        // Posting and draining one type at a time ties each recorded call, or its absence, to that
        // type.
        controller.postControlMessage (e);
        controller.processBlockEnd();

        if (*c.route == 0)
        {
            EXPECT_TRUE (links.calls.empty()) << "type " << c.type;
            continue;
        }
        ASSERT_EQ (links.calls.size(), 1u) << "type " << c.type;
        EXPECT_EQ (links.calls[0].kind, c.route) << "type " << c.type;
        EXPECT_EQ (links.calls[0].event.type, c.type);
        EXPECT_EQ (links.calls[0].event.seekMeasure, 12);
        EXPECT_EQ (links.calls[0].event.seekBeat, 3);
    }
}

TEST (ControllerDrain, ANoteOnAndItsNoteOffQueuedTogetherAreBothPlayedNoteOnFirst)
{
    WQLocalPluginController controller (nullptr);
    RecordingLinks links;
    controller.attach (nullptr, &links);

    // Both messages for key 40 wait in the queue before a single block end, as with a click
    // shorter than a block. Neither may cancel the other, and the note-on must come out first or
    // the note would be left sounding.
    controller.postUiMidiMessage (makeUiNoteMessage (true, 40, 90, UiMidiSource::pianoKey));
    controller.postUiMidiMessage (makeUiNoteMessage (false, 40, 0, UiMidiSource::pianoKey));
    controller.processBlockEnd();

    ASSERT_EQ (links.calls.size(), 2u);
    EXPECT_EQ (links.calls[0].message.status, 0x90);
    EXPECT_EQ (links.calls[0].message.samplePosition, 0);
    EXPECT_EQ (links.calls[1].message.status, 0x80);
    EXPECT_EQ (links.calls[1].message.reserved1, -1);
    EXPECT_EQ (links.calls[1].message.byteCount, 3);
}

TEST (ControllerDrain, ItemsPostedWhileDrainingAreTakenInTheSameDrain)
{
    WQLocalPluginController controller (nullptr);
    RecordingLinks links;
    controller.attach (nullptr, &links);

    int posted = 0;
    // The first three calls post tags 101, 102 and 103, and the fourth finds the counter at 3 and
    // posts nothing. With the event tagged 100 that makes four calls, all from the one
    // processBlockEnd below.
    links.onCall = [&] {
        if (posted++ < 3)
            controller.postControlMessage (eventOf (KQEventType::noteOn, 100 + posted));
    };
    controller.postControlMessage (eventOf (KQEventType::noteOn, 100));
    controller.processBlockEnd();

    ASSERT_EQ (links.calls.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (links.calls[(size_t) i].event.note, 100 + i);
}

TEST (ControllerDrain, APosterThatNeverStopsCannotHoldTheBlockForever)
{
    WQLocalPluginController controller (nullptr);
    RecordingLinks links;
    controller.attach (nullptr, &links);
    // Each dispatch posts a successor, so the queue is never empty when the controller looks
    // again. Only the limit of kMaxItemsPerDrain ends the drain, and the event posted by the last
    // call is the one left pending.
    links.onCall = [&] { controller.postControlMessage (eventOf (KQEventType::noteOn)); };

    controller.postControlMessage (eventOf (KQEventType::noteOn));
    controller.processBlockEnd();
    EXPECT_EQ (links.calls.size(), (size_t) WQLocalPluginController::kMaxItemsPerDrain);
    EXPECT_EQ (controller.getNumPendingControlEvents(), 1u) << "the rest waits for the next block";
}

//==============================================================================
TEST (ControllerQueues, NothingIsLostOrReorderedBetweenAPosterAndTheAudioThread)
{
    constexpr int kCount = 20000;
    WQLocalPluginController controller (nullptr);

    // Each item carries its serial number, which must equal the count of items seen so far on its
    // queue. A lost, doubled or swapped item breaks that equality, and inOrder then stays false.
    struct Checker : KQControllerLinks
    {
        void processEvent (KQInstrumentEvent&, const UiMidiMessage& m) noexcept override
        {
            inOrder = inOrder && m.samplePosition == midiSeen;
            ++midiSeen;
        }
        void dispatchEvent (KQInstrumentEvent& e) noexcept override
        {
            inOrder = inOrder && e.note == eventsSeen;
            ++eventsSeen;
        }
        void handleTransportCommand (const KQInstrumentEvent&) noexcept override {}
        void syncKeyboardMode() override {}
        const KQSampleRegion* getLastStartedRegion() override { return nullptr; }
        std::atomic<int> midiSeen { 0 }, eventsSeen { 0 };
        std::atomic<bool> inOrder { true };
    } links;
    controller.attach (nullptr, &links);

    std::thread audio ([&] {
        // Marks this thread as the audio side for as long as the scope lives. The posting thread
        // has no such scope, so its queues may grow when it runs ahead of the drain.
        const KQPluginController::RealtimeScope realtime;
        while (links.midiSeen < kCount || links.eventsSeen < kCount)
            controller.processBlockEnd();
    });

    for (int i = 0; i < kCount; ++i)
    {
        controller.postControlMessage (eventOf (KQEventType::noteOn, i));
        auto m = noteMessage (40);
        // The serial goes into samplePosition because a MIDI note number ends at 127, far below
        // kCount.
        m.samplePosition = i;
        controller.postUiMidiMessage (m);
    }
    // The counters are final only once the audio thread has ended, so the join has to come before
    // the checks.
    audio.join();

    EXPECT_EQ (links.midiSeen, kCount);
    EXPECT_EQ (links.eventsSeen, kCount);
    EXPECT_TRUE (links.inOrder);
    EXPECT_EQ (controller.getDropCounts().controlEvents, 0u) << "the message thread grows the queue rather than drop";
}

TEST (ControllerQueues, DisplayEventsFromTheAudioThreadReachTheMessageThreadInOrder)
{
    constexpr int kNotes = 5000;
    WQLocalPluginController controller (nullptr);
    std::atomic<bool> done { false };

    std::thread audio ([&] {
        const KQPluginController::RealtimeScope realtime;
        // Holds the producer back while more than half the reserved places are taken. A post from
        // the realtime side cannot enlarge the queue, so without this wait a slow message thread
        // could lead to drops and spoil the check for zero.
        auto pace = [&] {
            while (controller.getNumPendingDisplayEvents() > KQPluginController::kReservedDisplayEvents / 2)
                std::this_thread::yield();
        };
        for (int i = 0; i < kNotes; ++i)
        {
            auto on = eventOf (KQEventType::noteOn);
            on.voiceString = i % 4;
            // The fret is the serial number, so each note has its own string and fret pair and a
            // note-off can remove only its own note-on.
            on.voiceFret = i;
            pace();
            controller.postNoteDisplayEvent (on);
            // The last three notes get no note-off, so exactly frets 4997, 4998 and 4999 should
            // still be lit at the end.
            if (i < kNotes - 3)
            {
                on.type = KQEventType::noteOff;
                pace();
                controller.postNoteDisplayEvent (on);
            }
        }
        done = true;
    });

    // done is read before the pending count. Once it is true no further post can come, so an empty
    // queue seen after it really is the end. Running the dispatch loop lets the deliveries happen
    // on this thread meanwhile.
    while (! done || controller.getNumPendingDisplayEvents() > 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    audio.join();
    deliver (controller);

    const auto& lit = controller.getActiveNotes();
    ASSERT_EQ (lit.size(), 3u);
    EXPECT_EQ (lit[0].voiceFret, kNotes - 3);
    EXPECT_EQ (lit[2].voiceFret, kNotes - 1);
    EXPECT_EQ (controller.getDropCounts().displayEvents, 0u);
}

TEST (ControllerQueues, TheAudioSideNeitherAllocatesNorGrowsAndCountsWhatItDrops)
{
    WQLocalPluginController controller (nullptr);
    RecordingLinks links;
    // The recorder runs inside the guard below, so its vector needs room for the 400 calls
    // beforehand. The kind strings are short enough to be stored inside std::string itself and add
    // no allocation.
    links.calls.reserve (4096);
    controller.attach (nullptr, &links);
    FakeEditor editor;
    // Update codes are kept only while an editor is attached; without one the code queue would
    // never fill and its drop count would stay at zero.
    controller.attachEditor (&editor);

    // Posted before the realtime scope opens, so this part counts as the message thread. The drain
    // inside the guard then has 200 items from each queue to hand over.
    for (int i = 0; i < 200; ++i)
    {
        controller.postControlMessage (eventOf (KQEventType::noteOn, i));
        controller.postUiMidiMessage (noteMessage (i & 0x7f));
    }
    controller.postNoteDisplayEvent (eventOf (KQEventType::noteOn)); // the delivery is pending from here on

    // From here to the end of the test this thread is the audio side, and its posts must drop what
    // does not fit.
    const KQPluginController::RealtimeScope realtime;
    long allocations = 0;
    {
        zev::test::AllocationGuard guard;
        // The drain has to come first: it empties the control queue, so the later loop starts from
        // nothing and exactly five of its posts find no room.
        controller.processBlockEnd();
        for (int i = 0; i < KQPluginController::kReservedDisplayEvents + 9; ++i)
            controller.postNoteDisplayEvent (eventOf (KQEventType::noteOn));
        for (int i = 0; i < KQPluginController::kReservedControlEvents + 5; ++i)
            controller.postControlMessage (eventOf (KQEventType::noteOn));
        // The same code is posted again and again, and two posts too many give two drops, so equal
        // codes take a place each and are not merged.
        for (int i = 0; i < KQPluginController::kReservedUpdateCodes + 2; ++i)
            controller.postUpdate (EditorUpdateCode::tabPositionMoved);
        // Read before the guard goes out of scope; the checks below run outside it, where the test
        // framework may allocate.
        allocations = guard.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (links.calls.size(), 400u);

    const auto drops = controller.getDropCounts();
    // The event posted before the guard already holds one place, so the nine posts beyond the
    // reserve become ten drops.
    EXPECT_EQ (drops.displayEvents, 10u);
    EXPECT_EQ (drops.controlEvents, 5u);
    EXPECT_EQ (drops.updateCodes, 2u);
    EXPECT_EQ (controller.getNumPendingControlEvents(), (size_t) KQPluginController::kReservedControlEvents);
}

TEST (ControllerQueues, MessageThreadPostsGrowTheQueueInsteadOfDropping)
{
    WQLocalPluginController controller (nullptr);
    RecordingLinks links;
    controller.attach (nullptr, &links);

    // More than three times the reserve, so the queue has to grow. The number must also stay
    // within kMaxItemsPerDrain, because the single processBlockEnd below is expected to hand over
    // all of it.
    constexpr int kMany = 3 * KQPluginController::kReservedControlEvents + 7;
    {
        zev::test::AllocationGuard guard;
        for (int i = 0; i < kMany; ++i)
            controller.postControlMessage (eventOf (KQEventType::noteOn, i));
        EXPECT_GT (guard.count(), 0) << "the ring grew";
    }
    EXPECT_EQ (controller.getNumPendingControlEvents(), (size_t) kMany);
    EXPECT_EQ (controller.getDropCounts().controlEvents, 0u);

    controller.processBlockEnd();
    ASSERT_EQ (links.calls.size(), (size_t) kMany);
    EXPECT_EQ (links.calls.front().event.note, 0);
    EXPECT_EQ (links.calls.back().event.note, kMany - 1);
}

TEST (ControllerQueues, AQueuePastItsRingKeepsItsOrder)
{
    KQPostFifo<int> fifo (4);
    int out = 0;
    for (int i = 0; i < 3; ++i)
        fifo.push (i);
    // Two of the three values are taken out, so only 2 remains. Of the six pushed next, 3, 4 and 5
    // fill the ring of four and 6, 7 and 8 go to the overflow, which gives the size of 7 checked
    // below.
    ASSERT_TRUE (fifo.pop (out)); // head moves on: the next pushes wrap round, then overflow the ring
    ASSERT_TRUE (fifo.pop (out));
    for (int i = 3; i < 9; ++i)
        fifo.push (i);
    EXPECT_EQ (fifo.capacity(), 4u);
    EXPECT_EQ (fifo.size(), 7u);
    EXPECT_FALSE (fifo.tryPush (99)) << "a realtime post never reaches the overflow list";
    std::vector<int> seen;
    while (fifo.pop (out))
    {
        // When 4 comes out the ring has free places again while 6, 7 and 8 still wait in the
        // overflow. The new 9 must queue behind them; putting it straight into the ring would let
        // it overtake.
        seen.push_back (out);
        if (out == 4)
            fifo.push (9);   // a post while the consumer works through the overflow
    }
    EXPECT_EQ (seen, (std::vector<int> { 2, 3, 4, 5, 6, 7, 8, 9 }));
}

//==============================================================================
TEST (ControllerDisplay, TheLitNoteListFollowsTheDisplayEvents)
{
    // The numbers for one display event. A note-off removes the entries that agree with it in
    // string, fret and pitch offset, so the cases change one of these at a time.
    struct Step
    {
        int type, string, fret, offset;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        size_t remaining;
    };
    const std::vector<Case> cases = {
        { "two equal note ons give two entries", { { 0, 1, 3, 0 }, { 0, 1, 3, 0 } }, 2 },
        { "one note off removes both", { { 0, 1, 3, 0 }, { 0, 1, 3, 0 }, { 1, 1, 3, 0 } }, 0 },
        { "a note off with another pitch offset removes none", { { 0, 1, 3, 0 }, { 0, 1, 3, 0 }, { 1, 1, 3, 2 } }, 2 },
        { "a note off on another fret removes none", { { 0, 1, 3, 0 }, { 1, 1, 4, 0 } }, 1 },
        { "mark-only and grouped releases remove too", { { 0, 0, 1, 0 }, { 0, 2, 5, 0 }, { 2, 0, 1, 0 }, { 3, 2, 5, 0 } }, 0 },
        { "release all then a note on leaves the new one", { { 0, 0, 1, 0 }, { 0, 1, 2, 0 }, { 4, -1, -1, 0 }, { 0, 3, 7, 0 } }, 1 },
        { "a sustained release empties the list", { { 0, 0, 1, 0 }, { 5, -1, -1, 0 } }, 0 },
        { "types without a meaning change nothing", { { 0, 0, 1, 0 }, { 30, 0, 1, 0 }, { 6, 0, 1, 0 }, { 18, 0, 1, 0 } }, 1 },
    };

    for (const auto& c : cases)
    {
        // A new controller for each case, so no lit note carries over from the one before.
        WQLocalPluginController controller (nullptr);
        for (const auto& s : c.steps)
        {
            auto e = eventOf (s.type);
            e.voiceString = s.string;
            e.voiceFret = s.fret;
            e.pitchOffset = s.offset;
            controller.postNoteDisplayEvent (e);
        }
        // Unlike update codes, display events are kept when no editor is attached, since the
        // controller maintains the lit-note list itself.
        EXPECT_EQ (controller.getNumPendingDisplayEvents(), c.steps.size()) << "queued without an editor: " << c.what;
        deliver (controller);
        EXPECT_EQ (controller.getActiveNotes().size(), c.remaining) << c.what;
    }
}

TEST (ControllerDisplay, ReleaseAllThenNoteOnKeepsExactlyTheNewEntry)
{
    WQLocalPluginController controller (nullptr);
    auto on = eventOf (KQEventType::noteOn);
    on.voiceString = 2;
    on.voiceFret = 9;
    controller.postNoteDisplayEvent (on);
    // The release names no string or fret and still clears fret 9. It must take effect at its
    // place in the queue: applied late, it would also remove the fret 11 posted after it.
    controller.postNoteDisplayEvent (eventOf (KQEventType::releaseAll));
    on.voiceFret = 11;
    on.stringNote = true;
    controller.postNoteDisplayEvent (on);
    deliver (controller);

    ASSERT_EQ (controller.getActiveNotes().size(), 1u);
    EXPECT_EQ (controller.getActiveNotes()[0].voiceFret, 11);
    EXPECT_TRUE (controller.getActiveNotes()[0].stringNote);
}

//==============================================================================
TEST (ControllerUpdates, CodesWithoutAnEditorAreDroppedAndNeverDeliveredLater)
{
    WQLocalPluginController controller (nullptr);
    FakeEditor editor;

    // The code is refused at the post itself, so the pending count is zero before any editor
    // appears.
    controller.postUpdate (EditorUpdateCode::riffChanged);
    EXPECT_EQ (controller.getNumPendingUpdateCodes(), 0u);

    controller.attachEditor (&editor);
    deliver (controller);
    EXPECT_TRUE (editor.deliveries.empty()) << "nothing was stored for a later editor";

    controller.postUpdate (EditorUpdateCode::riffChanged);
    controller.postUpdate (EditorUpdateCode::tabLoaded);
    controller.postUpdate (EditorUpdateCode::riffPageRepaint);
    deliver (controller);
    EXPECT_EQ (editor.codes(), (Codes { C::riffChanged, C::tabLoaded, C::riffPageRepaint }));

    editor.deliveries.clear();
    // This code does enter the queue, as an editor is attached when it is posted. Detaching before
    // the delivery must discard it, so that it is neither sent to the closed editor nor left for
    // the next one.
    controller.postUpdate (EditorUpdateCode::riffChanged);
    controller.attachEditor (nullptr); // the editor closed before the delivery
    deliver (controller);
    EXPECT_TRUE (editor.deliveries.empty());
    EXPECT_EQ (controller.getNumPendingUpdateCodes(), 0u);
}

TEST (ControllerUpdates, OnlyCodesInTheirRangeReachTheEditorAndTheKeyboardSyncGoesToTheProcessor)
{
    WQLocalPluginController controller (nullptr);
    RecordingLinks links;
    controller.attach (nullptr, &links);
    FakeEditor editor;
    controller.attachEditor (&editor);

    // Calls the handler directly, past the queue, with numbers below, within and above the range.
    // The expected list is built from lowest and highest, so it follows the enum if codes are
    // added inside the numbers tried here.
    for (int code = -2; code <= 26; ++code)
        controller.handleUpdateCode (codeNumbered (code));
    Codes inRange;
    for (int code = updateCodeNumber (C::lowest); code <= updateCodeNumber (C::highest); ++code)
        inRange.push_back (codeNumbered (code));
    EXPECT_EQ (editor.codes(), inRange);

    ASSERT_TRUE (editor.deliveries.front().canSyncKeyboard);
    // The function is called only now, after all deliveries. A count of exactly one therefore also
    // shows that none of the codes handled above triggered a sync by itself.
    editor.deliveries.front().syncKeyboardMode();
    EXPECT_EQ (links.keyboardSyncs, 1) << "the facts' sync reaches the processor's links";

    // No attach call here, so the facts must come with an empty function. An editor has to test it
    // before calling, since calling an empty std::function throws.
    WQLocalPluginController unattached (nullptr);
    FakeEditor other;
    unattached.attachEditor (&other);
    unattached.handleUpdateCode (C::articulationChanged);
    ASSERT_EQ (other.deliveries.size(), 1u);
    EXPECT_FALSE (other.deliveries[0].canSyncKeyboard) << "without the processor's links there is nothing to sync";
}

TEST (ControllerUpdates, TheLitNotesGoWithEachCode)
{
    WQLocalPluginController controller (nullptr);
    FakeEditor editor;
    controller.attachEditor (&editor);

    auto lit = [&] (int string, int fret, bool stringNote) {
        auto e = eventOf (KQEventType::noteOn);
        e.voiceString = string;
        e.voiceFret = fret;
        e.stringNote = stringNote;
        controller.postNoteDisplayEvent (e);
    };
    lit (1, 3, true);
    lit (4, 0, true);
    lit (2, 7, false);
    controller.postUpdate (EditorUpdateCode::stringPlayStatesChanged);
    deliver (controller); // display events first, so the code sees the new notes

    // One delivery for four posts: the three display events update the list but send the editor no
    // code of their own. The notes arrive in posting order, not sorted by string.
    ASSERT_EQ (editor.deliveries.size(), 1u);
    const auto& notes = editor.deliveries[0].notes;
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_EQ (notes[0].voiceString, 1);
    EXPECT_EQ (notes[1].voiceString, 4);
    EXPECT_EQ (notes[2].voiceFret, 7);
    EXPECT_FALSE (notes[2].stringNote);
}

TEST (ControllerUpdates, CodesReadTheParameterListAndTheProcessorsObjects)
{
    // Declared before the list, so it is destroyed after it and the temporary home exists for the
    // list's whole life.
    zev::test::TempHome home;
    ZUNParameterList list (nullptr, nullptr, nullptr);
    WQLocalPluginController controller (nullptr);
    RecordingLinks links;
    // The test needs a non-null address that it can recognise, not a real region. It only compares
    // the pointer and never reads through it.
    const auto* someRegion = reinterpret_cast<const KQSampleRegion*> (&links);
    links.region = someRegion;
    controller.attach (&list, &links);
    FakeEditor editor;
    controller.attachEditor (&editor);

    list.storeValue (ParamId::rPlayToggle, 1.0f);
    list.uiSettings.dialogsAlwaysOnTop = false;
    list.uiSettings.tooltipsOff = true;
    list.uiSettings.animationOff = false;
    controller.handleUpdateCode (EditorUpdateCode::riffPlayStateChanged);
    // The values checked below are turned round between the two codes, so the second delivery can
    // match only if the controller reads them anew for each code instead of keeping what it read
    // for the first.
    list.storeValue (ParamId::rPlayToggle, 0.0f);
    list.uiSettings.dialogsAlwaysOnTop = true;
    list.uiSettings.tooltipsOff = false;
    list.uiSettings.animationOff = true; // not the field the animation follows
    controller.handleUpdateCode (EditorUpdateCode::displaySettingChanged);

    ASSERT_EQ (editor.deliveries.size(), 2u);
    const auto& first = editor.deliveries[0];
    EXPECT_TRUE (first.riffPlaying);
    EXPECT_FALSE (first.dialogsAlwaysOnTop);
    EXPECT_TRUE (first.tooltipsOff);
    EXPECT_EQ (first.region, someRegion);
    const auto& second = editor.deliveries[1];
    EXPECT_FALSE (second.riffPlaying);
    EXPECT_TRUE (second.dialogsAlwaysOnTop);
    EXPECT_FALSE (second.tooltipsOff);
}

//==============================================================================
TEST (ControllerTimer, TheTimerRefreshesOnlyWidgetsWhoseParameterChanged)
{
    zev::test::TempHome home;
    ZUNParameterList list (nullptr, nullptr, nullptr);
    WQLocalPluginController controller (nullptr);
    controller.attach (&list, nullptr);

    // Counts its refreshes, so the test can tell a single refresh from several and from none.
    struct Widget : KQAutomationControl
    {
        using KQAutomationControl::KQAutomationControl;
        void parameterChanged() override { ++refreshes; }
        int refreshes = 0;
    };
    Widget changed (&list, 12, nullptr), untouched (&list, 13, nullptr);

    // Marked twice before the first tick, which must lead to one refresh. The second timerWork
    // finds nothing new and must leave the count at 1, so the first tick has to clear the mark.
    list.getParameter (ParamId::mFaGain)->markListenersDirty (nullptr);
    list.getParameter (ParamId::mFaGain)->markListenersDirty (nullptr);
    controller.timerWork();
    controller.timerWork();
    EXPECT_EQ (changed.refreshes, 1) << "many changes within a tick refresh once";
    EXPECT_EQ (untouched.refreshes, 0);
    // The ticks above were made by hand; this checks that the real timer is also running, at 100
    // milliseconds.
    EXPECT_TRUE (controller.isTimerRunning());
    EXPECT_EQ (controller.getTimerInterval(), 100);
}
