// Widgets bound to parameters: binding and rebinding, dirty marks and refreshes, multi-parameter widgets,
// and the binding lists under host threads while widgets come and go.
#include "core/base/KQAutomationControl.h"
#include "core/ZUNParameterList.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Takes the place of a real widget: the base class does the binding, and the two overrides only
// record what reaches them, so a test can count refreshes.
struct Probe : KQAutomationControl
{
    Probe (KQParameterList* l, int i, juce::ChangeListener* listener = nullptr) : KQAutomationControl (l, i, listener) {}
    Probe (KQParameterList* l, ParamId id, juce::ChangeListener* listener = nullptr) : Probe (l, paramIndex (id), listener) {}
    void parameterChanged() override
    {
        // Counted before the hook runs, so the hook already sees this refresh in the total.
        // Calling an empty std::function would throw, hence the check.
        ++refreshes;
        if (onRefresh)
            onRefresh();
    }
    void moveToValue (float v) override { moves.push_back (v); }

    int refreshes = 0;
    std::vector<float> moves;
    std::function<void()> onRefresh;
};

struct MultiProbe : MultiParametersAutomationControl
{
    MultiProbe (KQParameterList* l, ParamId first, ParamId last)
        : MultiParametersAutomationControl (l, paramIndex (first), paramIndex (last), nullptr)
    {
    }
    using MultiParametersAutomationControl::parameterChanged;
    // Declared alone, this overload would hide the base class's other parameterChanged overloads;
    // the using line above keeps them visible.
    void parameterChanged (int index) override { seen.push_back (index); }
    std::vector<int> seen;
};

class Binding : public ::testing::Test
{
protected:
    // Declared before the list, so it is set up first and taken down last; the list lives wholly
    // inside the temporary home.
    zev::test::TempHome home;
    ZUNParameterList list { nullptr, nullptr, nullptr };
};
} // namespace

TEST_F (Binding, AWidgetJoinsAndLeavesItsParameter)
{
    auto* p = list.getParameter (ParamId::mFaGain);
    {
        Probe a (&list, ParamId::mFaGain), b (&list, ParamId::mFaGain);
        EXPECT_EQ (a.getParameter(), p);
        EXPECT_EQ (p->getNumListeners(), 2u);
        // The constructor has already bound this probe, so the repeated add must leave the count
        // at 2.
        p->addListener (&a);
        EXPECT_EQ (p->getNumListeners(), 2u) << "a widget is bound at most once";

        a.setParameterIndex (paramIndex (ParamId::mFrGain));
        EXPECT_FALSE (p->hasListener (&a));
        EXPECT_TRUE (list.getParameter (ParamId::mFrGain)->hasListener (&a));
        a.setParameterIndex (-1);
        EXPECT_EQ (a.getParameter(), nullptr);
        EXPECT_EQ (list.getParameter (ParamId::mFrGain)->getNumListeners(), 0u);
    }
    // b was still bound to p when the block ended, so its destructor has to take it off.
    EXPECT_EQ (p->getNumListeners(), 0u);

    // Two ways to end up unbound: no list at all, and an index one past the last parameter.
    Probe unbound (nullptr, ParamId::mFaGain), outside (&list, ZUNParameterList::kNumParameters);
    EXPECT_EQ (unbound.getParameter(), nullptr);
    EXPECT_EQ (outside.getParameter(), nullptr);
}

TEST_F (Binding, AChangeMarksTheOtherWidgetsAndOneRefreshFollows)
{
    Probe source (&list, ParamId::mMasterVol), other (&list, ParamId::mMasterVol), elsewhere (&list, ParamId::mPan);
    auto* p = list.getParameter (ParamId::mMasterVol);

    // The argument names the widget that made the change, which is left out of the marking.
    p->markListenersDirty (&source);
    p->markListenersDirty (&source);
    EXPECT_FALSE (source.isDirty());
    EXPECT_TRUE (other.isDirty());
    EXPECT_FALSE (elsewhere.isDirty());

    list.refreshBoundControls();
    list.refreshBoundControls();
    EXPECT_EQ (other.refreshes, 1) << "marks between two ticks give one refresh";
    EXPECT_EQ (source.refreshes, 0);
    EXPECT_FALSE (other.isDirty());

    // With no source given both widgets are marked, so source goes from 0 to 1 and other from 1 to
    // 2.
    p->markListenersDirty (nullptr);
    list.refreshBoundControls();
    EXPECT_EQ (source.refreshes, 1);
    EXPECT_EQ (other.refreshes, 2);
}

