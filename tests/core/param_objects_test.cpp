// The parameter objects and the list's bookkeeping: set-value and modified rules, the mapping of
// proportions to values with and without a host link, the smoother, the list flags and change messages,
// the engine-side value reading and the dynamic parameter blocks.
#include "core/base/HostParameters.h"
#include "core/Zev2AudioProcessor.h"
#include "core/ZUNParameterList.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// NaN compares unequal to everything, itself included, so it exposes comparisons that would
// wrongly report "unchanged".
const float kNaN = std::numeric_limits<float>::quiet_NaN();

/** Counts change messages once the message loop has delivered them. */
struct ChangeCounter : juce::ChangeListener
{
    // Holds a reference and unregisters on destruction, so a counter must be declared after its
    // broadcaster in order to be destroyed first.
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    /** Delivers pending change messages and returns how many arrived since the last call. */
    int take()
    {
        // Change messages are asynchronous and pending ones are merged, so several sent between
        // two calls of take() arrive as one. Without this dispatch the count would stay 0, as no
        // message loop runs here.
        broadcaster.dispatchPendingMessages();
        return std::exchange (count, 0);
    }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

/** A bare list parameter of each kind, with the shell processor that owns host parameters when linked. */
struct Shell
{
    // Declared before the processor so that the temporary home is in place during its construction
    // and destruction.
    zev::test::TempHome home;
    Zev2AudioProcessor processor;
};
} // namespace

TEST (ParamSetValue, ModifiedFollowsTheReferenceValue)
{
    KQParamFloat f;
    // The numbers after the name are index, minimum, maximum and default. setup does not apply the
    // default, so the value is still 0 and not 5.
    f.setup ("F", 0, 0, 10, 5, "", nullptr, true);
    f.setModified (false); // reference 0, the initial value

    // The steps run in order on one object, and each is judged against the reference 0, not the
    // previous step. NaN counts as modified, -0 equals 0, and even 1e-30 is a difference.
    const struct
    {
        float v;
        bool modified;
    } steps[] = { { 3, true }, { 0, false }, { kNaN, true }, { 0, false }, { -0.0f, false }, { 1e-30f, true } };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.v);
        f.setValue (s.v);
        EXPECT_EQ (f.modified.load(), s.modified);
    }

    KQParamInt n;
    n.setup ("N", 1, 0, 10, 0, "", nullptr, true);
    n.setValue (4);
    EXPECT_TRUE (n.modified.load());
    // Clearing the flag also takes the current value as the new reference: from here 4 is
    // unmodified and 5 is modified.
    n.setModified (false);
    EXPECT_EQ (n.getReferenceValue(), 4);
    n.setValue (4);
    EXPECT_FALSE (n.modified.load());
    n.setValue (5);
    EXPECT_TRUE (n.modified.load());

    KQParamBool b;
    b.setup ("B", 2, 0, 1, 0, "", nullptr, true);
    b.setValue (true);
    EXPECT_TRUE (b.modified.load());
    b.setValue (false);
    EXPECT_FALSE (b.modified.load());
    b.setModified (true); // forced on until a set-value decides again
    EXPECT_TRUE (b.modified.load());
    b.setValue (false);
    EXPECT_FALSE (b.modified.load());
}

TEST (ParamSetValue, LogParameterStartsAtOneWithReferenceZero)
{
    KQParamFloatLog f;
    // A fresh log parameter holds 1, while its reference is 0. The two disagree until setModified
    // (false) takes the reference.
    EXPECT_EQ (f.getValue(), 1.0f);
    f.setup ("L", 0, 20, 20000, 1000, "", nullptr);
    // The last argument of setup was left out above, and resettable then defaults to true.
    EXPECT_TRUE (f.resettable);
    EXPECT_EQ (f.getReferenceValue(), 0.0f);
    f.setValue (1000);
    EXPECT_TRUE (f.modified.load());
    // Setting the same value again does not clear the flag, because 1000 is compared with the
    // reference 0 and not with the value before it.
    f.setValue (1000);
    EXPECT_TRUE (f.modified.load()) << "stays set until the reference is taken";
    f.setModified (false);
    EXPECT_EQ (f.getReferenceValue(), 1000.0f);
}

