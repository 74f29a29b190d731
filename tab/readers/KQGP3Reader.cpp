/*
 * Reads a song from a byte stream in the order its fields are stored: song texts, channels,
 * measure headers, tracks, then the beats, measure by measure and within each measure track by
 * track. Values that run on between records, such as the time signature, the tick and the last
 * notes that ties look for, live in members, so the calls must keep that order. Counts and values
 * out of range end the reading with an exception. Once all beats are in, tempo changes are spread
 * over the tracks, and tracks of five or six strings are cut down to four.
 */
#include "tab/readers/KQGP3Reader.h"

#include "tab/model/TabMeasureFinishing.h"

#include <algorithm>
#include <cmath>

namespace
{
// Throws, so the checks that call this need no return value of their own, and a half-read song is
// left to whoever catches.
[[noreturn]] void fail (const juce::String& why)
{
    throw KQGPReadFailure (why);
}
} // namespace

// With bass set, readBeatEffects clears the stroke direction of a beat although it still reads the
// stroke's bytes.
KQGP3Reader::KQGP3Reader (juce::String text, bool bass) : versionText (std::move (text)), bassMode (bass)
{
}

//==============================================================================
int KQGP3Reader::checkedNumerator (int value)
{
    // At least one beat is demanded because bar lengths in ticks are multiplied by this number.
    if (value < 1 || value > 32)
        fail ("a time signature of " + juce::String (value) + " beats");
    return value;
}

int KQGP3Reader::checkedDenominator (int value)
{
    // Lets through 1, 2, 4, 8, 16, 32 and 64, so 3 or 0 ends the reading.
    if (value < 1 || value > 64 || ! juce::isPowerOfTwo (value))
        fail ("a time signature over " + juce::String (value));
    return value;
}

// Reads a text field of fixed width whose first byte counts its characters. The whole width is
// consumed whatever the count says, which keeps the next field in place. The length must be at
// least 1, since the first byte is looked at.
juce::String KQGP3Reader::readSizedFixedString (KQGPStream& in, int length)
{
    in.require (length, "a text");
    std::vector<juce::uint8> bytes ((size_t) length);
    for (auto& b : bytes)
        b = (juce::uint8) in.readU8();
    // The used part includes the count byte: a count of 5 in a field of 41 gives 6 bytes. A count
    // larger than the field is held to the field's width.
    const int used = juce::jmin (length, 1 + (int) bytes[0]);
    return KQGPStream::textOf (bytes.data(), used);
}

// Must run before any record is charged, as it sets the limit from the file's size. The added 8
// MiB leaves room for small files, and maxRecordBytes caps large ones.
void KQGP3Reader::beginSong (const KQGPStream& in)
{
    // Records take more room than their bytes in the file; a real song stays well inside this.
    recordBudget = std::min (recordBytesPerFileByte * in.getTotalSize() + (8u << 20), maxRecordBytes);
    recordsCharged = 0;
}

// Called before a record is made, so the limit stops a file that asks for too much before the
// memory is taken.
void KQGP3Reader::chargeRecords (size_t bytes)
{
    recordsCharged += bytes;
    if (recordsCharged > recordBudget)
        fail ("more records than a file of this size can hold");
}

//==============================================================================
void KQGP3Reader::readSong (KQGPStream& in, TabSong& song)
{
    beginSong (in);
    readSongInfo (in, song);
    // Swing and tempo have to be known before the measure headers are read, because each header
    // starts from the song's values.
    song.tripletFeel = in.readI8() > 0 ? 1 : 0;
    song.tempo = mendedTempo (in.readInt());
    song.hideTempo = false;
    song.key = in.readInt();
    song.octave = 0;
    // The channel table comes before the tracks, which refer to its rows by number.
    readMidiChannels (in, channels);

    // Both counts stand together in front of the headers, so the track count is kept until the
    // headers are done.
    const int measures = in.readInt();
    const int tracks = in.readInt();
    readMeasureHeaders (in, song, measures);
    readTracks (in, song, tracks, channels);
    readMeasures (in, song);
}

void KQGP3Reader::readSongInfo (KQGPStream& in, TabSong& song)
{
    song.title = in.readIntString();
    song.subtitle = in.readIntString();
    song.artist = in.readIntString();
    song.album = in.readIntString();
    song.words = in.readIntString();
    // One credit is stored for words and music here, and both fields receive it.
    song.music = song.words;
    song.copyright = in.readIntString();
    song.tabAuthor = in.readIntString();
    song.instructions = in.readIntString();

    const int notices = in.readInt();
    // A notice takes at least the 4 bytes of its length, so an absurd count is refused before the
    // loop. A negative count asks for nothing and reads nothing.
    in.require (4LL * juce::jmax (0, notices), "the notice lines");
    // The lines are read to move the stream on; their text is not kept.
    for (int i = 0; i < notices; ++i)
        in.readIntString();
}

void KQGP3Reader::readMidiChannels (KQGPStream& in, ChannelTable& table)
{
    for (int i = 0; i < (int) table.size(); ++i)
    {
        auto& c = table[(size_t) i];
        c = {};
        // The row number is the channel number, from 0, and stands for the effect channel too
        // until a track says otherwise.
        c.channel = c.effectChannel = i;
        c.program = in.readInt();
        c.volume = in.readI8();
        c.balance = in.readI8();
        c.chorus = in.readI8();
        c.reverb = in.readI8();
        c.phaser = in.readI8();
        c.tremolo = in.readI8();
        // Two bytes close each row and must be passed over, or the next program number would be
        // read from the wrong place.
        in.skipBytes (2);
    }
}

