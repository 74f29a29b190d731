/*
 * Tests the pitch and onset checker against bass lines synthesised here, so the right answer for
 * each note is known beforehand. A list of Played entries is the source of both sides: play
 * renders it with its deviations (detuning, lateness, silence, fade-in), while score and writeMidi
 * keep only the nominal pitch, start and length. Whatever check then reports per note should equal
 * the deviation that was put in. Most tests run in memory; the PitchCheckFiles tests go through
 * temporary MIDI and WAV files, and two of them drive the command line itself. Results are matched
 * to the line by index, so lines are built in order of start time.
 */
#include "tools/pitchcheck/PitchCheck.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>

using namespace pitchcheck;

namespace
{
// Used for synthesis and for the WAV files alike, so one millisecond is 48 samples throughout.
constexpr double rate = 48000.0;

/** What the synthetic player actually plays for one MIDI note. */
struct Played
{
    // The tests fill this struct by position, as in { 40, 0.1, 0.5 } for pitch, start and length,
    // so the order of the fields matters.
    int pitch;
    double start;           // MIDI note-on, seconds
    // With the 60 ms release, a tone lasts 0.48 s, which leaves 20 ms of background before the
    // next note of a line spaced by half a second.
    double length = 0.42;   // MIDI note length
    double cents = 0.0;     // tuning error of the played tone
    // Negative values start the tone before the note-on. Only the audio moves; the score keeps the
    // nominal start.
    double lateMs = 0.0;    // how far the tone starts after the note-on
    // The note stays in the score but no tone is rendered for it.
    bool silent = false;
    // Full level is reached after about 0.994 time constants, where 1.5873 * (1 - exp(-x)) gets to
    // 1: roughly 64.6 ms for a value of 65. With 0 the tone ramps up linearly over 1 ms instead.
    double fadeInMs = 0.0;  // an exponential fade-in of this time constant (the engine's attack curve), or none
    bool noiseBefore = false; // a release noise of the previous note, ending as this one starts
};

/** A plucked bass tone: weak fundamental, strong low partials, upper partials dying faster, a short
    burst of pluck noise, and a quick release after the note-off. */
void addPluck (std::vector<float>& out, double f0, int from, int sustain, juce::Random& random, double fadeInMs = 0.0)
{
    // 2880 samples, five times the 12 ms time constant of the tail, so the tone has fallen to
    // about 0.7 % (-43 dB) when it is cut off and the cut makes no audible step.
    const int release = (int) (0.06 * rate);
    // Each partial is a decaying phasor advanced by one complex multiplication per sample.
    std::vector<std::complex<double>> phasor, step;
    // Low notes get all 40 partials (E1 at 41.2 Hz reaches 1648 Hz); high ones stop at the 6 kHz
    // limit, F4 at 349.2 Hz after 17. That keeps every partial far below half the sample rate.
    for (int k = 1; k <= 40 && k * f0 < 6000.0; ++k)
    {
        // The second partial is about 12 dB stronger than the fundamental (0.5 against 0.12), so a
        // detector that followed the strongest partial would land an octave too high.
        const double amp = k == 1 ? 0.12 : (k == 2 ? 0.5 : 0.9 / k);
        // In 1/s: the fundamental falls with a time constant of about 0.42 s, partial 40 with one
        // of about 27 ms.
        const double decay = 1.5 + 0.9 * k;
        // The random starting phase keeps the partials from lining up into the same waveform for
        // every note. It also means that the number of random draws depends on the pitch.
        phasor.push_back (std::polar (amp, random.nextDouble() * juce::MathConstants<double>::twoPi));
        // The magnitude, just below 1, applies one sample of decay and the angle one sample of
        // rotation, so repeated multiplication replaces a sine and an exponential per partial and
        // sample.
        step.push_back (std::polar (std::exp (-decay / rate), juce::MathConstants<double>::twoPi * f0 * k / rate));
    }
    // Samples past the end of the buffer are dropped, which lets a test render a line into audio
    // that is too short for it. There is no check at the lower end, so `from` must not be
    // negative.
    for (int i = 0; i < sustain + release && from + i < (int) out.size(); ++i)
    {
        const double t = i / rate;
        double s = 0.0;
        for (size_t k = 0; k < phasor.size(); ++k)
        {
            s += phasor[k].imag();
            phasor[k] *= step[k];
        }
        // Pluck noise with a 4 ms time constant: it is down to under 1 % after 20 ms, well before
        // the 50 ms of settling time that the pitch window leaves out.
        s += 0.15 * std::exp (-t / 0.004) * (random.nextDouble() * 2.0 - 1.0);
        // The engine's exponential attack aims past full level and stops there.
        const double attack = fadeInMs > 0.0 ? std::min (1.0, 1.5873 * (1.0 - std::exp (-t * 1000.0 / fadeInMs)))
                                              : std::min (1.0, t / 0.001);
        const double tail = i < sustain ? 1.0 : std::exp (-(i - sustain) / (0.012 * rate));
        // Adds to the buffer instead of overwriting it, so the background, release tails and chord
        // notes mix.
        out[(size_t) (from + i)] += (float) (0.6 * s * attack * tail);
    }
}

/** A finger leaving the string: 25 ms of noise that rises in 2 ms, about 16 dB below a pluck's loudest
    10 ms, ending where the next note starts. */
void addReleaseNoise (std::vector<float>& out, int noteStart, juce::Random& random)
{
    const int length = (int) (0.025 * rate);
    // Can be negative for a note near the start of the audio, hence the check of both ends in the
    // loop.
    const int from = noteStart - length;
    for (int i = 0; i < length; ++i)
        if (from + i >= 0 && from + i < (int) out.size())
        {
            const double t = i / rate;
            // The noise peaks at 2 ms and has only fallen to about 29 % (exp(-1.25)) when it stops
            // at the note's start, so it is still sounding right up to the attack.
            const double level = std::min (1.0, t / 0.002) * std::exp (-t / 0.02);
            out[(size_t) (from + i)] += (float) (0.12 * level * (random.nextDouble() * 2.0 - 1.0));
        }
}

/** Renders the line over a background of white noise at about -60 dB. */
Audio play (const std::vector<Played>& line, double seconds, juce::int64 seed = 7)
{
    // A fixed seed makes each render repeatable. Background, phases and noise draw from this one
    // generator in turn, so changing one note can also change the random details of the notes
    // after it.
    juce::Random random (seed);
    Audio audio;
    audio.sampleRate = rate;
    audio.samples.resize ((size_t) (seconds * rate));
    // Uniform noise within 0.0017 has an RMS of 0.0017 / sqrt(3), about 0.00098, which is the -60
    // dB.
    for (auto& s : audio.samples)
        s = 0.0017f * (random.nextFloat() * 2.0f - 1.0f);
    for (const auto& p : line)
    {
        // The lateness enters here and nowhere in the score: a start of 0.1 s with 20 ms of
        // lateness gives sample 5760, while the score still says 0.1 s.
        const int from = (int) std::lround ((p.start + p.lateMs / 1000.0) * rate);
        // The tone is tuned from the checker's own reference at 440 Hz, the default of
        // Options::a4Hz, so the cents it reports should be just the detuning added here; +15 cents
        // is a factor of about 1.0087.
        if (! p.silent)
            addPluck (audio.samples, expectedFrequency (p.pitch, 440.0) * std::pow (2.0, p.cents / 1200.0), from,
                      (int) (p.length * rate), random, p.fadeInMs);
        // Placed relative to the actual start of the tone, lateness included, so the noise always
        // runs straight into the attack.
        if (p.noiseBefore)
            addReleaseNoise (audio.samples, from, random);
    }
    return audio;
}

// The score as the MIDI file would give it: detuning, lateness and silence are left out on
// purpose, since they are what the check has to find. Entry i belongs to line entry i.
std::vector<Note> score (const std::vector<Played>& line)
{
    std::vector<Note> notes;
    for (const auto& p : line)
        notes.push_back ({ p.pitch, p.start, p.start + p.length });
    return notes;
}

/** Notes every half second. */
std::vector<Played> walk (std::initializer_list<int> pitches)
{
    std::vector<Played> line;
    // The first note leaves 100 ms of background ahead of it, enough for the 50 ms onset search
    // before the note-on plus the 40 ms of earlier energy that detectOnset compares with.
    double t = 0.1;
    for (int p : pitches)
    {
        line.push_back ({ p, t });
        t += 0.5;
    }
    return line;
}

// Leaves room for the last note, its release and some background after it. Takes the last entry as
// the latest, and needs a line that is not empty.
double lineSeconds (const std::vector<Played>& line) { return line.back().start + 1.0; }

// The random part of the name keeps test runs that overlap in time out of each other's files. The
// caller deletes the folder when done.
juce::File tempFolder()
{
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("zev-pitchcheck-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    dir.createDirectory();
    return dir;
}

// Must return void because the ASSERT macros leave the function with a plain return; a failure
// here ends this helper, not the calling test.
void writeWav (const juce::File& file, const Audio& audio)
{
    // Both channels hold the same samples, so the mean that readAudio takes gives the original
    // signal back.
    juce::AudioBuffer<float> buffer (2, (int) audio.samples.size());
    for (int c = 0; c < 2; ++c)
        buffer.copyFrom (c, 0, audio.samples.data(), (int) audio.samples.size());
    // JUCE opens an existing file for output at its end, so an old one would be appended to, not
    // replaced.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer takes over the stream released to it and completes the file when it is destroyed,
    // so the WAV is ready to read once this function returns.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, 2, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

/** A type-1 file at 480 ticks per quarter, 120 bpm, holding the line's notes. */
void writeMidi (const juce::File& file, const std::vector<Played>& line)
{
    juce::MidiMessageSequence tempo, track;
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    for (const auto& p : line)
    {
        // 480 ticks per quarter at two quarters per second make 960 ticks per second: 0.1 s
        // becomes tick 96. Rounding shifts a time by half a tick at most, about 0.5 ms, well
        // within the 10 ms onset tolerance. addEvent inserts by time, so notes may come in any
        // order.
        track.addEvent (juce::MidiMessage::noteOn (1, p.pitch, (juce::uint8) 100), std::round (p.start * 960.0));
        track.addEvent (juce::MidiMessage::noteOff (1, p.pitch), std::round ((p.start + p.length) * 960.0));
    }
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (tempo);
    midi.addTrack (track);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (midi.writeTo (out, 1));
}

// Uses at(), so a report with too few notes throws and fails the test instead of reading past the
// end.
const NoteResult& only (const Report& report, size_t index) { return report.notes.at (index); }
} // namespace

//==============================================================================
TEST (PitchCheck, PlucksOverTheWholeBassRangeAreFoundInTuneAndOnTime)
{
    std::vector<Played> line;
    for (int p = 28; p <= 65; ++p) // E1 to F4
        line.push_back ({ p, 0.1 + 0.5 * (p - 28) });
    const auto report = check (play (line, lineSeconds (line)), score (line), {});

    ASSERT_EQ (report.notes.size(), line.size());
    for (const auto& r : report.notes)
    {
        SCOPED_TRACE ("MIDI " + std::to_string (r.note.pitch));
        EXPECT_EQ (r.verdict, Verdict::pass) << r.why;
        // Much tighter than the 10 cents that a pass allows, so a loss of accuracy shows up before
        // verdicts change.
        EXPECT_NEAR (r.cents, 0.0, 1.5);
        EXPECT_TRUE (r.onsetFound);
        EXPECT_NEAR (r.onsetErrorMs, 0.0, 2.0);
    }
    EXPECT_EQ (report.passFraction(), 1.0);
}

TEST (PitchCheck, DetuningBeyondTheToleranceIsAMiss)
{
    struct Case
    {
        int pitch;
        double cents;
        Verdict expected;
    };
    // Cases on both sides of the default 10 cents, low and high in the range. The last one lies
    // halfway to the next semitone and must still be measured against the note in the score, as
    // +50.
    const Case cases[] = {
        { 28, +15.0, Verdict::miss }, { 28, -15.0, Verdict::miss }, { 28, +5.0, Verdict::pass },
        { 40, +15.0, Verdict::miss }, { 45, -15.0, Verdict::miss }, { 45, -5.0, Verdict::pass },
        { 55, +15.0, Verdict::miss }, { 65, +15.0, Verdict::miss }, { 65, -5.0, Verdict::pass },
        { 33, -30.0, Verdict::miss }, { 36, +50.0, Verdict::miss },
    };
    std::vector<Played> line;
    for (const auto& c : cases)
    {
        // The size is read before the note is added, so case i starts at 0.1 + 0.5 * i seconds.
        line.push_back ({ c.pitch, 0.1 + 0.5 * (double) line.size() });
        line.back().cents = c.cents;
    }
    const auto report = check (play (line, lineSeconds (line)), score (line), {});

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE ("MIDI " + std::to_string (cases[i].pitch) + " at " + std::to_string (cases[i].cents) + " cents");
        const auto& r = only (report, i);
        EXPECT_EQ (r.verdict, cases[i].expected) << r.why;
        // Checked for misses as well: a wrong reading that happens to exceed the tolerance would
        // give the right verdict but fail here.
        EXPECT_NEAR (r.cents, cases[i].cents, 1.5);
    }
}

TEST (PitchCheck, EarlyOrLateOnsetsBeyondTheToleranceAreMisses)
{
    struct Case
    {
        int pitch;
        double lateMs;
        Verdict expected;
    };
    // The shifts stay inside the 50 ms search range, so an onset is found even for the misses. The
    // 40 ms case comes last because its tone, 0.48 s long, would otherwise run 20 ms into the next
    // note.
    const Case cases[] = {
        { 31, +20.0, Verdict::miss }, { 31, -20.0, Verdict::miss }, { 38, +5.0, Verdict::pass },
        { 43, -5.0, Verdict::pass },  { 50, +20.0, Verdict::miss }, { 57, -20.0, Verdict::miss },
        { 62, +15.0, Verdict::miss }, { 28, +40.0, Verdict::miss },
    };
    std::vector<Played> line;
    for (const auto& c : cases)
    {
        line.push_back ({ c.pitch, 0.1 + 0.5 * (double) line.size() });
        line.back().lateMs = c.lateMs;
    }
    const auto report = check (play (line, lineSeconds (line)), score (line), {});

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE ("MIDI " + std::to_string (cases[i].pitch) + ", " + std::to_string (cases[i].lateMs) + " ms late");
        const auto& r = only (report, i);
        EXPECT_EQ (r.verdict, cases[i].expected) << r.why;
        ASSERT_TRUE (r.onsetFound);
        EXPECT_NEAR (r.onsetErrorMs, cases[i].lateMs, 2.0);
        EXPECT_NEAR (r.cents, 0.0, 1.5) << "a shifted onset must not disturb the pitch";
    }
}

