// Bound widgets against the real parameter objects and host parameters: host automation from another thread
// flips a bound control at the next refresh tick without reaching the control's listener, and a knob drag
// is one begin / end gesture pair at the host with every value change inside it.
#include "tests/support/StubProcessor.h"
#include "tests/ui/kit/KitFixtures.h"
#include "ui/kit/KQSliders.h"
#include "ui/kit/KQStateButtons.h"
#include "ui/kit/KQTextSlider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zev::test;

namespace
{
/** The product's road for a change: the dispatcher stores the value (the fake list's setParameter). */
struct HostedList : FakeParameterList
{
    // Each parameter's change callback stores the value in this list. Parameter 1 becomes a switch
    // from 0 to 1, parameter 2 runs from 0 to 100 with default 50, and the host parameters are
    // made last, when these ranges stand.
    HostedList()
    {
        for (int i = 0; i < count; ++i)
            parameters[i]->setOnChange ([this] (int index, float v) { setParameter (index, v); });
        shape (1, 0, 1, 0);
        shape (2, 0, 100, 50);
        for (int i = 0; i < count; ++i)
            parameters[i]->setOnChange ([this] (int index, float v) { setParameter (index, v); });
        createHostParameters (processor);
    }
    // The body runs before the processor member is destroyed, so the parameters let go of their
    // host side while the processor still exists.
    ~HostedList() override { detachHostParameters(); }

    juce::AudioProcessorParameter* host (int index) const { return getParameter (index)->hostParameter; }

