#pragma once

// The tab player's note modules: small clock tasks that play what a beat does after its start (a bend curve,
// a trill, tremolo picking, the delayed start or end of a slid or grace note). The player ticks them from its
// own tick and takes them from a pool it owns, so that playing never allocates: a module holds what it needs
// of its note by value and points into the song only for bend points, which stay while the song does.

#include "engine/KQClock.h"
#include "tab/model/TabSong.h"

class KQTabPlayer;

/** What a module keeps of the note it plays: a copy of the fields it reads, or a note built for it. */
struct KQTabModuleNote
{
    const TabNote* source = nullptr;   // the song's note, or null for a built one
    int string = 1;
    int fret = -1;
    int velocity = 100;
    int slideType = 6;
    bool grace = false;
    bool vibrato = false;
    bool bend = false;
    bool trill = false;
    int trillFret = 0;
    const TabBendPoint* bendPoints = nullptr;
    int numBendPoints = 0;

    static KQTabModuleNote of (const TabNote& note) noexcept;
};

class KQTabModule : public KQClock
{
public:
    enum class Kind { note, bend, trill, tremoloPicking };

    explicit KQTabModule (Kind k) noexcept : kind (k) {}

    /** As the base clock, firing within a millionth of a quarter note of its time (the sum of the increments
        drifts by less than that), so that a step lands on the sample its time predicts. */
    bool tick() override;
    int countQuietTicks (int limit) const noexcept override;

    const Kind kind;
    KQTabPlayer* player = nullptr;
    KQTabModuleNote note;
    const TabBeat* beat = nullptr;
    /** Note modules: true starts the note, false ends it. */
    bool startsNote = true;
    /** Bend modules: pitch-bend units per quarter tone. */
    float bendScale = 1.0f / 24.0f;
    /** Trill modules. */
    bool onTrillFret = false;
    bool trillAbove = false;
    /** The pool's mark: the module is in the player's running list. */
    bool inUse = false;

    double getCount() const noexcept { return phase; }

    /** Firing positions within this of the due time count as due. */
    static constexpr double kFiringTolerance = 1.0e-6;

    /** Ticks of a clock at `position` that stay below `firing`, up to `limit`, adding `step` as tick does. */
    static int quietTicks (double position, double firing, double step, int limit) noexcept;

private:
    bool process() override;
    bool stepNote() noexcept;
    bool stepBend() noexcept;
    bool stepTrill() noexcept;
    bool stepTremoloPicking() noexcept;
};

/** The pitch bend of a bend curve at step t (points at 0..1200 along the note, values in quarter tones),
    in quarter tones; `finished` when t is at or past the last point (then the last value) or before the
    first. The curve follows sign(v) ln(|v| + 1) linearly between points. */
double tabBendValueAt (const TabBendPoint* points, int count, double t, bool& finished) noexcept;