void KQGP3Reader::readMeasureHeaders (KQGPStream& in, TabSong& song, int count)
{
    if (count > maxMeasures)
        fail ("a song of " + juce::String (count) + " measures");
    // A header takes at least its flag byte, so the count cannot exceed the bytes that are left.
    in.require (juce::jmax (0, count), "the measure headers");

    // Headers store a time signature part only when it changes; the running one starts from the
    // default and is handed on from bar to bar.
    runningSignature = {};
    for (int i = 0; i < count; ++i)
    {
        chargeRecords (sizeof (TabMeasureHeader));
        song.measureHeaders.push_back (readMeasureHeader (in, i, runningSignature, song));
    }
}

// The flag byte says which fields follow, and they are read in the order of these tests. The
// signature is updated in place, so a bar without signature flags repeats the one before it.
TabMeasureHeader KQGP3Reader::readMeasureHeader (KQGPStream& in, int index, TabTimeSignature& signature, TabSong& song)
{
    TabMeasureHeader h;
    h.number = index + 1;
    h.tempo = song.tempo;
    h.tripletFeel = song.tripletFeel;

    const int flags = in.readU8();
    if (flags & 0x01)
        signature.numerator = checkedNumerator (in.readI8());
    if (flags & 0x02)
        signature.denominator.value = checkedDenominator (in.readI8());
    if (flags & 0x04)
        h.repeatOpen = true;
    if (flags & 0x08)
        h.repeatClose = in.readI8();
    // This bar is not yet in the song's header list, so the masks examined there are those of
    // earlier bars.
    if (flags & 0x10)
        h.alternateEndings = readRepeatAlternative (in, song, h.number, in.readU8());
    if (flags & 0x20)
        readMarker (in, h);
    if (flags & 0x40)
    {
        const int k = in.readI8();
        // Negative keys are folded behind the others: -1 becomes 8 and -7 becomes 14, while 0 to 7
        // stay as they are.
        h.keySignature = k < 0 ? 7 - k : k;
        h.keyType = in.readI8();
    }
    else if (! song.measureHeaders.empty())
    {
        // A bar without a key of its own keeps the key of the bar before it; the first bar keeps
        // the defaults.
        h.keySignature = song.measureHeaders.back().keySignature;
        h.keyType = song.measureHeaders.back().keyType;
    }
    if (flags & 0x80)
        h.doubleBar = true;

    h.timeSignature = signature;
    return h;
}

void KQGP3Reader::readMarker (KQGPStream& in, TabMeasureHeader& header)
{
    header.markerName = in.readIntString();
    header.markerColour = readColor (in);
}

// The stored value is the highest ending number, and the bar gets the numbers up to it that no bar
// since the last repeat start has taken. A first ending stored as 1 gives mask 1; a following 2
// covers bits 0 and 1, loses the taken bit 0 and gives mask 2.
int KQGP3Reader::readRepeatAlternative (KQGPStream&, TabSong& song, int measureNumber, int value)
{
    juce::ignoreUnused (measureNumber);
    int used = 0;
    for (const auto& h : song.measureHeaders)
    {
        if (h.repeatOpen)
            used = 0;
        used |= h.alternateEndings;
    }
    int mask = 0;
    // Eight bits are looked at, so a larger value adds no endings beyond the eighth.
    for (int i = 0; i < 8; ++i)
        if (i < value && (used & (1 << i)) == 0)
            mask |= 1 << i;
    return mask;
}

// A colour takes four bytes, the last of them unused. The result is opaque: 255, 0, 0 gives
// 0xFFFF0000.
int KQGP3Reader::readColor (KQGPStream& in)
{
    const int r = in.readU8();
    const int g = in.readU8();
    const int b = in.readU8();
    in.skipBytes (1);
    return (int) (0xFF000000u | ((juce::uint32) r << 16) | ((juce::uint32) g << 8) | (juce::uint32) b);
}

//==============================================================================
void KQGP3Reader::readTracks (KQGPStream& in, TabSong& song, int count, const ChannelTable& table)
{
    if (count > maxTracks)
        fail ("a song of " + juce::String (count) + " tracks");

    for (int i = 0; i < count; ++i)
    {
        TabTrack track;
        track.number = i + 1;
        const int flags = in.readU8();
        track.percussion = (flags & 0x01) != 0;
        track.twelveString = (flags & 0x02) != 0;
        track.banjo = (flags & 0x04) != 0;
        track.name = readSizedFixedString (in, 41);

        const int strings = in.readInt();
        // A negative or zero count passes and leaves the track without strings, as the loop below
        // then adds none.
        if (strings > maxStrings)
            fail ("a track of " + juce::String (strings) + " strings");
        // Seven tunings are stored whatever the string count, so all are read and the surplus is
        // dropped. Strings are numbered from 1 in stored order.
        for (int s = 0; s < 7; ++s)
        {
            const int pitch = in.readInt();
            if (s < strings)
                track.strings.push_back ({ s + 1, pitch });
        }
        track.port = in.readInt();
        readTrackChannel (in, track.channel, table);
        // Channel numbers start at 0 here, so 9 is the tenth MIDI channel, the drum channel of
        // General MIDI, whatever the track's flag said.
        if (track.channel.channel == 9)
            track.percussion = true;
        track.fretCount = in.readInt();
        track.capo = in.readInt();
        track.colour = readColor (in);
        song.tracks.push_back (std::move (track));
    }
}

