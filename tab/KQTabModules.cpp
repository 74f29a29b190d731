/*
 * Steps the small clocks that carry a beat's effects on after its start. tick fires a module when
 * its position reaches the firing time and hands over to process, which picks the step for the
 * module's kind; a step that returns true is finished, and the player then takes the module out of
 * its list. Note and bend modules finish by themselves, while trills and tremolo picking go on
 * until the player removes them. countQuietTicks has to agree with tick exactly, since the player
 * skips that many ticks unseen.
 */
#include "tab/KQTabModules.h"

#include "tab/KQTabPlayer.h"

#include <cmath>

KQTabModuleNote KQTabModuleNote::of (const TabNote& n) noexcept
{
    KQTabModuleNote m;
    m.source = &n;
    m.string = n.string;
    m.fret = n.fret;
    m.velocity = n.velocity;
    // A note without a slide gets type 6 whatever its slideType field holds, so later tests can
    // look at the type alone.
    m.slideType = n.effect.slide ? n.effect.slideType : 6;
    m.grace = n.effect.grace;
    m.vibrato = n.effect.vibrato;
    m.bend = n.effect.bend;
    m.trill = n.effect.trill;
    m.trillFret = n.effect.trillFret;
    m.bendPoints = n.effect.bendPoints.data();
    m.numBendPoints = (int) n.effect.bendPoints.size();
    return m;
}

//==============================================================================
int KQTabModule::quietTicks (double position, double firing, double step, int limit) noexcept
{
    const double due = firing - kFiringTolerance;
    double p = position;
    for (int i = 0; i < limit; ++i)
    {
        if (p >= due)
            return i;
        // The step is added one tick at a time, as tick does it, because a product would round
        // differently. From 0 with a step of 0.25 and firing at 1, four ticks are quiet and the
        // fifth fires.
        p += step;
    }
    return limit;
}

bool KQTabModule::tick()
{
    if (! running)
        return false;
    const bool due = position >= getFiringPosition() - kFiringTolerance;
    if (increment != nullptr)
        position += *increment;
    return due && process();
}

int KQTabModule::countQuietTicks (int limit) const noexcept
{
    if (! running)
        return limit;
    // Without an increment the position stands still: the module is due now or not within the
    // limit.
    if (increment == nullptr)
        return position >= getFiringPosition() - kFiringTolerance ? 0 : limit;
    return quietTicks (position, getFiringPosition(), *increment, limit);
}

bool KQTabModule::process()
{
    if (player == nullptr)
        return true;
    switch (kind)
    {
        case Kind::note:           return stepNote();
        case Kind::bend:           return stepBend();
        case Kind::trill:          return stepTrill();
        case Kind::tremoloPicking: return stepTremoloPicking();
    }
    return true;
}

bool KQTabModule::stepNote() noexcept
{
    const int slot = 4 - note.string;
    const int fret = player->getCapo() + note.fret;
    if (startsNote && note.slideType == 2)
        player->pressKeySwitch (27, player->humanizeVelocity (note.velocity));
    else if (startsNote)
        player->sendNoteOn (slot, fret, player->humanizeVelocity (note.velocity), note.string + (note.grace ? 22 : 55));
    else
        player->sendNoteOff (slot, fret);
    return true;
}

double tabBendValueAt (const TabBendPoint* points, int count, double t, bool& finished) noexcept
{
    finished = true;
    if (points == nullptr || count <= 0)
        return 0.0;

    const auto logOf = [] (double v) { return v == 0.0 ? 0.0 : std::copysign (std::log (std::abs (v) + 1.0), v); };

    for (int i = 0; i < count; ++i)
    {
        if ((double) points[i].position > t)
            break;
        if (i == count - 1)
            return points[i].value;
        if (t < (double) points[i + 1].position)
        {
            const double span = (double) (points[i + 1].position - points[i].position);
            const double f = span > 0.0 ? (t - points[i].position) / span : 1.0;
            const double a = logOf (points[i].value), b = logOf (points[i + 1].value);
            // From 0 to 4 quarter tones, halfway gives exp (ln 5 / 2) - 1, about 1.24 and not 2.
            const double y = a + f * (b - a);
            finished = false;
            return std::copysign (std::exp (std::abs (y)) - 1.0, y);
        }
    }
    return 0.0;
}

bool KQTabModule::stepBend() noexcept
{
    const double t = phase;
    bool finished = false;
    const double value = tabBendValueAt (note.bendPoints, note.numBendPoints, t, finished);
    // A curve past the bend range would wrap the 14-bit bend: it stops at the range's end.
    const auto toBend = [this] (double v) { return (float) juce::jlimit (-1.0, 1.0, v * bendScale); };

    if (finished)
    {
        if (note.numBendPoints > 0 && (double) note.bendPoints[0].position <= t)
            player->setPitchBend (toBend (value));
        return true;
    }
    // The steps of a curve are thinned to one bend in eight; the end value is sent above, so the
    // thinning cannot lose it.
    if (((int) t) % 8 == 0)
        player->setPitchBend (toBend (value));
    phase += 1.0;
    return false;
}

bool KQTabModule::stepTrill() noexcept
{
    // The toggle comes first, so with onTrillFret false at the start the first step sounds the
    // trill fret. The higher of two different frets takes articulation string + 22 and the lower
    // one string + 30.
    onTrillFret = ! onTrillFret;
    const int slot = 4 - note.string;
    const int velocity = player->humanizeVelocity (note.velocity);
    if (onTrillFret)
        player->sendNoteOn (slot, player->getCapo() + note.trillFret, velocity, note.string + (trillAbove ? 22 : 30));
    else
        player->sendNoteOn (slot, player->getCapo() + note.fret, velocity, note.string + (trillAbove ? 30 : 22));
    phase += 1.0;
    return false;
}

bool KQTabModule::stepTremoloPicking() noexcept
{
    static constexpr int velocities[16] = { 60, 50, 40, 50, 30, 20, 10, 20, 50, 40, 50, 60, 70, 80, 90, 80 };
    // The second modulo keeps the index within 0 to 15 for a phase below 1 too: phase 1 gives 0,
    // 17 gives 0 again and 0 gives 15.
    const int k = (((int) phase - 1) % 16 + 16) % 16;
    if (note.source != nullptr)
        player->noteOn (*note.source, velocities[k]);
    phase += 1.0;
    return false;
}
