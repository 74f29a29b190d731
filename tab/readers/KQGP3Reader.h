#pragma once

// Reads a binary Guitar Pro 3 file into a TabSong, and is the base of the Guitar Pro 4 and 5 readers: the file is
// read by a chain of virtual operations, one per element of the format, and each later version replaces the
// ones whose layout changed.
//
// The file is outside input. Every failure throws KQGPReadFailure (text "load tab failed"): a read past the
// end, a count larger than the bytes that could hold its elements or than any real song has, a value no
// tick computation can use. The loader discards the half-built song.

#include "tab/model/TabSong.h"
#include "tab/readers/KQGPStream.h"

#include <array>
#include <vector>

class KQGP3Reader
{
public:
    /** Limits no real song reaches; a file beyond them is refused. */
    static constexpr int maxMeasures = 10000;
    static constexpr int maxTracks = 128;
    static constexpr int maxStrings = 7;
    static constexpr int maxBeatsPerMeasure = 500;
    static constexpr int maxPoints = 100;
    /** The song records a file may make, per byte of the file (plus a fixed allowance): a crafted file of
        tiny beats cannot make the loader take more than this multiple of its size. */
    static constexpr size_t recordBytesPerFileByte = 256;
    /** And never more than this in all, whatever the file's size: a file of four megabytes of rests would
        otherwise build over half a gigabyte of song. The largest real songs take a few megabytes; this keeps
        a load within 256 MB. */
    static constexpr size_t maxRecordBytes = 96u << 20;

    KQGP3Reader (juce::String versionText, bool bassMode);
    virtual ~KQGP3Reader() = default;

    /** Reads the whole file after the 31-byte header into `song`, which starts empty. */
    virtual void readSong (KQGPStream& in, TabSong& song);

    const juce::String& getVersionText() const noexcept { return versionText; }

    /** The bytes of song records the last readSong made (measured by record size, not counting texts). */
    size_t getRecordBytes() const noexcept { return recordsCharged; }

protected:
    using ChannelTable = std::array<TabMidiChannel, 64>;

    virtual void readSongInfo (KQGPStream& in, TabSong& song);
    virtual void readMidiChannels (KQGPStream& in, ChannelTable& channels);
    virtual void readMeasureHeaders (KQGPStream& in, TabSong& song, int count);
    virtual TabMeasureHeader readMeasureHeader (KQGPStream& in, int index, TabTimeSignature& signature, TabSong& song);
    virtual void readMarker (KQGPStream& in, TabMeasureHeader& header);
    virtual void readTracks (KQGPStream& in, TabSong& song, int count, const ChannelTable& channels);
    virtual void readTrackChannel (KQGPStream& in, TabMidiChannel& channel, const ChannelTable& channels);
    virtual void readMeasures (KQGPStream& in, TabSong& song);
    virtual void readMeasure (KQGPStream& in, TabMeasure& measure, TabTrack& track, int& layoutX);
    virtual int readBeat (KQGPStream& in, int start, TabMeasure& measure, TabTrack& track, int voice);
    virtual TabBeat& getBeat (TabMeasure& measure, int start);
    virtual void readDuration (KQGPStream& in, int beatFlags, TabDuration& duration);
    virtual void readChord (KQGPStream& in, int stringCount, TabBeat& beat);
    virtual void readBeatEffects (KQGPStream& in, TabBeat& beat, TabNoteEffect& beatEffect);
    virtual void readTremoloBar (KQGPStream& in, TabBeat& beat);
    virtual int toStrokeDuration (int speed);
    virtual void readMixChange (KQGPStream& in, TabMeasure& measure, TabBeat& beat);
    virtual void readNote (KQGPStream& in, TabNote& note, const TabString& string, TabTrack& track, TabNoteEffect& effect);
    virtual void readNoteEffects (KQGPStream& in, TabNoteEffect& effect);
    virtual void readBend (KQGPStream& in, TabNoteEffect& effect);
    virtual void readGrace (KQGPStream& in, TabNoteEffect& effect);
    virtual int readColor (KQGPStream& in);
    virtual int readRepeatAlternative (KQGPStream& in, TabSong& song, int measureNumber, int value);
    /** The note flag bit of a heavy accent; Guitar Pro 3 notes have none. */
    virtual int heavyAccentFlag() const noexcept { return 0; }

