#pragma once

// The in-memory form of one loaded tablature file: a tree of plain value records that every tab reader fills
// and the tab player, the score view and the MIDI conversion read. A song holds measure headers and tracks, a
// track one measure per header, a measure its beats, a beat two voices, a voice its notes.
//
// Time is in ticks of 960 per quarter note. Texts read from a file (the song's header texts, track, marker and
// chord names, beat texts) carry one leading character that is not part of the text; whoever shows them
// drops it.

#include <juce_core/juce_core.h>

#include <vector>

struct TabDuration
{
    int value = 1;               // 1 whole, 2 half, 4 quarter, ... 64
    bool dotted = false;
    bool doubleDotted = false;
    int tuplet = 1;              // the tuplet number as the file stores it
    int tupletEnters = 1;        // notes played in the group
    int tupletTimes = 1;         // in the time of
    int rhythmId = -1;

    /** The length in ticks (integer arithmetic; dotted wins over double-dotted). A value or tuplet that no
        reader lets in (0 or below) counts as no length or no tuplet rather than dividing by zero. */
    int ticks() const noexcept;
};

struct TabTimeSignature
{
    TabDuration denominator;     // its value holds the denominator
    int numerator = 4;
};

/** A tempo change inside a bar: from `position` (a fraction of the bar's length, 0 at its start) the bar goes
    on at `tempo`. */
struct TabTempoChange
{
    double position = 0.0;
    int tempo = 0;               // quarter notes a minute
};

/** The play-order signs and jumps a bar can carry, one bit each, in the order Guitar Pro 5 files list them.
    The signs (coda to fine) mark where a jump lands or the song ends; the jumps act once their bar has played. */
namespace TabDirection
{
enum : int
{
    coda = 1 << 0, doubleCoda = 1 << 1, segno = 1 << 2, segnoSegno = 1 << 3, fine = 1 << 4,
    daCapo = 1 << 5, daCapoAlCoda = 1 << 6, daCapoAlDoubleCoda = 1 << 7, daCapoAlFine = 1 << 8,
    daSegno = 1 << 9, daSegnoAlCoda = 1 << 10, daSegnoAlDoubleCoda = 1 << 11, daSegnoAlFine = 1 << 12,
    daSegnoSegno = 1 << 13, daSegnoSegnoAlCoda = 1 << 14, daSegnoSegnoAlDoubleCoda = 1 << 15,
    daSegnoSegnoAlFine = 1 << 16, daCoda = 1 << 17, daDoubleCoda = 1 << 18,
};
constexpr int count = 19;
} // namespace TabDirection

struct TabMeasureHeader
{
    int number = 0;
    bool doubleBar = false;
    int keySignature = 0;        // a negative (flat) file value v is stored as 7 - v
    int keyType = 0;
    int start = 960;
    TabTimeSignature timeSignature;
    int tempo = 0;               // in force where the bar starts (a change on its first beat included); 0: none read
    std::vector<TabTempoChange> tempoChanges;   // as the file places them in this bar, in order, at its start too
    bool anacrusis = false;      // a pickup bar: it lasts only as long as its beats
    int directions = 0;          // TabDirection bits
    juce::String markerName;
    int markerColour = 0;
    bool repeatOpen = false;
    int alternateEndings = 0;    // bit n: this measure belongs to ending n + 1
    int repeatClose = 0;         // repeats played back from here; 0 or below: no repeat sign
    int tripletFeel = 0;         // 0 none, 1 eighths, 2 sixteenths
};

struct TabString
{
    int number = 1;              // 1 = highest string
    int pitch = 0;               // MIDI note of the open string
};

struct TabMidiChannel
{
    int channel = 0;
    int effectChannel = 0;
    int program = 25;
    int volume = 127;
    int balance = 64;
    int chorus = 0;
    int reverb = 0;
    int phaser = 0;
    int tremolo = 0;
};

struct TabBendPoint
{
    int position = 0;            // 0..1200 along the note
    int value = 0;               // quarter tones
    bool vibrato = false;
};

struct TabNoteEffect
{
    bool bend = false;
    int bendType = 0;
    int bendValue = 0;
    std::vector<TabBendPoint> bendPoints;
    bool harmonic = false;
    int harmonicType = 0;        // 0 natural, 1 artificial, 2 tapped, 3 pinch, 4 semi
    int harmonicData = 0;
    bool grace = false;
    bool graceOnBeat = true;
    bool graceDead = false;
    int graceDuration = 1;       // 1 sixty-fourth, 2 thirty-second, 3 sixteenth
    int graceVelocity = 100;
    int graceFret = 0;
    int graceTransition = 0;     // 0 none, 1 slide, 2 bend, 3 hammer
    bool trill = false;
    int trillFret = 0;
    TabDuration trillDuration;
    bool tremoloPicking = false;
    TabDuration tremoloPickingDuration;
    int leftFinger = 0;
    int rightFinger = 0;
    bool fingering = false;
    bool vibrato = false;
    bool deadNote = false;
    bool slide = false;
    int slideType = 6;           // 0 shift, 1 legato, 2 out down, 3 out up, 4 in from below, 5 in from above, 6 none
    bool hammer = false;
    bool ghostNote = false;
    bool accentuated = false;
    bool heavyAccentuated = false;
    bool palmMute = false;
    bool staccato = false;
    bool letRing = false;
};

