// Host parameters: changes from the host reach the change callback once and are never echoed back;
// changes from the plug-in reach the host once; gestures; the host path allocates nothing.
#include "core/base/HostParameters.h"
#include "core/Zev2AudioProcessor.h"
#include "core/ZUNParameterList.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
/** What the host sees: parameter changes and gestures, by parameter index of the processor. */
struct HostView : juce::AudioProcessorListener
{
    // Runs on whichever thread announced the change, inside the announcing call, so a count read
    // right after storeValue is already final.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        ++changes;
        lastIndex = index;
        lastValue = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }

    // The counters are atomic because the echo-guard test announces from a second thread.
    // lastIndex and lastValue are plain and are read back only where everything happens on one
    // thread.
    std::atomic<int> changes { 0 }, gestureBegins { 0 }, gestureEnds { 0 };
    int lastIndex = -1;
    float lastValue = 0;
};

// One run of the change handler. The thread id lets a test show that the handler ran inside the
// host's own call rather than being posted elsewhere.
struct Call
{
    int index;
    float value;
    std::thread::id thread;
};

class HostParameters : public ::testing::Test
{
protected:
    // The handler records first and then stores, since storing is the step that could send the
    // value back to the host. A handler that only recorded would leave the echo checks nothing to
    // catch.
    HostParameters()
    {
        list.setChangeHandler ([this] (int index, float value) {
            calls.push_back ({ index, value, std::this_thread::get_id() });
            list.storeValue (index, value);
        });
        processor.juce::AudioProcessor::addListener (&host);
    }
    // host is declared after processor and so is destroyed before it; without this removal the
    // processor would hold a dangling listener while it is torn down.
    ~HostParameters() override { processor.juce::AudioProcessor::removeListener (&host); }

    juce::RangedAudioParameter& hostOf (ParamId id)
    {
        // Precondition: id has a host parameter. The list index is printed when the link is
        // absent.
        auto* hp = list.getParameter (id)->hostParameter;
        EXPECT_NE (hp, nullptr) << paramIndex (id);
        return *hp;
    }

    /** The host writes a value, as a wrapper does before telling its own listeners. */
    void hostSets (ParamId id, float value)
    {
        // The plain value is first mapped to 0..1. setValue is used instead of
        // setValueNotifyingHost, which would call the listeners itself and spoil the checks that
        // host.changes stays 0.
        auto& hp = hostOf (id);
        hp.setValue (hp.convertTo0to1 (value));
    }

    // Declaration order matters: the temporary home must exist before the processor is constructed
    // and outlive it, and list is bound to a member of the processor.
    zev::test::TempHome home;
    Zev2AudioProcessor processor;
    ZUNParameterList& list = processor.getParameterList();
    HostView host;
    std::vector<Call> calls;
};

/** A widget stand-in that records refreshes. */
struct Probe : KQAutomationControl
{
    Probe (KQParameterList* l, int i) : KQAutomationControl (l, i, nullptr) {}
    Probe (KQParameterList* l, ParamId id) : Probe (l, paramIndex (id)) {}
    void parameterChanged() override { ++refreshes; }
    int refreshes = 0;
};
} // namespace

TEST_F (HostParameters, AHostChangeCallsTheCallbackOnceAndDoesNotEchoBack)
{
    const struct
    {
        ParamId index;
        float hostValue, delivered, stored;
    } cases[] = {
        { ParamId::mMic1Vol, 1.5f, 1.5f, 1.5f },        // float
        { ParamId::fxEqFreq1, 2000.0f, 2000.0f, 2000.0f }, // float-log
        { ParamId::mDarivMode, 3.0f, 3.0f, 3.0f },        // int
        { ParamId::mBuzzToggle, 1.0f, 1.0f, 1.0f },        // bool on delivers 1
    };
    // The cases share one fixture, so the recorded calls and the count are cleared each time. The
    // tolerance is relative because the value passes through 0..1 and back: 2000 may be off by
    // 0.02.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (paramIndex (c.index));
        calls.clear();
        host.changes = 0;
        hostSets (c.index, c.hostValue);
        ASSERT_EQ (calls.size(), 1u);
        EXPECT_EQ (calls[0].index, paramIndex (c.index));
        EXPECT_NEAR (calls[0].value, c.delivered, c.delivered * 1e-5f);
        EXPECT_EQ (host.changes.load(), 0) << "the plug-in must not re-announce a host change";
        EXPECT_NEAR (list.getParameter (c.index)->getValueAsFloat(), c.stored, c.stored * 1e-5f);
        // The mark covers just the duration of the host's call. If it stayed up, a later plug-in
        // change could be taken for an echo.
        EXPECT_FALSE (list.getParameter (c.index)->isFromHost());
    }
}

