/*
 * Supplies the Guitar Pro 4 steps of the chain that turns a file into a TabSong: lyrics, beats,
 * chords, beat and note effects, and mix changes. Control runs from the song to its measures and
 * from a beat to its parts and notes, with one stream position shared by all of them. The optional
 * parts are announced by flag bits and carry no position of their own, so the reads must keep the
 * file's order, and a byte whose value is unused still has to be consumed.
 */
#include "tab/readers/KQGP4Reader.h"

// Both counts are stored together ahead of the measure headers, so they are read before either is
// used. The channel table must be filled before readTracks, which takes it as input.
void KQGP4Reader::readSong (KQGPStream& in, TabSong& song)
{
    beginSong (in);
    readSongInfo (in, song);
    song.tripletFeel = in.readI8() > 0 ? 1 : 0;
    readLyrics (in, song);
    song.tempo = mendedTempo (in.readInt());
    song.key = in.readInt();
    song.octave = in.readI8();
    readMidiChannels (in, channels);

    const int measures = in.readInt();
    const int tracks = in.readInt();
    readMeasureHeaders (in, song, measures);
    readTracks (in, song, tracks, channels);
    readMeasures (in, song);
}

// Adds five lines even when their texts are empty, because the file has five slots with no count
// in front. The track number is stored as read, without a range check here.
void KQGP4Reader::readLyrics (KQGPStream& in, TabSong& song)
{
    song.lyrics.track = in.readInt();
    for (int i = 0; i < 5; ++i)
    {
        TabLyricLine line;
        line.startMeasure = in.readInt();
        line.text = in.readIntString();
        song.lyrics.lines.push_back (std::move (line));
    }
}

// Matches the whole text exactly; readBeatEffects uses the answer to choose the order of the two
// stroke bytes.
bool KQGP4Reader::isVersion5() const
{
    return versionText == "FICHIER GUITAR PRO v5.00" || versionText == "FICHIER GUITAR PRO v5.10"
           || versionText == "FICHIER GUITAR PRO v5";
}

void KQGP4Reader::readBeatParts (KQGPStream& in, int flags, TabMeasure& measure, TabTrack& track, TabBeat& beat)
{
    if (flags & 0x02)
        readChord (in, (int) track.strings.size(), beat);
    if (flags & 0x04)
        beat.text = in.readIntString();
    if (flags & 0x08)
    {
        // Beat-level harmonics do not exist in this version: the effect is not handed on to the notes.
        TabNoteEffect unused;
        readBeatEffects (in, beat, unused);
    }
    if (flags & 0x10)
        readMixChange (in, measure, beat);
}

int KQGP4Reader::readBeat (KQGPStream& in, int start, TabMeasure& measure, TabTrack& track, int voice)
{
    const int flags = in.readU8();
    auto& beat = getBeat (measure, start);
    // This byte is read only to move past it; without the read, the duration would start one byte
    // early.
    if (flags & 0x40)
        in.readU8();

    // The duration belongs to one voice, while chord, text, effects and mix change go to the beat
    // itself.
    auto& v = beat.voices[(size_t) voice];
    readDuration (in, flags, v.duration);
    readBeatParts (in, flags, measure, track, beat);
    readBeatNotes (in, beat, track, voice, nullptr);
    return v.duration.ticks();
}

void KQGP4Reader::readChord (KQGPStream& in, int stringCount, TabBeat& beat)
{
    auto chord = emptyChord (stringCount);
    // Bit 0 of the header byte selects the layout. When set, the record skips 16 bytes, has a
    // 22-byte name field, skips 4, then holds the first fret and 7 frets before 32 skipped bytes.
    if ((in.readU8() & 0x01) == 0)
        readSimpleChord (in, stringCount, chord);
    else
        readChordRecord (in, { 16, 22, 4, 7, 32 }, stringCount, chord);
    keepChordWithFrets (chord, beat);
}

void KQGP4Reader::readBeatEffects (KQGPStream& in, TabBeat& beat, TabNoteEffect&)
{
    // Both flag bytes come before any effect data, and the data then follows in the order of the
    // tests below, which alternates between the two bytes.
    const int a = in.readU8();
    const int b = in.readU8();
    beat.fadeIn = (a & 0x10) != 0;
    if (a & 0x02)
        beat.vibrato = true;
    if (a & 0x20)
    {
        const int kind = in.readU8();
        beat.tapping = kind == 1;
        beat.slapping = kind == 2;
        beat.popping = kind == 3;
    }
    if (b & 0x04)
        readTremoloBar (in, beat);
    if (a & 0x40)
    {
        const int first = in.readI8();
        const int second = in.readI8();
        // The version decides which byte is the upstroke. Bytes 0 and 3 give direction 1 in a
        // version 4 file (up is 3), but direction 2 when isVersion5 holds (down is 3). If both are
        // positive, up wins.
        const bool upFirst = isVersion5();
        const int up = upFirst ? first : second;
        const int down = upFirst ? second : first;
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
        // Bass mode drops the direction only after both bytes are consumed, so the stream stays
        // aligned.
        if (bassMode)
            beat.strokeDirection = 0;
    }
    beat.rasgueado = (b & 0x01) != 0;
    if (b & 0x02)
    {
        beat.pickStroke = in.readI8();
        beat.hasPickStroke = true;
    }
}