void KQGP3Reader::readTrackChannel (KQGPStream& in, TabMidiChannel& channel, const ChannelTable& table)
{
    const int c = in.readInt();
    const int e = in.readInt();
    // The file counts channels from 1, the table from 0. A number outside the table leaves the
    // track's channel at its defaults.
    if (c >= 1 && c <= (int) table.size())
    {
        channel = table[(size_t) c - 1];
        if (channel.program < 0)
            channel.program = 0;
        if (channel.channel == 9)
            channel.effectChannel = e - 1;
    }
}

//==============================================================================
void KQGP3Reader::readMeasures (KQGPStream& in, TabSong& song)
{
    auto& headers = song.measureHeaders;
    auto& tracks = song.tracks;
    // Every measure of every track takes at least its beat count.
    in.require (4LL * (long long) headers.size() * (long long) tracks.size(), "the measures");

    // One horizontal layout position per track, which runs on from measure to measure and ends up
    // in the track's width.
    std::vector<int> layout (tracks.size(), 8);
    // Where each track's voices last had a note on a string, and their last beat. Both are kept
    // across bar lines, so a tie can reach into the bar before.
    lastNotes.assign (tracks.size(), {});
    lastBeats.assign (tracks.size(), {});
    // The first measure starts at tick 960, not at 0.
    runningTick = 960;

    for (size_t i = 0; i < headers.size(); ++i)
    {
        auto& header = headers[i];
        // Has to be set before the header is copied into the tracks' measures, since beat times
        // are counted from the copy's start.
        header.start = (int) runningTick;
        currentMeasure = (int) i;

        for (size_t t = 0; t < tracks.size(); ++t)
        {
            auto& track = tracks[t];
            currentTrack = (int) t;
            chargeRecords (sizeof (TabMeasure));
            // Growing the list can move the measures, which is why ties and the last notes are
            // remembered as indices and not as pointers.
            track.measures.emplace_back();
            auto& measure = track.measures.back();
            measure.header = header;

            int& x = layout[t];
            measure.layoutX = x;
            if (i == 0 || header.repeatOpen)
                x += 3;
            if (header.repeatOpen)
                x += 5;
            // Room for a time signature is added in the first bar and wherever the signature
            // differs from the bar before.
            if (i == 0 || header.timeSignature.numerator != headers[i - 1].timeSignature.numerator
                || header.timeSignature.denominator.value != headers[i - 1].timeSignature.denominator.value)
                x += 20;
            x += 20;
            readMeasure (in, measure, track, x);
            if (header.repeatClose > 0)
                x += 8;
        }

        // The next bar starts a full signature later, whatever the beats filled: a 3/4 bar adds 3
        // * 960 = 2880 ticks.
        runningTick += (long long) header.timeSignature.denominator.ticks() * header.timeSignature.numerator;
    }

    // Needs the beats of all tracks, as a tempo change in one track's beat also holds for the
    // others.
    applyTempoChanges (song);

    for (size_t t = 0; t < tracks.size(); ++t)
    {
        auto& track = tracks[t];
        const bool closes = ! track.measures.empty() && track.measures.back().header.repeatClose > 0;
        track.layoutWidth = layout[t] + (closes ? 8 : 11);
        // Done last, because tied notes are looked up by the original string numbers while the
        // beats are being read.
        reduceToFourStrings (track);
    }
}

// Reads one voice of one measure. The beats follow each other by their durations from the bar's
// start, so a wrong duration would shift the beats behind it.
void KQGP3Reader::readMeasureBeats (KQGPStream& in, TabMeasure& measure, TabTrack& track, int voice, int& x, bool layout)
{
    const int count = in.readInt();
    if (count > maxBeatsPerMeasure)
        fail ("a measure of " + juce::String (count) + " beats");

    // getBeat and readFret take the voice from this member, so it has to be set before the first
    // beat is read.
    currentVoice = voice;
    if (measure.beats.empty())
        beatsAscending = true;
    long long t = measure.header.start;
    for (int b = 0; b < count; ++b)
    {
        const int ticks = readBeat (in, (int) t, measure, track, voice);
        // Beats that fall on the same start share one entry, so the list can be shorter than the
        // count; the test keeps the index inside it.
        if (layout && b < (int) measure.beats.size())
        {
            auto& beat = measure.beats[(size_t) b];
            beat.layoutX = x;
            x += beatLayoutWidth (beat.voices[0].duration.ticks());
            addBeatEffectWidth (beat, x);
        }
        t += ticks;
    }
}

void KQGP3Reader::readMeasure (KQGPStream& in, TabMeasure& measure, TabTrack& track, int& x)
{
    // Voice 0 also lays out the beats, moving x to the right for the caller.
    readMeasureBeats (in, measure, track, 0, x, true);
    finishMeasure (measure);
}