TEST (ParamSetValue, SetupEntersTheArrayAndLeavesKindFlagsAndValue)
{
    KQParam* array[3] = {};
    KQParamInt n;
    // The value and two flags are changed before setup to show what it resets. The value 7 and the
    // cleared automatable flag survive, while storedInState goes back to true and modified ends up
    // false.
    n.setValue (7);
    n.clearAutomatable();
    n.storedInState = false;
    n.setup ("X", 2, -1, 1, 0, "Name", array, false);
    // setup registers the object under its own index, so the array must reach at least that far;
    // here index 2 is the last of three slots.
    EXPECT_EQ (array[2], &n);
    EXPECT_EQ (n.kind, KQParam::kindInt);
    EXPECT_FALSE (n.automatable);
    EXPECT_TRUE (n.storedInState);
    EXPECT_TRUE (n.tracksModified);
    EXPECT_FALSE (n.resettable);
    EXPECT_FALSE (n.modified.load());
    EXPECT_EQ (n.getIntValue(), 7);
    // The host id is the list index written as text, not the parameter's name.
    EXPECT_EQ (n.hostId, "2");
}

TEST (ParamMapping, WithoutAHostLinkIsLinearAndUnclamped)
{
    // Nothing here is attached to a processor, so normalisedToValue uses the parameter's own
    // limits.
    KQParamFloat f;
    f.setup ("F", 0, -10, 10, 0, "", nullptr, true);
    KQParamInt n;
    n.setup ("N", 1, 0, 10, 0, "", nullptr, true);
    KQParamBool b;
    b.setup ("B", 2, 0, 1, 0, "", nullptr, true);

    // The value is minimum + proportion * (maximum - minimum). For f, 0.25 gives -10 + 0.25 * 20 =
    // -5 and 1.5 gives 20, beyond the maximum. For n, 0.04 gives 0.4, which rounds to 0. A bool
    // turns on strictly above 0.5.
    const struct
    {
        KQParam* p;
        float proportion, value;
    } cases[] = {
        { &f, 0.25f, -5.0f }, { &f, 1.5f, 20.0f }, { &f, -0.5f, -20.0f },
        { &n, 0.25f, 3.0f },  // 2.5 rounds away from zero
        { &n, 1.2f, 12.0f },  // no clamping
        { &n, 0.04f, 0.0f },
        { &b, 0.5f, 0.0f },   { &b, 0.51f, 1.0f }, { &b, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.p->id + " " + juce::String (c.proportion));
        EXPECT_FLOAT_EQ (c.p->normalisedToValue (c.proportion), c.value);
    }
}

TEST (ParamMapping, WithAHostLinkFollowsTheHostRange)
{
    // The full processor is needed because it owns the host parameters whose ranges replace the
    // plain linear mapping.
    Shell shell;
    auto& list = shell.processor.getParameterList();
    auto* freq = list.getParameter (ParamId::fxEqFreq1);  // float-log 20..20000
    auto* gain = list.getParameter (ParamId::fxEqGain1);  // float -18..18, interval 0.01
    auto* pitch = list.getParameter (ParamId::mPitchBend); // float -1..1
    auto* order = list.getParameter (ParamId::mDarivMode);  // int 0..3
    auto* buzz = list.getParameter (ParamId::mBuzzToggle);   // bool
    // Asserted before the table runs: an unlinked parameter would quietly fall back to the linear
    // rule and fail with misleading numbers.
    for (auto* p : { freq, gain, pitch, order, buzz })
        ASSERT_NE (p->hostParameter, nullptr) << p->id;

    // The proportion is clamped to 0..1 first, so pitch at -1 gives its minimum. The log range
    // gives 20 * 1000^0.5 = 632.4555 at the middle. For gain, -18 + 0.123456 * 36 = -13.5556,
    // which snaps to -13.56. For order, 0.1 * 3 = 0.3 snaps to 0.
    const struct
    {
        KQParam* p;
        float proportion, value, tolerance;
    } cases[] = {
        { freq, 0.5f, 632.4555f, 0.01f },
        { freq, 0.0f, 20.0f, 0.001f },
        { freq, 1.0f, 20000.0f, 0.5f },
        { freq, 1.5f, 20000.0f, 0.5f }, // clamped
        { gain, 0.5f, 0.0f, 0.0f },
        { gain, 0.123456f, -13.56f, 1e-4f }, // snapped to hundredths from the start
        { pitch, -1.0f, -1.0f, 0.0f },
        { order, 0.5f, 2.0f, 0.0f },   // 1.5 snapped to the nearest whole value
        { order, 0.1f, 0.0f, 0.0f },
        { buzz, 0.5f, 1.0f, 0.0f },    // the host range rounds half up, unlike the unlinked rule
        { buzz, 0.49f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.p->id + " " + juce::String (c.proportion));
        EXPECT_NEAR (c.p->normalisedToValue (c.proportion), c.value, c.tolerance);
    }
}

