/*
 * Measures, note by note, whether a rendered bass line plays the pitches of its MIDI file at the
 * written times. runCommandLine parses the options, loads the notes and a mono mix of the audio,
 * drops keys outside the playable range and passes the rest to check. For each note check works
 * out the stretch where it sounds alone, has detectOnset find the attack there, then has
 * detectPitch run YIN frames on what follows, so the onset result moves the pitch window. The
 * verdicts collect in a Report, which printReport or summaryLine turns into text. check relies on
 * notes sorted by start time, the order readNotes leaves and soundingNotes keeps.
 */
#include "tools/pitchcheck/PitchCheck.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <ostream>
#include <sstream>

namespace pitchcheck
{
namespace
{
// A bass line's MIDI file is a few kilobytes; anything this large is not one, and the parser keeps
// every event of it in memory.
constexpr juce::int64 maxMidiBytes = 1 << 20;
// readNotes rejects the file when one more note than this would be added.
constexpr size_t maxNotes = 100000;
// 2^27 also fits an int, which check relies on when it casts the sample count.
constexpr juce::int64 maxAudioFrames = juce::int64 (1) << 27; // about 46 minutes at 48 kHz
constexpr int maxAudioChannels = 64;

// The first dip below this wins even if a later one is deeper, because whole multiples of the
// period dip just as low and would read an octave or more too deep.
constexpr double yinThreshold = 0.15;
constexpr double yinUnvoiced = 0.35; // a best dip above this is not a period
constexpr int maxPitchFrames = 9;
constexpr double pitchLowPassHz = 1000.0;
constexpr double maxPitchSeconds = 1.5; // of a long note, the part after the attack

constexpr double onsetAfterSeconds = 0.010;
constexpr double onsetBeforeSeconds = 0.040;
constexpr double onsetFloor = 1.0e-4; // rises from below -40 dB of the note's level count from there
// The onset levels are ratios of mean squared samples, not of amplitudes, so -12 dB is 10^(-12/10)
// = 0.063 and -40 dB is 1.0e-4.
constexpr double onsetNearLevel = 0.063;     // -12 dB: a rise to below this is not yet the note
constexpr double onsetStaySeconds = 0.030;   // how long the sound stays near that level after the attack
constexpr double onsetLevelSeconds = 0.050;  // how far past the search range the note's level is looked for
constexpr double onsetBackSeconds = 0.015;   // how far before the strongest rise the attack may begin
constexpr double onsetFineAfterSeconds = 0.002;
constexpr double onsetFineBeforeSeconds = 0.010;

//==============================================================================
struct TempoChange
{
    // Ticks count from the start of the file, not from the previous event.
    double tick;
    double secondsPerQuarter;
    double seconds = 0.0; // time of the change
};

/** Tick-to-seconds conversion in O(log n) per event: a file with many tempo changes must not cost
    tempo changes times events. */
class TempoMap
{
public:
    // Turns the changes into segments that each know their start time. With 480 ticks per quarter
    // and a change to 0.25 s per quarter at tick 960, the new segment starts at 960 * 0.5 / 480 =
    // 1.0 s, and tick 1440 then falls at 1.25 s. The sort is needed because the changes are
    // gathered track by track; being stable, it lets the later listed of two changes on one tick
    // win.
    TempoMap (std::vector<TempoChange> changes, int timeFormat) : format (timeFormat)
    {
        std::stable_sort (changes.begin(), changes.end(),
                          [] (const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
        // Standard MIDI Files run at 120 quarters a minute until told otherwise. This entry at
        // tick 0 also gives seconds() a segment to step back to for any tick from 0 on.
        map.push_back ({ 0.0, 0.5, 0.0 });
        for (const auto& c : changes)
        {
            auto& last = map.back();
            const double at = last.seconds + (c.tick - last.tick) * last.secondsPerQuarter / ticksPerQuarter();
            // A change on the tick of the previous one replaces its tempo instead of adding a
            // segment of zero length; this is also how a tempo at tick 0 displaces the default.
            // Ticks are whole numbers held in doubles, so the comparison is exact.
            if (c.tick == last.tick)
                last.secondsPerQuarter = c.secondsPerQuarter;
            else
                map.push_back ({ c.tick, c.secondsPerQuarter, at });
        }
    }

    double seconds (double tick) const
    {
        // A negative time format means SMPTE time: the high byte is minus the frame rate, the low
        // byte the ticks per frame. For -6360, the shift gives -25 and the mask 40, so a second
        // has 1000 ticks. Tempo plays no part here and the map is not consulted. Rate 29 stands
        // for 29.97 frames per second.
        if (format < 0)
        {
            const int fps = -(format >> 8);
            const double framesPerSecond = fps == 29 ? 29.97 : (double) fps;
            return tick / (framesPerSecond * (double) (format & 0xff));
        }
        // upper_bound finds the first change after the tick, so the entry before it is the tempo
        // in force; a tick exactly on a change already belongs to the new segment.
        auto it = std::upper_bound (map.begin(), map.end(), tick,
                                    [] (double t, const TempoChange& c) { return t < c.tick; });
        const auto& c = *(it - 1);
        return c.seconds + (tick - c.tick) * c.secondsPerQuarter / ticksPerQuarter();
    }

private:
    double ticksPerQuarter() const { return (double) (format & 0x7fff); }

    int format;
    std::vector<TempoChange> map;
};

// Middle C, 60, is C4 here: 28 gives index 4 and octave 28 / 12 - 1 = 1, so E1. The second modulo
// keeps the index inside the table for negative pitches.
juce::String noteName (int pitch)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return juce::String (names[((pitch % 12) + 12) % 12]) + juce::String (pitch / 12 - 1);
}

// Negative numbers bring their own minus sign, so just the plus has to be added.
juce::String signedFixed (double v, int decimals)
{
    return (v >= 0.0 ? "+" : "") + juce::String (v, decimals);
}

//==============================================================================
/** RBJ low-pass; keeps the upper partials and the noise out of the period search. */
void lowPass (std::vector<float>& x, double sampleRate, double cutoff)
{
    // The cutoff is held below half the sample rate, where the formulas stop making sense. At 1000
    // Hz the limit acts only for rates under about 2222 Hz.
    const double w = juce::MathConstants<double>::twoPi * std::min (cutoff, 0.45 * sampleRate) / sampleRate;
    const double alpha = std::sin (w) / (2.0 * std::sqrt (0.5));
    const double cw = std::cos (w);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 - cw) / 2.0 / a0, b1 = (1.0 - cw) / a0, b2 = b0;
    const double a1 = -2.0 * cw / a0, a2 = (1.0 - alpha) / a0;
    // The filter starts from silence, so its first outputs are a transient rather than the note;
    // detectPitch skips 3 ms for that reason. The history is kept in double because the feedback
    // would build up float rounding.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (auto& s : x)
    {
        const double in = s;
        const double out = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = out;
        s = (float) out;
    }
}

/** One YIN frame analyser: the difference function comes from an FFT cross-correlation and running
    energies, so a frame costs three transforms instead of window times lags. */
class Yin
{
public:
    // Lags run from the shortest to the longest period in samples. At 48000 Hz with 30 to 500 Hz,
    // tauMin is 96, tauMax and the window are 1600, a frame spans 3201 samples and the FFT has
    // 4096 points. The FFT is at least as long as the span, so the circular correlation does not
    // wrap round for the lags used. The work arrays hold two floats per point, as JUCE's real-only
    // transforms require.
    Yin (double rate, double minHz, double maxHz)
        : sampleRate (rate),
          tauMin (std::max (2, (int) std::floor (rate / maxHz))),
          tauMax (std::max (tauMin + 2, (int) std::ceil (rate / minHz))),
          window (tauMax),
          fft (juce::roundToInt (std::ceil (std::log2 ((double) (window + tauMax + 1))))),
          a ((size_t) fft.getSize() * 2),
          b ((size_t) fft.getSize() * 2),
          energy ((size_t) (window + tauMax + 2)),
          d ((size_t) tauMax + 2)
    {
    }