// Finds the beat at a start tick or adds one, so two voices that start together share a beat. The
// reference holds until the next beat is added to this measure.
TabBeat& KQGP3Reader::getBeat (TabMeasure& measure, int start)
{
    auto& beats = measure.beats;
    if (beatsAscending)
    {
        // Voice 0 appends in time order: a binary search finds the beat, or that a new one goes last.
        const auto at = std::lower_bound (beats.begin(), beats.end(), start,
                                          [] (const TabBeat& b, int s) { return b.start < s; });
        if (at != beats.end() && at->start == start)
            return *at;
        // Appending a beat that belongs earlier breaks the order. From then on the search goes
        // through the whole list, since a binary search would miss beats.
        beatsAscending = at == beats.end();
    }
    else
    {
        for (auto& b : beats)
            if (b.start == start)
                return b;
    }

    chargeRecords (sizeof (TabBeat));
    beats.emplace_back();
    beats.back().start = start;
    // A beat the second voice starts where the first has none: the first voice's beat before it goes on.
    beats.back().voices[0].hasBeat = currentVoice == 0;
    return beats.back();
}

void KQGP3Reader::orderBeatsByStart (TabMeasure& measure)
{
    auto& beats = measure.beats;
    if (std::is_sorted (beats.begin(), beats.end(), [] (const TabBeat& a, const TabBeat& b) { return a.start < b.start; }))
        return;

    // The second voice's own beats were added last; in time order, the ties that name a beat of this bar and
    // the last notes and beats remembered for the next ties follow their beats to their new places.
    std::vector<size_t> byTime (beats.size());
    // byTime lists old positions in their new order. Starts 0, 480, 960, 240 give 0, 3, 1, 2.
    for (size_t i = 0; i < byTime.size(); ++i)
        byTime[i] = i;
    std::stable_sort (byTime.begin(), byTime.end(), [&beats] (size_t a, size_t b) { return beats[a].start < beats[b].start; });
    std::vector<int> placeOf (beats.size());
    std::vector<TabBeat> sorted;
    sorted.reserve (beats.size());
    for (size_t i = 0; i < byTime.size(); ++i)
    {
        // placeOf answers the opposite question, where an old position went. In the same example
        // it is 0, 2, 3, 1, so the beat at 240 moved from place 3 to 1.
        placeOf[byTime[i]] = (int) i;
        sorted.push_back (std::move (beats[byTime[i]]));
    }
    beats = std::move (sorted);

    const auto moved = [&] (int measureIndex, int& beat)
    {
        // References to other measures stay as they are, because only this measure's beats have
        // moved.
        if (measureIndex == currentMeasure && beat >= 0 && beat < (int) placeOf.size())
            beat = placeOf[(size_t) beat];
    };
    for (auto& beat : beats)
        for (auto& voice : beat.voices)
            for (auto& n : voice.notes)
                moved (n.tiedMeasure, n.tiedBeat);
    if (currentTrack < (int) lastNotes.size())
        for (auto& voice : lastNotes[(size_t) currentTrack])
            for (auto& where : voice)
                moved (where.measure, where.beat);
    if (currentTrack < (int) lastBeats.size())
        for (auto& where : lastBeats[(size_t) currentTrack])
            moved (where.measure, where.beat);
}

// Reads one beat and returns its length in ticks, by which the caller moves on. The optional parts
// follow the flag byte in a fixed order, with the notes last.
int KQGP3Reader::readBeat (KQGPStream& in, int start, TabMeasure& measure, TabTrack& track, int voice)
{
    const int flags = in.readU8();
    auto& beat = getBeat (measure, start);
    // This flag brings one more byte; it is read so that the duration is found in its place.
    if (flags & 0x40)
        in.readU8();

    auto& v = beat.voices[(size_t) voice];
    readDuration (in, flags, v.duration);
    if (flags & 0x02)
        readChord (in, (int) track.strings.size(), beat);
    if (flags & 0x04)
        beat.text = in.readIntString();

    // Harmonics are stored with the beat but belong to notes, so they are collected here and
    // copied into each note of the beat.
    TabNoteEffect beatEffect;
    if (flags & 0x08)
        readBeatEffects (in, beat, beatEffect);
    if (flags & 0x10)
        readMixChange (in, measure, beat);

    readBeatNotes (in, beat, track, voice, &beatEffect);
    return v.duration.ticks();
}

// The beat must lie in the track's last measure, because its index is worked out from its address
// in that measure's list.
void KQGP3Reader::readBeatNotes (KQGPStream& in, TabBeat& beat, TabTrack& track, int voice, const TabNoteEffect* beatEffect)
{
    const int bits = in.readU8();
    const int beatIndex = (int) (&beat - track.measures.back().beats.data());

    // The highest of the seven bits is string 1: 0x40 is the first string, 0x20 the second, 0x01
    // the seventh.
    for (int i = 0; i < 7; ++i)
    {
        if ((bits & (0x40 >> i)) == 0 || i >= (int) track.strings.size())
            continue;

        chargeRecords (sizeof (TabNote));
        TabNote note;
        if (beatEffect != nullptr && beatEffect->harmonic)
        {
            note.effect.harmonic = true;
            note.effect.harmonicType = beatEffect->harmonicType;
            note.effect.harmonicData = beatEffect->harmonicData;
        }
        readNote (in, note, track.strings[(size_t) i], track, note.effect);
        // The summaries speak for the played voice only.
        if (voice == 0)
            summariseNoteIntoBeat (note, beat);

        auto& notes = beat.voices[(size_t) voice].notes;
        notes.push_back (std::move (note));
        // The slot is the string's number, counted from 1, so readFret can look it up by
        // note.string.
        if (currentTrack < (int) lastNotes.size())
            lastNotes[(size_t) currentTrack][(size_t) voice][(size_t) i + 1] = { currentMeasure, beatIndex, (int) notes.size() - 1 };
    }
    // Set for a beat without notes as well, so that a rest stands between a tie and any earlier
    // note.
    if (currentTrack < (int) lastBeats.size())
        lastBeats[(size_t) currentTrack][(size_t) voice] = { currentMeasure, beatIndex, -1 };
}

