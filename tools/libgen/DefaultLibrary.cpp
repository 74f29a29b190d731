/*
 * Plans a bass sample library, writes the MIDI files from which its notes are to be rendered, and
 * later cuts the rendered audio into samples. makeDefaultPlan fixes the notes, their times and the
 * samples that use them; writeRenderMidi turns each render of the plan into a MIDI file, and
 * sliceRenders expects a WAV file of the same base name for each. Both must work from the same
 * plan, because a sample finds its audio through the render index, note index and start time
 * stored there. Sounds without a render are synthesised, and a manifest listing all samples is
 * written last.
 */
#include "tools/libgen/DefaultLibrary.h"

#include "tools/libgen/Synth.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace zevlib
{
namespace
{
// Every conversion between seconds and samples uses this rate, which is why readMono refuses a
// render at another one.
constexpr double kRate = 44100.0;
constexpr double kGapSeconds = 1.0;         // after each note-off, for the release to die away
constexpr double kPeakTarget = 0.89;        // about -1 dBFS for the loudest rendered note
constexpr int kAcousticBass = 32;           // General MIDI program 33, counted from 0

// The attack peak every sample of an articulation and velocity layer is brought to (layer 0 answers the
// highest velocities), so that neighbouring notes play at one level and louder layers are louder. The
// recordings' own peaks differ by up to 11 dB from note to note in the lowest octave.
double attackTarget (Kind k, int layer)
{
    static constexpr double sustain[] = { 0.70, 0.56, 0.44, 0.33 };
    switch (k)
    {
        case Kind::sustain: return sustain[(std::size_t) std::clamp (layer, 0, 3)];
        case Kind::accent: return 0.80;
        case Kind::palmMute: return layer == 0 ? 0.50 : 0.35;
        case Kind::hammerOn: return 0.50;
        case Kind::pullOff: return 0.45;
        case Kind::slideIn:
        case Kind::slideOut: return 0.55;
        case Kind::harmonic: return layer == 0 ? 0.45 : 0.30;
        default: return 0.5;
    }
}

// A player's noises sit far under the notes: peaks this many dB under the attack of a mezzo-forte note (the
// second sustain layer), after the gain the engine gives each noise group (finger releases x0.5 by "M-Rel
// Gain", the string release x2 and fret noises x1.5).
constexpr double kMezzoForte = 0.56;
// Dividing by the engine's gain cancels it at playback. For 30 dB under and a gain of 0.5 the peak
// is 0.56 * 0.0316 / 0.5 = 0.035, which the engine halves to 0.018.
double noisePeak (double dbUnderAttack, double engineGain) { return kMezzoForte * std::pow (10.0, -dbUnderAttack / 20.0) / engineGain; }

/** The largest magnitude in the first `seconds`. */
float peakOf (const std::vector<float>& v, double seconds)
{
    float m = 0.0f;
    for (std::size_t i = 0; i < std::min (v.size(), (std::size_t) (seconds * kRate)); ++i)
        m = std::max (m, std::abs (v[i]));
    return m;
}

// One row of the rendering table: each pair of velocity layer and take becomes a render of its
// own, holding all the notes of that kind.
struct Treatment
{
    Kind kind;
    std::vector<int> velocities;             // per layer, loudest first (layer 0 answers the highest velocities)
    int cycles;
};

// The position of a velocity is the layer number that attackTarget also receives, so a layer added
// here needs a level there. The rows as they stand make 26 renders, eight of them for the sustain.
const Treatment kTreatments[] = {
    { Kind::sustain, { 120, 98, 76, 52 }, 2 },
    { Kind::accent, { 127 }, 2 },
    { Kind::palmMute, { 100, 64 }, 2 },
    { Kind::hammerOn, { 84 }, 2 },
    { Kind::pullOff, { 80 }, 2 },
    { Kind::slideIn, { 96 }, 2 },
    { Kind::slideOut, { 96 }, 2 },
    { Kind::harmonic, { 96, 60 }, 2 },
};

// These names become part of the render file names, so they must differ between the treatments,
// and changing one means that existing renders are no longer found.
const char* kindName (Kind k)
{
    switch (k)
    {
        case Kind::sustain: return "sustain";
        case Kind::accent: return "accent";
        case Kind::palmMute: return "palm";
        case Kind::hammerOn: return "hammer";
        case Kind::pullOff: return "pull";
        case Kind::slideIn: return "slidein";
        case Kind::slideOut: return "slideout";
        case Kind::harmonic: return "harmonic";
        default: return "synth";
    }
}

double holdSeconds (Kind k, int key, int cycle)
{
    // Runs from 0 at key 28 to 1 at key 65 and above, so the sustain is held for 3.6 s at the
    // bottom and 2.0 s at the top.
    const double low = std::clamp ((double) (key - 28) / 37.0, 0.0, 1.0);
    double h = 1.0;
    switch (k)
    {
        case Kind::sustain: h = 3.6 - 1.6 * low; break;
        case Kind::accent: h = 0.8 * (3.6 - 1.6 * low); break;
        case Kind::palmMute: h = 0.3; break;
        case Kind::hammerOn:
        case Kind::pullOff: h = 1.6; break;
        case Kind::slideIn: h = 1.8; break;
        case Kind::slideOut: h = 1.1; break;
        case Kind::harmonic: h = 2.4; break;
        default: break;
    }
    // The second take is held 8 % shorter, for instance 3.31 s instead of 3.6 s.
    return cycle == 2 ? 0.92 * h : h;
}

// The tail kept after note-off is at most 0.35 s, well inside the gap before the next note, so a
// cut does not run into its neighbour. A palm mute has a fixed length whatever its hold.
double keptSeconds (Kind k, double hold)
{
    return k == Kind::palmMute ? 0.5 : hold + (k == Kind::sustain || k == Kind::accent || k == Kind::harmonic ? 0.35 : 0.3);
}

double hertzOf (double midi) { return 440.0 * std::pow (2.0, (midi - 69.0) / 12.0); }

// The seed depends only on group, root and take, so repeated runs draw the same noise. The layer
// is not part of it, so the layers of one note share their click.
std::uint64_t seedOf (const SamplePlan& s)
{
    return (std::uint64_t) s.group.id * 7919ull + (std::uint64_t) s.root * 104729ull + (std::uint64_t) s.cycle * 31ull + 17ull;
}

// Our own sounds for the noises and effects, and for palm mutes played without a pitch (dead notes).
std::vector<float> synthesise (const SamplePlan& s)
{
    using namespace zevsynth;
    const auto seed = seedOf (s);
    // Groups that belong to no string take 40 as their reference note, and root 0 means no
    // particular note, which gives fret 0.
    const int open = s.group.stringIndex >= 0 ? kOpenStrings[(std::size_t) s.group.stringIndex] : 40;
    const int fret = s.root > 0 ? s.root - open : 0;
    // Roots are numbered an octave above the sounding pitch: root 40 becomes key 28, about 41.2
    // Hz.
    const double noteHz = hertzOf ((s.root > 0 ? s.root : open) - 12);
    const double variant = s.cycle == 2 ? 0.85 : 1.0;
    std::vector<float> v;

    switch (s.group.kind)
    {
        case Kind::palmMute:
            v = thump (0.18 * variant, 2.0 * noteHz, noteHz, 0.1, 0.5, seed);
            mixInto (v, click (0.01, seed + 1), 0, 0.3);
            normalise (v, 0.45);
            break;
        case Kind::buzz:
            v = buzz (noteHz, 0.45 * variant, seed);
            normalise (v, noisePeak (27.0, 1.0));
            break;
        case Kind::fretNoise:
            // The string sliding on the fingerboard: a brief broad hiss, no ring.
            v = noiseHit (0.09, (1800.0 + 60.0 * fret) * variant, 0.8, 0.8, 0.035, seed);
            mixInto (v, click (0.006, seed + 1), 0, 0.4);
            normalise (v, noisePeak (30.0, 1.5));
            break;
        case Kind::fingerRelease:
            // The fingertip leaving the string: a soft low thud with a breath of noise, gone in a tenth of a second.
            v = thump (0.1, 200.0 * variant, 100.0, 0.035, 0.3, seed);
            lowPass (v, 1500.0);
            mixInto (v, noiseHit (0.06, 600.0, 0.7, 0.5, 0.025, seed + 1), 0, 0.3);
            normalise (v, noisePeak (30.0, 0.5));
            break;
        case Kind::stringRelease:
            // The string stopped by the hand: broadband and untuned, so nothing squeaks after a short note.
            v = noiseHit (0.12, 900.0 * variant, 0.6, 1.0, 0.045, seed);
            lowPass (v, 3000.0);
            normalise (v, noisePeak (30.0, 2.0));
            break;
        case Kind::scratch:
            v = scratch (0.28 * variant, 300.0 + 2.0 * s.root, 1800.0, 2.5, seed);
            normalise (v, 0.3);
            break;
        case Kind::extra:
            v = thump (0.12, 320.0 * variant, 160.0, 0.05, 0.5, seed);
            normalise (v, 0.3);
            break;
        case Kind::breath:
            v = noiseHit (0.7 * variant, 700.0, 0.7, 90.0, 0.5, seed);
            lowPass (v, 2500.0);
            normalise (v, 0.12);
            break;
        case Kind::bodyHit:
        {
            const double from[] = { 180, 150, 220, 120, 260 }, to[] = { 90, 75, 110, 60, 130 };
            // Group ids 18 to 22 pick the five pitch pairs in turn; the clamp keeps another id
            // inside the tables.
            const auto i = (std::size_t) std::clamp (s.group.id - 18, 0, 4);
            v = thump (0.35, from[i] * variant, to[i], 0.18, 0.4, seed);
            normalise (v, 0.6);
            break;
        }
        case Kind::fxSlide:
        {
            // The group id encodes the slide: even ids rise and odd ones fall, and ids below 42
            // are the long ones. Id 40 sweeps 250 to 2200, id 43 sweeps 1400 down to 400.
            const bool up = s.group.id % 2 == 0;
            const bool longSlide = s.group.id < 42;
            const double lo = longSlide ? 250.0 : 400.0, hi = longSlide ? 2200.0 : 1400.0;
            v = scratch ((longSlide ? 1.2 : 0.7) * variant, up ? lo : hi, up ? hi : lo, longSlide ? 3.0 : 4.0, seed);
            normalise (v, 0.35);
            break;
        }
        case Kind::slap:
        {
            // Each id above 48 raises the base by a quarter of 41.2 Hz, so id 50 gives 61.8 Hz.
            const double f = 41.2 * (1.0 + 0.25 * (s.group.id - 48));
            v = thump (0.3, 3.4 * f, 2.0 * f, 0.12, 0.9, seed);
            mixInto (v, click (0.012, seed + 1), 0, 0.6);
            mixInto (v, pluck (2.0 * f, 0.3, 0.95, 0.4, seed + 2), 0, 0.5);
            normalise (v, 0.7);
            break;
        }
        default:
            break;
    }
    fadeEnds (v, 0.2, 8.0);
    return v;
}

// Period near `period` (within `maxRatio` either way) of the stretch of `x` centred on `centre` (samples),
// by the normalised autocorrelation of a window of a few periods; 0 where the stretch is not periodic.
double periodAt (const std::vector<float>& x, double centre, double period, double maxRatio)
{
    // At least 25 ms, or two and a half periods for low notes: at 41.2 Hz a period is about 1070
    // samples and the window about 2676.
    const int window = (int) std::max (2.5 * period, 0.025 * kRate);
    const int lo = std::max (2, (int) std::floor (period / maxRatio)), hi = (int) std::ceil (period * maxRatio);
    const int from = (int) std::lround (centre) - window / 2;
    // The window and its longest shifted copy must both lie inside the signal, otherwise the loops
    // below would read past its ends.
    if (from < 0 || from + window + hi + 1 >= (int) x.size())
        return 0.0;
    // Holds the lags lo - 1 to hi + 1, so r[k] belongs to lag lo - 1 + k. The extra lag on each
    // side gives the peak interpolation its neighbours.
    std::vector<double> r ((std::size_t) (hi - lo + 3), 0.0);
    for (int tau = lo - 1; tau <= hi + 1; ++tau)
    {
        double xy = 0.0, xx = 0.0;
        for (int i = from; i < from + window; ++i)
        {
            xy += (double) x[(std::size_t) i] * x[(std::size_t) (i + tau)];
            xx += (double) x[(std::size_t) i] * x[(std::size_t) i] + (double) x[(std::size_t) (i + tau)] * x[(std::size_t) (i + tau)];
        }
        // Dividing by the energy of both stretches keeps the value between -1 and 1, with 1 for an
        // exact repeat. Silence gives 0 instead of a division by zero.
        r[(std::size_t) (tau - lo + 1)] = xx > 0.0 ? 2.0 * xy / xx : 0.0;
    }
    std::size_t best = 1;
    for (std::size_t k = 1; k + 1 < r.size(); ++k)
        if (r[k] > r[best])
            best = k;
    // A maximum on the first or last lag searched may be only the slope of a peak outside the
    // range, so it counts as no result.
    if (r[best] < 0.8 || best == 1 || best + 2 == r.size())
        return 0.0; // not periodic, or the period lies outside the range
    // Fits a parabola through the best lag and its neighbours for a fraction of a sample. With
    // 0.90, 0.98 and 0.94 the curvature is -0.12 and the shift +0.17, towards the larger
    // neighbour.
    const double curvature = r[best - 1] - 2.0 * r[best] + r[best + 1];
    const double shift = curvature < 0.0 ? std::clamp (0.5 * (r[best - 1] - r[best + 1]) / curvature, -0.5, 0.5) : 0.0;
    return (double) lo - 1.0 + (double) best + shift;
}

// A comb that notches every sixth partial: the sound of plucking nearer the bridge.
void pluckPositionComb (std::vector<float>& v, double f0)
{
    // The delay is a sixth of the period, 178 samples at 41.2 Hz. Partials that are multiples of
    // six come back in phase and lose a quarter of their level, about 2.5 dB.
    const auto d = (std::size_t) std::max (1.0, std::round (kRate / (6.0 * f0)));
    // Runs from the end backwards so that v[i - d] is still the unfiltered value; going forwards
    // would feed the output back into itself.
    for (std::size_t i = v.size(); i-- > d;)
        v[i] -= 0.25f * v[i - d];
}

// The engine starts most articulations some way into their sample ("M-Start Time", 35 ms by default; the
// legato starts 40 ms): that stretch is silence before the attack, so that notes speak on time and the
// start time can move the attack either way.
double leadInSeconds (int groupId)
{
    // Both bounds are inclusive. manifestEntry adds the same lead-in to its pitch window, so a
    // range changed here moves the silence and the measurement together.
    auto in = [groupId] (int a, int b) { return groupId >= a && groupId <= b; };
    if (in (5, 8) || in (13, 16) || in (35, 38) || in (52, 55))
        return 0.0;
    if (in (23, 26) || in (31, 34))
        return 0.040;
    return 0.035;
}

// Applied after all shaping and fading, so the times in shape and synthesise count from the attack
// and not from this silence.
std::vector<float> withLeadIn (const SamplePlan& s, std::vector<float> v)
{
    const auto lead = (std::size_t) std::llround (leadInSeconds (s.group.id) * kRate);
    v.insert (v.begin(), lead, 0.0f);
    return v;
}

// Cuts one rendered note and shapes it into the sample of its group, string, fret and take.
std::vector<float> shape (const SamplePlan& s, const RenderNote& n, const std::vector<float>& mono, double gain)
{
    using namespace zevsynth;
    // The planned start is only approximate, so the attack is searched from 441 samples (10 ms)
    // before it to 0.3 s after it.
    const auto nominal = (std::int64_t) std::llround (n.start * kRate);
    const auto from = std::max<std::int64_t> (0, nominal - 441);
    const auto to = std::min<std::int64_t> ((std::int64_t) mono.size(), nominal + (std::int64_t) (0.3 * kRate));
    float peak = 0.0f;
    for (auto i = from; i < to; ++i)
        peak = std::max (peak, std::abs (mono[(std::size_t) i]));
    // The onset is the first sample reaching 2 % of the peak in the search range. The floor of
    // 0.0001 keeps faint noise in a nearly silent stretch from passing as an attack.
    const float threshold = std::max (1.0e-4f, 0.02f * peak);
    auto onset = from;
    while (onset < to && std::abs (mono[(std::size_t) onset]) < threshold)
        ++onset;
    // Steps back 16 samples, about 0.4 ms, to keep the start of the rise that lies under the
    // threshold.
    onset = std::max (from, onset - 16);

    // Hammer-ons, pull-offs and harmonics lose the first 12 to 26 ms of the rendered note, and
    // with it the start of its pluck. The cut can land in mid-wave, so these samples also get a
    // fade-in at the end of this function.
    double trim = 0.0;
    if (s.group.kind == Kind::hammerOn)
        trim = s.cycle == 2 ? 0.026 : 0.02;
    else if (s.group.kind == Kind::pullOff)
        trim = 0.012;
    else if (s.group.kind == Kind::harmonic)
        trim = 0.015;
    const auto begin = onset + (std::int64_t) std::llround (trim * kRate);
    const auto length = (std::int64_t) std::llround (s.seconds * kRate);
    // The length is fixed in advance; if the render ends early, the rest stays zero.
    std::vector<float> v ((std::size_t) length, 0.0f);
    for (std::int64_t i = 0; i < length && begin + i < (std::int64_t) mono.size(); ++i)
        v[(std::size_t) i] = (float) (mono[(std::size_t) (begin + i)] * gain);

    // Thicker strings and higher frets sound darker; the second take is plucked nearer the bridge and softer.
    const int open = kOpenStrings[(std::size_t) std::max (0, s.group.stringIndex)];
    const int fret = std::max (0, s.root - open);
    const double base[] = { 3000.0, 3600.0, 4300.0, 5200.0 };
    // The cutoff falls by half an octave per twelve frets: 3000 Hz on string 0 becomes about 2121
    // Hz at fret 12, and 1485 Hz for the second take. The table has four entries, so string
    // indices must lie within 0 to 3.
    double cutoff = base[(std::size_t) std::max (0, s.group.stringIndex)] * std::pow (2.0, -fret / 24.0);
    const double f0 = hertzOf (s.pitch);
    // Only kinds meant to hold one pitch are steadied. The slides are left out because their bend
    // is the effect itself. It comes before the filters and clicks, so the drift is measured on
    // the note alone.
    if (s.group.kind == Kind::sustain || s.group.kind == Kind::accent || s.group.kind == Kind::hammerOn
        || s.group.kind == Kind::pullOff)
        steadyAttackPitch (v, f0);
    if (s.group.kind != Kind::harmonic)
    {
        if (s.cycle == 2)
        {
            pluckPositionComb (v, f0);
            cutoff *= 0.7;
        }
        lowPass (v, cutoff);
    }

    switch (s.group.kind)
    {
        case Kind::accent:
            // The click goes in before the level is set below, so it scales with the note and
            // counts towards its attack peak.
            mixInto (v, click (0.01, seedOf (s)), 0, 0.1 * kPeakTarget);
            break;
        case Kind::palmMute:
        {
            const double mute = s.cycle == 2 ? 650.0 : 500.0;
            lowPass (v, mute);
            lowPass (v, mute);
            // Full level for 10 ms, then an exponential decay with a time constant of 0.1 s: at
            // 0.11 s the note is down to 37 %.
            for (std::size_t i = 0; i < v.size(); ++i)
            {
                const double t = (double) i / kRate;
                v[i] *= (float) (t < 0.01 ? 1.0 : std::exp (-(t - 0.01) / 0.1));
            }
            for (auto& x : v)
                x *= 1.7f;   // the two low-passes took most of the level
            break;
        }
        case Kind::pullOff:
            mixInto (v, click (0.006, seedOf (s)), 0, 0.08 * kPeakTarget);
            break;
        case Kind::harmonic:
            // Two passes at 2.5 times the fundamental leave mainly the first two partials and give
            // the harmonic its pure tone.
            lowPass (v, 2.5 * f0);
            lowPass (v, 2.5 * f0);
            for (auto& x : v)
                x *= 1.6f;
            break;
        default:
            break;
    }
    // One attack level per articulation and layer, whatever the recording's own level.
    if (const float attack = peakOf (v, 0.15); attack > 1.0e-6f)
    {
        // This factor fixes the final level whatever gain came before: an attack peak of 0.28 in
        // sustain layer 0 is multiplied by 0.70 / 0.28 = 2.5. The whole sample is scaled, so its
        // decay keeps its form. Near-silent cuts skip this, as the division would blow up their
        // noise.
        const auto g = (float) (attackTarget (s.group.kind, s.layer) / attack);
        for (auto& x : v)
            x *= g;
    }
    for (auto& x : v)
        x = std::abs (x) > 0.95f ? (float) std::tanh (x) : x;
    fadeEnds (v, trim > 0.0 ? (s.group.kind == Kind::harmonic ? 6.0 : 3.0) : 0.0, 40.0);
    return v;
}

bool writeMonoWav (const juce::File& f, const std::vector<float>& v)
{
    // A JUCE output stream appends to an existing file, so an old sample has to go first.
    f.deleteFile();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (f.createOutputStream().release(), kRate, 1, 16, {}, 0));
    if (w == nullptr)
        return false;
    const float* channels[] = { v.data(), nullptr };
    return w->writeFromFloatArrays (channels, 1, (int) v.size());
}

bool readMono (const juce::File& f, std::vector<float>& mono, juce::String& error)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> r (format.createReaderFor (f.createInputStream().release(), true));
    if (r == nullptr)
    {
        error = "cannot read the render " + f.getFullPathName();
        return false;
    }
    // The samples are cut by index without resampling, so a render at another rate would shift
    // every note and its pitch.
    if (std::abs (r->sampleRate - kRate) > 0.5)
    {
        error = f.getFileName() + " is not at 44100 Hz";
        return false;
    }
    juce::AudioBuffer<float> b ((int) r->numChannels, (int) r->lengthInSamples);
    r->read (&b, 0, (int) r->lengthInSamples, 0, true, true);
    mono.assign ((std::size_t) b.getNumSamples(), 0.0f);
    // Averages the channels, so two channels holding 0.6 and 0.2 give 0.4 and the sum cannot
    // exceed the loudest channel.
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            mono[(std::size_t) i] += b.getSample (c, i) / (float) b.getNumChannels();
    return true;
}

