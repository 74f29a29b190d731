#pragma once

// Writes small Guitar Pro 3, 4 and 5 files byte by byte, in the layouts real files have, for reader fixtures and
// benchmarks. A song is headers, tracks and, per measure and track, beats of notes; hooks let a fixture put
// its own bytes where an effect or a flag path goes.

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace zev::test
{
class GpBytes
{
public:
    void u8 (int v) { bytes.push_back ((juce::uint8) v); }
    void i8 (int v) { bytes.push_back ((juce::uint8) (juce::int8) v); }
    void i32 (int v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((juce::uint8) (((juce::uint32) v >> (8 * i)) & 0xFF));
    }
    void f64 (double v)
    {
        juce::uint64 bits;
        std::memcpy (&bits, &v, sizeof (bits));
        for (int i = 0; i < 8; ++i)
            bytes.push_back ((juce::uint8) ((bits >> (8 * i)) & 0xFF));
    }
    void zeros (int n) { bytes.insert (bytes.end(), (size_t) n, 0); }
    /** An int size, a length byte and the characters: how Guitar Pro stores most texts. */
    void sizedText (const juce::String& text)
    {
        const auto utf8 = text.toStdString();
        i32 ((int) utf8.size() + 1);
        u8 ((int) utf8.size());
        bytes.insert (bytes.end(), utf8.begin(), utf8.end());
    }
    /** A length byte and the characters padded to `size` bytes. */
    void fixedText (const juce::String& text, int size)
    {
        const auto utf8 = text.toStdString().substr (0, (size_t) size - 1);
        u8 ((int) utf8.size());
        bytes.insert (bytes.end(), utf8.begin(), utf8.end());
        zeros (size - 1 - (int) utf8.size());
    }

    std::vector<juce::uint8> bytes;
};

struct GpNote
{
    int string = 1;
    int fret = 0;
    /** Extra note flag bits, with the bytes they announce written by `effects` (after the fret) or by
        `beforeEffects` (GP5: the duration percentage of flag 0x01, written in place). */
    int extraFlags = 0;
    std::function<void (GpBytes&)> effects;   // the note-effect bytes, when extraFlags has 0x08
    bool tied = false;
    bool dead = false;
};

struct GpBeat
{
    int duration = 0;            // -2 whole ... 0 quarter, 1 eighth ...
    std::vector<GpNote> notes;
    int extraFlags = 0;          // beat flag bits whose bytes `effects` writes (0x08: beat effects)
    std::function<void (GpBytes&)> effects;
    int tuplet = 0;              // with flag 0x20
    bool dotted = false;         // flag 0x01
    int tempo = 0;               // above 0: a mix table that changes the tempo to it (flag 0x10)
};

struct GpTrack
{
    juce::String name { "Bass" };
    std::vector<int> tuning { 43, 38, 33, 28 };
    int flags = 0;               // 0x01 drums, 0x02 twelve-string, 0x04 banjo
    int channel = 1;
    int stringCountOverride = -1;
};

struct GpSong
{
    int version = 5;             // 3, 4 or 5
    juce::String versionText;    // empty: the usual text of the version
    juce::String title { "Fixture" };
    int tempo = 120;
    int numerator = 4, denominator = 4;
    int measures = 1;
    int measureCountOverride = -1;
    int trackCountOverride = -1;
    std::vector<GpTrack> tracks { GpTrack() };
    /** The beats of a measure of a track, voice 0; the default is four quarter notes on string 1. */
    std::function<std::vector<GpBeat> (int measure, int track)> beats;
    /** Writes a measure header's flag byte and data; the default sets the time signature in the first. */
    std::function<void (GpBytes&, int measure)> header;
    /** Version 5: the beats of a measure's second voice (none by default). */
    std::function<std::vector<GpBeat> (int measure, int track)> secondVoice;
    /** Version 5: the bar (from 1) of each sign or jump, by its place in the file's list (coda first). */
    std::vector<std::pair<int, int>> directions;
};

inline std::vector<juce::uint8> writeGuitarPro (const GpSong& song)
{
    GpBytes out;
    const int v = song.version;
    const auto text = song.versionText.isNotEmpty() ? song.versionText
                      : v == 3 ? juce::String ("FICHIER GUITAR PRO v3.00")
                      : v == 4 ? juce::String ("FICHIER GUITAR PRO v4.06")
                               : juce::String ("FICHIER GUITAR PRO v5.10");
    out.fixedText (text, 31);

    for (int i = 0; i < (v == 5 ? 9 : 8); ++i)
        if (i == 0 && song.title.isEmpty())
            out.i32 (0);
        else
            out.sizedText (i == 0 ? song.title : juce::String());
    out.i32 (0);                                       // notice lines
    if (v < 5)
        out.i8 (0);                                    // triplet feel
    if (v >= 4)
    {
        out.i32 (0);                                   // lyrics track
        for (int i = 0; i < 5; ++i)
        {
            out.i32 (1);
            out.i32 (0);
        }
    }
    if (v == 5)
    {
        out.zeros (19);
        for (const int n : { 210, 297, 10, 10, 15, 10, 100 })
            out.i32 (n);
        out.u8 (0);
        out.u8 (0);
        for (int i = 0; i < 10; ++i)
            out.sizedText ("%T%");
        out.sizedText ("Moderate");
        out.i32 (song.tempo);
        out.i8 (0);                                    // hide tempo
        out.i8 (0);                                    // key
        out.i32 (0);                                   // octave
    }
    else
    {
        out.i32 (song.tempo);
        out.i32 (0);                                   // key
        if (v == 4)
            out.i8 (0);                                // octave
    }
    for (int c = 0; c < 64; ++c)
    {
        out.i32 (c == 9 ? 0 : 33);
        for (const int n : { 100, 64, 0, 0, 0, 0 })
            out.i8 (n);
        out.zeros (2);
    }
    if (v == 5)
    {
        for (int d = 0; d < 19; ++d)
        {
            int bar = -1;
            for (const auto& [index, at] : song.directions)
                if (index == d)
                    bar = at;
            out.u8 (bar & 0xff);
            out.u8 ((bar >> 8) & 0xff);
        }
        out.zeros (4);                                 // reverb
    }

    out.i32 (song.measureCountOverride >= 0 ? song.measureCountOverride : song.measures);
    out.i32 (song.trackCountOverride >= 0 ? song.trackCountOverride : (int) song.tracks.size());

    for (int m = 0; m < song.measures; ++m)
    {
        if (v == 5 && m > 0)
            out.u8 (0);
        if (song.header)
            song.header (out, m);
        else if (m == 0)
        {
            out.u8 (0x03);
            out.i8 (song.numerator);
            out.i8 (song.denominator);
            if (v == 5)
                out.zeros (4);                         // beams
        }
        else
            out.u8 (0);
        if (v == 5 && ! song.header)
        {
            out.u8 (0);                                // the byte in place of the endings
            out.i8 (0);                                // triplet feel
        }
    }

    for (size_t t = 0; t < song.tracks.size(); ++t)
    {
        const auto& track = song.tracks[t];
        if (v == 5 && t == 0)
            out.u8 (0);
        out.u8 (track.flags);
        out.fixedText (track.name, 41);
        out.i32 (track.stringCountOverride >= 0 ? track.stringCountOverride : (int) track.tuning.size());
        for (int s = 0; s < 7; ++s)
            out.i32 (s < (int) track.tuning.size() ? track.tuning[(size_t) s] : 0);
        out.i32 (1);                                   // port
        out.i32 (track.channel);
        out.i32 (track.channel + 1);
        out.i32 (24);                                  // frets
        out.i32 (0);                                   // capo
        for (const int n : { 255, 0, 0, 0 })
            out.u8 (n);
        if (v == 5)
        {
            out.zeros (49);
            out.sizedText ("");
            out.sizedText ("");
        }
    }
    if (v == 5)
        out.u8 (0);

    const auto writeBeat = [&] (const GpBeat& beat)
    {
        out.u8 (beat.extraFlags | (beat.tuplet != 0 ? 0x20 : 0) | (beat.dotted ? 0x01 : 0) | (beat.tempo > 0 ? 0x10 : 0));
        out.i8 (beat.duration);
        if (beat.tuplet != 0)
            out.i32 (beat.tuplet);
        if (beat.effects)
            beat.effects (out);
        if (beat.tempo > 0)
        {
            // A mix table that leaves everything but the tempo as it is.
            out.i8 (-1);                               // instrument
            if (v == 5)
                out.zeros (16);
            for (int i = 0; i < 6; ++i)
                out.i8 (-1);
            if (v == 5)
                out.i32 (0);                           // tempo name
            out.i32 (beat.tempo);
            out.i8 (0);                                // tempo transition
            if (v == 5)
                out.i8 (0);                            // hide tempo (5.10)
            if (v >= 4)
                out.u8 (0);                            // all-tracks flags
            if (v == 5)
            {
                out.u8 (0);                            // wah
                out.i32 (0);
                out.i32 (0);
            }
        }
        int bits = 0;
        for (const auto& n : beat.notes)
            bits |= 0x40 >> (n.string - 1);
        out.u8 (bits);
        for (int s = 1; s <= 7; ++s)
            for (const auto& n : beat.notes)
                if (n.string == s)
                {
                    out.u8 (0x20 | n.extraFlags);
                    out.u8 (n.tied ? 2 : n.dead ? 3 : 1);
                    if ((n.extraFlags & 0x01) && v < 5)
                    {
                        out.i8 (0);
                        out.i8 (0);
                    }
                    out.i8 (n.fret);
                    if (v == 5)
                    {
                        if (n.extraFlags & 0x01)
                            out.f64 (1.0);
                        out.u8 (0);
                    }
                    if (n.effects)
                        n.effects (out);
                }
        if (v == 5)
        {
            out.u8 (0);
            out.u8 (0);
        }
    };

    for (int m = 0; m < song.measures; ++m)
        for (size_t t = 0; t < song.tracks.size(); ++t)
        {
            std::vector<GpBeat> beats;
            if (song.beats)
                beats = song.beats (m, (int) t);
            else
                for (int b = 0; b < 4; ++b)
                    beats.push_back ({ 0, { { 1, b } } });
            out.i32 ((int) beats.size());
            for (const auto& b : beats)
                writeBeat (b);
            if (v == 5)
            {
                const auto second = song.secondVoice ? song.secondVoice (m, (int) t) : std::vector<GpBeat>();
                out.i32 ((int) second.size());
                for (const auto& b : second)
                    writeBeat (b);
                if (! (m == song.measures - 1 && t == song.tracks.size() - 1))
                    out.u8 (0);
            }
        }
    return out.bytes;
}
} // namespace zev::test