void KQGP3Reader::readDuration (KQGPStream& in, int beatFlags, TabDuration& duration)
{
    const int d = in.readI8();
    // -3 and -4 would give a note value of 0, which no length can be computed from.
    if (d < -2 || d > 6)
        fail ("a note value of " + juce::String (d));
    // Gives the note value as a divisor: -2 becomes 1 (a whole note), 0 becomes 4 (a quarter) and
    // 6 becomes 256.
    duration.value = (int) (std::pow (2.0, d + 4) * 0.25);
    duration.dotted = (beatFlags & 0x01) != 0;
    if (beatFlags & 0x20)
    {
        const int t = in.readInt();
        duration.tuplet = t;
        // Sets how many notes go into the time of how many: 5 to 7 into 4, 9 to 12 into 8, and any
        // other number is taken as a triplet, 3 into 2.
        if (t >= 5 && t <= 7)
        {
            duration.tupletEnters = t;
            duration.tupletTimes = 4;
        }
        else if (t >= 9 && t <= 12)
        {
            duration.tupletEnters = t;
            duration.tupletTimes = 8;
        }
        else
        {
            duration.tupletEnters = 3;
            duration.tupletTimes = 2;
        }
    }
}

// A fret of -1 means the string is not part of the chord. The list gets its full length here,
// because the chord readers write into it by index.
TabChord KQGP3Reader::emptyChord (int stringCount)
{
    TabChord chord;
    chord.frets.assign ((size_t) juce::jmax (0, stringCount), -1);
    return chord;
}

void KQGP3Reader::readSimpleChord (KQGPStream& in, int stringCount, TabChord& chord)
{
    chord.name = in.readIntString();
    chord.firstFret = in.readInt();
    // A first fret of 0 means that no fret list follows, so reading six numbers then would run
    // into the next field.
    if (chord.firstFret != 0)
        for (int i = 0; i < 6; ++i)
        {
            const int fret = in.readInt();
            if (i < stringCount)
                chord.frets[(size_t) i] = fret;
        }
}

// Reads a chord record of fixed shape, with the widths taken from the layout. The parts without
// use here are skipped by their exact size, so the stream ends up behind the record.
void KQGP3Reader::readChordRecord (KQGPStream& in, const ChordLayout& layout, int stringCount, TabChord& chord)
{
    in.skipBytes (layout.lead);
    chord.name = readSizedFixedString (in, layout.nameLength);
    in.skipBytes (layout.gap);
    chord.firstFret = in.readInt();
    for (int i = 0; i < layout.fretCount; ++i)
    {
        const int fret = in.readInt();
        // Frets beyond the track's strings are read but not stored.
        if (i < stringCount)
            chord.frets[(size_t) i] = fret;
    }
    in.skipBytes (layout.tail);
}

// Drops a chord in which no string is fretted or open. A chord that is kept is moved out, so the
// caller must not use it afterwards.
void KQGP3Reader::keepChordWithFrets (TabChord& chord, TabBeat& beat)
{
    for (const int f : chord.frets)
        if (f >= 0)
        {
            beat.chord = std::move (chord);
            return;
        }
}

void KQGP3Reader::readChord (KQGPStream& in, int stringCount, TabBeat& beat)
{
    auto chord = emptyChord (stringCount);
    // The low bit of the first byte chooses between the short form and the long record.
    if ((in.readU8() & 0x01) == 0)
        readSimpleChord (in, stringCount, chord);
    else
        readChordRecord (in, { 25, 35, 0, 6, 36 }, stringCount, chord);
    keepChordWithFrets (chord, beat);
}

void KQGP3Reader::readBeatEffects (KQGPStream& in, TabBeat& beat, TabNoteEffect& beatEffect)
{
    const int f = in.readU8();
    beat.fadeIn = (f & 0x10) != 0;
    if (f & 0x02)
        beat.vibrato = true;

    if (f & 0x20)
    {
        const int kind = in.readU8();
        // Kind 0 is a tremolo bar; 1, 2 and 3 are tapping, slapping and popping. Those carry a
        // number as well, which is read and dropped to stay in step.
        beat.tapping = kind == 1;
        beat.slapping = kind == 2;
        beat.popping = kind == 3;
        if (kind == 0)
            readTremoloBar (in, beat);
        else
            in.readInt();
    }
    if (f & 0x40)
    {
        // Both speeds are stored, down first. When both are above 0, the up value decides.
        const int down = in.readI8();
        const int up = in.readI8();
        if (up > 0)
        {
            beat.strokeDirection = 1;
            beat.strokeDuration = toStrokeDuration (up);
        }
        else if (down > 0)
        {
            beat.strokeDirection = 2;
            beat.strokeDuration = toStrokeDuration (down);
        }
        if (bassMode)
            beat.strokeDirection = 0;
    }
    if (f & 0x04)
    {
        beatEffect.harmonic = true;
        beatEffect.harmonicType = 0;
    }
    // Tested second, so it replaces the type set just above when both bits are there.
    if (f & 0x08)
    {
        beatEffect.harmonic = true;
        beatEffect.harmonicType = 1;
        beatEffect.harmonicData = 12;
    }
}