    /** Samples one frame reads. */
    int span() const { return window + tauMax + 1; }

    /** Frequency of the frame that starts at x (span() samples), or 0 without a clear period. */
    double frequency (const float* x)
    {
        // The first array gets just the window, the second the whole span, so that correlating
        // them compares the same window with every shifted copy up to tauMax. Both are cleared
        // first because the transforms leave their results in them.
        const int n = fft.getSize();
        std::fill (a.begin(), a.end(), 0.0f);
        std::fill (b.begin(), b.end(), 0.0f);
        std::copy (x, x + window, a.begin());
        std::copy (x, x + span(), b.begin());

        // energy[i] is the sum of the squares of the first i samples, so the energy of the window
        // at any lag is a single subtraction.
        energy[0] = 0.0;
        for (int i = 0; i < span(); ++i)
            energy[(size_t) i + 1] = energy[(size_t) i] + (double) x[i] * (double) x[i];
        // A mean square below 1.0e-12, about -120 dB of full scale, is silence; the differences
        // would then be rounding noise.
        const double e0 = energy[(size_t) window];
        if (e0 < 1.0e-12 * window)
            return 0.0;

        fft.performRealOnlyForwardTransform (a.data());
        fft.performRealOnlyForwardTransform (b.data());
        // The conjugate product is the transform of the cross-correlation, so after the inverse
        // a[tau] holds the sum of x[i] * x[i + tau] over the window. Bins up to n / 2 are enough,
        // since the upper half of a real signal's spectrum mirrors them.
        for (int k = 0; k <= n / 2; ++k)
        {
            const std::complex<float> ca (a[(size_t) 2 * k], a[(size_t) 2 * k + 1]);
            const std::complex<float> cb (b[(size_t) 2 * k], b[(size_t) 2 * k + 1]);
            const auto c = std::conj (ca) * cb;
            a[(size_t) 2 * k] = c.real();
            a[(size_t) 2 * k + 1] = c.imag();
        }
        fft.performRealOnlyInverseTransform (a.data());

        // Cumulative-mean-normalised difference.
        d[0] = 1.0;
        double runningSum = 0.0;
        for (int tau = 1; tau <= tauMax; ++tau)
        {
            // Expanding the sum of (x[i] - x[i + tau])^2 gives the two window energies minus twice
            // the correlation. The FFT works in float, so a near-perfect match can come out
            // slightly negative and is raised to zero.
            const double et = energy[(size_t) (tau + window)] - energy[(size_t) tau];
            const double diff = std::max (0.0, e0 + et - 2.0 * (double) a[(size_t) tau]);
            runningSum += diff;
            // Each difference is divided by the mean of those up to its lag, which keeps the
            // values at short lags near 1 and makes one threshold serve loud and quiet notes
            // alike. While all differences so far are zero there is nothing to compare, and 1
            // stands for no dip.
            d[(size_t) tau] = runningSum > 0.0 ? diff * tau / runningSum : 1.0;
        }

        // Takes the shortest lag under the threshold, then walks down to the bottom of that dip. A
        // tone of 82.4 Hz at 48 kHz dips near lag 582 and again near 1165; stopping at the first
        // reports the right octave.
        int best = -1;
        for (int tau = tauMin; tau < tauMax; ++tau)
        {
            if (d[(size_t) tau] < yinThreshold)
            {
                while (tau + 1 < tauMax && d[(size_t) tau + 1] < d[(size_t) tau])
                    ++tau;
                best = tau;
                break;
            }
        }
        // Without a clear dip the deepest one is taken, unless even that lies above yinUnvoiced.
        // The strict comparison keeps the shorter of two equal lags.
        if (best < 0)
        {
            best = tauMin;
            for (int tau = tauMin; tau < tauMax; ++tau)
                if (d[(size_t) tau] < d[(size_t) best])
                    best = tau;
            if (d[(size_t) best] > yinUnvoiced)
                return 0.0;
        }

        // Whole lags are too coarse: at lag 100 one step is about 17 cents. A parabola through the
        // dip and its neighbours places the minimum between them: values 0.10, 0.05 and 0.08 have
        // curvature 0.08 and give a shift of 0.5 * 0.02 / 0.08 = 0.125 samples. The curvature test
        // rules out a flat or upturned fit, which has no minimum to find.
        double shift = 0.0;
        if (best > 1 && best < tauMax)
        {
            const double l = d[(size_t) best - 1], c = d[(size_t) best], r = d[(size_t) best + 1];
            const double curvature = l - 2.0 * c + r;
            if (curvature > 0.0)
                shift = std::clamp (0.5 * (l - r) / curvature, -1.0, 1.0);
        }
        return sampleRate / ((double) best + shift);
    }

private:
    // Members are initialised in the order they are declared, and the constructor derives tauMax
    // from tauMin, the window from tauMax and the buffer sizes from the FFT, so these declarations
    // must keep their order.
    double sampleRate;
    int tauMin, tauMax, window;
    juce::dsp::FFT fft;
    std::vector<float> a, b;
    std::vector<double> energy, d;
};

// Needs at least one value; detectPitch returns before the call when it has none. A single frame
// that lands an octave off does not move the result: 41.1, 41.2 and 82.4 give 41.2.
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// The whole trimmed text must be a number: for 12abc strtod stops at the a, and the check on end
// rejects it. Texts such as inf or nan, and values that overflow, fail the finiteness test. out
// may be overwritten even when the result is false.
bool parseNumber (const juce::String& text, double& out)
{
    const auto s = text.trim();
    if (s.isEmpty())
        return false;
    char* end = nullptr;
    const auto utf8 = s.toStdString();
    out = std::strtod (utf8.c_str(), &end);
    return end != nullptr && *end == '\0' && std::isfinite (out);
}
} // namespace

//==============================================================================
double Report::passFraction() const
{
    // Skipped notes count neither for nor against. With nothing judged the share is 0 rather than
    // a division by zero.
    const int judged = passed + missed;
    return judged > 0 ? (double) passed / judged : 0.0;
}

double expectedFrequency (int pitch, double a4Hz)
{
    return a4Hz * std::pow (2.0, (pitch - 69) / 12.0);
}

// Collects the notes of all tracks, in seconds and sorted by start. On failure it returns false
// with a message in error and leaves notes empty.
bool readNotes (const juce::File& file, std::vector<Note>& notes, juce::String& error)
{
    notes.clear();
    if (! file.existsAsFile())
    {
        error = "no such MIDI file: " + file.getFullPathName();
        return false;
    }
    if (file.getSize() > maxMidiBytes)
    {
        error = "the MIDI file is larger than " + juce::String (maxMidiBytes >> 10) + " KB: " + file.getFullPathName();
        return false;
    }
    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        error = "cannot open the MIDI file " + file.getFullPathName();
        return false;
    }
    // Note-offs are paired here rather than by the parser, whose pairing is quadratic on unmatched notes.
    juce::MidiFile midi;
    if (! midi.readFrom (in, false) || midi.getNumTracks() == 0)
    {
        error = "not a Standard MIDI File (or a corrupt one): " + file.getFullPathName();
        return false;
    }
    const int format = midi.getTimeFormat();
    // Both cases would make TempoMap divide by zero: a format of 0 has no ticks per quarter, and
    // an SMPTE format with a zero low byte has no ticks per frame.
    if (format == 0 || (format < 0 && (format & 0xff) == 0))
    {
        error = "the MIDI file's time division is zero: " + file.getFullPathName();
        return false;
    }

