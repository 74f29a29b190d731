#pragma once

// Compares a rendered bass line with the MIDI file it was played from: for each note, where its attack
// starts and what fundamental it settles on. Offline analysis only; nothing here is for the audio thread.

#include <juce_core/juce_core.h>

#include <iosfwd>
#include <vector>

namespace pitchcheck
{
struct Options
{
    double centsTolerance = 10.0;
    double onsetToleranceMs = 10.0;
    double minPass = 0.95;     // fraction of judged notes that must pass
    double searchMs = 50.0;    // onset search either side of the note-on
    double settleMs = 50.0;    // attack left out of the pitch window
    double onsetRiseDb = 6.0;  // smallest energy rise that counts as an attack
    double minHz = 30.0;
    double maxHz = 400.0;
    double a4Hz = 440.0;
    double transpose = 0.0;    // semitones from a MIDI key to the pitch it sounds (a bass sounds an octave down)
    double lowestKey = 0.0;    // keys outside lowestKey..highestKey are switches, not notes: not judged
    double highestKey = 127.0;
};

struct Note
{
    int pitch = 0;
    double start = 0.0; // seconds
    double end = 0.0;
};

/** The notes that sound: keys outside the options' range dropped, the rest moved by the transposition.
    Any thread. */
std::vector<Note> soundingNotes (const std::vector<Note>& keys, const Options& options);

struct Audio
{
    std::vector<float> samples; // mono: the channels' mean
    double sampleRate = 0.0;

    double seconds() const { return sampleRate > 0.0 ? (double) samples.size() / sampleRate : 0.0; }
};

enum class Verdict
{
    pass,
    miss,
    skipped
};

struct NoteResult
{
    Note note;
    double expectedHz = 0.0;
    double detectedHz = 0.0;    // 0: no steady fundamental found
    double cents = 0.0;         // meaningful when detectedHz > 0
    bool onsetJudged = true;    // false for a note that starts while another still sounds
    bool onsetFound = false;
    double onsetErrorMs = 0.0;  // detected minus MIDI time, when found
    Verdict verdict = Verdict::miss;
    juce::String why;           // what made it a miss or a skip
};

struct Report
{
    std::vector<NoteResult> notes;
    int passed = 0, missed = 0, skipped = 0;

    /** Passed over judged (skipped notes left out); 0 when no note was judged. Any thread. */
    double passFraction() const;
};

/** Equal-tempered frequency of a MIDI note. Any thread. */
double expectedFrequency (int pitch, double a4Hz);

/** Reads every note of a Standard MIDI File (all tracks and channels), sorted by start. False with a
    message for a missing, oversized or corrupt file. Any thread; allocates. */
bool readNotes (const juce::File&, std::vector<Note>& notes, juce::String& error);

/** Reads a WAV file and mixes it to mono. False with a message for a missing, truncated or corrupt
    file, or one too long to analyse. Any thread; allocates. */
bool readAudio (const juce::File&, Audio& audio, juce::String& error);

/** Fundamental of a steady stretch of sound in Hz (YIN, median over several frames); 0 when it has no
    clear period in [minHz, maxHz] or is too short for one frame. Any thread; allocates. */
double detectPitch (const float* samples, int numSamples, double sampleRate, double minHz, double maxHz);

/** Where the attack of a note begins in [searchBegin, searchEnd) (sample indices into `samples`): the
    strongest rise of the energy (10 ms after a point against 40 ms before it) among those after which
    the sound stays within 12 dB of the note's loudest (looked for up to 50 ms past the range) for 30 ms,
    then the sharpest short rise (2 ms against 10 ms) in the 15 ms up to it. -1 when no rise reaches
    `riseDb`. Any thread; allocates. */
int detectOnset (const float* samples, int numSamples, double sampleRate, int searchBegin, int searchEnd,
                 double riseDb);

/** What a line holds besides single notes: keys outside the options' range (key switches), notes that
    start within 30 ms of another sounding key (chords), and notes that start while another still sounds
    (legato). Key switches and chords change what sounds in ways the check does not follow. Any thread. */
struct LineContent
{
    int notes = 0;        // every key, switches included
    int keySwitches = 0;
    int chordNotes = 0;
    int legatoNotes = 0;  // not counting chord notes

    /** Whether the check can judge the line note by note. */
    bool isJudgeable() const noexcept { return notes > keySwitches && keySwitches == 0 && chordNotes == 0; }
};

LineContent describeLine (const std::vector<Note>& keys, const Options&);

/** One line for a summary table: for a judgeable line the passed share with its verdict, else what the
    line holds in place of a figure ("not judged: 39 chord notes, 120 legato notes"). Any thread. */
juce::String summaryLine (const LineContent&, const Report&, const Options&);

/** Judges every note against the audio. Any thread; allocates. */
Report check (const Audio&, const std::vector<Note>&, const Options&);

/** Writes the per-note table (unless `table` is false), the misses and the summary line. Any thread. */
void printReport (const Report&, const Options&, std::ostream&, bool table = true);

/** The command line: 0 when enough notes pass, 1 when not, 2 for bad arguments or unreadable files.
    --summary prints summaryLine alone; a line it does not judge then exits with 0.
    Message thread (reads files, allocates). */
int runCommandLine (const juce::StringArray& args, std::ostream& out, std::ostream& err);
} // namespace pitchcheck