void KQGP3Reader::readTremoloBar (KQGPStream& in, TabBeat& beat)
{
    // Guitar Pro 3 files hold only the bar's depth after its kind byte.
    const int v = in.readInt();
    beat.tremoloBar = true;
    beat.tremoloBarType = 0;
    beat.tremoloBarValue = v;
    // The depth becomes a dip and return over positions 0 to 1200 with its extreme in the middle:
    // a stored 100 gives the value 4 at 600.
    beat.tremoloBarPoints = { { 0, 0, false }, { 600, v / 25, false }, { 1200, 0, false } };
}

// Turns the stored speed into a note value, where a higher speed number means a longer stroke.
// Values outside 3 to 6 give the shortest, 64.
int KQGP3Reader::toStrokeDuration (int speed)
{
    switch (speed)
    {
        case 3: return 32;
        case 4: return 16;
        case 5: return 8;
        case 6: return 4;
        default: return 64;
    }
}

// A negative value means no change. All values come first and the durations after them, for the
// changed items alone: with just the volume set, that is 7 bytes of values, 4 of tempo and 1
// duration.
void KQGP3Reader::readMixChange (KQGPStream& in, TabMeasure& measure, TabBeat& beat)
{
    auto& m = beat.mixChange;
    m.instrument.value = in.readI8();
    TabMixItem* items[] = { &m.volume, &m.pan, &m.chorus, &m.reverb, &m.phaser, &m.tremolo };
    for (auto* item : items)
        item->value = in.readI8();
    m.tempo = in.readInt();
    for (auto* item : items)
        if (item->value >= 0)
            item->duration = in.readI8();
    // The tempo's duration byte follows the others and is there only when a tempo was stored.
    if (m.tempo >= 0)
    {
        m.tempoDuration = in.readI8();
        m.hideTempo = false;
    }
    juce::ignoreUnused (measure);
}