juce::var manifestEntry (const SamplePlan& s, int id)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("wav", "samples/" + s.wavName());
    o->setProperty ("group", s.group.id);
    o->setProperty ("root", s.root);
    o->setProperty ("layer", s.layer);
    o->setProperty ("cycle", s.cycle);
    o->setProperty ("id", id);
    // Samples without a pitch, the noises and effects, get no pitch fields at all.
    if (s.pitch > 0.0)
    {
        o->setProperty ("pitch", s.pitch);
        // The stretch in which the pitch is measured, in seconds from the attack. For a slide-in
        // it starts at 0.35 s, after the 0.1 s bend has arrived; for a slide-out it ends at 0.38
        // s, before the bend begins at 0.45 s. A palm mute is measured early because it dies away
        // quickly.
        double from = 0.2, length = 0.5;
        switch (s.group.kind)
        {
            case Kind::hammerOn:
            case Kind::pullOff: from = 0.15; break;
            case Kind::slideIn: from = 0.35; break;
            case Kind::slideOut: from = 0.08; length = 0.3; break;
            case Kind::palmMute: from = 0.02; length = 0.2; break;
            default: break;
        }
        // The file starts with the lead-in silence, so the window moves by that much: a sustain
        // with 35 ms is measured from 0.235 s.
        o->setProperty ("pitchFrom", from + leadInSeconds (s.group.id));
        o->setProperty ("pitchLength", length);
        if (s.group.kind == Kind::palmMute)
            o->setProperty ("pitchRequired", false);
    }
    return juce::var (o);
}
} // namespace