    // Tempo changes are gathered from every track before any note is converted, because a tempo
    // event usually sits in a track of its own yet governs them all. A tempo of zero is dropped,
    // as time would stand still after it.
    std::vector<TempoChange> tempos;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* e : *midi.getTrack (t))
            if (e->message.isTempoMetaEvent() && e->message.getTempoSecondsPerQuarterNote() > 0.0)
                tempos.push_back ({ e->message.getTimeStamp(), e->message.getTempoSecondsPerQuarterNote() });
    const TempoMap map (std::move (tempos), format);

    // Marks a note whose end has not been seen. Real ends are not negative, so the mark cannot be
    // mistaken for one; after the last track it becomes infinity, which check cuts to the length
    // of the audio.
    constexpr double open = -1.0;
    const double unended = std::numeric_limits<double>::infinity();
    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        // Holds, for each channel and pitch, the index in notes of the note now sounding, with the
        // largest size_t meaning none. An index stays valid when the vector grows, where a pointer
        // would not. The table starts afresh for each track, so a note-off ends notes of its own
        // track only.
        std::array<std::array<size_t, 128>, 16> sounding {};
        for (auto& channel : sounding)
            channel.fill (std::numeric_limits<size_t>::max());

        for (const auto* e : *midi.getTrack (t))
        {
            const auto& m = e->message;
            if (! m.isNoteOnOrOff())
                continue;
            const double at = map.seconds (m.getTimeStamp());
            auto& slot = sounding[(size_t) (m.getChannel() - 1)][(size_t) m.getNoteNumber()];
            // Any event on a sounding key ends that note, a new note-on included. Note-ons for one
            // key at 1.0 and 1.5 s with a single note-off at 2.0 s give notes from 1.0 to 1.5 and
            // from 1.5 to 2.0. A note-off for a silent key does nothing. A note-on of velocity 0
            // counts as a note-off, since isNoteOn is false for it.
            if (slot != std::numeric_limits<size_t>::max())
            {
                notes[slot].end = at;
                slot = std::numeric_limits<size_t>::max();
            }
            if (m.isNoteOn())
            {
                if (notes.size() >= maxNotes)
                {
                    error = "the MIDI file has more than " + juce::String ((int) maxNotes) + " notes";
                    notes.clear();
                    return false;
                }
                slot = notes.size();
                notes.push_back ({ m.getNoteNumber(), at, open });
            }
        }
    }
    for (auto& n : notes)
        if (n.end == open)
            n.end = unended;

    // The tracks were appended one after another, while check needs equal starts side by side.
    // Being stable, the sort keeps notes that start together in file order.
    std::stable_sort (notes.begin(), notes.end(), [] (const Note& x, const Note& y) { return x.start < y.start; });
    if (notes.empty())
    {
        error = "the MIDI file has no notes: " + file.getFullPathName();
        return false;
    }
    return true;
}