TEST (ParamMapping, LogHostRangeAndText)
{
    Shell shell;
    auto* p = shell.processor.getParameterList().getParameter (ParamId::fxEqFreq1);
    // The cast also checks that a float-log list parameter was given the log type of host
    // parameter, whose range the next lines rely on.
    auto* hp = dynamic_cast<juceParameterFloatLog*> (p->hostParameter);
    ASSERT_NE (hp, nullptr);
    EXPECT_NEAR (hp->convertFrom0to1 (0.5f), 632.4555f, 0.001f);
    // 200 is one decade above 20 and the range spans three decades, hence one third.
    EXPECT_NEAR (hp->convertTo0to1 (200.0f), 1.0f / 3.0f, 1e-6f);
    // Text is requested through the base interface, the way a host reaches it.
    juce::AudioProcessorParameter& asHost = *hp;
    EXPECT_EQ (asHost.getText (hp->convertTo0to1 (632.4555f), 0), "632.46");
    // The length argument cuts the finished text to four characters, which can leave a trailing
    // point. The 0 above means no limit.
    EXPECT_EQ (asHost.getText (hp->convertTo0to1 (632.4555f), 4), "632.");
    EXPECT_EQ (logFloatText (20000.0f, 1024), "20000.00");
    // The typed text is a plain value in the parameter's units, but the result is a proportion.
    EXPECT_NEAR (asHost.getValueForText ("1000"), hp->convertTo0to1 (1000.0f), 1e-6f);
}

TEST (ParamSmoother, OnePoleStepsTowardTheValue)
{
    KQParamFloat f;
    f.setup ("F", 0, 0, 1, 0, "", nullptr, true);
    // setValue moves only the target. The smoothed value starts at 0 and covers 0.5 % of the
    // remaining gap per call: 0.005, then 0.005 + 0.005 * 0.995 = 0.009975.
    f.setValue (1.0f);
    EXPECT_FLOAT_EQ (f.nextSmoothedValue(), 0.005f);
    EXPECT_FLOAT_EQ (f.nextSmoothedValue(), 0.009975f);
    EXPECT_FALSE (f.isSmootherSettled());

    // The gap shrinks by a constant factor and needs a cut-off to count as settled. The step limit
    // turns a smoother that never settles into a failure instead of an endless loop.
    int steps = 0;
    while (! f.isSmootherSettled() && steps < 100000)
        f.nextSmoothedValue(), ++steps;
    ASSERT_TRUE (f.isSmootherSettled());
    const float settled = f.getSmoothedValue();
    EXPECT_EQ (f.nextSmoothedValue(), settled) << "a settled smoother gives its value again";
    // A new target must end the settled state, or the smoother would go on repeating its old
    // value.
    f.setValue (0.5f);
    EXPECT_FALSE (f.isSmootherSettled());
}

TEST (ParamNearlyEqual, RelativeToTheLargerMagnitude)
{
    // One float step from 1 is accepted and four epsilons are not. Next to 0 a relative limit
    // hardly helps: 1e-39 passes because it lies below the smallest normal float, while 1e-30
    // fails. Infinities need care, since inf - inf is NaN and a relative limit taken from inf
    // would accept 1e38.
    const struct
    {
        float a, b;
        bool equal;
    } cases[] = {
        { 1.0f, 1.0f, true },
        { 1.0f, std::nextafter (1.0f, 2.0f), true },
        { 1.0f, 1.0f + 4 * std::numeric_limits<float>::epsilon(), false },
        { -1000.0f, std::nextafter (-1000.0f, 0.0f), true }, // negative values compare by magnitude
        { 0.0f, 1e-39f, true },
        { 0.0f, 1e-30f, false },
        { kNaN, kNaN, false },
        { INFINITY, INFINITY, true },
        { INFINITY, 1e38f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.a) + " " + juce::String (c.b));
        EXPECT_EQ (kqNearlyEqual (c.a, c.b), c.equal);
    }
}

