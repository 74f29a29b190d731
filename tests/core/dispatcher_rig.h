#pragma once

// The parameter list among the real objects it steers: an instrument without samples, the controller with
// its queues, the product's control module (with its riffer and tab player), the effect rack with a manual
// worker, and a processor that implements our plug-in interface and records what the dispatcher asks of it.

#include "core/base/KQPluginExtAPI.h"
#include "core/WQLocalPluginController.h"
#include "core/ZUNParameterList.h"
#include "dsp/FxModule.h"
#include "engine/KQInstrument.h"
#include "engine/KQMidiKeyboardState.h"
#include "core/ZUNPlayers.h"
#include "engine/ZUNLocalCtrlModule.h"
#include "tests/support/StubProcessor.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace zev::test
{
/** Our plug-in interface over the list, doing what the processor's setters do, and counting suspensions. */
class RecordingProcessor final : public zev::test::StubProcessorBase<KQPluginExtAPI>
{
public:
    KQMidiKeyboardState* getKeyboardState() const noexcept override { return &keyboard; }
    using KQPluginExtAPI::setParameterFromControl;
    using KQPluginExtAPI::setParameterNotifyingHost;

    struct Call
    {
        int index;
        float value;
        bool updateModified;
    };

    void setParameterFromControl (int index, float value, KQAutomationControl* source) override
    {
        list->setParameter (index, value);
        list->getParameter (index)->markListenersDirty (source);
    }

    void setParameterNotifyingHost (int index, float value, bool updateModified) override
    {
        notified.push_back ({ index, value, updateModified });
        if (onNotify)
            onNotify();
        list->setParameter (index, value);
        list->getParameter (index)->markListenersDirty (nullptr);
    }

    void setProcessingSuspended (bool suspend) override { (suspend ? suspensions : resumptions)++; }
    bool setSamplePath (juce::String) override { return false; }
    void saveStateToFile (juce::File) override {}
    bool loadStateFromFile (juce::File) override { return false; }
    bool isNonRealtimeRender() override { return false; }
    void renderBlockWithMidi (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    bool applyStateTree (const juce::XmlElement&) override { return false; }
    KQFxPresetTarget* getFxPresetTarget() override { return nullptr; }

    mutable KQMidiKeyboardState keyboard;
    ZUNParameterList* list = nullptr;
    std::vector<Call> notified;
    std::function<void()> onNotify;
    std::atomic<int> suspensions { 0 }, resumptions { 0 };
};

/** The controller's links: instrument events are played, everything that reaches them is recorded. */
class RecordingLinks final : public KQControllerLinks
{
public:
    explicit RecordingLinks (KQInstrument& i) : instrument (i) { dispatched.reserve (1024); }

    void processEvent (KQInstrumentEvent& scratch, const UiMidiMessage& message) noexcept override
    {
        instrument.processEvent (scratch, message);
    }
    void dispatchEvent (KQInstrumentEvent& event) noexcept override
    {
        dispatched.push_back (event);
        instrument.dispatchEvent (event);
    }
    void handleTransportCommand (const KQInstrumentEvent& event) noexcept override { dispatched.push_back (event); }
    void syncKeyboardMode() override {}
    const KQSampleRegion* getLastStartedRegion() override { return nullptr; }

    KQInstrument& instrument;
    std::vector<KQInstrumentEvent> dispatched;
};

inline ZUNParameterList::SettingsAccess noSettingsFiles()
{
    return { [] (const juce::String&) { return juce::String ("KeyNotFound"); },
             [] (const juce::String&, const juce::String&) {} };
}

class DispatcherRig
{
public:
    /** Every default applied and the host parameters created, as the processor's constructor does; `live`
        then prepares at 44100 Hz as the first prepareToPlay would. */
    explicit DispatcherRig (bool live = true)
        : instrument (2, 1024, nullptr, &processor, nullptr),
          controller (&processor),
          list (&processor, &instrument, &controller, noSettingsFiles()),
          module (instrument, list),
          players (instrument, list, module),
          rack (KQFxWorker::manual),
          links (instrument)
    {
        processor.list = &list;
        list.effectRack = &rack;
        controller.attach (&list, &links);
        list.applyAllAndCreateHostParameters (processor);

        if (live)
        {
            list.sampleRate = 44100.0;
            list.prepare();
            list.preparedFlag = 1;
        }
        blockEnd();
        forget();
    }

    ~DispatcherRig() { controller.attach (nullptr, nullptr); }

    void set (ParamId id, float value) { list.setParameter (id, value); }
    float value (ParamId id) { return list.getParameterValue (id); }
    bool on (ParamId id) { return list.getParameterValue (id) > 0.5f; }

    /** What processBlock's last step does. */
    void blockEnd() { controller.processBlockEnd(); }

    /** Drains the queue and returns what reached the instrument or the tab transport. */
    std::vector<KQInstrumentEvent> drained()
    {
        links.dispatched.clear();
        blockEnd();
        return links.dispatched;
    }

    void forget()
    {
        processor.notified.clear();
        processor.suspensions = 0;
        processor.resumptions = 0;
        links.dispatched.clear();   // keeps its room: recording must not allocate on the audio thread
    }

    TempHome home;
    RecordingProcessor processor;
    KQInstrument instrument;
    WQLocalPluginController controller;
    ZUNParameterList list;
    ZUNLocalCtrlModule module;
    ZUNPlayers players;
    KQFxModuleV1 rack;
    RecordingLinks links;
};

/** A song of `tracks` four-string tracks of `measures` 4/4 measures of four quarter notes each, a tempo of
    `tempo`. */
inline std::unique_ptr<TabSong> makeSong (int tracks, int measures, int tempo = 100)
{
    auto song = std::make_unique<TabSong>();
    song->tempo = tempo;
    for (int m = 0; m < measures; ++m)
    {
        TabMeasureHeader header;
        header.number = m + 1;
        header.start = 960 + m * 3840;
        header.timeSignature.denominator.value = 4;
        song->measureHeaders.push_back (header);
    }
    for (int t = 0; t < tracks; ++t)
    {
        TabTrack track;
        track.number = t + 1;
        for (int s = 0; s < 4; ++s)
            track.strings.push_back ({ s + 1, 43 - 5 * s });
        for (const auto& header : song->measureHeaders)
        {
            TabMeasure measure;
            measure.header = header;
            for (int b = 0; b < 4; ++b)
            {
                TabBeat beat;
                beat.start = header.start + 960 * b;
                beat.voices[0].duration.value = 4;
                measure.beats.push_back (beat);
            }
            track.measures.push_back (measure);
        }
        song->tracks.push_back (track);
    }
    return song;
}
} // namespace zev::test