// Loads the file as one channel, the average of all its channels. On failure audio is left empty.
bool readAudio (const juce::File& file, Audio& audio, juce::String& error)
{
    audio = {};
    if (! file.existsAsFile())
    {
        error = "no such WAV file: " + file.getFullPathName();
        return false;
    }
    juce::WavAudioFormat wav;
    // createReaderFor takes over the released stream, and the true makes it delete the stream if
    // no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr || reader->sampleRate <= 0.0)
    {
        error = "not a WAV file (or a corrupt one): " + file.getFullPathName();
        return false;
    }
    const auto channels = (int) reader->numChannels;
    const auto frames = reader->lengthInSamples;
    if (channels < 1 || channels > maxAudioChannels || reader->bitsPerSample < 8 || reader->sampleRate < 8000.0
        || reader->sampleRate > 768000.0)
    {
        error = "unsupported WAV layout (" + juce::String (channels) + " channels, " + juce::String (reader->sampleRate)
                + " Hz): " + file.getFullPathName();
        return false;
    }
    if (frames <= 0 || frames > maxAudioFrames)
    {
        error = "the WAV file holds " + juce::String (frames) + " frames, outside 1 to "
                + juce::String (maxAudioFrames) + ": " + file.getFullPathName();
        return false;
    }
    // The reader trusts the data chunk's size; a file cut short would read as trailing silence.
    const juce::int64 dataBytes = frames * channels * (juce::int64) (reader->bitsPerSample / 8);
    // For 480000 stereo frames of 24 bits the header promises 480000 * 2 * 3 = 2880000 bytes. The
    // limits on frames and channels checked above keep the product well within 64 bits.
    if (dataBytes > file.getSize())
    {
        error = "the WAV file is truncated: its header promises " + juce::String (frames) + " frames: "
                + file.getFullPathName();
        return false;
    }

    audio.sampleRate = reader->sampleRate;
    audio.samples.assign ((size_t) frames, 0.0f);
    // Reading in blocks keeps the multichannel buffer at 65536 frames however long the file is;
    // only the mono mix is held whole.
    constexpr int chunk = 65536;
    juce::AudioBuffer<float> buffer (channels, chunk);
    for (juce::int64 done = 0; done < frames; done += chunk)
    {
        const int n = (int) std::min<juce::int64> (chunk, frames - done);
        if (! reader->read (buffer.getArrayOfWritePointers(), channels, done, n))
        {
            error = "cannot read the samples of " + file.getFullPathName();
            audio = {};
            return false;
        }
        for (int c = 0; c < channels; ++c)
        {
            // Dividing by the channel count keeps a line that is identical in all channels at its
            // own level.
            const float* src = buffer.getReadPointer (c);
            float* dst = audio.samples.data() + done;
            for (int i = 0; i < n; ++i)
                dst[i] += src[i] / (float) channels;
        }
    }
    return true;
}

// Returns the median frequency of up to nine frames spread evenly over the samples, or 0 when the
// input is unusable, too short or has no steady pitch.
double detectPitch (const float* samples, int numSamples, double sampleRate, double minHz, double maxHz)
{
    if (samples == nullptr || numSamples <= 0 || sampleRate <= 0.0 || minHz <= 0.0 || maxHz <= minHz)
        return 0.0;
    Yin yin (sampleRate, minHz, maxHz);
    const int settle = (int) std::ceil (0.003 * sampleRate); // the filter's own start
    // The number of samples by which a frame's start can move: at 0 exactly one frame fits, below
    // 0 none does. check adds the same settling time and span into frameSeconds to skip such notes
    // beforehand, so the two must change together.
    const int usable = numSamples - settle - yin.span();
    if (usable < 0)
        return 0.0;

    // The filter works in place, and the caller's audio must stay untouched for the onset search
    // of later notes.
    std::vector<float> x (samples, samples + numSamples);
    lowPass (x, sampleRate, pitchLowPassHz);

    // One frame, plus one for every 10 ms of room. At 48 kHz a usable length of 2400 gives 1 +
    // 2400 / 480 = 6 frames, starting 480 samples apart from the first to the last possible
    // position. A lone frame is centred instead, which also avoids dividing by frames - 1 = 0.
    const int frames = std::clamp (1 + usable / (int) (0.01 * sampleRate), 1, maxPitchFrames);
    std::vector<double> found;
    for (int f = 0; f < frames; ++f)
    {
        const int start = settle + (frames > 1 ? (int) ((juce::int64) usable * f / (frames - 1)) : usable / 2);
        const double hz = yin.frequency (x.data() + start);
        if (hz > 0.0)
            found.push_back (hz);
    }
    // A note whose frames mostly find no period has no steady pitch to report.
    if (found.empty() || (int) found.size() * 2 < frames)
        return 0.0;
    return median (std::move (found));
}

