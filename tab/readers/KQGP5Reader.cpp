/*
 * Walks a Guitar Pro 5 file front to back and fills a TabSong: song header, measure headers,
 * tracks, then the beats of each measure in two voices. No block can be found without reading what
 * precedes it, so each method must consume exactly its own bytes, including the ones it has no use
 * for. readSong sets the order, and the inherited readers call back into the overrides here for
 * the parts that differ. isFirstVariant() decides at many points how many bytes a block has, so
 * versionText must be set before the first of them, in readPageSetup.
 */
#include "tab/readers/KQGP5Reader.h"

#include "tab/model/TabMeasureFinishing.h"

void KQGP5Reader::readSong (KQGPStream& in, TabSong& song)
{
    beginSong (in);
    readSongInfo (in, song);
    readLyrics (in, song);
    readPageSetup (in, song);
    song.tempoName = in.readIntString();
    song.tempo = mendedTempo (in.readInt());
    if (! isFirstVariant())
        song.hideTempo = in.readI8() > 0;
    song.key = in.readI8();
    song.octave = in.readInt();
    readMidiChannels (in, channels);
    // The bar (from 1; -1 none) of each sign and jump, in TabDirection's order, then the master reverb.
    std::array<int, TabDirection::count> directionBars {};
    for (auto& bar : directionBars)
    {
        // The low byte is read in its own statement because C++ does not fix which operand of | is
        // evaluated first. The high byte carries the sign: bytes FF FF give -256 | 255 = -1, and
        // 05 00 give 5.
        const int low = in.readU8();
        bar = (in.readI8() * 256) | low;
    }
    in.skipBytes (4);

    const int measures = in.readInt();
    const int tracks = in.readInt();
    readMeasureHeaders (in, song, measures);
    // The bars were read before any measure header existed, so they are applied only now. Bar 1 is
    // index 0; -1, 0 and numbers past the last measure are dropped. Bit d stands for direction d,
    // so one measure can carry several.
    for (int d = 0; d < TabDirection::count; ++d)
        if (const int bar = directionBars[(size_t) d]; bar >= 1 && bar <= (int) song.measureHeaders.size())
            song.measureHeaders[(size_t) bar - 1].directions |= 1 << d;
    readTracks (in, song, tracks, channels);
    readMeasures (in, song);
}

void KQGP5Reader::readSongInfo (KQGPStream& in, TabSong& song)
{
    song.title = in.readIntString();
    song.subtitle = in.readIntString();
    song.artist = in.readIntString();
    song.album = in.readIntString();
    song.words = in.readIntString();
    song.music = in.readIntString();
    song.copyright = in.readIntString();
    song.tabAuthor = in.readIntString();
    song.instructions = in.readIntString();

    const int notices = in.readInt();
    // Each notice takes at least the four bytes of its length, so a damaged count fails here
    // instead of starting a huge loop. The 4LL keeps the product from overflowing an int, and a
    // negative count asks for nothing and reads nothing.
    in.require (4LL * juce::jmax (0, notices), "the notice lines");
    for (int i = 0; i < notices; ++i)
        in.readIntString();
}

void KQGP5Reader::readPageSetup (KQGPStream& in, TabSong& song)
{
    auto& p = song.pageSetup;
    if (! isFirstVariant())
        in.skipBytes (19);
    p.width = in.readInt();
    p.height = in.readInt();
    p.marginLeft = in.readInt();
    p.marginRight = in.readInt();
    p.marginTop = in.readInt();
    p.marginBottom = in.readInt();
    p.scoreSize = (float) (in.readInt() / 100.0);
    const int low = in.readU8();
    const int high = in.readU8();
    // Only the lowest bit of the second byte is kept, as bit 8: bytes 3F and 01 give 0x13F.
    p.headerFooterFlags = low | ((high & 0x01) != 0 ? 0x100 : 0);

    p.titleTemplate = in.readIntString();
    p.subtitleTemplate = in.readIntString();
    p.artistTemplate = in.readIntString();
    p.albumTemplate = in.readIntString();
    p.wordsTemplate = in.readIntString();
    p.musicTemplate = in.readIntString();
    p.wordsAndMusicTemplate = in.readIntString();
    const auto first = in.readIntString();
    const auto second = in.readIntString();
    p.copyrightTemplate = first + "\n" + second;
    p.pageNumberTemplate = in.readIntString();
}