TEST (ParamList, ModifiedStateCountsOnlyStoredAndTrackedParameters)
{
    zev::test::TempHome home;
    // With null pointers the list stands alone without a processor, so no host parameter takes
    // part.
    ZUNParameterList list (nullptr, nullptr, nullptr);
    ChangeCounter changes (list);
    // The reset takes the current values as references. In this bare list mMic1Vol is 0 at that
    // point, which is why storing 0 further down counts as unmodified.
    list.resetModifiedState();
    EXPECT_EQ (changes.take(), 1) << "a reset always announces itself";
    list.resetModifiedState();
    EXPECT_EQ (changes.take(), 1);

    // 17 is not stored, 18 and 386 are not tracked: never modified for the list.
    for (int index : { 17, 18, 386, 411 })
    {
        list.storeValue (index, 0.75f);
        // Called after the store because it judges the value that is stored at that moment.
        list.updateModifiedState (index);
        EXPECT_FALSE (list.parametersModified.load()) << index;
    }
    EXPECT_EQ (changes.take(), 0);

    list.storeValue (ParamId::mMic1Vol, 1.5f);
    list.updateModifiedState (ParamId::mMic1Vol);
    EXPECT_TRUE (list.parametersModified.load());
    EXPECT_TRUE (list.isModified());
    EXPECT_EQ (changes.take(), 1);

    // A second parameter now differs as well. Messages mark changes of the list's flag, not of
    // single parameters.
    list.storeValue (ParamId::mPan, 10.0f);
    list.updateModifiedState (ParamId::mPan);
    EXPECT_EQ (changes.take(), 0) << "no message while the flag stays set";

    list.storeValue (ParamId::mMic1Vol, 0.0f); // back to the reference; 5 still differs
    // Clearing needs a look at the other parameters too: mMic1Vol is back at 0, but mPan still
    // holds 10, so the flag must stay up.
    list.updateModifiedState (ParamId::mMic1Vol);
    EXPECT_TRUE (list.parametersModified.load());
    list.storeValue (ParamId::mPan, 0.0f);
    list.updateModifiedState (ParamId::mPan);
    EXPECT_FALSE (list.parametersModified.load());
    EXPECT_EQ (changes.take(), 1);

    // The riff flag is separate from parametersModified, which is down here. isModified combines
    // them, and the reset clears this one too.
    list.riffModified = true;
    EXPECT_TRUE (list.isModified());
    list.resetModifiedState();
    EXPECT_FALSE (list.isModified());
}

TEST (ParamList, ControllerMapModifiedAgainstTheSavedMap)
{
    zev::test::TempHome home;
    ZUNParameterList list (nullptr, nullptr, nullptr);
    // Gives the saved map the same content as the live one, so the comparison starts without
    // differences. The entries are atomics and have to be copied one by one.
    for (int i = 0; i < KQParameterList::kNumControllerSources; ++i)
        list.savedCcMap[(size_t) i].store (list.ccMap[(size_t) i].load());
    ChangeCounter changes (list);

    list.ccMap[20].store (33);
    // The entry was written directly, so the flag follows only with this call. As with the
    // parameters, a message goes out when the flag flips: one for the first call, none for the
    // repeat.
    list.updateCcMapModified();
    EXPECT_TRUE (list.ccMapModified.load());
    EXPECT_EQ (changes.take(), 1);
    list.updateCcMapModified();
    EXPECT_EQ (changes.take(), 0);

    // -1 is the value of an unassigned source and was source 20's starting value, so the live map
    // matches the saved one again.
    list.ccMap[20].store (-1);
    list.updateCcMapModified();
    EXPECT_FALSE (list.ccMapModified.load());
    EXPECT_EQ (changes.take(), 1);

    list.ccMap[20].store (33);
    list.updateCcMapModified();
    // The flag goes down although the live map still has 33 where the saved map has -1: the reset
    // clears the flag without comparing or copying the maps.
    list.resetModifiedState();
    EXPECT_FALSE (list.ccMapModified.load());
    EXPECT_EQ (list.savedCcMap[20].load(), -1) << "a reset leaves the saved map alone";
}

