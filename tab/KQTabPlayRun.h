#pragma once

// Plays a song's track through the tab player against a recording output, one sample at a time (or in runs
// of quiet samples, as the instrument does), and keeps every event with its sample time: the engine of the
// `tabplay` tool, the player's tests and its benchmark. The parameters are a plain table with the product's
// ranges for the few the player reads.

#include "tab/KQTabPlayer.h"

#include <array>
#include <cstdint>
#include <vector>

class KQInstrument;

class KQTabPlayRun : private KQTabPlayerLinks, private KQTabOutput
{
public:
    struct Event
    {
        enum class Kind { beat, noteOn, noteOff, groupedRelease, releaseAll, releaseSustained, midi, parameter, end };
        std::int64_t sample = 0;
        Kind kind = Kind::beat;
        int a = 0, b = 0, c = 0, d = 0;   // beat: measure, beat; events: string slot, fret, velocity, articulation;
                                          // midi: status, note, velocity; parameter: index, value x 10000
        bool operator== (const Event&) const = default;
    };

    struct Options
    {
        double bpm = 0.0;          // 0: the song's tempo
        double sampleRate = 48000.0;
        int swing = 0;
        bool loop = false;
        bool skipQuietTicks = true;
        bool tempoSync = true;     // "T-Sync Toggle": the run's tempo stands for the file's where playing starts
        std::int64_t maxSamples = 48000LL * 60 * 30;
    };

    /** Message thread; allocates the event store and the instrument it never renders. */
    KQTabPlayRun();
    ~KQTabPlayRun();

    KQTabPlayer& getPlayer() noexcept { return *player; }
    float& parameter (ParamId id) noexcept { return values[(size_t) paramIndex (id)]; }

    /** Plays the player's song from its current beat until the song ends (or the time limit); the events
        replace those of an earlier run. Returns the samples played. */
    std::int64_t play (const Options& options);

    /** What play does in steps: begin starts the player (events cleared), advance plays n samples as the
        instrument would (false once the song has ended). Rendering thread, for benchmarks. */
    void begin (const Options& options);
    bool advance (int samples, bool skipQuietTicks = true) noexcept;
    void clearEvents() noexcept { events.clear(); }

    const std::vector<Event>& getEvents() const noexcept { return events; }
    /** Events that found the store full. */
    int getDroppedEvents() const noexcept { return dropped; }

    /** One event as a line: "<sample> <kind> <fields>". */
    static juce::String describe (const Event& e);

private:
    float getTabParameter (ParamId id) noexcept override;
    void setTabParameter (ParamId id, float value) noexcept override;
    float getTabParameterAt (ParamId id, float proportion) noexcept override;
    double& getTabIncrement() noexcept override { return increment; }
    double getHostIncrement() noexcept override { return increment; }
    double getHostTempo() noexcept override { return tempo; }
    double getClockOrigin() noexcept override { return 0.0; }
    void postTabUpdate (EditorUpdateCode code) noexcept override;
    void tabSongLoaded (int, int) override {}

    void sendTabEvent (KQInstrumentEvent& event) noexcept override;
    void sendTabMidi (const UiMidiMessage& message) noexcept override;
    void record (const Event& e) noexcept;

    std::unique_ptr<KQInstrument> instrument;
    std::unique_ptr<KQTabPlayer> player;
    std::array<float, 426> values {};
    double increment = 0.0;
    double tempo = 120.0;
    std::int64_t now = 0;
    bool inTick = false;
    std::vector<Event> events;
    int dropped = 0;
};
