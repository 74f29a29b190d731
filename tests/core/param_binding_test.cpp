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
struct Probe : KQAutomationControl
{
    Probe (KQParameterList* l, int i, juce::ChangeListener* listener = nullptr) : KQAutomationControl (l, i, listener) {}
    void parameterChanged() override
    {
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
    MultiProbe (KQParameterList* l, int first, int last) : MultiParametersAutomationControl (l, first, last, nullptr) {}
    using MultiParametersAutomationControl::parameterChanged;
    void parameterChanged (int index) override { seen.push_back (index); }
    std::vector<int> seen;
};

class Binding : public ::testing::Test
{
protected:
    zev::test::TempHome home;
    ZUNParameterList list { nullptr, nullptr, nullptr };
};
} // namespace

TEST_F (Binding, AWidgetJoinsAndLeavesItsParameter)
{
    auto* p = list.getParameter (12);
    {
        Probe a (&list, 12), b (&list, 12);
        EXPECT_EQ (a.getParameter(), p);
        EXPECT_EQ (p->getNumListeners(), 2u);
        p->addListener (&a);
        EXPECT_EQ (p->getNumListeners(), 2u) << "a widget is bound at most once";

        a.setParameterIndex (13);
        EXPECT_FALSE (p->hasListener (&a));
        EXPECT_TRUE (list.getParameter (13)->hasListener (&a));
        a.setParameterIndex (-1);
        EXPECT_EQ (a.getParameter(), nullptr);
        EXPECT_EQ (list.getParameter (13)->getNumListeners(), 0u);
    }
    EXPECT_EQ (p->getNumListeners(), 0u);

    Probe unbound (nullptr, 12), outside (&list, 426);
    EXPECT_EQ (unbound.getParameter(), nullptr);
    EXPECT_EQ (outside.getParameter(), nullptr);
}

TEST_F (Binding, AChangeMarksTheOtherWidgetsAndOneRefreshFollows)
{
    Probe source (&list, 4), other (&list, 4), elsewhere (&list, 5);
    auto* p = list.getParameter (4);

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

    p->markListenersDirty (nullptr);
    list.refreshBoundControls();
    EXPECT_EQ (source.refreshes, 1);
    EXPECT_EQ (other.refreshes, 2);
}

TEST_F (Binding, ARefreshMayRebindOrDestroyOtherWidgets)
{
    auto second = std::make_unique<Probe> (&list, 4);
    Probe first (&list, 4);
    Probe third (&list, 4);
    first.onRefresh = [&] {
        second.reset();
        third.setParameterIndex (6);
    };
    list.getParameter (4)->markListenersDirty (nullptr);
    list.getParameter (4)->refreshDirtyListeners();
    EXPECT_EQ (first.refreshes, 1);
    EXPECT_EQ (third.refreshes, 0) << "a widget that left during the walk is not refreshed for the old parameter";
    EXPECT_TRUE (third.isDirty()) << "its pending mark shows the new parameter at the next tick";
}

TEST_F (Binding, MultiParameterWidgetsRefreshPerIndexExceptTheirOwnChanges)
{
    MultiProbe view (&list, 5, 8);
    MultiProbe other (&list, 5, 8);
    EXPECT_EQ (list.links.size(), 2u);

    list.getParameter (6)->markListenersDirty (&view);
    list.getParameter (9)->markListenersDirty (nullptr);
    list.refreshBoundControls();
    EXPECT_TRUE (view.seen.empty()) << "a widget is not refreshed for its own change";
    EXPECT_EQ (other.seen, std::vector<int> ({ 6 }));

    list.getParameter (8)->markListenersDirty (nullptr);
    list.getParameter (5)->markListenersDirty (nullptr);
    list.refreshBoundControls();
    EXPECT_EQ (view.seen, std::vector<int> ({ 5, 8 })) << "ascending index order";

    {
        MultiProbe empty (&list, 9, 3);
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
    Probe probe (&list, 3, &listener);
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
        MultiProbe multi (&list, 0, 11);
        widgets[3]->setParameterIndex (7);
        list.refreshBoundControls();
    }
    while (marks.load() < 100)
        std::this_thread::yield();
    stop = true;
    host.join();
    audio.join();

    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (list.getParameter (i)->getNumListeners(), 0u);
    EXPECT_EQ (list.links.size(), 0u);
}