// Compares the pitch of the first 0.45 s with the steady pitch that follows and re-reads the
// signal at a varying speed to level it. The buffer keeps its length. It stays unchanged if it is
// shorter than 0.8 s, if fewer than five steady frames are found, or if the drift stays under 2
// cents.
void steadyAttackPitch (std::vector<float>& v, double f0)
{
    constexpr double first = 0.015, last = 0.45, taper = 0.05, hop = 0.005;
    if (v.size() < (std::size_t) (0.8 * kRate))
        return;
    auto analysed = v;
    // The filtered copy serves only the period search, where high partials would disturb the
    // correlation; the output is read from v itself.
    zevsynth::lowPass (analysed, std::min (1000.0, 8.0 * f0));

    // The steady pitch: the median period of the stretch the builder tunes.
    const double semitone = std::pow (2.0, 1.0 / 12.0);
    std::vector<double> steady;
    for (double c = 0.3; c <= 0.7; c += 0.05)
        if (const double p = periodAt (analysed, c * kRate, kRate / f0, semitone); p > 0.0)
            steady.push_back (p);
    // Up to nine frames are tried between 0.3 and 0.7 s. With fewer than five periodic ones the
    // median would be no dependable reference.
    if (steady.size() < 5)
        return;
    std::sort (steady.begin(), steady.end());
    const double reference = steady[steady.size() / 2];

    // The ratio of the pitch to the steady pitch every 5 ms, a median of five against stray frames.
    std::vector<double> ratio;
    // The tiny margin keeps the last frame at 0.45 s from being lost to rounding as hop adds up.
    for (double c = first; c <= last + 1.0e-9; c += hop)
    {
        const double p = periodAt (analysed, c * kRate, reference, std::pow (2.0, 60.0 / 1200.0));
        // Above 1 means sharp: a period 1 % shorter than the reference gives about 1.01. A zero
        // marks a frame without a usable period within 60 cents.
        ratio.push_back (p > 0.0 ? reference / p : 0.0);
    }
    // Going forwards lets a filled frame pass its value on through a longer gap; a gap at the very
    // start takes 1, no correction.
    for (std::size_t i = 0; i < ratio.size(); ++i) // a frame without a period takes its neighbour's
        if (ratio[i] <= 0.0)
            ratio[i] = i > 0 ? ratio[i - 1] : 1.0;
    auto smoothed = ratio;
    for (std::size_t i = 0; i < ratio.size(); ++i)
    {
        std::vector<double> near;
        // The window shrinks at both ends, so the first frame takes the median of three values. It
        // reads ratio and writes smoothed, so smoothed values do not feed into later medians.
        for (std::size_t k = i >= 2 ? i - 2 : 0; k <= std::min (ratio.size() - 1, i + 2); ++k)
            near.push_back (ratio[k]);
        std::nth_element (near.begin(), near.begin() + (std::ptrdiff_t) (near.size() / 2), near.end());
        smoothed[i] = near[near.size() / 2];
    }
    double worst = 0.0;
    for (double r : smoothed)
        worst = std::max (worst, std::abs (1200.0 * std::log2 (r)));
    if (worst < 2.0)
        return;

    auto ratioAt = [&] (double seconds) {
        // Times before the first frame use its ratio, and times between frames are interpolated
        // linearly.
        const double k = std::clamp ((seconds - first) / hop, 0.0, (double) (smoothed.size() - 1));
        const auto i = (std::size_t) k;
        const double a = smoothed[i], b = smoothed[std::min (i + 1, smoothed.size() - 1)];
        const double r = a + (b - a) * (k - (double) i);
        const double fade = std::clamp ((last - seconds) / taper, 0.0, 1.0); // back to 1 by the end
        // The correction fades out along a half cosine between 0.40 and 0.45 s, so the reading
        // speed has no step. At 0.425 s half of it remains: 1.01 becomes 1.005.
        return 1.0 + (r - 1.0) * (0.5 - 0.5 * std::cos (zevsynth::kPi * fade));
    };

    // Windowed-sinc reading at the warped positions: a sharp stretch is read slower, a flat one faster.
    constexpr int halfTaps = 8, phases = 256;
    // A table of the kernel from -8 to +8 samples in steps of 1/256, 4097 entries with both ends.
    // It saves computing sines for every output sample.
    std::vector<float> kernel ((std::size_t) (2 * halfTaps * phases + 1));
    for (std::size_t i = 0; i < kernel.size(); ++i)
    {
        const double x = (double) i / phases - halfTaps;
        // At zero the quotient would be 0 / 0, so its limit 1 is used.
        const double sinc = std::abs (x) < 1.0e-9 ? 1.0 : std::sin (zevsynth::kPi * x) / (zevsynth::kPi * x);
        const double w = 0.42 + 0.5 * std::cos (zevsynth::kPi * x / halfTaps) + 0.08 * std::cos (2.0 * zevsynth::kPi * x / halfTaps);
        kernel[i] = (float) (sinc * w);
    }
    std::vector<float> out (v.size(), 0.0f);
    double position = 0.0;
    for (std::size_t j = 0; j < out.size(); ++j)
    {
        const auto whole = (std::int64_t) std::floor (position);
        const double fraction = position - (double) whole;
        double sum = 0.0;
        // Sixteen inputs surround the reading point, from whole - 7 to whole + 8, which keeps
        // their offsets within the table.
        for (int k = -halfTaps + 1; k <= halfTaps; ++k)
        {
            const auto at = whole + k;
            // Inputs beyond either end count as silence.
            if (at < 0 || at >= (std::int64_t) v.size())
                continue;
            const double x = (double) k - fraction; // offset of this input from the reading point
            // Picks the nearest table entry: with k = 0 and a fraction of 0.25 the offset is -0.25
            // and the index 7.75 * 256 = 1984.
            const auto index = (std::size_t) std::lround ((x + halfTaps) * phases);
            sum += (double) v[(std::size_t) at] * kernel[std::min (index, kernel.size() - 1)];
        }
        out[j] = (float) sum;
        // The position runs in input time. A ratio of 1.01 advances it by about 0.990, which
        // lengthens the period by the 1 % it was short. Past 0.45 s the step is 1, leaving only a
        // constant offset.
        position += 1.0 / ratioAt (position / kRate);
    }
    v = std::move (out);
}