void KQGP3Reader::applyTempoChanges (TabSong& song)
{
    // A mix change's tempo holds for the whole song from its beat on, whichever track's beat holds it: every
    // track's header copies get the song's tempo map.
    int running = song.tempo;
    // Goes through the bars in written order, since the running tempo passes from one bar to the
    // next.
    for (size_t i = 0; i < song.measureHeaders.size(); ++i)
    {
        auto& header = song.measureHeaders[i];
        const double length = (double) header.timeSignature.denominator.ticks() * header.timeSignature.numerator;
        std::vector<std::pair<int, int>> changes;   // ticks into the bar, tempo
        for (const auto& track : song.tracks)
            if (i < track.measures.size())
                for (const auto& beat : track.measures[i].beats)
                    if (beat.mixChange.tempo > 0)
                        changes.push_back ({ juce::jmax (0, beat.start - header.start), beat.mixChange.tempo });
        // Changes on the same tick keep the order of the tracks, so the later track's tempo is the
        // one that lasts.
        std::stable_sort (changes.begin(), changes.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

        header.tempoChanges.clear();
        for (const auto& [ticks, tempo] : changes)
        {
            // The place is kept as a fraction of the bar: tick 1920 of a bar of 3840 gives 0.5. A
            // beat beyond the bar's end is held to 1.0.
            header.tempoChanges.push_back ({ length > 0.0 ? juce::jmin (1.0, ticks / length) : 0.0, tempo });
            if (ticks == 0)
                running = tempo;
        }
        // The header gets the tempo at the bar's start, so this comes before the running tempo
        // moves on to the bar's last change.
        header.tempo = running;
        if (! header.tempoChanges.empty())
            running = header.tempoChanges.back().tempo;

        for (auto& track : song.tracks)
            if (i < track.measures.size())
            {
                track.measures[i].header.tempo = header.tempo;
                track.measures[i].header.tempoChanges = header.tempoChanges;
            }
    }
}

//==============================================================================
void KQGP3Reader::readFret (KQGPStream& in, TabNote& note, TabTrack& track)
{
    // The byte is read for tied notes too, where the source's fret replaces it, because it is in
    // the stream either way.
    int value = in.readI8();
    const NoteLocation* source = nullptr;
    if (note.tied)
    {
        // A tie continues the note on the same string in the voice's previous beat. Without one (a rest or
        // another string in between) there is nothing to continue, and the fret the file stores stands.
        const int s = juce::jlimit (0, 7, note.string);
        const auto& where = lastNotes[(size_t) currentTrack][(size_t) currentVoice][(size_t) s];
        const auto& previous = lastBeats[(size_t) currentTrack][(size_t) currentVoice];
        // Both must name the same beat: the last note on this string has to lie in the voice's
        // latest beat, not merely somewhere earlier.
        if (where.measure >= 0 && where.measure == previous.measure && where.beat == previous.beat)
            source = &where;
    }

    TabNote* from = nullptr;
    if (source != nullptr)
    {
        from = &track.measures[(size_t) source->measure].beats[(size_t) source->beat]
                    .voices[(size_t) currentVoice].notes[(size_t) source->note];
        // The source is marked as well, so the tie can be seen from both of its ends.
        from->continuedByTie = true;
        note.tiedMeasure = source->measure;
        note.tiedBeat = source->beat;
        note.tiedNote = source->note;
        value = from->fret;
    }

    // Real songs go past the 24th fret (solos up to the 27th): only what no fretboard has is refused.
    if (value < -1 || value > 100)
        fail ("a fret of " + juce::String (value));

    // A tied note carries on its source's ringing, hammer or slide. readNote calls this before the
    // note's own effects are read, and those set the same three flags anew when present.
    if (from != nullptr)
    {
        if (from->effect.letRing)
            note.effect.letRing = true;
        if (from->effect.hammer)
            note.effect.hammer = true;
        else if (from->effect.slide && (from->effect.slideType == 0 || from->effect.slideType == 1))
        {
            note.effect.slide = true;
            note.effect.slideType = from->effect.slideType;
        }
    }
    // The accepted edge values -1 and 100 become fret 0.
    note.fret = value >= 0 && value <= 99 ? value : 0;
}

// The flag byte announces the fields, which are read in the order of these tests. The kind has to
// come before the fret, since readFret depends on whether the note is tied.
void KQGP3Reader::readNote (KQGPStream& in, TabNote& note, const TabString& string, TabTrack& track, TabNoteEffect& effect)
{
    note.string = string.number;
    const int f = in.readU8();
    effect.accentuated = (f & 0x40) != 0;
    effect.ghostNote = (f & 0x04) != 0;
    effect.heavyAccentuated = (f & heavyAccentFlag()) != 0;

    if (f & 0x20)
    {
        const int kind = in.readU8();
        note.tied = kind == 2;
        effect.deadNote = kind == 3;
    }
    if (f & 0x01)
    {
        note.durationValue = in.readI8();
        note.durationTuplet = in.readI8();
    }
    // Stored loudness steps become MIDI velocities: 6 gives 95 and 8 gives 127.
    if (f & 0x10)
        note.velocity = in.readI8() * 16 - 1;
    if (f & 0x20)
        readFret (in, note, track);
    if (f & 0x80)
    {
        effect.leftFinger = in.readI8();
        effect.rightFinger = in.readI8();
        effect.fingering = true;
    }
    if (f & 0x08)
        readNoteEffects (in, effect);
}

// A bend's data stands before a grace note's when both are there, so the two tests must keep this
// order.
void KQGP3Reader::readNoteEffects (KQGPStream& in, TabNoteEffect& effect)
{
    const int e = in.readU8();
    effect.slide = (e & 0x04) != 0;
    if (effect.slide)
        effect.slideType = 0;
    effect.hammer = (e & 0x02) != 0;
    effect.letRing = (e & 0x08) != 0;
    if (e & 0x01)
        readBend (in, effect);
    if (e & 0x10)
        readGrace (in, effect);
}

// Reads the points of a curve; a count of 0 or less gives an empty one. A point takes 9 bytes, two
// numbers of 4 and a flag.
std::vector<TabBendPoint> KQGP3Reader::readPoints (KQGPStream& in, int count)
{
    if (count > maxPoints)
        fail ("a bend of " + juce::String (count) + " points");
    std::vector<TabBendPoint> points;
    if (count <= 0)
        return points;
    in.require (9LL * count, "the bend points");
    points.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        TabBendPoint p;
        // Positions are stretched from 60 to 1200 parts, so a stored 30 becomes 600. The wider
        // type keeps the product from overflowing.
        p.position = (int) ((long long) in.readInt() * 1200 / 60);
        p.value = in.readInt() / 25;
        p.vibrato = in.readI8() > 0;
        points.push_back (p);
    }
    return points;
}

// The point count stands right before the points, so it is read as the argument of the call.
void KQGP3Reader::readBend (KQGPStream& in, TabNoteEffect& effect)
{
    effect.bend = true;
    effect.bendType = in.readI8();
    effect.bendValue = in.readInt();
    effect.bendPoints = readPoints (in, in.readInt());
}

void KQGP3Reader::readGrace (KQGPStream& in, TabNoteEffect& effect)
{
    effect.grace = true;
    effect.graceOnBeat = true;
    effect.graceFret = in.readU8();
    effect.graceVelocity = in.readU8() * 16 - 1;
    const int transition = in.readU8();
    effect.graceDuration = in.readU8();
    // A stored fret of 255 marks a dead grace note; the number itself stays in graceFret.
    effect.graceDead = effect.graceFret == 255;
    // Transitions other than 1 to 3 count as none.
    effect.graceTransition = transition >= 1 && transition <= 3 ? transition : 0;
}