TEST (PitchCheck, AnAttackIsFoundWhereItBeginsNotWhereItGrowsFastest)
{
    // Fade-ins of the engine's curve: the sound grows fastest 10 to 30 ms after it begins.
    struct Case
    {
        int pitch;
        double fadeInMs, lateMs;
        Verdict expected;
    };
    // The on-time cases are the point here: an onset placed 10 to 30 ms in, at the fastest growth,
    // would exceed the 10 ms tolerance and turn them into misses. The last row shows that real
    // shifts are still measured under a slow attack.
    const Case cases[] = {
        { 28, 10.0, 0.0, Verdict::pass },  { 40, 10.0, 0.0, Verdict::pass },  { 55, 10.0, 0.0, Verdict::pass },
        { 31, 30.0, 0.0, Verdict::pass },  { 45, 30.0, 0.0, Verdict::pass },  { 62, 30.0, 0.0, Verdict::pass },
        { 28, 65.0, 0.0, Verdict::pass },  { 38, 65.0, 0.0, Verdict::pass },  { 50, 65.0, 0.0, Verdict::pass },
        { 33, 65.0, 20.0, Verdict::miss }, { 43, 30.0, -20.0, Verdict::miss }, { 57, 10.0, 15.0, Verdict::miss },
    };
    std::vector<Played> line;
    for (const auto& c : cases)
    {
        line.push_back ({ c.pitch, 0.1 + 0.5 * (double) line.size() });
        line.back().fadeInMs = c.fadeInMs;
        line.back().lateMs = c.lateMs;
    }
    const auto report = check (play (line, lineSeconds (line)), score (line), {});

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE ("MIDI " + std::to_string (cases[i].pitch) + ", fade-in " + std::to_string (cases[i].fadeInMs)
                      + " ms, " + std::to_string (cases[i].lateMs) + " ms late");
        const auto& r = only (report, i);
        EXPECT_EQ (r.verdict, cases[i].expected) << r.why;
        ASSERT_TRUE (r.onsetFound);
        EXPECT_NEAR (r.onsetErrorMs, cases[i].lateMs, 3.0);
    }
}