// Group 7, root 45, layer 1, take 2 gives g07_n45_l1_c2.wav. All four numbers are needed to keep
// the names apart, and the manifest refers to samples by this name.
juce::String SamplePlan::wavName() const
{
    return "g" + juce::String (group.id).paddedLeft ('0', 2) + "_n" + juce::String (root).paddedLeft ('0', 2) + "_l"
         + juce::String (layer) + "_c" + juce::String (cycle) + ".wav";
}

// The first part plans the rendered notes and the samples cut from them; the second adds the
// samples that are synthesised. The latter leave the render index at its default, and sliceRenders
// recognises them by a negative index.
DefaultPlan makeDefaultPlan()
{
    DefaultPlan plan;
    const auto groups = instrumentGroups();

    for (const auto& t : kTreatments)
        for (int layer = 0; layer < (int) t.velocities.size(); ++layer)
            for (int cycle = 1; cycle <= t.cycles; ++cycle)
            {
                RenderPlan render;
                render.name = juce::String (kindName (t.kind)) + "_l" + juce::String (layer) + "_c" + juce::String (cycle);
                // Several strings can reach the same key, so each key is played once per render
                // and this map leads every sample to the shared note.
                std::map<int, int> noteOfKey;
                std::vector<int> keys;
                for (const auto& g : groups)
                    if (g.kind == t.kind)
                        for (int root : rootNotes (g))
                            if (root != 0)
                                keys.push_back ((int) soundingPitch (g, root));
                // std::unique removes only adjacent duplicates, so the keys must be sorted first.
                std::sort (keys.begin(), keys.end());
                keys.erase (std::unique (keys.begin(), keys.end()), keys.end());

                double at = 0.5;
                for (int key : keys)
                {
                    RenderNote n;
                    n.key = key;
                    // The second take is played six steps softer, for instance 114 instead of 120.
                    n.velocity = std::clamp (t.velocities[(std::size_t) layer] - (cycle == 2 ? 6 : 0), 1, 127);
                    n.start = at;
                    n.hold = holdSeconds (t.kind, key, cycle);
                    n.bend = t.kind == Kind::slideIn ? Bend::slideIn : t.kind == Kind::slideOut ? Bend::slideOut : Bend::none;
                    // The second take slides further: 3 semitones instead of 2 into the note, 7
                    // instead of 5 out of it. For other kinds the value has no effect, as their
                    // bend is none.
                    n.bendSemitones = t.kind == Kind::slideIn ? (cycle == 1 ? 2 : 3) : (cycle == 1 ? 5 : 7);
                    noteOfKey[key] = (int) render.notes.size();
                    render.notes.push_back (n);
                    // The next note waits for the hold and the gap: one that starts at 0.5 s and
                    // is held for 3.6 s is followed at 5.1 s.
                    at += n.hold + kGapSeconds;
                }
                render.seconds = at + 1.0;
                const int renderIndex = (int) plan.renders.size();
                plan.renders.push_back (render);

                for (const auto& g : groups)
                    if (g.kind == t.kind)
                        for (int root : rootNotes (g))
                        {
                            if (root == 0)
                                continue;
                            SamplePlan s;
                            s.group = g;
                            s.root = root;
                            s.layer = layer;
                            s.cycle = cycle;
                            s.render = renderIndex;
                            s.pitch = soundingPitch (g, root);
                            // The key is cut to an integer exactly as when the keys were
                            // collected, so the lookup finds its note. A key missing from the map
                            // would silently be added as note 0.
                            s.note = noteOfKey[(int) s.pitch];
                            s.seconds = keptSeconds (t.kind, render.notes[(std::size_t) s.note].hold);
                            plan.samples.push_back (s);
                        }
            }

    for (const auto& g : groups)
    {
        // Pitched kinds were planned above. Palm mutes pass because their root 0, the dead note,
        // was skipped there; the check inside the loop then drops their other roots.
        if (isPitched (g.kind) && g.kind != Kind::palmMute)
            continue;
        for (int root : rootNotes (g))
        {
            if (g.kind == Kind::palmMute && root != 0)
                continue;
            for (int cycle = 1; cycle <= 2; ++cycle)
            {
                SamplePlan s;
                s.group = g;
                s.root = root;
                s.cycle = cycle;
                plan.samples.push_back (s);
            }
        }
    }
    return plan;
}