// `signature` belongs to the caller and carries over from header to header: a measure that stores
// only a new numerator keeps the denominator in force, and one that stores neither repeats the
// last signature.
TabMeasureHeader KQGP5Reader::readMeasureHeader (KQGPStream& in, int index, TabTimeSignature& signature, TabSong& song)
{
    if (index > 0)
        in.skipBytes (1);

    TabMeasureHeader h;
    h.number = index + 1;
    h.tempo = song.tempo;

    const int flags = in.readU8();
    if (flags & 0x01)
        signature.numerator = checkedNumerator (in.readI8());
    if (flags & 0x02)
        signature.denominator.value = checkedDenominator (in.readI8());
    if (flags & 0x04)
        h.repeatOpen = true;
    // The file counts one more than the model: a stored 2 becomes 1.
    if (flags & 0x08)
        h.repeatClose = in.readI8() - 1;
    if (flags & 0x20)
        readMarker (in, h);
    if (flags & 0x40)
    {
        // Negative keys are moved above the positive ones: -1 becomes 8 and -7 becomes 14, while 0
        // to 7 stay as they are.
        const int k = in.readI8();
        h.keySignature = k < 0 ? 7 - k : k;
        h.keyType = in.readI8();
    }
    else if (! song.measureHeaders.empty())
    {
        // Without a stored key the measure takes that of the header last added to the song, so
        // headers must be added in order. A first measure without one keeps the defaults.
        h.keySignature = song.measureHeaders.back().keySignature;
        h.keyType = song.measureHeaders.back().keyType;
    }
    if (flags & 0x80)
        h.doubleBar = true;
    // The beam groups follow a changed numerator or denominator alike, and come before the endings.
    if (flags & 0x03)
        in.skipBytes (4);
    if (flags & 0x10)
        h.alternateEndings = in.readU8();
    else
        in.skipBytes (1);
    const int feel = in.readI8();
    h.tripletFeel = feel == 1 ? 1 : feel == 2 ? 2 : 0;

    h.timeSignature = signature;
    return h;
}

void KQGP5Reader::readTracks (KQGPStream& in, TabSong& song, int count, const ChannelTable& table)
{
    if (count > maxTracks)
        throw KQGPReadFailure ("a song of " + juce::String (count) + " tracks");

    for (int i = 0; i < count; ++i)
    {
        // The pad byte comes before the flags.
        if (i == 0 || isFirstVariant())
            in.skipBytes (1);

        TabTrack track;
        track.number = i + 1;
        const int flags = in.readU8();
        track.percussion = (flags & 0x01) != 0;
        track.twelveString = (flags & 0x02) != 0;
        track.banjo = (flags & 0x04) != 0;
        track.name = readSizedFixedString (in, 41);

        const int strings = in.readInt();
        if (strings > maxStrings)
            throw KQGPReadFailure ("a track of " + juce::String (strings) + " strings");
        // Seven tunings are stored whatever the string count. With six strings the seventh is read
        // and dropped; stopping early would shift everything after it.
        for (int s = 0; s < 7; ++s)
        {
            const int pitch = in.readInt();
            if (s < strings)
                track.strings.push_back ({ s + 1, pitch });
        }
        track.port = in.readInt();
        readTrackChannel (in, track.channel, table);
        // Channel index 9 makes a track percussion even when its flag bit is clear.
        if (track.channel.channel == 9)
            track.percussion = true;
        track.fretCount = in.readInt();
        track.capo = in.readInt();
        track.colour = readColor (in);

        in.skipBytes (isFirstVariant() ? 44 : 49);
        if (! isFirstVariant())
        {
            in.readIntString();
            in.readIntString();
        }
        song.tracks.push_back (std::move (track));
    }
    in.skipBytes (isFirstVariant() ? 2 : 1);
}

void KQGP5Reader::readMeasure (KQGPStream& in, TabMeasure& measure, TabTrack& track, int& x)
{
    // Both voices are stored one after the other and go into the same measure. The second can add
    // beats that start between those of the first, so the beats are put in order once both are
    // read and before the measure is finished.
    readMeasureBeats (in, measure, track, 0, x, true);
    readMeasureBeats (in, measure, track, 1, x, false);
    orderBeatsByStart (measure);
    finishMeasure (measure);
    // A byte separates the measures; files end without one after the last.
    if (in.getRemaining() > 0)
        in.skipBytes (1);
}

int KQGP5Reader::readBeat (KQGPStream& in, int start, TabMeasure& measure, TabTrack& track, int voice)
{
    const int flags = in.readU8();
    auto& beat = getBeat (measure, start);
    auto& v = beat.voices[(size_t) voice];
    v.hasBeat = true;
    // The status byte exists only under this flag. A value of 0 marks the voice empty, 2 marks it
    // as not empty.
    if (flags & 0x40)
        v.empty = (in.readU8() & 0x02) == 0;

    readDuration (in, flags, v.duration);
    readBeatParts (in, flags, measure, track, beat);
    readBeatNotes (in, beat, track, voice, nullptr);

    in.skipBytes (1);
    // A beat ends with two bytes, or three when bit 0x08 of the second is set.
    if (in.readU8() & 0x08)
        in.skipBytes (1);
    return v.duration.ticks();
}

void KQGP5Reader::readChord (KQGPStream& in, int stringCount, TabBeat& beat)
{
    // Always the full record in this version.
    auto chord = emptyChord (stringCount);
    readChordRecord (in, { 17, 22, 4, 7, 32 }, stringCount, chord);
    keepChordWithFrets (chord, beat);
}