struct TabNote
{
    int durationValue = 0;
    int durationTuplet = 0;
    int fret = -1;
    int velocity = 100;
    int string = 1;              // 1-based, 1 = highest
    bool tied = false;
    bool continuedByTie = false;
    int tiedMeasure = -1;
    int tiedBeat = -1;
    int tiedNote = -1;           // as it was while the file was read
    TabNoteEffect effect;
    int noteId = -1;
    bool tapped = false;
    int midiPitch = -1;          // only the GP container's score gives one; -1 elsewhere
};

struct TabVoice
{
    TabDuration duration;
    std::vector<TabNote> notes;
    int index = 0;
    bool empty = true;
    /** A beat of this voice starts here. A bar's beats are the starts of both voices in time order: where only
        the second voice starts a beat, the first voice's beat before it goes on sounding (and the other way
        round). */
    bool hasBeat = true;
};

struct TabMixItem
{
    int value = 0;
    int duration = 0;
    bool allTracks = false;
};

struct TabMixChange
{
    TabMixItem volume, pan, chorus, reverb, phaser, tremolo, instrument;
    juce::String tempoName;
    int tempo = 0;
    int tempoDuration = 0;
    bool allTracksRead = false;
    bool hideTempo = true;
};

struct TabChord
{
    int firstFret = 0;
    std::vector<int> frets;      // one per string, -1 = not played
    juce::String name;
};

struct TabBeat
{
    TabBeat();

    /** Voice 0's length in quarter notes as the player counts it: a swung pair's long beat lasts 1.5 times
        its value, the short one half. */
    double quarterNotes() const noexcept;

    TabMixChange mixChange;
    juce::String text;
    int start = 960;
    int strokeDirection = 0;     // 0 none, 1 up, 2 down
    int strokeDuration = 0;
    bool rasgueado = false;
    int pickStroke = 0;
    bool hasPickStroke = false;
    TabChord chord;
    bool fadeIn = false;
    bool vibrato = false;
    bool tremoloBar = false;
    int tremoloBarType = 6;
    int tremoloBarValue = 0;
    std::vector<TabBendPoint> tremoloBarPoints;
    bool tapping = false;
    bool slapping = false;
    bool popping = false;
    bool beamIn = false;
    bool beamOut = false;
    int tripletFeelPosition = 0; // 0 none, 1 long beat of a swung pair, 2 short beat
    int layoutX = 0;
    int beamLink = -1;

    // Summaries of voice 0's notes (see summariseNoteIntoBeat)
    bool hasTiedNote = false;
    bool hasPalmMute = false;
    bool hasHarmonic = false;
    int harmonicType = 0;
    bool hasStaccato = false;
    bool hasVibrato = false;
    bool hasTremoloPicking = false;
    TabDuration tremoloPickingDuration;
    bool hasSlide = false;
    int slideType = 6;
    bool hasHammer = false;
    bool hasBend = false;
    bool hasGhostNote = false;
    bool hasDeadNote = false;
    int deadNoteVelocity = 0;
    bool hasTrill = false;
    bool hasAccent = false;

    std::vector<TabVoice> voices;  // always two; voice 0 is drawn, both are played
    int beatId = -1;
    int dynamicVelocity = 0;
    bool graceBeat = false;
};

struct TabBeamLink
{
    int fromBeat = 0;
    int toBeat = 0;
};

struct TabTupletRun
{
    int firstBeat = 0;
    int lastBeat = 0;
};

struct TabMeasure
{
    std::vector<TabBeat> beats;
    std::vector<TabBeamLink> beamLinks;
    std::vector<TabTupletRun> tupletRuns;
    TabMeasureHeader header;
    int layoutX = 0;
    int voiceId = -1;
};

struct TabTrack
{
    int fretCount = 0;
    int number = 0;
    int capo = 0;
    bool percussion = false;
    bool twelveString = false;
    bool banjo = false;
    bool grandStaff = false;
    juce::String name;
    std::vector<TabMeasure> measures;
    std::vector<TabString> strings;
    int port = 0;
    TabMidiChannel channel;
    int colour = (int) 0xFFFF0000u;
    int layoutWidth = 0;
};

struct TabPageSetup
{
    int width = 210;
    int height = 297;
    int marginLeft = 10;
    int marginTop = 15;
    int marginRight = 10;
    int marginBottom = 10;
    float scoreSize = 1.0f;
    int headerFooterFlags = 0;
    juce::String titleTemplate { "%TITLE%" };
    juce::String subtitleTemplate { "%SUBTITLE%" };
    juce::String artistTemplate { "%ARTIST%" };
    juce::String albumTemplate { "%ALBUM%" };
    juce::String wordsTemplate { "Words by %WORDS%" };
    juce::String musicTemplate { "Music by %MUSIC%" };
    juce::String wordsAndMusicTemplate { "Words & Music by %WORDSMUSIC%" };
    juce::String copyrightTemplate { "Copyright %COPYRIGHT%\nAll Rights Reserved - International Copyright Secured" };
    juce::String pageNumberTemplate { "Page %N%/%P%" };
};

struct TabLyricLine
{
    int startMeasure = 0;
    juce::String text;
};

struct TabLyrics
{
    int track = 0;
    std::vector<TabLyricLine> lines;
};

struct TabSong
{
    juce::String title, subtitle, artist, album, words, music, copyright, tabAuthor, instructions;
    TabLyrics lyrics;
    TabPageSetup pageSetup;
    juce::String tempoName;
    int tempo = 0;
    bool hideTempo = true;
    int key = 0;
    int octave = 0;
    std::vector<TabMeasureHeader> measureHeaders;
    int tripletFeel = 0;
    std::vector<TabTrack> tracks;
};