TEST (PitchCheck, ANoiseJustBeforeANoteIsNotItsAttack)
{
    // The previous note's release noise ends as the next note starts; the attack is the note's own.
    auto line = walk ({ 43, 47, 50, 52, 48, 45, 41, 40 });
    // Starts at 1 because the first note has no previous note to release.
    for (size_t i = 1; i < line.size(); ++i)
    {
        line[i].noiseBefore = true;
        line[i].fadeInMs = i % 2 == 0 ? 5.0 : 0.0;
    }
    // The noise moves with the tone and now spans -5 to +20 ms around the note-on. Taken for the
    // attack it would read as 5 ms early and pass, so only finding the real attack gives the
    // expected miss. For the other notes the same mistake would read as 25 ms early.
    line[5].lateMs = 20.0;
    const auto report = check (play (line, lineSeconds (line)), score (line), {});

    for (size_t i = 0; i < line.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& r = only (report, i);
        ASSERT_TRUE (r.onsetFound);
        EXPECT_NEAR (r.onsetErrorMs, line[i].lateMs, 3.0);
        EXPECT_EQ (r.verdict, i == 5 ? Verdict::miss : Verdict::pass) << r.why;
    }
}

TEST (PitchCheck, ASilentNoteIsAMissAndItsNeighboursStillPass)
{
    auto line = walk ({ 43, 47, 50, 52, 48 });
    line[2].silent = true;
    // The last start is 2.1 s, so lineSeconds gives 3.1 and the new note lands at 2.6 s, the next
    // half-second step.
    line.push_back ({ 41, lineSeconds (line) - 0.5 });
    line.back().silent = true; // the last one too: nothing rings after it
    const auto report = check (play (line, lineSeconds (line)), score (line), {});

    for (size_t i = 0; i < line.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& r = only (report, i);
        EXPECT_EQ (r.verdict, line[i].silent ? Verdict::miss : Verdict::pass) << r.why;
        if (line[i].silent)
        {
            // The note before rings until 20 ms ahead of this one, inside the search range, but a
            // dying tone is no rise and must not count as an attack.
            EXPECT_FALSE (r.onsetFound);
            EXPECT_EQ (r.detectedHz, 0.0);
        }
    }
    EXPECT_EQ (report.passed, 4);
    EXPECT_EQ (report.missed, 2);
}