void KQGP5Reader::readMixChange (KQGPStream& in, TabMeasure& measure, TabBeat& beat)
{
    auto& m = beat.mixChange;
    m.instrument.value = in.readI8();
    in.skipBytes (16);
    TabMixItem* items[] = { &m.volume, &m.pan, &m.chorus, &m.reverb, &m.phaser, &m.tremolo };
    for (auto* item : items)
        item->value = in.readI8();
    m.tempoName = in.readIntString();
    m.tempo = in.readInt();
    readMixTransitions (in, measure, m);
    // The hide byte is there only when a tempo is given, and not at all in the first variant.
    // Reading it after a negative tempo would eat the first byte of the flags that follow.
    if (m.tempo >= 0)
        m.hideTempo = isFirstVariant() ? false : in.readI8() > 0;
    readAllTracksFlags (in, m);
    in.skipBytes (1);
    if (! isFirstVariant())
    {
        in.readIntString();
        in.readIntString();
    }
}

void KQGP5Reader::readNote (KQGPStream& in, TabNote& note, const TabString& string, TabTrack& track, TabNoteEffect& effect)
{
    note.string = string.number;
    const int f = in.readU8();
    effect.accentuated = (f & 0x40) != 0;
    effect.heavyAccentuated = (f & 0x02) != 0;
    effect.ghostNote = (f & 0x04) != 0;

    if (f & 0x20)
    {
        const int kind = in.readU8();
        note.tied = kind == 2;
        effect.deadNote = kind == 3;
    }
    // Dynamics are stored as steps of 16: a stored 6 becomes 95.
    if (f & 0x10)
        note.velocity = in.readI8() * 16 - 1;
    // Bit 0x20 covers two separate places: the note kind above, and the fret, which comes only
    // after the velocity.
    if (f & 0x20)
        readFret (in, note, track);
    if (f & 0x80)
    {
        effect.leftFinger = in.readI8();
        effect.rightFinger = in.readI8();
        effect.fingering = true;
    }
    // The note's own duration as a percentage: one double.
    if (f & 0x01)
        in.skipBytes (8);
    in.skipBytes (1);
    if (f & 0x08)
    {
        readNoteEffects (in, effect);
        // A value of 100 or more comes from the artificial harmonic in readHarmonic, which cannot
        // see the note. It is resolved here, once string and fret are known.
        if (effect.harmonic && effect.harmonicData >= 100)
        {
            if (effect.harmonicData >= 200)
                effect.harmonicData = 5;
            else
            {
                // Compares the harmonic with a reference for the string. String 2 outside bass
                // mode has reference 7: with data 111 and fret 5, d is 107, 107 % 100 is 7, and
                // the result is 7; with fret 4 it is 12. In bass mode the string number moves up
                // by two. The range test on k must come first, as it guards the table index.
                const int d = effect.harmonicData + 1 - note.fret;
                const int k = bassMode ? note.string + 2 : note.string;
                static constexpr int reference[] = { 0, 7, 3, 10, 5, 0 };
                effect.harmonicData = k >= 1 && k <= 6 && d % 100 == reference[k - 1] ? 7 : 12;
            }
        }
    }
}

void KQGP5Reader::readGrace (KQGPStream& in, TabNoteEffect& effect)
{
    effect.grace = true;
    effect.graceOnBeat = true;
    effect.graceFret = in.readU8();
    effect.graceVelocity = in.readU8() * 16 - 1;
    // Kept in a local because the duration and flag bytes follow it. 0 and 3 both map to 3, 1 and
    // 2 stay, and anything else becomes 0.
    const int transition = in.readU8();
    effect.graceDuration = in.readU8();
    effect.graceDead = (in.readU8() & 0x01) != 0;
    effect.graceTransition = transition == 1 ? 1 : transition == 2 ? 2 : transition == 0 || transition == 3 ? 3 : 0;
}

void KQGP5Reader::readHarmonic (KQGPStream& in, TabNoteEffect& effect)
{
    effect.harmonic = true;
    effect.harmonicData = 0;
    switch (in.readI8())
    {
        case 1: effect.harmonicType = 0; break;
        case 2:
        {
            // The three bytes are packed into one number for readNote to resolve: 4, 0 and 1 give
            // 1 * 100 + 0 + 4 = 104. Each needs its own statement to keep the file order.
            const int n = in.readI8();
            const int a = in.readI8();
            const int o = in.readI8();
            effect.harmonicType = 1;
            effect.harmonicData = o * 100 + a + n;
            break;
        }
        case 3: in.skipBytes (1); effect.harmonicType = 2; break;
        case 4: effect.harmonicType = 3; break;
        case 5: effect.harmonicType = 4; break;
        default: effect.harmonicType = 0; break;
    }
}