namespace
{
struct Rise
{
    // Stays -1 when no point qualifies.
    int at = -1;
    double db = 0.0;
};

/** The strongest rise of mean energy, `after` samples from a point against `before` samples up to it,
    over the points of [from, to) from which the energy stays at least `nearLevel` of the loudest window
    starting in [from, levelEnd) for `stay` samples (windows every `after` / 2). Any thread; allocates. */
Rise strongestRise (const float* samples, int numSamples, int from, int to, int levelEnd, int after, int before,
                    double nearLevel, int stay)
{
    // The clamp needs to to be no greater than numSamples, which detectOnset ensures by clipping
    // its range first.
    levelEnd = std::clamp (levelEnd, to, numSamples);
    const int step = std::max (1, after / 2);
    // The segment covers every window read below, from the one before the first point to the last
    // one of the stay test, cut to the samples that exist. Its running sums make each mean a
    // single subtraction, whatever the window length.
    const int segBegin = std::max (0, from - before);
    const int segEnd = std::min (numSamples, std::max (levelEnd, to + stay) + after);
    std::vector<double> sum ((size_t) (segEnd - segBegin + 1), 0.0);
    for (int i = segBegin; i < segEnd; ++i)
        sum[(size_t) (i - segBegin + 1)] = sum[(size_t) (i - segBegin)] + (double) samples[i] * samples[i];
    // A window that reaches past the segment is averaged over the part inside it; one wholly
    // outside counts as silence.
    auto mean = [&] (int a, int b) { // [a, b) in sample indices, clipped to the segment
        a = std::clamp (a, segBegin, segEnd);
        b = std::clamp (b, segBegin, segEnd);
        return b > a ? (sum[(size_t) (b - segBegin)] - sum[(size_t) (a - segBegin)]) / (b - a) : 0.0;
    };

    double loudest = 0.0;
    for (int t = from; t < levelEnd; ++t)
        loudest = std::max (loudest, mean (t, t + after));
    // Added to both sides of the ratio, this keeps a rise out of complete silence finite, at about
    // 40 dB at most. The constant term covers a range that is silent throughout: the ratio is then
    // 1, or 0 dB, instead of 0 / 0.
    const double floor = onsetFloor * loudest + 1.0e-12;
    // Looks at half-overlapping windows, so a short gap cannot slip between two of them. A
    // nearLevel of 0 lets every point through, which is how the fine pass in detectOnset turns the
    // test off.
    auto staysNear = [&] (int t) {
        for (int k = 0; k <= stay; k += step)
            if (mean (t + k, t + k + after) < nearLevel * loudest)
                return false;
        return true;
    };

    Rise best;
    double bestRatio = 0.0;
    // The cheap ratio is compared first, so the stay test runs only for points that would win. The
    // strict comparison keeps the earliest of equal rises.
    for (int t = from; t < to; ++t)
    {
        const double ratio = (mean (t, t + after) + floor) / (mean (t - before, t) + floor);
        if (ratio > bestRatio && staysNear (t))
        {
            bestRatio = ratio;
            best.at = t;
        }
    }
    best.db = bestRatio > 0.0 ? 10.0 * std::log10 (bestRatio) : 0.0;
    return best;
}
} // namespace

// Returns the sample index of the attack within [searchBegin, searchEnd), or -1 when the range is
// empty or no rise reaches riseDb. The range may reach outside the samples and is clipped here.
int detectOnset (const float* samples, int numSamples, double sampleRate, int searchBegin, int searchEnd,
                 double riseDb)
{
    searchBegin = std::max (0, searchBegin);
    searchEnd = std::min (numSamples, searchEnd);
    if (samples == nullptr || searchBegin >= searchEnd || sampleRate <= 0.0)
        return -1;
    // At least one sample, so that no window is empty at very low rates.
    auto samplesOf = [sampleRate] (double seconds) { return std::max (1, (int) std::lround (seconds * sampleRate)); };

    // The attack: the strongest rise of the sound over 10 ms against the 40 ms before, among the rises
    // after which it stays within 12 dB of the note's level for 30 ms. The note's level is looked for
    // past the range too (by half its length, at most 50 ms), where a slow attack is still growing. The
    // limit keeps a short sound just before the note (a release noise, a click) from counting as its
    // attack, however sharp its own rise.
    const int levelEnd = searchEnd + std::min (samplesOf (onsetLevelSeconds), (searchEnd - searchBegin) / 2);
    const auto coarse = strongestRise (samples, numSamples, searchBegin, searchEnd, levelEnd,
                                       samplesOf (onsetAfterSeconds), samplesOf (onsetBeforeSeconds), onsetNearLevel,
                                       samplesOf (onsetStaySeconds));
    // The required rise is tested on the coarse pass alone; the fine pass only moves the position.
    if (coarse.at < 0 || coarse.db < riseDb)
        return -1;

    // That finds where the sound grows fastest, later than where the attack begins on any attack
    // slower than a click: the beginning is the sharpest short rise in the 15 ms up to it.
    const int fineFrom = std::max (searchBegin, coarse.at - samplesOf (onsetBackSeconds));
    // The range ends at coarse.at + 1 so that the coarse position itself can win. At 48 kHz with a
    // coarse position of 48000 it begins at 47280, and each point compares the next 96 samples
    // with the 480 before. A level of 0 lifts the stay test, because the beginning of a slow
    // attack is still far below the note's level.
    const auto fine = strongestRise (samples, numSamples, fineFrom, coarse.at + 1, coarse.at + 1,
                                     samplesOf (onsetFineAfterSeconds), samplesOf (onsetFineBeforeSeconds), 0.0, 0);
    return fine.at >= 0 ? fine.at : coarse.at;
}