void KQGP4Reader::readTremoloBar (KQGPStream& in, TabBeat& beat)
{
    const int type = in.readI8();
    const int value = in.readInt();
    // The type, value and points are consumed before the empty test, so a bar with no points
    // leaves the beat unmarked but the stream in place.
    auto points = readPoints (in, in.readInt());
    if (points.empty())
        return;
    beat.tremoloBar = true;
    beat.tremoloBarType = type;
    beat.tremoloBarValue = value;
    beat.tremoloBarPoints = std::move (points);
}

// A duration byte exists only for an item whose value is not negative, so the values and tempo
// must already be in `m`. With volume 10 and the other items and tempo at -1, exactly one byte is
// read.
void KQGP4Reader::readMixTransitions (KQGPStream& in, TabMeasure& measure, TabMixChange& m)
{
    TabMixItem* items[] = { &m.volume, &m.pan, &m.chorus, &m.reverb, &m.phaser, &m.tremolo };
    for (auto* item : items)
        if (item->value >= 0)
            item->duration = in.readI8();
    if (m.tempo >= 0)
    {
        m.tempoDuration = in.readI8();
        m.hideTempo = false;
    }
    juce::ignoreUnused (measure);
}

void KQGP4Reader::readAllTracksFlags (KQGPStream& in, TabMixChange& m)
{
    const int f = in.readU8();
    m.allTracksRead = true;
    TabMixItem* items[] = { &m.volume, &m.pan, &m.chorus, &m.reverb, &m.phaser, &m.tremolo };
    // The array order is the bit order: 0x05 sets allTracks for volume (bit 0) and chorus (bit 2)
    // and clears it for the other four.
    for (int i = 0; i < 6; ++i)
        items[i]->allTracks = (f & (1 << i)) != 0;
}

void KQGP4Reader::readMixChange (KQGPStream& in, TabMeasure& measure, TabBeat& beat)
{
    auto& m = beat.mixChange;
    // The values are read signed so that a negative one can mean no change. The instrument stays
    // out of the item list because it has neither a duration byte nor an all-tracks bit here.
    m.instrument.value = in.readI8();
    TabMixItem* items[] = { &m.volume, &m.pan, &m.chorus, &m.reverb, &m.phaser, &m.tremolo };
    for (auto* item : items)
        item->value = in.readI8();
    m.tempo = in.readInt();
    readMixTransitions (in, measure, m);
    readAllTracksFlags (in, m);
}

void KQGP4Reader::readNoteEffects (KQGPStream& in, TabNoteEffect& effect)
{
    // Effects with data are read first, in file order; the ones below that are bare flags consume
    // nothing. Vibrato is only ever switched on, so a value set earlier survives.
    const int a = in.readU8();
    const int b = in.readU8();
    if (a & 0x01)
        readBend (in, effect);
    if (a & 0x10)
        readGrace (in, effect);
    if (b & 0x04)
        readTremoloPicking (in, effect);
    if (b & 0x08)
    {
        effect.slide = true;
        const int s = in.readI8();
        switch (s)
        {
            case 1: effect.slideType = 0; break;
            case 2: effect.slideType = 1; break;
            case 3: effect.slideType = 2; break;
            // Code 4 depends on the version text: type 3 for the version 4 texts tested here,
            // otherwise type 2, the same as code 3.
            case 4: effect.slideType = versionText.startsWith ("FICHIER GUITAR PRO v4")
                                               || versionText == "FICHIER GUITAR PRO L4.06" ? 3 : 2; break;
            case 8: effect.slideType = 3; break;
            case 16: case -1: effect.slideType = 4; break;
            case 32: case -2: effect.slideType = 5; break;
            default: effect.slideType = 6; break;
        }
    }
    if (b & 0x10)
        readHarmonic (in, effect);
    if (b & 0x20)
        readTrill (in, effect);
    effect.hammer = (a & 0x02) != 0;
    effect.letRing = (a & 0x08) != 0;
    if (b & 0x40)
        effect.vibrato = true;
    effect.palmMute = (b & 0x02) != 0;
    effect.staccato = (b & 0x01) != 0;
}

void KQGP4Reader::readTremoloPicking (KQGPStream& in, TabNoteEffect& effect)
{
    effect.tremoloPicking = true;
    const int speed = in.readU8();
    // Codes 2 and 3 give 16 and 32; any other code, 1 included, falls back to 8.
    effect.tremoloPickingDuration.value = speed == 2 ? 16 : speed == 3 ? 32 : 8;
}

void KQGP4Reader::readHarmonic (KQGPStream& in, TabNoteEffect& effect)
{
    effect.harmonic = true;
    // Tapped harmonics (3) carry no fret byte in Guitar Pro 4 files.
    switch (in.readI8())
    {
        case 3: effect.harmonicType = 2; break;
        case 4: effect.harmonicType = 3; break;
        case 5: effect.harmonicType = 4; break;
        // Codes 15, 17 and 22 share type 1 and differ only in harmonicData; the other codes leave
        // that field untouched.
        case 15: effect.harmonicType = 1; effect.harmonicData = 5; break;
        case 17: effect.harmonicType = 1; effect.harmonicData = 7; break;
        case 22: effect.harmonicType = 1; effect.harmonicData = 12; break;
        default: effect.harmonicType = 0; break;
    }
}

void KQGP4Reader::readTrill (KQGPStream& in, TabNoteEffect& effect)
{
    effect.trill = true;
    effect.trillFret = in.readI8();
    const int period = in.readI8();
    // The codes run one step shorter than for tremolo picking: 2 gives 32, 3 gives 64, and
    // anything else gives 16.
    effect.trillDuration.value = period == 2 ? 32 : period == 3 ? 64 : 16;
}