    //==============================================================================
    /** The notes of one beat: the string bits, then one note per string the track has. */
    void readBeatNotes (KQGPStream& in, TabBeat& beat, TabTrack& track, int voice, const TabNoteEffect* beatEffect);
    /** The fret byte of a note with its tie search and checks. */
    void readFret (KQGPStream& in, TabNote& note, TabTrack& track);
    /** n points of position, value and vibrato as stored for bends and tremolo bars. */
    std::vector<TabBendPoint> readPoints (KQGPStream& in, int count);
    /** A time-signature numerator or denominator value as it enters; refuses what no measure can have. */
    static int checkedNumerator (int value);
    static int checkedDenominator (int value);
    /** A song tempo of 0 or below would stop the song's clock: such a song plays at 120. */
    static int mendedTempo (int bpm) noexcept { return bpm >= 1 ? bpm : 120; }
    /** Reads a text stored as a fixed run of bytes led by its length byte; the padding after the text is
        not part of it. */
    static juce::String readSizedFixedString (KQGPStream& in, int length);

    /** A chord diagram's record of fixed fields: `lead` bytes skipped, a sized name of `nameLength` bytes,
        `gap` bytes skipped, the first fret and `fretCount` frets, then `tail` bytes skipped. */
    struct ChordLayout
    {
        int lead, nameLength, gap, fretCount, tail;
    };
    static void readChordRecord (KQGPStream& in, const ChordLayout& layout, int stringCount, TabChord& chord);
    /** The simple chord GP3 and GP4 write when bit 0 of its header is clear: a name and, after a first fret
        other than 0, six frets. */
    static void readSimpleChord (KQGPStream& in, int stringCount, TabChord& chord);
    /** A chord with strings `stringCount` wide, every fret unset. */
    static TabChord emptyChord (int stringCount);
    /** The beat keeps the chord only when it has a fret. */
    static void keepChordWithFrets (TabChord& chord, TabBeat& beat);
    /** Sets the bound of the records this file may make. Every readSong calls it first. */
    void beginSong (const KQGPStream& in);
    /** Counts new records against what the file size allows. */
    void chargeRecords (size_t bytes);
    void readMeasureBeats (KQGPStream& in, TabMeasure& measure, TabTrack& track, int voice, int& layoutX, bool layout);

    /** Puts the beats of the measure being read in time order (the second voice's own beats come last while
        it is read), moving what refers to them by index. */
    void orderBeatsByStart (TabMeasure& measure);
    /** The tempo map from every track's mix changes into the song's headers and every track's copies: the
        tempo where each bar starts and the changes inside it at their beats. */
    static void applyTempoChanges (TabSong& song);

    /** Reduces every 4- to 6-string track to the instrument's four strings. */
    static void reduceToFourStrings (TabTrack& track);
    /** Makes a beat's note summary again from its voice-0 notes. */
    static void resummarise (TabBeat& beat);

    const juce::String versionText;
    const bool bassMode;

    // Working state of one readSong call
    ChannelTable channels;
    TabTimeSignature runningSignature;
    long long runningTick = 960;
    int currentTrack = 0;
    int currentMeasure = 0;
    int currentVoice = 0;

private:
    struct NoteLocation { int measure = -1, beat = -1, note = -1; };
    // The last note read on each string of each voice of each track: the source of a tie. Reading is in time
    // order within a voice, so this is what a backward search would find first, without the search.
    std::vector<std::array<std::array<NoteLocation, 8>, 2>> lastNotes;
    // The beat read last in each voice of each track: a tie continues a note of that beat or none.
    std::vector<std::array<NoteLocation, 2>> lastBeats;
    size_t recordBudget = 0;
    size_t recordsCharged = 0;
    bool beatsAscending = true;   // the beats of the measure being read are in time order
};