// Judges each note and returns the results in the order of notes, which must be sorted by start: a
// note is compared only with the latest group to decide whether it opens a new one.
Report check (const Audio& audio, const std::vector<Note>& notes, const Options& options)
{
    Report report;
    const double rate = audio.sampleRate;
    const double length = audio.seconds();
    const int total = (int) audio.samples.size();
    // Built just for its span, so that the shortest measurable stretch follows the Yin
    // constructor. At 48 kHz and a lowest pitch of 30 Hz it is 3201 + 144 samples, about 70 ms.
    const Yin probe (rate > 0.0 ? rate : 48000.0, options.minHz, options.maxHz);
    const double frameSeconds = (probe.span() + std::ceil (0.003 * rate)) / rate;

    // Notes that start together form a group; what sounds at a note's start is every earlier note
    // still held and the others of its own group.
    struct Group
    {
        // previousOn is -1 when no group comes before, and nextOn is infinity when none follows.
        double start, previousOn, nextOn;
        double endBefore;          // latest end among notes of earlier groups
        // Two ends suffice to tell any member when the others stop: the member with the latest end
        // looks at the second, everyone else at the first.
        double firstEnd, secondEnd; // the two latest ends within the group
        size_t firstIndex;
    };
    const double never = std::numeric_limits<double>::infinity();
    std::vector<Group> groups;
    std::vector<size_t> groupOf (notes.size());
    double endSoFar = -never;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        // Notes on the same tick convert to identical seconds, so exact comparison groups them.
        // endSoFar takes in a group's end only once the next group opens, which keeps a note's own
        // companions out of endBefore.
        if (groups.empty() || notes[i].start != groups.back().start)
        {
            if (! groups.empty())
            {
                endSoFar = std::max (endSoFar, groups.back().firstEnd);
                groups.back().nextOn = notes[i].start;
            }
            groups.push_back ({ notes[i].start, groups.empty() ? -1.0 : groups.back().start, never, endSoFar,
                                -never, -never, i });
        }
        auto& g = groups.back();
        // Ends of 1.0, 2.0 and 1.5 leave firstEnd 2.0, owned by the second note, and secondEnd
        // 1.5. An end equal to firstEnd goes to secondEnd, so two notes that stop together each
        // see the other.
        if (notes[i].end > g.firstEnd)
        {
            g.secondEnd = g.firstEnd;
            g.firstEnd = notes[i].end;
            g.firstIndex = i;
        }
        else if (notes[i].end > g.secondEnd)
            g.secondEnd = notes[i].end;
        groupOf[i] = groups.size() - 1;
    }

    for (size_t i = 0; i < notes.size(); ++i)
    {
        NoteResult r;
        r.note = notes[i];
        r.expectedHz = expectedFrequency (r.note.pitch, options.a4Hz);
        const double start = r.note.start;
        const double end = std::min (r.note.end, length);

        // The first stretch in which no other note sounds.
        const auto& g = groups[groupOf[i]];
        const double othersInGroup = g.firstIndex == i ? g.secondEnd : g.firstEnd;
        // The note is alone once everything earlier and the rest of its group have ended, and
        // until the next group starts. With notes at 0 to 1.2, 1.0 to 2.0 and 2.0 to 3.0, the
        // second is alone from 1.2 to 2.0. Ends are cut to the audio's length, so an earlier note
        // without a note-off leaves no such stretch and the later one is skipped.
        const double aloneStart = std::max ({ start, std::min (g.endBefore, length), std::min (othersInGroup, length) });
        const double aloneEnd = std::min (end, g.nextOn);
        const double previousOn = g.previousOn, nextOn = g.nextOn;

        // A miss, not a skip: the audio ought to hold the note and does not.
        if (start >= length)
        {
            r.verdict = Verdict::miss;
            r.why = "starts after the end of the audio";
        }
        else if (r.note.end <= start)
        {
            r.verdict = Verdict::skipped;
            r.why = "has no length";
        }
        else if (aloneStart >= aloneEnd)
        {
            r.verdict = Verdict::skipped;
            r.why = "never sounds alone";
        }
        else
        {
            // If another note still sounds at the start, the attack cannot be told from it, so
            // only the pitch is judged, on the part where the note is alone.
            r.onsetJudged = aloneStart <= start;
            double pitchFrom = aloneStart;
            if (r.onsetJudged)
            {
                // The range stops halfway to the neighbouring starts, so that their attacks are
                // not taken for this one. With starts at 1.0 and 1.1 s and a search of 80 ms, the
                // upper limit is 1.05 s rather than 1.08.
                double lo = start - options.searchMs / 1000.0, hi = start + options.searchMs / 1000.0;
                if (previousOn >= 0.0)
                    lo = std::max (lo, 0.5 * (previousOn + start));
                if (nextOn < never)
                    hi = std::min (hi, 0.5 * (start + nextOn));
                const int onset = detectOnset (audio.samples.data(), total, rate, (int) std::ceil (lo * rate),
                                               (int) std::floor (hi * rate) + 1, options.onsetRiseDb);
                r.onsetFound = onset >= 0;
                if (r.onsetFound)
                {
                    // Positive means late. A late attack also delays the pitch window, which would
                    // otherwise open on the silence before it; an early one does not pull the
                    // window ahead of the written start.
                    r.onsetErrorMs = (onset / rate - start) * 1000.0;
                    pitchFrom = std::max (pitchFrom, onset / rate);
                }
            }
            pitchFrom += options.settleMs / 1000.0;

            // The skip takes precedence over the onset result: a note too short for a pitch frame
            // is not judged, even if its onset was off or not found.
            if (aloneEnd - pitchFrom < frameSeconds)
            {
                r.verdict = Verdict::skipped;
                r.why = "too short to measure its pitch";
            }
            else
            {
                const int from = (int) std::ceil (pitchFrom * rate);
                const int to = std::min ({ total, (int) std::floor (aloneEnd * rate),
                                           from + (int) (maxPitchSeconds * rate) });
                r.detectedHz = detectPitch (audio.samples.data() + from, to - from, rate, options.minHz, options.maxHz);
                // A cent is a 1200th of an octave: 41.4 Hz against 41.2 Hz is about +8.4. Without
                // a detected pitch the logarithm has no meaning, and the note is reported as
                // having none.
                if (r.detectedHz > 0.0)
                    r.cents = 1200.0 * std::log2 (r.detectedHz / r.expectedHz);

                juce::StringArray problems;
                // Either fault makes the note a miss, and both are listed, as in "no onset, no
                // pitch". An onset that was not judged is not held against the note.
                if (r.onsetJudged && ! r.onsetFound)
                    problems.add ("no onset");
                else if (r.onsetJudged && std::abs (r.onsetErrorMs) > options.onsetToleranceMs)
                    problems.add ("onset " + signedFixed (r.onsetErrorMs, 1) + " ms");
                if (r.detectedHz <= 0.0)
                    problems.add ("no pitch");
                else if (std::abs (r.cents) > options.centsTolerance)
                    problems.add ("pitch " + signedFixed (r.cents, 1) + " cents");
                r.verdict = problems.isEmpty() ? Verdict::pass : Verdict::miss;
                r.why = problems.joinIntoString (", ");
            }
        }

        if (r.verdict == Verdict::pass)
            ++report.passed;
        else if (r.verdict == Verdict::miss)
            ++report.missed;
        else
            ++report.skipped;
        report.notes.push_back (std::move (r));
    }
    return report;
}