bool writeRenderMidi (const DefaultPlan& plan, const juce::File& folder, juce::String& error)
{
    if (! folder.isDirectory() && ! folder.createDirectory())
    {
        error = "cannot create " + folder.getFullPathName();
        return false;
    }
    constexpr int ticksPerQuarter = 960;
    // Must agree with the tempo event of 500000 microseconds per quarter below: two quarters a
    // second make 1920 ticks, so 0.5 s is tick 960.
    constexpr double ticksPerSecond = ticksPerQuarter * 2.0;   // 120 beats per minute
    const auto tick = [] (double seconds) { return std::round (seconds * ticksPerSecond); };

    for (const auto& r : plan.renders)
    {
        juce::MidiMessageSequence seq;
        seq.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
        seq.addEvent (juce::MidiMessage::programChange (1, kAcousticBass), 0);
        // Sets volume and expression to full, reverb and chorus to none, and pan to the centre.
        // Controllers 101 and 100 then select the bend range before 6 and 38 set it to 12
        // semitones, so their order matters, and bendValue relies on that range.
        for (const auto& [cc, value] : { std::pair { 7, 127 }, { 11, 127 }, { 91, 0 }, { 93, 0 }, { 10, 64 },
                                         { 101, 0 }, { 100, 0 }, { 6, 12 }, { 38, 0 } })
            seq.addEvent (juce::MidiMessage::controllerEvent (1, cc, value), 0);

        // The centre is 8192 and 12 semitones span half the range: -2 gives 6827. An upward bend
        // of 12 would reach 16384 and is held to the largest 14-bit value.
        const auto bendValue = [] (double semitones) { return juce::jlimit (0, 16383, (int) std::lround (8192.0 + semitones / 12.0 * 8192.0)); };
        for (const auto& n : r.notes)
        {
            if (n.bend == Bend::slideIn)
            {
                // The bend is set two ticks before the note-on so that the note already speaks
                // low; twenty steps then bring it to pitch within 0.1 s.
                seq.addEvent (juce::MidiMessage::pitchWheel (1, bendValue (-n.bendSemitones)), tick (n.start) - 2);
                for (int k = 1; k <= 20; ++k)
                    seq.addEvent (juce::MidiMessage::pitchWheel (1, bendValue (-n.bendSemitones * (1.0 - k / 20.0))),
                                  tick (n.start + 0.1 * k / 20.0));
            }
            seq.addEvent (juce::MidiMessage::noteOn (1, n.key, (juce::uint8) n.velocity), tick (n.start));
            // The bend falls from 0.45 to 0.9 s after the start, so it is complete before the
            // note-off even in the shorter take, held for 1.01 s.
            if (n.bend == Bend::slideOut)
                for (int k = 1; k <= 30; ++k)
                    seq.addEvent (juce::MidiMessage::pitchWheel (1, bendValue (-n.bendSemitones * k / 30.0)),
                                  tick (n.start + 0.45 + 0.45 * k / 30.0));
            seq.addEvent (juce::MidiMessage::noteOff (1, n.key), tick (n.start + n.hold));
            // The sound is cut off before the wheel returns to the centre, so the return is not
            // heard, and both happen before the next note starts.
            seq.addEvent (juce::MidiMessage::allSoundOff (1), tick (n.start + n.hold + 0.8 * kGapSeconds));
            seq.addEvent (juce::MidiMessage::pitchWheel (1, 8192), tick (n.start + n.hold + 0.85 * kGapSeconds));
        }
        seq.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), tick (r.seconds));
        seq.addEvent (juce::MidiMessage::endOfTrack(), tick (r.seconds));
        seq.updateMatchedPairs();

        juce::MidiFile file;
        file.setTicksPerQuarterNote (ticksPerQuarter);
        file.addTrack (seq);
        const auto target = folder.getChildFile (r.name + ".mid");
        // The output stream would otherwise append to an existing file and leave the old data in
        // front.
        target.deleteFile();
        juce::FileOutputStream out (target);
        if (! out.openedOk() || ! file.writeTo (out, 0))
        {
            error = "cannot write " + target.getFullPathName();
            return false;
        }
    }
    return true;
}