//==============================================================================
void KQGP3Reader::reduceToFourStrings (TabTrack& track)
{
    // Tracks with fewer than four or more than six strings are left as they are.
    const int count = (int) track.strings.size();
    if (count < 4 || count > 6)
        return;

    // Both voices: the strings are renumbered, so a note left unreduced would name another string. A tie
    // and its source share a string, so they stay or go together; the ties' note indices follow the notes
    // that stay, and each beat's summary is made again from the notes it still has.
    if (count == 4)
    {
        // A four-string track whose notes all lie on strings 1 to 4 needs no work, and its beat
        // summaries stay untouched.
        bool inRange = true;
        for (const auto& measure : track.measures)
            for (const auto& beat : measure.beats)
                for (const auto& voice : beat.voices)
                    for (const auto& n : voice.notes)
                        inRange = inRange && n.string >= 1 && n.string <= 4;
        if (inRange)
            return;
    }

    // For each measure, beat and voice, the new index of every old note, with -1 for a dropped
    // one. It is filled for the whole track first, because ties point to other beats and measures.
    std::vector<std::vector<std::array<std::vector<int>, 2>>> newIndex (track.measures.size());
    for (size_t m = 0; m < track.measures.size(); ++m)
    {
        auto& beats = track.measures[m].beats;
        newIndex[m].resize (beats.size());
        for (size_t b = 0; b < beats.size(); ++b)
            for (size_t v = 0; v < beats[b].voices.size() && v < 2; ++v)
            {
                auto& notes = beats[b].voices[v].notes;
                auto& map = newIndex[m][b][v];   // empty: every note keeps its index
                size_t kept = 0;
                for (size_t i = 0; i < notes.size(); ++i)
                {
                    auto& n = notes[i];
                    // Six strings lose the outer two: numbers 2 to 5 become 1 to 4, while 1
                    // becomes 0 and 6 becomes 5 and both fall out. With five strings only the
                    // fifth goes.
                    if (count == 6)
                        n.string -= 1;
                    const bool keep = n.string >= 1 && n.string <= 4;
                    // The map is begun at the first dropped note and then filled in for those
                    // before it. Notes kept, dropped, kept give 0, -1, 1.
                    if (! keep && map.empty())
                        for (size_t j = 0; j < i; ++j)
                            map.push_back ((int) j);
                    if (! map.empty() || ! keep)
                        map.push_back (keep ? (int) kept : -1);
                    // Kept notes move down over the gaps; the index test avoids moving a note onto
                    // itself.
                    if (keep && kept != i)
                        notes[kept] = std::move (n);
                    if (keep)
                        ++kept;
                }
                notes.resize (kept);
            }
    }

    for (size_t m = 0; m < track.measures.size(); ++m)
        for (auto& beat : track.measures[m].beats)
        {
            for (size_t v = 0; v < beat.voices.size() && v < 2; ++v)
                for (auto& n : beat.voices[v].notes)
                    if (n.tiedMeasure >= 0 && (size_t) n.tiedMeasure < newIndex.size()
                        && n.tiedBeat >= 0 && (size_t) n.tiedBeat < newIndex[(size_t) n.tiedMeasure].size())
                    {
                        const auto& map = newIndex[(size_t) n.tiedMeasure][(size_t) n.tiedBeat][v];
                        // An empty map means that no note of that beat was dropped, so the tie's
                        // index still holds.
                        if (! map.empty())
                            n.tiedNote = n.tiedNote >= 0 && (size_t) n.tiedNote < map.size() ? map[(size_t) n.tiedNote] : -1;
                        // A tie whose source is gone loses its whole reference, so that no
                        // half-valid place is left behind.
                        if (n.tiedNote < 0)
                            n.tiedMeasure = n.tiedBeat = -1;
                    }
            resummarise (beat);
        }

    // The last string goes for five and six strings, the first for six alone, which mirrors the
    // renumbering of the notes above.
    if (count >= 5)
        track.strings.pop_back();
    if (count == 6)
        track.strings.erase (track.strings.begin());
    // The strings are numbered from 1 again, to agree with the notes' new numbers.
    for (size_t i = 0; i < track.strings.size(); ++i)
        track.strings[i].number = (int) i + 1;
}

void KQGP3Reader::resummarise (TabBeat& beat)
{
    // A default beat supplies the starting values, so they need not be repeated here. A summary
    // field added to TabBeat has to be reset in this list too, or it would keep what dropped notes
    // left in it.
    static const TabBeat fresh;
    beat.hasTiedNote = fresh.hasTiedNote;
    beat.hasPalmMute = fresh.hasPalmMute;
    beat.hasHarmonic = fresh.hasHarmonic;
    beat.harmonicType = fresh.harmonicType;
    beat.hasStaccato = fresh.hasStaccato;
    beat.hasVibrato = fresh.hasVibrato;
    beat.hasTremoloPicking = fresh.hasTremoloPicking;
    beat.tremoloPickingDuration = fresh.tremoloPickingDuration;
    beat.hasSlide = fresh.hasSlide;
    beat.slideType = fresh.slideType;
    beat.hasHammer = fresh.hasHammer;
    beat.hasBend = fresh.hasBend;
    beat.hasGhostNote = fresh.hasGhostNote;
    beat.hasDeadNote = fresh.hasDeadNote;
    beat.deadNoteVelocity = fresh.deadNoteVelocity;
    beat.hasTrill = fresh.hasTrill;
    beat.hasAccent = fresh.hasAccent;
    // As in readBeatNotes, the first voice alone makes the summary.
    for (const auto& n : beat.voices[0].notes)
        summariseNoteIntoBeat (n, beat);
}
