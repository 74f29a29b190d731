#pragma once

// Where the notes of a corpus track sound, played by the tab player and written by its MIDI export, against
// the notes an independent reader found in the file, unrolled through that reader's play order and timed by
// its tempo map. A note of theirs counts as matched when one of ours on the same string at the same fret (a
// harmonic: any note ours plays as a harmonic) starts within the tolerance of it.
//
// Their notes that count: the first staff's, of the first two voices, on the four strings the instrument keeps
// (a six-string track's second to fifth, another's four highest), neither a grace note nor the continuation of a tie, and one the player sounds (a
// slapped or popped dead note is a key switch; a fret past 22 with the capo is beyond the instrument).

#include "tab/KQTabPlayRun.h"
#include "tests/tab/readers/TabCorpus.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zev::test::onsets
{
struct Note
{
    double seconds = 0.0;
    int string = 0;   // 1 the highest
    int fret = 0;     // capo included
    int pitch = -1;   // the exported note's pitch; -1 unknown
    bool harmonic = false;
};

/** The other reader's tempo map, in seconds from the unrolled song's start. */
class TempoMap
{
public:
    explicit TempoMap (const juce::var& json)
    {
        const double first = (double) json["tempo"] > 0 ? (double) json["tempo"] : 120.0;
        events.push_back ({ 0.0, first });
        if (const auto* list = json["playbackTempos"].getArray())
            for (const auto& e : *list)
                events.push_back ({ (double) e[0], (double) e[1] });
        std::stable_sort (events.begin() + 1, events.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    }

    double seconds (double tick) const
    {
        double s = 0.0;
        for (size_t i = 0; i < events.size(); ++i)
        {
            const double from = events[i].first;
            if (tick <= from)
                break;
            const double to = i + 1 < events.size() ? std::min (tick, events[i + 1].first) : tick;
            s += std::max (0.0, to - from) / 960.0 * 60.0 / events[i].second;
        }
        return s;
    }

private:
    std::vector<std::pair<double, double>> events;   // tick, bpm
};

/** The string (1 the highest) a note of a track of `strings` strings has on the instrument; 0 dropped. */
inline int keptString (int string, int strings)
{
    if (strings == 6)
        --string;
    return string >= 1 && string <= 4 ? string : 0;
}

/** Their notes of `track` that count, unrolled and sorted by time. */
inline std::vector<Note> expectedNotes (const juce::var& json, int track, int capo)
{
    const int strings = json["tracks"][track]["stringCount"];
    std::vector<Note> out;
    const TempoMap tempi (json);
    const auto* bars = json["masterBars"].getArray();
    const auto* order = json["playbackOrder"].getArray();
    const auto* starts = json["playbackOrderStartTicks"].getArray();
    const auto* notes = json["tracks"][track]["notes"].getArray();
    if (bars == nullptr || order == nullptr || starts == nullptr || notes == nullptr)
        return out;

    std::vector<std::vector<const juce::var*>> byBar (bars->size());
    for (const auto& n : *notes)
    {
        const int bar = n["bar"], string = keptString (n["string"], strings), fret = n["fret"];
        if ((int) n["staff"] != 0 || (int) n["voice"] > 1 || string == 0 || bar < 0 || bar >= bars->size())
            continue;
        if (n.hasProperty ("grace") || (bool) n["tieDestination"] || fret < 0 || capo + fret > 22)
            continue;
        if ((bool) n["dead"] && ((bool) n["slap"] || (bool) n["pop"]))
            continue;
        byBar[(size_t) bar].push_back (&n);
    }
    for (int e = 0; e < order->size(); ++e)
    {
        const int bar = (*order)[e];
        if (bar < 0 || bar >= (int) byBar.size())
            continue;
        const double barStart = (*bars)[bar]["startTick"];
        for (const auto* n : byBar[(size_t) bar])
        {
            const double tick = (double) (*starts)[e] + (double) (*n)["startTick"] - barStart;
            out.push_back ({ tempi.seconds (tick), keptString ((*n)["string"], strings), capo + (int) (*n)["fret"], -1,
                             (*n).hasProperty ("harmonic") });
        }
    }
    std::stable_sort (out.begin(), out.end(), [] (const Note& a, const Note& b) { return a.seconds < b.seconds; });
    return out;
}

/** The note-ons the player sent in a run, in seconds. */
inline std::vector<Note> playedNotes (const KQTabPlayRun& run, double sampleRate)
{
    std::vector<Note> out;
    for (const auto& e : run.getEvents())
    {
        if (e.kind == KQTabPlayRun::Event::Kind::noteOn)
            out.push_back ({ (double) e.sample / sampleRate, 4 - e.a, e.b, -1, false });
        else if (e.kind == KQTabPlayRun::Event::Kind::midi && (e.a & 0xf0) == 0x90 && e.c > 0)
            out.push_back ({ (double) e.sample / sampleRate, 0, 0, e.b, true });
    }
    return out;
}

/** The notes of an exported file, in seconds by its tempo map; key switches and string selects left out. */
inline std::vector<Note> exportedNotes (juce::MidiFile midi)
{
    std::vector<Note> out;
    midi.convertTimestampTicksToSeconds();
    if (midi.getNumTracks() == 0)
        return out;
    for (const auto* e : *midi.getTrack (0))
    {
        const auto& m = e->message;
        const int n = m.getNoteNumber();
        if (m.isNoteOn() && n >= 28 && n < 89 && ! (n >= 24 && n <= 29 && m.getVelocity() == 30))
            out.push_back ({ m.getTimeStamp(), 0, 0, n, false });
    }
    return out;
}

/** How many of `expected` a note of `ours` matches within `tolerance` seconds, each of ours used once.
    `openStrings` (index 0 the lowest string) turns a string and fret into the pitch an exported note has. */
inline int countMatches (const std::vector<Note>& expected, const std::vector<Note>& ours, double tolerance,
                         const std::array<int, 4>* openStrings = nullptr, std::vector<const Note*>* missed = nullptr)
{
    std::vector<Note> sorted = ours;
    std::stable_sort (sorted.begin(), sorted.end(), [] (const Note& a, const Note& b) { return a.seconds < b.seconds; });
    std::vector<bool> used (sorted.size(), false);
    int matched = 0;
    for (const auto& x : expected)
    {
        const auto from = std::lower_bound (sorted.begin(), sorted.end(), x.seconds - tolerance,
                                            [] (const Note& a, double t) { return a.seconds < t; });
        int best = -1;
        for (auto it = from; it != sorted.end() && it->seconds <= x.seconds + tolerance; ++it)
        {
            const auto i = (size_t) (it - sorted.begin());
            if (used[i])
                continue;
            bool same = false;
            if (openStrings != nullptr)
                same = x.harmonic ? it->pitch >= 0 : it->pitch == (*openStrings)[(size_t) (4 - x.string)] + x.fret;
            else
                same = it->harmonic ? x.harmonic : (it->string == x.string && it->fret == x.fret);
            if (same && (best < 0 || std::abs (it->seconds - x.seconds) < std::abs (sorted[(size_t) best].seconds - x.seconds)))
                best = (int) i;
        }
        if (best >= 0)
        {
            used[(size_t) best] = true;
            ++matched;
        }
        else if (missed != nullptr)
        {
            missed->push_back (&x);
        }
    }
    return matched;
}

/** The tracks of a corpus file the comparison covers: a bass or another track of four to six strings, with
    notes. */
inline std::vector<int> comparedTracks (const juce::var& json)
{
    std::vector<int> out;
    if (const auto* tracks = json["tracks"].getArray())
        for (int t = 0; t < tracks->size(); ++t)
        {
            const auto& track = (*tracks)[t];
            const int strings = track["stringCount"];
            if (! (bool) track["isPercussion"] && (int) track["noteCount"] > 0 && strings >= 4 && strings <= 6)
                out.push_back (t);
        }
    return out;
}

/** The JSON beside a corpus file. */
inline juce::var expectedJson (const juce::File& file)
{
    return juce::JSON::parse (file.getSiblingFile (file.getFileName() + ".json"));
}
} // namespace zev::test::onsets