TEST (PitchCheck, OverlappingNotesAreJudgedWhereTheySoundAloneOrSkipped)
{
    // A legato pair: the second note starts while the first is still held for 120 ms; the player
    // cuts the first at the second's start, as a monophonic bass does. Then a two-note chord.
    const std::vector<Played> played = { { 40, 0.1, 0.5 }, { 45, 0.6, 0.5 }, { 36, 1.6, 0.4 }, { 48, 1.6, 0.4 } };
    auto notes = score (played);
    // Changes the score only: the first note is now held until 0.72 s, over the second one's start
    // at 0.6 s, while the rendered tone still ends its sustain at 0.6 s.
    notes[0].end = 0.72;
    const auto audio = play (played, 2.5);

    const auto report = check (audio, notes, {});
    EXPECT_EQ (only (report, 0).verdict, Verdict::pass) << only (report, 0).why;
    EXPECT_TRUE (only (report, 0).onsetJudged);
    EXPECT_EQ (only (report, 1).verdict, Verdict::pass) << only (report, 1).why;
    // With the first note still held at 0.6 s only the pitch counts, taken from where the second
    // note is alone in the score, 0.72 to 1.1 s. The chord notes share their whole length, so
    // nothing is left to judge.
    EXPECT_FALSE (only (report, 1).onsetJudged);
    EXPECT_NEAR (only (report, 1).cents, 0.0, 1.5);
    EXPECT_EQ (only (report, 2).verdict, Verdict::skipped);
    EXPECT_EQ (only (report, 3).verdict, Verdict::skipped);
    EXPECT_EQ (report.skipped, 2);
    EXPECT_EQ (report.passFraction(), 1.0) << "skipped notes are not counted against the line";
}