// Writes the table if asked for, then the misses, then the closing verdict; the last two appear in
// quiet mode as well.
void printReport (const Report& report, const Options& options, std::ostream& out, bool table)
{
    auto describe = [] (size_t index, const NoteResult& r) {
        return "#" + juce::String ((int) index + 1) + " at " + juce::String (r.note.start, 3) + " s, "
               + noteName (r.note.pitch) + " (" + juce::String (r.note.pitch) + ")";
    };

    if (table)
    {
        out << "    #   time s  note  midi  expected Hz  detected Hz    cents  onset ms  result\n";
        for (size_t i = 0; i < report.notes.size(); ++i)
        {
            const auto& r = report.notes[i];
            // Each row is built in a stream of its own, so the fixed, precision and alignment
            // settings do not stick to the caller's stream.
            std::ostringstream line;
            line << std::setw (5) << (i + 1) << std::setw (9) << std::fixed << std::setprecision (3) << r.note.start
                 << "  " << std::left << std::setw (4) << noteName (r.note.pitch).toStdString() << std::right
                 << std::setw (6) << r.note.pitch << std::setw (13) << std::setprecision (2) << r.expectedHz;
            if (r.detectedHz > 0.0)
                line << std::setw (13) << r.detectedHz << std::setw (9) << signedFixed (r.cents, 1).toStdString();
            else
                line << std::setw (13) << "-" << std::setw (9) << "-";
            // A dash means the onset was looked for and not found; legato means it was not judged.
            if (r.onsetJudged && r.onsetFound)
                line << std::setw (10) << signedFixed (r.onsetErrorMs, 1).toStdString();
            else
                line << std::setw (10) << (r.onsetJudged ? "-" : "legato");
            line << "  " << (r.verdict == Verdict::pass ? "pass" : r.verdict == Verdict::miss ? "MISS" : "skipped");
            if (r.verdict != Verdict::pass)
                line << " (" << r.why.toStdString() << ")";
            out << line.str() << "\n";
        }
    }

    if (report.missed > 0)
    {
        out << "misses:\n";
        for (size_t i = 0; i < report.notes.size(); ++i)
            if (report.notes[i].verdict == Verdict::miss)
                out << "  " << describe (i, report.notes[i]) << ": " << report.notes[i].why << "\n";
    }

    const double fraction = report.passFraction();
    // A run with no judged notes fails even when minPass is 0. summaryLine and runCommandLine
    // apply the same rule, so the printed verdict and the exit code agree only while all three
    // match.
    const bool ok = report.passed + report.missed > 0 && fraction >= options.minPass;
    out << "pitchcheck: " << report.passed << " of " << (report.passed + report.missed) << " judged notes within "
        << juce::String (options.centsTolerance, 1) << " cents and " << juce::String (options.onsetToleranceMs, 1)
        << " ms (" << juce::String (fraction * 100.0, 1) << " %), " << report.missed << " missed, " << report.skipped
        << " skipped; needed " << juce::String (options.minPass * 100.0, 1) << " %: " << (ok ? "pass" : "FAIL") << "\n";
}

// Takes the full key list, before soundingNotes has dropped anything, because the keys outside the
// playable range are what it counts as key switches. Every playable note is compared with every
// other, so the work grows with the square of their number.
LineContent describeLine (const std::vector<Note>& keys, const Options& options)
{
    constexpr double chordSeconds = 0.03;
    LineContent content;
    content.notes = (int) keys.size();
    content.keySwitches = (int) (keys.size() - soundingNotes (keys, options).size());

    std::vector<Note> sounding;
    for (const auto& n : keys)
        if (n.pitch >= options.lowestKey && n.pitch <= options.highestKey)
            sounding.push_back (n);
    std::sort (sounding.begin(), sounding.end(), [] (const Note& a, const Note& b) { return a.start < b.start; });
    for (size_t i = 0; i < sounding.size(); ++i)
    {
        const auto& n = sounding[i];
        bool chord = false, legato = false;
        for (size_t j = 0; j < sounding.size(); ++j)
        {
            if (j == i)
                continue;
            const auto& o = sounding[j];
            // Notes held from 1.00 and 1.02 s to 2.0 s are both chord notes. With 1.00 to 1.50 and
            // 1.40 to 2.00 only the second is legato, since just the later note begins over
            // another.
            if (std::abs (o.start - n.start) <= chordSeconds && o.end > n.start && n.end > o.start)
                chord = true;
            else if (o.start < n.start && o.end > n.start)
                legato = true;
        }
        // Each note is counted once; a chord note that also overlaps an earlier note counts as
        // chord only.
        content.chordNotes += chord ? 1 : 0;
        content.legatoNotes += ! chord && legato ? 1 : 0;
    }
    return content;
}