TEST_F (Binding, ARefreshMayRebindOrDestroyOtherWidgets)
{
    // Index 4 is mMasterVol, so all three probes sit on the same parameter. The unique_ptr lets
    // the hook destroy this one during the walk.
    auto second = std::make_unique<Probe> (&list, 4);
    Probe first (&list, ParamId::mMasterVol);
    Probe third (&list, ParamId::mMasterVol);
    first.onRefresh = [&] {
        second.reset();
        third.setParameterIndex (paramIndex (ParamId::mWidth));
    };
    list.getParameter (ParamId::mMasterVol)->markListenersDirty (nullptr);
    // Walks this one parameter only; a tick over the whole list could go on to mWidth and refresh
    // third there, hiding the case under test.
    list.getParameter (ParamId::mMasterVol)->refreshDirtyListeners();
    EXPECT_EQ (first.refreshes, 1);
    EXPECT_EQ (third.refreshes, 0) << "a widget that left during the walk is not refreshed for the old parameter";
    EXPECT_TRUE (third.isDirty()) << "its pending mark shows the new parameter at the next tick";
}

TEST_F (Binding, MultiParameterWidgetsRefreshPerIndexExceptTheirOwnChanges)
{
    // The range includes both ends: mPan to mBuzzFreq is 5 to 8. mBuzzToggle, marked below, is 9
    // and so reaches neither widget.
    MultiProbe view (&list, ParamId::mPan, ParamId::mBuzzFreq);
    MultiProbe other (&list, ParamId::mPan, ParamId::mBuzzFreq);
    EXPECT_EQ (list.links.size(), 2u);

    list.getParameter (ParamId::mWidth)->markListenersDirty (&view);
    list.getParameter (ParamId::mBuzzToggle)->markListenersDirty (nullptr);
    list.refreshBoundControls();
    EXPECT_TRUE (view.seen.empty()) << "a widget is not refreshed for its own change";
    EXPECT_EQ (other.seen, std::vector<int> ({ paramIndex (ParamId::mWidth) }));

    // Marked as 8 then 5 but expected as 5 then 8: the index decides the order, not the time of
    // the mark.
    list.getParameter (ParamId::mBuzzFreq)->markListenersDirty (nullptr);
    list.getParameter (ParamId::mPan)->markListenersDirty (nullptr);
    list.refreshBoundControls();
    EXPECT_EQ (view.seen, std::vector<int> ({ paramIndex (ParamId::mPan), paramIndex (ParamId::mBuzzFreq) }))
        << "ascending index order";

    {
        // First is 9 and last is 3, so the range holds no index.
        MultiProbe empty (&list, ParamId::mBuzzToggle, ParamId::mDiVol);
        EXPECT_TRUE (empty.getBoundIndices().empty());
        EXPECT_EQ (list.links.size(), 3u) << "registered even when it binds nothing";
    }
    EXPECT_EQ (list.links.size(), 2u);
    list.links.unregisterControl (&view);
    list.links.unregisterControl (&view);
    EXPECT_EQ (list.links.size(), 1u);
    list.links.registerControl (&view);
}

TEST_F (Binding, ChangeListenerOfTheWidgetIsAttached)
{
    struct Listener : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } listener;
    Probe probe (&list, ParamId::mDiVol, &listener);
    // The synchronous form calls the listeners before it returns, so no message loop has to run.
    probe.sendSynchronousChangeMessage();
    EXPECT_EQ (listener.count, 1);
}

// Host and audio threads mark widgets while the message thread builds and destroys them, as happens when
// an editor opens and closes during automation. Run under the thread sanitizer build as well.
TEST_F (Binding, MarkingFromOtherThreadsWhileWidgetsComeAndGo)
{
    std::atomic<bool> stop { false };
    std::atomic<long> marks { 0 };
    auto hammer = [&] (int first) {
        while (! stop.load())
        {
            // Host marks 0 to 7 and audio 4 to 11, so both contend for 4 to 7 and together cover
            // the twelve probes built below.
            for (int i = first; i < first + 8; ++i)
                list.getParameter (i)->markListenersDirty (nullptr);
            marks.fetch_add (1);
        }
    };
    std::thread host (hammer, 0), audio (hammer, 4);

    for (int round = 0; round < 300; ++round)
    {
        std::vector<std::unique_ptr<Probe>> widgets;
        for (int i = 0; i < 12; ++i)
            widgets.push_back (std::make_unique<Probe> (&list, i));
        MultiProbe multi (&list, ParamId::mMic1Vol, ParamId::mFxGain);
        // Moves a live widget from 3 to 7 while the other threads may be marking both parameters.
        widgets[3]->setParameterIndex (paramIndex (ParamId::mDarivMode));
        list.refreshBoundControls();
    }
    // The rounds may finish before the threads have done much, so wait for 100 passes in total
    // before stopping them.
    while (marks.load() < 100)
        std::this_thread::yield();
    stop = true;
    host.join();
    audio.join();

    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (list.getParameter (i)->getNumListeners(), 0u);
    EXPECT_EQ (list.links.size(), 0u);
}