TEST (PitchCheck, AnEmptyRenderFailsEveryNote)
{
    const auto line = walk ({ 28, 40, 52 });
    Audio silence;
    silence.sampleRate = rate;
    // Exact zeros, without the background that play adds, so the energy comparisons meet true
    // silence.
    silence.samples.assign ((size_t) (lineSeconds (line) * rate), 0.0f);
    const auto report = check (silence, score (line), {});
    // Needed beside the fraction, which is also 0 when no note was judged at all.
    EXPECT_EQ (report.missed, 3);
    EXPECT_EQ (report.passFraction(), 0.0);

    // Half a second of audio for a line whose third note starts at 1.1 s.
    Audio tooShort = play (line, 0.5);
    const auto cut = check (tooShort, score (line), {});
    EXPECT_EQ (only (cut, 2).verdict, Verdict::miss);
    EXPECT_EQ (only (cut, 2).why, "starts after the end of the audio");
}

//==============================================================================
TEST (PitchCheckFiles, ReadsNoteTimesThroughTempoChangesAndUnusualNoteOffs)
{
    const auto dir = tempFolder();
    const auto file = dir.getChildFile ("tempo.mid");
    juce::MidiMessageSequence tempo, track;
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);  // 120 bpm
    // Tick 960 is 1.0 s at the first tempo; from there 480 ticks take a full second, so ticks
    // 1440, 1920 and 2400 fall at 2, 3 and 4 s.
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (1000000), 960.0); // 60 bpm from beat 2
    track.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 90), 0.0);
    track.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 0), 480.0); // velocity 0 ends it
    track.addEvent (juce::MidiMessage::noteOn (2, 43, (juce::uint8) 90), 960.0);
    track.addEvent (juce::MidiMessage::noteOn (2, 43, (juce::uint8) 90), 1440.0); // retriggered unended
    track.addEvent (juce::MidiMessage::noteOff (2, 43), 1920.0);
    track.addEvent (juce::MidiMessage::noteOn (3, 45, (juce::uint8) 90), 2400.0); // never ended
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (tempo);
    midi.addTrack (track);
    {
        // The inner block closes the stream, so the file is complete before readNotes opens it.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (midi.writeTo (out, 1));
    }

    std::vector<Note> notes;
    juce::String error;
    ASSERT_TRUE (readNotes (file, notes, error)) << error;
    ASSERT_EQ (notes.size(), 4u);
    // Pitch, start and end. The repeated 43 is split at the second note-on, which ends the first
    // at 2.0 s, and the 45 without a note-off has no finite end.
    const double expected[][3] = { { 40, 0.0, 0.5 }, { 43, 1.0, 2.0 }, { 43, 2.0, 3.0 }, { 45, 4.0, INFINITY } };
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (notes[i].pitch, (int) expected[i][0]);
        EXPECT_NEAR (notes[i].start, expected[i][1], 1e-9);
        // The last end is infinite, and a difference of two infinities is not a number;
        // EXPECT_DOUBLE_EQ accepts equal infinities.
        EXPECT_DOUBLE_EQ (notes[i].end, expected[i][2]);
    }
    dir.deleteRecursively();
}