// One line in place of the report: the share of passing notes, or, for a line that cannot be
// judged, what it holds, such as "not judged: 4 chord notes, 1 key switch".
juce::String summaryLine (const LineContent& content, const Report& report, const Options& options)
{
    if (! content.isJudgeable())
    {
        juce::StringArray holds;
        const auto count = [&] (int n, const char* one, const char* many)
        {
            if (n > 0)
                holds.add (juce::String (n) + " " + (n == 1 ? one : many));
        };
        count (content.chordNotes, "chord note", "chord notes");
        count (content.keySwitches, "key switch", "key switches");
        count (content.legatoNotes, "legato note", "legato notes");
        // Also true for an empty list, where both counts are 0, so the line still gives a reason.
        if (content.notes == content.keySwitches)
            holds.add ("no playable notes");
        return "not judged: " + holds.joinIntoString (", ");
    }
    const int judged = report.passed + report.missed;
    const bool ok = judged > 0 && report.passFraction() >= options.minPass;
    auto line = juce::String (report.passed) + " of " + juce::String (judged) + " in tune and on time ("
                + juce::String (report.passFraction() * 100.0, 1) + " %)";
    if (report.skipped > 0)
        line << ", " << report.skipped << " skipped";
    return line + ": " + (ok ? "pass" : "FAIL");
}

// The range is tested on the key as written, and the transposition comes after: with -12, key 40
// becomes pitch 28. Fractions of a semitone are rounded away and the result is held within 0 to
// 127. The order of the notes is kept.
std::vector<Note> soundingNotes (const std::vector<Note>& keys, const Options& options)
{
    std::vector<Note> notes;
    for (auto n : keys)
    {
        if (n.pitch < options.lowestKey || n.pitch > options.highestKey)
            continue;
        n.pitch = juce::jlimit (0, 127, n.pitch + (int) std::lround (options.transpose));
        notes.push_back (n);
    }
    return notes;
}

// Returns 0 when the line passes, 1 when it fails, and 2 for a usage or file error; --help prints
// the usage and returns 2 as well.
int runCommandLine (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    auto usage = [&] (const juce::String& why) {
        if (why.isNotEmpty())
            err << "pitchcheck: " << why << "\n";
        err << "usage: pitchcheck --wav FILE --midi FILE [--cents C] [--onset-ms MS] [--min-pass F]\n"
               "                  [--search-ms MS] [--settle-ms MS] [--onset-db DB] [--min-hz HZ]\n"
               "                  [--max-hz HZ] [--a4 HZ] [--transpose SEMITONES] [--lowest-key K]\n"
               "                  [--highest-key K] [--quiet | --summary]\n"
               "  --summary prints one line: the share of notes that pass, or for a line with chords or key\n"
               "  switches, which the check cannot follow, what it holds\n";
        return 2;
    };

    Options options;
    juce::String wavPath, midiPath;
    bool quiet = false, summary = false;
    struct NumberOption
    {
        const char* name;
        double* value;
        double lowest, highest;
    };
    // Each entry points into options, so a parsed value lands there directly. Both limits are
    // allowed values.
    const NumberOption numbers[] = {
        { "--cents", &options.centsTolerance, 0.01, 1200.0 },
        { "--onset-ms", &options.onsetToleranceMs, 0.01, 1000.0 },
        { "--min-pass", &options.minPass, 0.0, 1.0 },
        { "--search-ms", &options.searchMs, 1.0, 1000.0 },
        { "--settle-ms", &options.settleMs, 0.0, 1000.0 },
        { "--onset-db", &options.onsetRiseDb, 0.0, 60.0 },
        { "--min-hz", &options.minHz, 10.0, 2000.0 },
        { "--max-hz", &options.maxHz, 10.0, 4000.0 },
        { "--a4", &options.a4Hz, 300.0, 600.0 },
        { "--transpose", &options.transpose, -48.0, 48.0 },
        { "--lowest-key", &options.lowestKey, 0.0, 127.0 },
        { "--highest-key", &options.highestKey, 0.0, 127.0 },
    };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (a == "--help" || a == "-h")
            return usage ({});
        // These options take no value, so they are handled before the check that one follows.
        if (a == "--quiet" || a == "--summary")
        {
            (a == "--quiet" ? quiet : summary) = true;
            continue;
        }
        if (i + 1 >= args.size())
            return usage (a.startsWith ("--") ? "missing value after " + a : "unexpected argument " + a);
        const auto& v = args[i + 1];
        if (a == "--wav")
            wavPath = v;
        else if (a == "--midi")
            midiPath = v;
        else
        {
            const auto* o = std::find_if (std::begin (numbers), std::end (numbers),
                                          [&] (const NumberOption& n) { return a == n.name; });
            if (o == std::end (numbers))
                return usage ("unknown option " + a);
            double x = 0.0;
            if (! parseNumber (v, x) || x < o->lowest || x > o->highest)
                return usage (a + " takes a number from " + juce::String (o->lowest) + " to " + juce::String (o->highest)
                              + ", not " + v);
            *o->value = x;
        }
        // Steps over the value just used. An option given twice keeps the last one.
        ++i;
    }
    if (wavPath.isEmpty() || midiPath.isEmpty())
        return usage ("both --wav and --midi are needed");
    // Also ensures that maxHz exceeds minHz, without which detectPitch would report no pitch for
    // every note.
    if (options.maxHz <= options.minHz * 2.0)
        return usage ("--max-hz must be more than twice --min-hz");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::String error;
    std::vector<Note> notes;
    if (! readNotes (cwd.getChildFile (midiPath), notes, error))
    {
        err << "pitchcheck: " << error << "\n";
        return 2;
    }
    Audio audio;
    if (! readAudio (cwd.getChildFile (wavPath), audio, error))
    {
        err << "pitchcheck: " << error << "\n";
        return 2;
    }

    // check sees only the playable, transposed notes, while describeLine below gets the full list
    // so that it can count key switches.
    const auto report = check (audio, soundingNotes (notes, options), options);
    const bool passed = report.passed + report.missed > 0 && report.passFraction() >= options.minPass;
    if (summary)
    {
        const auto content = describeLine (notes, options);
        out << summaryLine (content, report, options) << "\n";
        // A line that cannot be judged is no failure in summary mode and exits with 0; without
        // --summary the pass share alone decides.
        return passed || ! content.isJudgeable() ? 0 : 1;
    }
    printReport (report, options, out, ! quiet);
    return passed ? 0 : 1;
}
} // namespace pitchcheck