// The handler gets -1 for off, passes it on to storeValue, and the parameter then reads 0.
// Delivered and read values therefore differ for a bool that is off.
TEST_F (HostParameters, TurningABoolOffDeliversMinusOne)
{
    hostSets (ParamId::mBuzzToggle, 1.0f);
    hostSets (ParamId::mBuzzToggle, 0.0f);
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[0].value, 1.0f);
    EXPECT_EQ (calls[1].value, -1.0f);
    EXPECT_EQ (list.getParameterValue (ParamId::mBuzzToggle), 0.0f);
    EXPECT_EQ (host.changes.load(), 0);
}

TEST_F (HostParameters, AHostValueEqualToTheCurrentOneChangesNothing)
{
    Probe probe (&list, ParamId::mMic1Vol);
    hostSets (ParamId::mMic1Vol, 1.0f); // the default of "M-Mic 1 Vol"
    hostSets (ParamId::mDarivMode, 0.0f);
    hostSets (ParamId::mBuzzToggle, 0.0f);
    EXPECT_TRUE (calls.empty());
    // The equality check has to come before the widgets are marked, not just before the callback.
    EXPECT_FALSE (probe.isDirty());
}

TEST_F (HostParameters, APlugInChangeNotifiesTheHostOnce)
{
    const struct
    {
        ParamId index;
        float value;
    } cases[] = { { ParamId::mMic1Vol, 1.25f },
                  { ParamId::fxEqFreq1, 440.0f },
                  { ParamId::mDarivMode, 2.0f },
                  { ParamId::mBuzzToggle, 1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (paramIndex (c.index));
        host.changes = 0;
        // storeValue is the plug-in's path: it bypasses the handler. If it did call it, the
        // fixture's handler, which itself calls storeValue, would be entered again.
        list.storeValue (c.index, c.value);
        EXPECT_EQ (host.changes.load(), 1);
        auto& hp = hostOf (c.index);
        // The listener reports the position among the processor's parameters, which need not equal
        // the list index, so the comparison goes through the host parameter.
        EXPECT_EQ (host.lastIndex, hp.getParameterIndex());
        EXPECT_NEAR (hp.convertFrom0to1 (hp.getValue()), c.value, c.value * 1e-5f);

        list.storeValue (c.index, c.value);
        EXPECT_EQ (host.changes.load(), 1) << "an unchanged value is not sent again";
    }
    EXPECT_TRUE (calls.empty()) << "a plug-in change does not come back as a callback";
}

TEST_F (HostParameters, ParametersWithoutAHostParameterNeverReachTheHost)
{
    using P = ParamId;
    for (ParamId index : { P::mFretDariv, P::rFeedback, P::tDuration, P::fxDelayHighcutEnabled1, P::fxReverbSend,
                           P::numHostParams, P::rPlayToggle, P::sModSustain })
    {
        SCOPED_TRACE (paramIndex (index));
        EXPECT_EQ (list.getParameter (index)->hostParameter, nullptr);
        // Storing and both gesture calls must cope with a null hostParameter and leave all three
        // host counters at 0.
        list.storeValue (index, 1.0f);
        list.beginParameterGesture (index);
        list.endParameterGesture (index);
    }
    EXPECT_EQ (host.changes.load(), 0);
    EXPECT_EQ (host.gestureBegins.load(), 0);
    EXPECT_EQ (hostOf (ParamId::fxChannelEq1Toggle).getParameterID(), "186") << "ids keep the list index across gaps";
}

TEST_F (HostParameters, GesturesOpenOnceAndHoldOffHostValues)
{
    list.beginParameterGesture (ParamId::mRelGain);
    // A repeated begin is absorbed, so the host sees one opening that one end can close.
    list.beginParameterGesture (ParamId::mRelGain);
    EXPECT_EQ (host.gestureBegins.load(), 1);
    EXPECT_TRUE (list.getParameter (ParamId::mRelGain)->gestureActive.load());

    hostSets (ParamId::mRelGain, 1.75f);
    EXPECT_TRUE (calls.empty()) << "host values are ignored while the plug-in holds a gesture";

    list.endParameterGesture (ParamId::mRelGain);
    list.endParameterGesture (ParamId::mRelGain);
    EXPECT_EQ (host.gestureEnds.load(), 1);
    // Ending a gesture that was never begun sends nothing, so the end count stays at 1.
    list.endParameterGesture (ParamId::mFxGain);
    EXPECT_EQ (host.gestureEnds.load(), 1);

    // The count of 1 also shows that the 1.75 sent during the gesture was dropped and not kept for
    // delivery afterwards.
    hostSets (ParamId::mRelGain, 1.5f);
    EXPECT_EQ (calls.size(), 1u);
}

TEST_F (HostParameters, AHostChangeMarksEveryBoundWidget)
{
    Probe a (&list, ParamId::mMic1Vol), b (&list, ParamId::mMic1Vol);
    struct Multi : MultiParametersAutomationControl
    {
        using MultiParametersAutomationControl::MultiParametersAutomationControl;
        using MultiParametersAutomationControl::parameterChanged;
        // Declaring this overload would hide the base class's other parameterChanged, which the
        // using declaration above brings back into view.
        void parameterChanged (int) override {}
    } multi (&list, 0, 3, nullptr);

    // mMic1Vol has list index 0, and 0.5 differs from its default of 1. Both probes bound to it
    // turn dirty, and the multi control flags entry 0 but not its neighbour.
    hostSets (ParamId::mMic1Vol, 0.5f);
    EXPECT_TRUE (a.isDirty());
    EXPECT_TRUE (b.isDirty());
    EXPECT_TRUE (multi.isChanged (0));
    EXPECT_FALSE (multi.isChanged (1));
}

TEST_F (HostParameters, HostChangesOnAnotherThreadRunThereWithoutAllocating)
{
    Probe probe (&list, ParamId::fxEqFreq1);
    auto& freq = hostOf (ParamId::fxEqFreq1);
    auto& order = hostOf (ParamId::mDarivMode);
    auto& buzz = hostOf (ParamId::mBuzzToggle);
    // The handler's push_back runs inside the guarded section, so room for the three calls must
    // exist beforehand or the vector's growth would be counted.
    calls.reserve (16);

    // Starts at -1 so that a count that was never taken cannot pass for zero allocations.
    long allocations = -1;
    std::thread automation ([&] {
        // Created inside the thread body, after std::thread has done its own setup, which may
        // allocate.
        zev::test::AllocationGuard guard;
        // These are proportions, not plain values: 0.25 on the 20..20000 log range is about 112.5,
        // and 1.0 on the 0..3 range is 3. Each differs from the current value, so three calls
        // result.
        freq.setValue (0.25f);
        order.setValue (1.0f);
        buzz.setValue (1.0f);
        allocations = guard.count();
    });
    // The id must be read before join, after which the thread object no longer represents a
    // thread.
    const auto automationThread = automation.get_id();
    automation.join();

    EXPECT_EQ (allocations, 0);
    ASSERT_EQ (calls.size(), 3u);
    for (const auto& c : calls)
        EXPECT_EQ (c.thread, automationThread);
    EXPECT_TRUE (probe.isDirty());
    EXPECT_EQ (host.changes.load(), 0);
}

TEST_F (HostParameters, EchoGuardsBelongToTheThreadThatSetThem)
{
    // While a host change is being applied on this thread, a plug-in change of the same parameter on
    // another thread must still reach the host, and must not be mistaken for the echo.
    std::atomic<bool> done { false };
    // Replaces the fixture's handler. While the host's 1.5 is still being applied, the second
    // thread stores 0.25 and is joined, then this thread stores 1.5. The first store is announced
    // and the second is the echo, which gives a count of 1.
    list.setChangeHandler ([&] (int index, float value) {
        std::thread plugIn ([&] { list.storeValue (index, 0.25f); });
        plugIn.join();
        list.storeValue (index, value);
        done = true;
    });
    hostSets (ParamId::mMic1Vol, 1.5f);
    ASSERT_TRUE (done.load());
    EXPECT_EQ (host.changes.load(), 1) << "the other thread's change was announced";
}