TEST (PitchCheckFiles, CommandLineExitCodes)
{
    const auto dir = tempFolder();
    auto line = walk ({ 43, 47, 50, 52, 48, 47, 45, 43, 41, 45, 48, 50, 53, 52, 50, 48, 46, 50, 53, 55 });
    writeMidi (dir.getChildFile ("line.mid"), line);
    writeWav (dir.getChildFile ("good.wav"), play (line, lineSeconds (line)));
    // Note 8 of 20, at 0.1 + 7 * 0.5 = 3.6 s. One miss leaves 19 of 20, exactly the default
    // minimum of 0.95, so the run still exits with 0 and shows that the limit itself passes.
    line[7].cents = 15.0;
    writeWav (dir.getChildFile ("one-sharp.wav"), play (line, lineSeconds (line)));

    dir.getChildFile ("garbage.mid").replaceWithText ("MThd this is not a MIDI file at all");
    juce::MemoryBlock midiBytes;
    dir.getChildFile ("line.mid").loadFileAsData (midiBytes);
    // Cuts into the last track, whose chunk header then promises more bytes than the file has.
    dir.getChildFile ("truncated.mid").replaceWithData (midiBytes.getData(), midiBytes.getSize() - 9);
    juce::MemoryBlock wavBytes;
    dir.getChildFile ("good.wav").loadFileAsData (wavBytes);
    dir.getChildFile ("truncated.wav").replaceWithData (wavBytes.getData(), wavBytes.getSize() / 2);
    // 12 bytes hold just the RIFF and WAVE identifiers with the size between them, no format or
    // data chunk.
    dir.getChildFile ("header-only.wav").replaceWithData (wavBytes.getData(), 12);

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* printed; // in the output or the errors
    };
    const auto f = [&] (const char* name) { return dir.getChildFile (name).getFullPathName(); };
    const Case cases[] = {
        { { "--wav", f ("good.wav"), "--midi", f ("line.mid") }, 0, "20 of 20 judged notes" },
        { { "--wav", f ("one-sharp.wav"), "--midi", f ("line.mid") }, 0, "#8 at 3.600 s, G2 (43): pitch +15" },
        { { "--wav", f ("one-sharp.wav"), "--midi", f ("line.mid"), "--min-pass", "1" }, 1, "19 of 20" },
        { { "--wav", f ("one-sharp.wav"), "--midi", f ("line.mid"), "--cents", "20", "--min-pass", "1" }, 0, "pass" },
        { { "--wav", f ("missing.wav"), "--midi", f ("line.mid") }, 2, "no such WAV file" },
        { { "--wav", f ("good.wav"), "--midi", f ("missing.mid") }, 2, "no such MIDI file" },
        { { "--wav", f ("good.wav"), "--midi", f ("garbage.mid") }, 2, "not a Standard MIDI File" },
        { { "--wav", f ("good.wav"), "--midi", f ("truncated.mid") }, 2, "not a Standard MIDI File" },
        { { "--wav", f ("truncated.wav"), "--midi", f ("line.mid") }, 2, "truncated" },
        { { "--wav", f ("header-only.wav"), "--midi", f ("line.mid") }, 2, "not a WAV file" },
        { { "--wav", f ("line.mid"), "--midi", f ("line.mid") }, 2, "not a WAV file" },
        { { "--wav", f ("good.wav") }, 2, "both --wav and --midi" },
        { { "--wav", f ("good.wav"), "--midi", f ("line.mid"), "--min-pass", "1.5" }, 2, "--min-pass takes" },
        { { "--wav", f ("good.wav"), "--midi", f ("line.mid"), "--cents", "ten" }, 2, "--cents takes" },
        { { "--wav", f ("good.wav"), "--midi", f ("line.mid"), "--bogus", "1" }, 2, "unknown option --bogus" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" ").toStdString());
        std::ostringstream out, err;
        EXPECT_EQ (runCommandLine (c.args, out, err), c.exitCode) << out.str() << err.str();
        // Searches both streams together, so a case fixes what is said but not where.
        EXPECT_NE ((out.str() + err.str()).find (c.printed), std::string::npos) << out.str() << err.str();
    }
    dir.deleteRecursively();
}

