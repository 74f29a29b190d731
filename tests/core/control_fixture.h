#pragma once

// A playing rig for the control module's tests: an instrument without samples (or with a test library), the
// parameter list with its defaults, the product's control module and a listener that records every event
// the module sends towards the audio module, every editor code and every displayed note, with the engine
// sample it happened at. MIDI goes in as the processor's block merge would queue it.

#include "core/ZUNParameterList.h"
#include "engine/KQInstrument.h"
#include "core/ZUNPlayers.h"
#include "engine/ZUNLocalCtrlModule.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace zev::test
{
inline constexpr int any = std::numeric_limits<int>::min();

struct SentEvent
{
    KQInstrumentEvent event;
    std::int64_t time = 0;
};

class Recorder : public KQControlModule::Listener
{
public:
    void editorUpdate (EditorUpdateCode code) override { codes.push_back (updateCodeNumber (code)); }
    void noteDisplayed (const KQInstrumentEvent& e) override { shown.push_back (e); }
    void eventSent (const KQInstrumentEvent& e, std::int64_t time) override { events.push_back ({ e, time }); }

    void clear()
    {
        codes.clear();
        shown.clear();
        events.clear();
    }

    std::vector<int> codes;
    std::vector<KQInstrumentEvent> shown;
    std::vector<SentEvent> events;
};

/** What an expected event must show; `any` leaves a field unchecked. */
struct Ev
{
    int type = any;
    int articulation = any;
    int note = any;
    int string = any;
    int fret = any;
    int velocity = any;
    int voiceFret = any;
    int slideFrets = any;
};

inline bool matches (const Ev& x, const KQInstrumentEvent& e)
{
    auto ok = [] (int want, int got) { return want == any || want == got; };
    return ok (x.type, e.type) && ok (x.articulation, e.articulation) && ok (x.note, e.note) && ok (x.string, e.string)
           && ok (x.fret, e.fret) && ok (x.velocity, e.velocity) && ok (x.voiceFret, e.voiceFret)
           && ok (x.slideFrets, e.slideFrets);
}

inline std::string describe (const KQInstrumentEvent& e)
{
    return "{type " + std::to_string (e.type) + ", art " + std::to_string (e.articulation) + ", note "
           + std::to_string (e.note) + "+" + std::to_string (e.pitchOffset) + ", key " + std::to_string (e.key)
           + ", vel " + std::to_string (e.velocity) + ", s" + std::to_string (e.string) + " f"
           + std::to_string (e.fret) + " (voice s" + std::to_string (e.voiceString) + " f"
           + std::to_string (e.voiceFret) + "), slide " + std::to_string (e.slideFrets) + "}";
}

inline std::string describe (const std::vector<SentEvent>& events)
{
    std::string s;
    for (const auto& e : events)
        s += "  @" + std::to_string (e.time) + " " + describe (e.event) + "\n";
    return s.empty() ? "  (none)\n" : s;
}

/** True when `wanted` appear in `got` in this order (other events may lie between them). */
inline bool containsInOrder (const std::vector<SentEvent>& got, const std::vector<Ev>& wanted)
{
    size_t w = 0;
    for (size_t g = 0; g < got.size() && w < wanted.size(); ++g)
        if (matches (wanted[w], got[g].event))
            ++w;
    return w == wanted.size();
}

inline int countMatching (const std::vector<SentEvent>& got, const Ev& x)
{
    int n = 0;
    for (const auto& e : got)
        n += matches (x, e.event) ? 1 : 0;
    return n;
}

/** Settings that read as missing and are never written: no file of the machine is touched. */
inline ZUNParameterList::SettingsAccess quietSettings()
{
    ZUNParameterList::SettingsAccess s;
    s.reader = [] (const juce::String&) { return juce::String ("KeyNotFound"); };
    s.writer = [] (const juce::String&, const juce::String&) {};
    return s;
}

class ControlRig
{
public:
    explicit ControlRig (KQSampleDatabase* database = nullptr, double rate = 44100.0)
        : instrument (2, 1024, database, nullptr, nullptr),
          params (nullptr, &instrument, nullptr, quietSettings()),
          module (instrument, params),
          players (instrument, params, module)
    {
        instrument.setSampleRate ((float) rate);
        params.sampleRate = rate;
        params.prepare();

        for (int i = 0; i < params.getNumParameters(); ++i)
            params.storeValue (i, params.getParameter (i)->defaultValue);

        // The few cases of the parameter dispatcher that reach the control module.
        params.setChangeHandler ([this] (int index, float value) {
            const auto id = static_cast<ParamId> (index);
            const int before = (int) params.getParameterValue (index);
            params.storeValue (index, value);
            if (id == ParamId::mCapo)
                module.setRangeOffset (module.getRangeOffset() + (int) value - before);
            else if (isParamInFamily (id, ParamId::str4Tuner, 4))
            {
                constexpr int base[4] = { 40, 45, 50, 55 };
                const int string = paramOffset (id, ParamId::str4Tuner);
                module.setOpenString (string, base[string] + (int) value);
            }
            else if (id == ParamId::mCapoLogicSwitch)
            {
                if ((int) value == 1 && module.getRangeOffset() > 0)
                    module.setRangeOffset (0);
                else
                    module.setRangeOffset (module.getRangeOffset());
            }
            paramLog.push_back ({ index, value });
        });

        paramLog.reserve (1024); // the dispatcher stand-in records without allocating while rendering
        module.setListener (&recorder);
        module.setRangeOffset (0);
        recorder.clear();
    }

    ~ControlRig() { module.setListener (nullptr); }

    /** Sets a parameter as the host would, through the dispatcher. */
    void set (ParamId id, float value) { params.setParameter (id, value); }
    float value (ParamId id) { return params.getParameterValue (id); }

    /** Queues a message at the next engine sample and renders `after` samples (at least that one). */
    void send (const UiMidiMessage& m, int after = 1)
    {
        instrument.addPendingInput (m);
        render (std::max (1, after));
    }

    void noteOn (int key, int velocity = 100, int channel = 0, int after = 1)
    {
        send (UiMidiMessage::fromBytes ((std::uint8_t) (0x90 | channel), (std::uint8_t) key, (std::uint8_t) velocity, 0), after);
    }
    void noteOff (int key, int velocity = 64, int channel = 0, int after = 1)
    {
        send (UiMidiMessage::fromBytes ((std::uint8_t) (0x80 | channel), (std::uint8_t) key, (std::uint8_t) velocity, 0), after);
    }
    void controller (int number, int v) { send (UiMidiMessage::fromBytes (0xB0, (std::uint8_t) number, (std::uint8_t) v, 0)); }
    void pitchBend (int value14)
    {
        send (UiMidiMessage::fromBytes (0xE0, (std::uint8_t) (value14 & 0x7F), (std::uint8_t) ((value14 >> 7) & 0x7F), 0));
    }

    /** An event built elsewhere (a player's note with string and fret), dispatched at the next sample by a
        task, as the tab player's note modules send theirs. */
    void external (KQInstrumentEvent e, int after = 1)
    {
        sender.event = e;
        instrument.addTask (&sender, 0.0, 1.0, &oneSample, 0.0, true, false);
        render (std::max (1, after));
    }

    void render (int samples)
    {
        std::vector<float> l ((size_t) samples), r ((size_t) samples);
        float* ch[2] { l.data(), r.data() };
        int done = 0;
        while (done < samples)
        {
            const int n = std::min (samples - done, 512);
            float* part[2] { ch[0] + done, ch[1] + done };
            instrument.renderBlock (part, 2, n);
            done += n;
        }
        elapsed += samples;
    }

    /** Samples rendered so far; the module's clock. */
    std::int64_t now() const { return elapsed; }

    const std::vector<SentEvent>& events() const { return recorder.events; }

    TempHome home;
    KQInstrument instrument;
    ZUNParameterList params;
    ZUNLocalCtrlModule module;
    ZUNPlayers players;
    Recorder recorder;
    std::vector<std::pair<int, float>> paramLog;

private:
    struct Sender : KQClock
    {
        explicit Sender (KQInstrument& i) : instrument (i) {}
        bool process() override
        {
            auto e = event;
            instrument.dispatchEvent (e);
            return true;
        }
        KQInstrument& instrument;
        KQInstrumentEvent event;
    };

    static constexpr double oneSample = 1.0;
    Sender sender { instrument };
    std::int64_t elapsed = 0;
};
} // namespace zev::test
