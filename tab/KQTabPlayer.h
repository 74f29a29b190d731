#pragma once

// The tab player as the control module owns it before tab songs can be loaded: a clock task of the
// instrument that knows its riffer, instrument and parameter list and the position it would play from.
// With no song loaded there is nothing to play, to seek to or to export, and it says so in its results.

#include "engine/KQClock.h"
#include "tab/KQFileExporter.h"

class KQInstrument;
class ZUNParameterList;
class ZUNRiffer;

class KQTabPlayer : public KQClock, public KQFileExporter
{
public:
    /** Message thread; no allocation. */
    KQTabPlayer (ZUNRiffer& riffer, KQInstrument& instrument, ZUNParameterList& parameters) noexcept;
    ~KQTabPlayer() override = default;

    /** One beat step; true (the task ends) at the song's end, so at once without a song. Rendering thread. */
    bool process() override;

    /** Moves to a beat of the loaded song; false, and nothing changes, when the measure or beat is not in the
        song (always, without a song). Rendering thread. */
    bool seekTo (int measure, int beat) noexcept;

    /** Nothing to export without a song: the empty text. Message thread. */
    juce::String exportToFile (int kind, juce::MidiFile* midiFile) override;

    bool hasSong() const noexcept { return false; }
    int getMeasureIndex() const noexcept { return measureIndex; }
    int getBeatIndex() const noexcept { return beatIndex; }
    bool isRestartPending() const noexcept { return restartPending; }

    ZUNRiffer& getRiffer() noexcept { return riffer; }
    KQInstrument& getInstrument() noexcept { return instrument; }
    ZUNParameterList& getParameters() noexcept { return parameters; }

private:
    ZUNRiffer& riffer;
    KQInstrument& instrument;
    ZUNParameterList& parameters;

    int measureIndex = -1;
    int beatIndex = -1;
    bool restartPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQTabPlayer)
};