TEST (PitchCheck, KeySwitchesAreNotJudgedAndKeysSoundTransposed)
{
    // The range applies to the keys before transposition: 99 lies above 90 and is dropped, though
    // 12 semitones lower, at 87, it would fit. 40 and 52 stay and sound as 28 and 40.
    std::vector<pitchcheck::Note> keys { { 24, 0.0, 0.05 }, { 40, 0.1, 0.6 }, { 99, 0.2, 0.3 }, { 52, 0.7, 1.0 } };
    pitchcheck::Options options;
    options.transpose = -12;
    options.lowestKey = 28;
    options.highestKey = 90;
    const auto sounding = pitchcheck::soundingNotes (keys, options);
    ASSERT_EQ (sounding.size(), 2u);
    EXPECT_EQ (sounding[0].pitch, 28);
    EXPECT_EQ (sounding[1].pitch, 40);
    EXPECT_DOUBLE_EQ (sounding[1].start, 0.7);
}

TEST (PitchCheck, ALineWithChordsOrKeySwitchesSaysWhatItHoldsInsteadOfAFigure)
{
    pitchcheck::Options options;
    options.lowestKey = 28;
    options.highestKey = 96;
    struct Case
    {
        const char* what;
        std::vector<pitchcheck::Note> keys;
        int keySwitches, chordNotes, legatoNotes;
        bool judgeable;
        const char* summary;
    };
    // In the first case each note ends exactly where the next starts, which is not legato. Both
    // members of a pair count as chord notes, hence 2 for the notes 20 ms apart. In the last case
    // 48 is legato because 40 is still held; 47 has just ended.
    const Case cases[] = {
        { "single notes", { { 40, 0.0, 0.5 }, { 43, 0.5, 1.0 }, { 45, 1.0, 1.5 } }, 0, 0, 0, true, "3 of 3" },
        { "a hammer-on starts while the note before still sounds", { { 40, 0.0, 0.55 }, { 42, 0.5, 1.0 } },
          0, 0, 1, true, "2 of 2" },
        { "two notes 20 ms apart", { { 40, 0.0, 0.5 }, { 47, 0.02, 0.5 }, { 45, 1.0, 1.5 } }, 0, 2, 0, false,
          "not judged: 2 chord notes" },
        { "a key switch before the line", { { 24, 0.0, 0.05 }, { 40, 0.1, 0.6 } }, 1, 0, 0, false,
          "not judged: 1 key switch" },
        { "key switches only", { { 24, 0.0, 0.05 }, { 99, 0.1, 0.6 } }, 2, 0, 0, false,
          "not judged: 2 key switches, no playable notes" },
        { "a chord held under a line", { { 40, 0.0, 2.0 }, { 47, 0.0, 0.5 }, { 48, 0.5, 1.0 } }, 0, 2, 1, false,
          "not judged: 2 chord notes, 1 legato note" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto content = pitchcheck::describeLine (c.keys, options);
        EXPECT_EQ (content.notes, (int) c.keys.size());
        EXPECT_EQ (content.keySwitches, c.keySwitches);
        EXPECT_EQ (content.chordNotes, c.chordNotes);
        EXPECT_EQ (content.legatoNotes, c.legatoNotes);
        EXPECT_EQ (content.isJudgeable(), c.judgeable);
        pitchcheck::Report report;
        // A made-up report in which every playable note passed, so the figure in the summary
        // depends on the content alone.
        report.passed = content.notes - content.keySwitches;
        EXPECT_TRUE (pitchcheck::summaryLine (content, report, options).startsWith (c.summary))
            << pitchcheck::summaryLine (content, report, options);
    }
}

TEST (PitchCheckFiles, TheSummaryJudgesSingleNoteLinesOnly)
{
    const auto dir = tempFolder();
    auto line = walk ({ 43, 47, 50, 52, 48, 47, 45, 43 });
    writeMidi (dir.getChildFile ("line.mid"), line);
    Audio silence;
    silence.sampleRate = rate;
    silence.samples.assign ((size_t) (lineSeconds (line) * rate), 0.0f);
    writeWav (dir.getChildFile ("silence.wav"), silence);
    auto chords = line;
    // Adds a 55 on top of the third note, a 50, which makes two chord notes. It comes last in the
    // list but writeMidi puts it in its place by time.
    chords.push_back ({ 55, line[2].start });
    writeMidi (dir.getChildFile ("chords.mid"), chords);

    const auto run = [&] (const char* midi, std::string& printed)
    {
        std::ostringstream out, err;
        const int code = runCommandLine ({ "--wav", dir.getChildFile ("silence.wav").getFullPathName(), "--midi",
                                           dir.getChildFile (midi).getFullPathName(), "--summary" }, out, err);
        printed = out.str();
        return code;
    };
    std::string printed;
    // The same silent audio gives both results: the single-note line fails with 1, while the line
    // with a chord is not judged and exits with 0 without a figure.
    EXPECT_EQ (run ("line.mid", printed), 1);
    EXPECT_EQ (printed, "0 of 8 in tune and on time (0.0 %): FAIL\n");
    EXPECT_EQ (run ("chords.mid", printed), 0);
    EXPECT_EQ (printed, "not judged: 2 chord notes\n");
    dir.deleteRecursively();
}