    StubProcessor processor;
};

/** The controller's refresh: every 100 ms the dirty widgets read their parameters. */
struct RefreshTick : juce::Timer
{
    explicit RefreshTick (KQParameterList& l) : list (l) { startTimer (100); }
    // Stopped here, before the members go, so that no callback can reach a half destroyed object.
    ~RefreshTick() override { stopTimer(); }
    void timerCallback() override
    {
        // The refresh comes before the count: whoever sees the count rise knows that the widgets
        // have already read their parameters.
        list.refreshBoundControls();
        ++ticks;
    }
    KQParameterList& list;
    std::atomic<int> ticks { 0 };
};

/** What the host sees. */
struct HostLog : juce::AudioProcessorListener
{
    // Only the kind of event and the parameter index are kept, because the tests check order and
    // number. They expect the host's index to equal the list's, as in "begin 2".
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.add ("value " + juce::String (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.add ("begin " + juce::String (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.add ("end " + juce::String (index)); }
    juce::StringArray events;
};

/** A panel as the editor's: it writes user changes and brackets drags with the parameter's host gesture. */
struct Panel : juce::Button::Listener,
               juce::Slider::Listener
{
    // Both change callbacks raise listenerCalls before writing. A refresh that was mistaken for a
    // user's change would therefore show up in the count.
    explicit Panel (KQParameterList& l) : list (l) {}
    void buttonClicked (juce::Button* b) override
    {
        ++listenerCalls;
        write (dynamic_cast<KQAutomationControl*> (b), b->getToggleState() ? 1.0f : 0.0f);
    }
    void sliderValueChanged (juce::Slider* s) override
    {
        ++listenerCalls;
        write (dynamic_cast<KQAutomationControl*> (s), (float) s->getValue());
    }
    void sliderDragStarted (juce::Slider* s) override { list.getParameter (indexOf (s))->beginGesture(); }
    void sliderDragEnded (juce::Slider* s) override { list.getParameter (indexOf (s))->endGesture(); }

    // The widget is reached through its other base class, so a panel may be attached only to
    // sliders that are KQAutomationControl as well.
    static int indexOf (juce::Slider* s) { return dynamic_cast<KQAutomationControl*> (s)->getParameterIndex(); }
    void write (KQAutomationControl* c, float v)
    {
        auto* p = list.getParameter (c->getParameterIndex());
        // The value is stored before the widgets are marked dirty, so that the refresh which
        // follows reads the new one.
        p->setValueFromFloat (v);
        p->markListenersDirty (c);
    }

    KQParameterList& list;
    int listenerCalls = 0;
};

} // namespace

TEST (HostBinding, HostAutomationFlipsABoundControlAtTheNextTickWithoutItsListener)
{
    HostedList list;
    Panel panel (list);
    KQStateButton toggle (&panel, nullptr, 0, &list, 1, "", false);
    KQKnob knob (&panel, 0.0, nullptr, 0, &list, 2);
    // Declared after the widgets and so destroyed before them, which ends the refreshing while
    // they still exist.
    RefreshTick tick (list);
    ASSERT_NE (list.host (1), nullptr);

    // On, off and on again, so that the refresh is seen to work in both directions. The knob gets
    // 0.8 of its 0 to 100 range, that is 80, or 0.
    for (float normalised : { 1.0f, 0.0f, 1.0f })
    {
        // The host automates from its own thread, as hosts do from the audio thread.
        std::thread hostThread ([&] {
            list.host (1)->setValue (normalised);
            list.host (2)->setValue (normalised * 0.8f);
        });
        hostThread.join();
        // Taken after the join, when both values are stored. Timer callbacks run on this thread,
        // and only while it pumps messages, so the next tick is sure to see them.
        const int seen = tick.ticks.load();
        ASSERT_TRUE (pumpUntil ([&] { return tick.ticks.load() >= seen + 1; }));
        EXPECT_EQ (toggle.getToggleState(), normalised > 0.5f) << "after one refresh tick";
        EXPECT_NEAR (knob.getValue(), 80.0 * normalised, 1e-3);
    }
    EXPECT_EQ (panel.listenerCalls, 0) << "nothing is written back";
}

TEST (HostBinding, AKnobDragIsOneGesturePairAtTheHost)
{
    HostedList list;
    HostLog host;
    list.processor.addListener (&host);
    Panel panel (list);
    KQKnob knob (&panel, 0.0, nullptr, 0, &list, 2);
    knob.setBounds (0, 0, 40, 40);
    knob.setVisible (true);

    // The handlers are called directly, without a hit test, so the press may lie below the 40
    // pixel high knob. That leaves room to move up 30 pixels.
    const juce::Point<float> down { 20, 60 };
    knob.mouseDown (mouseEvent (knob, down, leftButton));
    // Each event moves one pixel further up and is worth one unit: 30 steps take the value from 50
    // to 80 and give the host 30 value events.
    for (int dy = 1; dy <= 30; ++dy)
        knob.mouseDrag (mouseEvent (knob, down.translated (0, (float) -dy), leftButton, down));
    knob.mouseUp (mouseEvent (knob, down.translated (0, -30), leftButton, down));
    // The log is declared after the list and destroyed before it, so it must be removed or the
    // processor would keep a pointer to a dead listener.
    list.processor.removeListener (&host);

    EXPECT_EQ (host.events.indexOf ("begin 2"), 0);
    EXPECT_EQ (host.events.strings.getLast(), "end 2");
    int begins = 0, ends = 0, values = 0;
    for (const auto& e : host.events)
    {
        begins += e == "begin 2" ? 1 : 0;
        ends += e == "end 2" ? 1 : 0;
        values += e == "value 2" ? 1 : 0;
    }
    EXPECT_EQ (begins, 1);
    EXPECT_EQ (ends, 1);
    EXPECT_EQ (values, 30);
    EXPECT_NEAR (list.getParameterValue (2), 80.0f, 1e-3f);
}

TEST (HostBinding, ATextSliderDragIsOneGesturePairAtTheHost)
{
    HostedList list;
    HostLog host;
    list.processor.addListener (&host);
    Panel panel (list);
    KQTextSlider field (&panel, 1.0, nullptr, -1, &list, 2, "f", false);
    field.setBounds (0, 0, 60, 20);
    field.setVisible (true);
    const juce::Point<float> down { 20, 50 };
    field.mouseDown (mouseEvent (field, down, leftButton));
    for (int dy = 1; dy <= 10; ++dy)
        field.mouseDrag (mouseEvent (field, down.translated (0, (float) -dy), leftButton, down));
    field.mouseUp (mouseEvent (field, down.translated (0, -10), leftButton, down));
    list.processor.removeListener (&host);
    EXPECT_EQ (host.events.strings.getFirst(), "begin 2");
    EXPECT_EQ (host.events.strings.getLast(), "end 2");
    // One begin, ten values and one end. The ten one-pixel steps raise the value from 50 to 60.
    EXPECT_EQ (host.events.size(), 12);
    EXPECT_NEAR (list.getParameterValue (2), 60.0f, 1e-3f);
}