TEST (ParamList, EngineSideValues)
{
    zev::test::TempHome home;
    ZUNParameterList list (nullptr, nullptr, nullptr);
    // Each case stores a raw value and reads it as the engine would, so the conversion on reading
    // shows up. The same index may appear again, since every case stores before it reads.
    // Converting NaN or 3e9 to int is undefined in C++, so those results have to be produced by an
    // explicit range check.
    const struct
    {
        ParamId index;
        float stored, read;
    } cases[] = {
        { ParamId::mWidth, 20.0f, 20.0f },     // the width is kept as the host sees it
        { ParamId::fxCompToggle, 0.0f, -1.0f },     // effect switch off
        { ParamId::fxCompToggle, 1.0f, 1.0f },
        { ParamId::fxCompSoftKnee, 0.0f, 0.0f },      // other switches off read 0
        { ParamId::fxCompSoftKnee, 1.0f, 1.0f },
        { ParamId::fxChannelEq1Toggle, 0.0f, 0.0f },     // the channel equaliser toggles are not effect switches
        { ParamId::fxChannelEq3Activated1, 0.0f, -1.0f },
        { ParamId::numHostParams, -1.0f, 0.0f },
        { ParamId::mBuzzFreq, 55.9f, 55.0f },     // ints truncate
        { ParamId::mBuzzFreq, -7.9f, -7.0f },
        { ParamId::mBuzzFreq, 3e9f, -2147483648.0f }, // out of the 32-bit range: the smallest int
        { ParamId::mBuzzFreq, kNaN, -2147483648.0f },
        { ParamId::mPan, -42.5f, -42.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (paramIndex (c.index));
        list.storeValue (c.index, c.stored);
        EXPECT_EQ (list.getParameterValue (c.index), c.read);
    }
    // Indices just outside either end read as 0 instead of reaching past the array.
    EXPECT_EQ (list.getParameterValue (-1), 0.0f);
    EXPECT_EQ (list.getParameterValue (ZUNParameterList::kNumParameters), 0.0f);
}

TEST (ParamList, HostTempoAndPrepare)
{
    zev::test::TempHome home;
    ZUNParameterList list (nullptr, nullptr, nullptr);
    // 90 beats per minute / 60 = 1.5 beats per second. The per-sample figure uses the list's
    // initial rate of 44100.
    list.setHostTempo (90.0, 3, 4);
    EXPECT_DOUBLE_EQ (list.beatsPerSecond, 1.5);
    EXPECT_DOUBLE_EQ (list.beatsPerMillisecond, 0.0015);
    EXPECT_DOUBLE_EQ (list.beatsPerSample, 1.5 / 44100.0);
    EXPECT_EQ (list.numerator, 3);
    list.sampleRate = 48000.0;
    // sampleRate is a plain field, so the values derived from it follow only when prepare runs.
    // The tempo set earlier is kept and 1.5 is now divided by 48000.
    list.prepare();
    EXPECT_DOUBLE_EQ (list.inverseSampleRate, 1.0 / 48000.0);
    EXPECT_DOUBLE_EQ (list.beatsPerSample, 1.5 / 48000.0);
}

TEST (ParamList, ChangeHandlerReceivesEveryChangeAndStoresByDefault)
{
    zev::test::TempHome home;
    ZUNParameterList list (nullptr, nullptr, nullptr);
    // No handler has been installed yet, so the value is stored directly, with 0.7 becoming on. At
    // exactly 0.5 the bool is off, whereas a linked host range rounds that proportion up to on.
    list.setParameter (ParamId::mBuzzToggle, 0.7f);
    EXPECT_EQ (list.getParameterValue (ParamId::mBuzzToggle), 1.0f);
    list.setParameter (ParamId::mBuzzToggle, 0.5f);
    EXPECT_EQ (list.getParameterValue (ParamId::mBuzzToggle), 0.0f) << "a bool is on only above 0.5";

    std::vector<std::pair<int, float>> seen;
    // This handler records without storing, which separates being told of a change from applying
    // it.
    list.setChangeHandler ([&] (int i, float v) { seen.emplace_back (i, v); });
    list.setParameter (ParamId::mMic1Vol, 1.25f);
    // This index and the negative one below are outside the list and must be dropped before the
    // handler is called. That is why four calls leave two entries.
    list.setParameter (ZUNParameterList::kNumParameters, 1.0f);
    list.setParameter (-3, 1.0f);
    // A parameter can also report a change itself. It reaches the same handler with the
    // parameter's own index, 3 here.
    list.getParameter (ParamId::mDiVol)->notifyChange (0.5f);
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_EQ (seen[0], std::make_pair (0, 1.25f));
    EXPECT_EQ (seen[1], std::make_pair (3, 0.5f));
    EXPECT_EQ (list.getParameterValue (ParamId::mMic1Vol), 0.0f) << "the handler decides whether the value is stored";
}

TEST (ParamList, DynamicBlocksExtendTheIndexSpace)
{
    // The gap of four above the fixed parameters makes kBlock - 1 an index that belongs to neither
    // the list nor the block, so its lookup must give null.
    constexpr int kBlock = ZUNParameterList::kNumParameters + 4;
    zev::test::TempHome home;
    ZUNParameterList list (nullptr, nullptr, nullptr);
    // The block is handed pointers to these three, so they are declared outside its scope and
    // outlive it.
    KQParamFloat f;
    f.setup ("Blk-F", kBlock, 0, 10, 2.5f, "", nullptr, true);
    KQParamInt n;
    n.setup ("Blk-N", kBlock + 1, 0, 10, 3, "", nullptr, true);
    KQParamBool b;
    b.setup ("Blk-B", kBlock + 2, 0, 1, 1, "", nullptr, true);
    {
        // The inner scope ends the block's life before the list's, so that the clean-up in its
        // destructor can be checked afterwards.
        DynamicParametersBlock block (list, "Extra", kBlock, { &f, &n, &b });
        // Controller 7 is pointed at a parameter of the block. Left in place, the assignment would
        // refer to an index that no longer exists once the block is gone.
        list.ccMap[7].store (kBlock + 1);
        EXPECT_EQ (list.getParameter (kBlock + 1), &n);
        EXPECT_EQ (list.getParameter (kBlock - 1), nullptr);
        EXPECT_EQ (list.getParameter (kBlock + 3), nullptr);

        juce::XmlElement xml ("Extra");
        // The text is read up to the first character that is not part of the number, so this gives
        // 7. Blk-F is left out on purpose to reach the default.
        xml.setAttribute ("Blk-N", "7xyz");
        xml.setAttribute ("Blk-B", "false");
        block.loadFromXml (xml);
        float v = 0;
        EXPECT_TRUE (block.getValue (kBlock, v));
        EXPECT_EQ (v, 2.5f) << "a missing attribute gives the default";
        EXPECT_TRUE (block.getValue (kBlock + 1, v));
        EXPECT_EQ (v, 7.0f);
        EXPECT_TRUE (block.getValue (kBlock + 2, v));
        // A bool that is off reads as -1 through the block, the same convention as the host
        // callback, yet it is written to XML as "false".
        EXPECT_EQ (v, -1.0f);
        EXPECT_FALSE (block.getValue (kBlock + 3, v));
        // An int parameter truncates, so 9.9 is stored as 9 and saved as "9" below.
        EXPECT_TRUE (block.setValue (kBlock + 1, 9.9f));
        EXPECT_EQ (n.getIntValue(), 9);
        // The block refuses indices of the fixed list, so the return value tells a caller whether
        // the index was the block's own.
        EXPECT_FALSE (block.setValue (paramIndex (ParamId::mAttackTime), 1.0f));

        auto out = block.createXml();
        EXPECT_EQ (out->getTagName(), "Extra");
        EXPECT_EQ (out->getStringAttribute ("Blk-N"), "9");
        EXPECT_EQ (out->getStringAttribute ("Blk-B"), "false");
        EXPECT_EQ (out->getStringAttribute ("Blk-F"), "2.5");
    }
    EXPECT_EQ (list.ccMap[7].load(), -1) << "a block takes its assignments with it";
    EXPECT_EQ (list.getParameter (kBlock + 1), nullptr) << "and leaves the list";
}