// Reads every render twice, first for the common peak and then for the cutting, so that only one
// has to be in memory at a time. It stops at the first error and leaves the samples written so far
// in place.
bool sliceRenders (const DefaultPlan& plan, const juce::File& renderFolder, const juce::File& workFolder,
                   const std::function<void (const juce::String&)>& progress, juce::String& error)
{
    const auto samplesFolder = workFolder.getChildFile ("samples");
    if (! samplesFolder.isDirectory() && ! samplesFolder.createDirectory())
    {
        error = "cannot create " + samplesFolder.getFullPathName();
        return false;
    }

    // One gain for every rendered note keeps the velocity layers' real balance.
    float loudest = 0.0f;
    for (const auto& r : plan.renders)
    {
        std::vector<float> mono;
        if (! readMono (renderFolder.getChildFile (r.name + ".wav"), mono, error))
            return false;
        for (float v : mono)
            loudest = std::max (loudest, std::abs (v));
    }
    // Stops here because the gain below divides by this peak.
    if (loudest <= 0.0f)
    {
        error = "the renders are silent";
        return false;
    }
    // With a loudest peak of 0.445 the gain is 2, applied to all renders alike.
    const double gain = kPeakTarget / loudest;

    int written = 0;
    for (std::size_t r = 0; r < plan.renders.size(); ++r)
    {
        std::vector<float> mono;
        if (! readMono (renderFolder.getChildFile (plan.renders[r].name + ".wav"), mono, error))
            return false;
        for (const auto& s : plan.samples)
        {
            if (s.render != (int) r)
                continue;
            // The note index counts within this render only, so it is valid just for samples whose
            // render index matches, as checked above.
            const auto v = shape (s, plan.renders[r].notes[(std::size_t) s.note], mono, gain);
            if (! writeMonoWav (samplesFolder.getChildFile (s.wavName()), withLeadIn (s, v)))
            {
                error = "cannot write " + s.wavName();
                return false;
            }
            ++written;
        }
        if (progress)
            progress ("cut " + plan.renders[r].name + " (" + juce::String (written) + " samples so far)");
    }

    // What remains has no render behind it and is made by synthesise, with the same lead-in rule
    // as the cut notes.
    for (const auto& s : plan.samples)
        if (s.render < 0)
        {
            if (! writeMonoWav (samplesFolder.getChildFile (s.wavName()), withLeadIn (s, synthesise (s))))
            {
                error = "cannot write " + s.wavName();
                return false;
            }
            ++written;
        }
    if (progress)
        progress ("synthesised the noises and effects (" + juce::String (written) + " samples in all)");

    auto* root = new juce::DynamicObject();
    root->setProperty ("database", plan.dbName);
    root->setProperty ("tolerance", 3.0);
    juce::Array<juce::var> groups, samples;
    for (const auto& g : instrumentGroups())
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("id", g.id);
        o->setProperty ("name", g.name);
        groups.add (juce::var (o));
    }
    // Ids count from 1 in plan order, so reordering the plan renumbers the samples.
    int id = 0;
    for (const auto& s : plan.samples)
        samples.add (manifestEntry (s, ++id));
    root->setProperty ("groups", groups);
    root->setProperty ("samples", samples);
    // Stands beside the samples folder because its entries name their files relative to it, and is
    // written only once every sample has succeeded.
    const auto manifest = workFolder.getChildFile ("manifest.json");
    if (! manifest.replaceWithText (juce::JSON::toString (juce::var (root))))
    {
        error = "cannot write " + manifest.getFullPathName();
        return false;
    }
    return true;
}
} // namespace zevlib
