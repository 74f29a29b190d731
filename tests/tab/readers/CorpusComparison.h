#pragma once

// Compares a song we read with the notes an independent reader found in the same file (the JSON beside each
// corpus file). The Guitar Pro 3 to 5 files and the GPX and GP score documents all go through this one
// comparison. Every difference from the JSON that we accept has a named rule below: "as read", "voices",
// "four strings", "grace", "dead grace", "ties", "pickup bar", "tempo", "dynamics",
// "fret -1", "bend curves", "no place in our model" and "drums". Where the formats hold different things,
// `CorpusRules` says which; nothing depends on a file's name.

#include "tab/model/TabSongJson.h"
#include "tab/readers/KQTabFileReading.h"
#include "tests/tab/readers/TabCorpus.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <iostream>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace zev::test
{
/** What a format holds, where the formats differ. */
struct CorpusRules
{
    /** Voices of a bar that we read: the binary files hold two at most and our model keeps both; the score
        documents hold four, and their reader takes the first two. */
    int voices = 2;

    /** A binary file stores a grace note as an effect of the note it leads into, on that note's string. A
        score document stores a grace beat, which its reader folds into the first note (in the document's
        order) of the beat that follows, whatever their strings. */
    bool graceOnItsNote = true;

    /** Tracks of fewer than four or more than six strings: the binary readers leave them as read (they are
        not offered for playing); the score reader keeps their four highest strings' notes and, of seven
        strings or more, drops the lowest string. */
    bool reduceEveryTrack = false;

    /** The velocity of each dynamic, PPP to FFF. The binary files store a dynamic as a number d from 1 to
        8, which we play at 16 d - 1; the score documents name it, and their reader uses this table. */
    std::array<int, 8> dynamics { 15, 31, 47, 63, 79, 95, 111, 127 };

    /** The binary files store five kinds of harmonic and the model keeps each; the score reader tells only
        natural harmonics from the others, which it reads as artificial (the player plays every harmonic
        but the natural one alike). */
    bool harmonicKinds = true;

    static CorpusRules binary() { return {}; }
    static CorpusRules score() { return { 2, false, true, { 15, 30, 50, 60, 80, 100, 120, 127 }, false }; }
};

//==============================================================================
namespace corpus
{
    /** A field of an expected note as the file holds it. Rule "as read": the other reader drops hammer-ons,
        slides and ties it finds no partner for, and simplifies bend shapes; its asRead values are what the
        file holds. */
    inline juce::var asRead (const juce::var& note, const char* field)
    {
        const auto& read = note["asRead"];
        if (read.isObject() && read.hasProperty (field))
            return read[field];
        return note[field];
    }

    inline bool flag (const juce::var& v) { return ! v.isVoid() && (bool) v; }

    using BendCurve = std::vector<std::pair<int, int>>; // offset 0..60, quarter tones

    inline BendCurve bendCurve (const juce::var& points)
    {
        BendCurve out;
        if (auto* a = points.getArray())
            for (const auto& p : *a)
                out.push_back ({ (int) (double) p["offset"], (int) p["value"] });
        return out;
    }

    inline juce::String bendText (const BendCurve& curve)
    {
        juce::StringArray out;
        for (const auto& [offset, value] : curve)
            out.add (juce::String (offset) + ":" + juce::String (value));
        return out.joinIntoString (" ");
    }

    /** The bend's value at an offset: straight between its points, held before the first and after the last. */
    inline double bendAt (const BendCurve& curve, int offset)
    {
        if (curve.empty())
            return 0.0;
        if (offset <= curve.front().first)
            return curve.front().second;
        for (size_t i = 1; i < curve.size(); ++i)
            if (offset <= curve[i].first)
            {
                const auto [x0, y0] = curve[i - 1];
                const auto [x1, y1] = curve[i];
                return x1 == x0 ? y1 : y0 + (double) (y1 - y0) * (offset - x0) / (x1 - x0);
            }
        return curve.back().second;
    }

    /** Rule "bend curves": bends are compared as the curves they play. Where a point lies, how many points
        hold a straight stretch (the score documents hold their middle point twice) and a difference of less
        than one quarter tone (the unit both readers round the file's values down to) change nothing. */
    inline bool sameBend (const BendCurve& ours, const BendCurve& theirs)
    {
        if (ours.empty() != theirs.empty())
            return false;
        for (const auto* curve : { &ours, &theirs })
            for (const auto& point : *curve)
                if (std::abs (bendAt (ours, point.first) - bendAt (theirs, point.first)) >= 1.0)
                    return false;
        return true;
    }

    /** Our velocity of their dynamic (forte where they name none). */
    inline int velocityOf (const juce::String& dynamic, const CorpusRules& rules)
    {
        static const char* const names[] = { "PPP", "PP", "P", "MP", "MF", "F", "FF", "FFF" };
        for (size_t i = 0; i < rules.dynamics.size(); ++i)
            if (dynamic == names[i])
                return rules.dynamics[i];
        return rules.dynamics[5];
    }

    /** The velocity of a note that stores no dynamic (the model's default). */
    constexpr int unstatedVelocity = 100;

    /** Rule "four strings": the string a note of theirs has in our model, or 0 where the reduction to the
        instrument's four strings drops it. A six-string track keeps strings 2 to 5, others their four
        highest. */
    inline int ourString (int string, int strings, const CorpusRules& rules)
    {
        if (strings == 6)
            --string;
        const bool reduced = (strings >= 4 && strings <= 6) || rules.reduceEveryTrack;
        return reduced && (string < 1 || string > 4) ? 0 : string;
    }

    /** The tuning reduced as the notes are (string 1 first). */
    inline std::vector<int> ourTuning (const juce::var& tuning, const CorpusRules& rules)
    {
        std::vector<int> out;
        if (auto* a = tuning.getArray())
            for (const auto& p : *a)
                out.push_back ((int) p);
        const auto n = out.size();
        if (n == 5 || n == 6 || (n > 6 && rules.reduceEveryTrack))
            out.pop_back();
        if (n == 6)
            out.erase (out.begin());
        return out;
    }

    /** Rule "pickup bar": how much later than theirs our bars after the first start. Their pickup first bar
        is as short as its notes; ours lasts a whole bar (the player steps by the beats, so it sounds the
        same). */
    inline int pickupShift (const juce::var& song)
    {
        const auto& first = song["masterBars"][0];
        if (! flag (first["isAnacrusis"]))
            return 0;
        const int full = 3840 / juce::jmax (1, (int) first["timeSignature"][1]) * (int) first["timeSignature"][0];
        return full - (int) first["durationTicks"];
    }

    /** Rule "tempo": the tempo in force where each bar starts, changes on its first beat included. The score
        documents give a tempo per bar, which their reader keeps in the bar headers; the binary files change
        it on a track's beats (mix changes), which that reader keeps on the beats. The other reader ignores a
        change within a bar to a tempo that bar has already changed to. */
    inline std::vector<int> tempoAtBarStarts (const TabSong& song)
    {
        std::vector<int> out;
        int inForce = song.tempo;
        for (size_t i = 0; i < song.measureHeaders.size(); ++i)
        {
            const auto& h = song.measureHeaders[i];
            if (i == 0 || h.tempo != song.measureHeaders[i - 1].tempo)
                inForce = h.tempo;
            std::vector<std::pair<int, int>> changes; // start tick, tempo
            for (const auto& track : song.tracks)
                if (i < track.measures.size())
                    for (const auto& beat : track.measures[i].beats)
                        if (beat.mixChange.tempo > 0)
                            changes.push_back ({ beat.start, beat.mixChange.tempo });
            std::stable_sort (changes.begin(), changes.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

            std::set<int> seen;
            auto change = changes.begin();
            for (; change != changes.end() && change->first <= h.start; ++change)
                if (seen.insert (change->second).second)
                    inForce = change->second;
            out.push_back (inForce);
            for (; change != changes.end(); ++change)
                if (seen.insert (change->second).second)
                    inForce = change->second;
        }
        return out;
    }

    using Key = std::tuple<int, int, int, int>; // bar, voice, notated start tick, our string
    using BeatKey = std::tuple<int, int, int>;  // bar, voice, notated start tick
    using GraceBeat = std::vector<std::pair<int, int>>; // (their string, fret) of each note

    inline BeatKey beatOf (const Key& k) { return { std::get<0> (k), std::get<1> (k), std::get<2> (k) }; }

    struct Expected
    {
        juce::var note;
        int beat = 0;          // beat index as we count it
        int fret = 0, midi = 0;
        bool letRing = false, hammer = false;
        juce::String slideOut;
    };

    struct ExpectedBeat
    {
        juce::String dynamic;
        std::vector<GraceBeat> graces; // the run of grace beats that leads into this beat, in order
        int lowestDropped = 0;         // their highest string number among the notes the reduction drops; 0 none
    };

    struct Track
    {
        std::map<Key, Expected> notes;
        std::map<BeatKey, ExpectedBeat> beats;
    };

    /** One of their tracks as our model holds it, after the rules. */
    inline Track expectedTrack (const juce::var& track, const CorpusRules& rules, int shift)
    {
        Track out;
        const auto* notes = track["notes"].getArray();
        if (notes == nullptr)
            return out;
        const int strings = track["stringCount"];
        // Rule "voices": a track is its first staff (only the score documents have more) and a bar the voices
        // we read.
        const auto read = [&] (const juce::var& n) { return (int) n["staff"] == 0 && (int) n["voice"] < rules.voices; };

        // Rule "grace": their grace notes are beats of their own; ours are an effect of the note they lead
        // into, so they neither count as beats nor move that note.
        std::map<std::tuple<int, int, int>, GraceBeat> graceBeats; // bar, voice, their beat index
        for (const auto& n : *notes)
            if (read (n) && ! n["grace"].isVoid())
                graceBeats[{ (int) n["bar"], (int) n["voice"], (int) n["beatIndexInBar"] }].push_back ({ (int) n["string"], (int) n["fret"] });

        std::map<std::pair<int, int>, Expected> previous; // voice, their string -> the last note there
        for (const auto& n : *notes)
        {
            if (! read (n) || ! n["grace"].isVoid())
                continue;
            const int bar = n["bar"], voice = n["voice"], theirs = n["beatIndexInBar"];
            Expected e;
            e.note = n;
            e.fret = n["fret"];
            e.midi = n.hasProperty ("midiWithoutHarmonic") ? n["midiWithoutHarmonic"] : n["midi"];
            e.letRing = flag (n["letRing"]);
            e.hammer = flag (asRead (n, "hammerPullOrigin"));
            e.slideOut = asRead (n, "slideOut").toString();

            // Rule "ties": a tied note carries on the let ring, the hammer-on or the shift or legato slide of
            // the note it continues, the last one on its string in its voice. Grace notes are folded away, so
            // they never are that note: a tie from a grace note continues the note before it.
            auto& before = previous[{ voice, (int) n["string"] }];
            if (flag (n["tieDestination"]) && before.note.isObject())
            {
                e.letRing = e.letRing || before.letRing;
                if (before.hammer)
                    e.hammer = true;
                else if (before.slideOut == "Shift" || before.slideOut == "Legato")
                    e.slideOut = before.slideOut;
            }
            before = e;

            // Rule "pickup bar" moves the bars after the first.
            const int start = (n.hasProperty ("displayStartTick") ? (int) n["displayStartTick"] : (int) n["startTick"])
                              + (bar > 0 ? shift : 0);
            auto& beat = out.beats[{ bar, voice, start }];
            beat.dynamic = n["dynamics"].toString();

            const int string = ourString ((int) n["string"], strings, rules);
            if (string == 0)
            {
                beat.lowestDropped = juce::jmax (beat.lowestDropped, (int) n["string"]);
                continue;
            }
            int graces = 0;
            for (auto g = graceBeats.lower_bound ({ bar, voice, 0 });
                 g != graceBeats.end() && std::get<0> (g->first) == bar && std::get<1> (g->first) == voice && std::get<2> (g->first) < theirs; ++g)
                ++graces;
            e.beat = theirs - graces;
            if (beat.graces.empty())
                for (int g = theirs - 1; graceBeats.count ({ bar, voice, g }) != 0; --g)
                    beat.graces.insert (beat.graces.begin(), graceBeats[{ bar, voice, g }]);
            out.notes[{ bar, voice, start, string }] = e;
        }
        return out;
    }

    /** The differences between one of our notes (TabSongJson) and the expected one, as "field: ours / theirs".
        Dynamics and grace notes are compared by beat (compareBeats). */
    inline juce::StringArray compareNote (const juce::var& ours, const Expected& expected, const CorpusRules& rules)
    {
        juce::StringArray diffs;
        const auto& theirs = expected.note;
        const auto check = [&] (const char* field, const juce::var& a, const juce::var& b)
        {
            if (a.toString() != b.toString())
                diffs.add (juce::String (field) + ": " + a.toString() + " / " + b.toString());
        };

        check ("beat", ours["beatIndexInBar"], expected.beat);
        check ("duration", ours["durationTicks"], theirs.hasProperty ("displayDurationTicks") ? theirs["displayDurationTicks"] : theirs["durationTicks"]);

        // Rule "fret -1": no string has a fret -1. A stored fret byte of -1 reads as 0 (one semitone above
        // theirs); a note without a fret byte keeps -1.
        if (expected.fret == -1 && (int) ours["fret"] == 0)
            check ("midi", ours["midi"], expected.midi + 1);
        else
        {
            check ("fret", ours["fret"], expected.fret);
            check ("midi", ours["midi"], expected.midi);
        }
        check ("tie", flag (ours["tieDestination"]), flag (asRead (theirs, "tieDestination")));
        for (const auto* f : { "dead", "ghost", "palmMute", "staccato", "slap", "pop" })
            check (f, flag (ours[f]), flag (theirs[f]));
        check ("letRing", flag (ours["letRing"]), expected.letRing);
        const auto harmonic = theirs["harmonic"].toString();
        check ("harmonic", ours["harmonic"].toString(),
               rules.harmonicKinds || harmonic.isEmpty() || harmonic == "Natural" ? harmonic : juce::String ("Artificial"));
        const auto bend = bendCurve (ours["bend"]), theirBend = bendCurve (asRead (theirs, "bend"));
        if (! sameBend (bend, theirBend))
            diffs.add ("bend: " + bendText (bend) + " / " + bendText (theirBend));
        check ("slideIn", ours["slideIn"].toString(), theirs["slideIn"].toString());
        // Rule "no place in our model": pick slides and tenuto marks.
        check ("slideOut", ours["slideOut"].toString(), expected.slideOut.startsWith ("PickSlide") ? juce::String() : expected.slideOut);
        const auto accent = theirs["accent"].toString();
        check ("accent", ours["accent"].toString(), accent == "Tenuto" ? juce::String() : accent);
        check ("vibrato", flag (ours["vibrato"]), ! theirs["vibrato"].isVoid());
        check ("hammer", flag (ours["hammerPullOrigin"]), expected.hammer);
        check ("trill", ours["trill"].isVoid() ? juce::var() : ours["trill"][0], theirs["trill"].isVoid() ? juce::var() : theirs["trill"]["fret"]);
        check ("tremolo", ! ours["tremolo"].isVoid(), ! theirs["tremolo"].isVoid());
        return diffs;
    }

    /** The dynamics and grace notes of one of our beats (its notes in the order the beat holds them). */
    inline juce::StringArray compareBeat (const std::vector<juce::var>& ours, const ExpectedBeat& expected, const CorpusRules& rules, int strings)
    {
        juce::StringArray diffs;
        const auto theirString = [strings] (const juce::var& n) { return (int) n["string"] + (strings == 6 ? 1 : 0); };

        // Rule "dynamics": the other reader gives every note of a beat one dynamic, the last that the beat's
        // notes store in reading order (from the highest string down); ours keeps each note's own, and a note
        // that stores none plays at the model's default velocity. So only the last note with a dynamic of its
        // own shows theirs, unless a note the reduction dropped was read after it; without any, they show
        // forte.
        const juce::var* last = nullptr;
        for (const auto& n : ours)
            if ((int) n["velocity"] != unstatedVelocity)
                last = &n;
        const int velocity = velocityOf (expected.dynamic, rules);
        if (last == nullptr)
        {
            if (expected.lowestDropped == 0 && velocity != rules.dynamics[5] && velocity != unstatedVelocity)
                diffs.add ("velocity: " + juce::String (unstatedVelocity) + " / " + expected.dynamic);
        }
        else if (expected.lowestDropped < theirString (*last) && (int) (*last)["velocity"] != velocity)
            diffs.add ("velocity: " + (*last)["velocity"].toString() + " / " + expected.dynamic);

        if (rules.graceOnItsNote)
        {
            // Each note carries the grace note that leads into it on its own string. Rule "dead grace": Guitar
            // Pro 3 and 4 store a dead grace note as the fret byte 255, which the other reader reads as -1.
            for (const auto& n : ours)
            {
                const auto& grace = n["graceNote"];
                const int fret = ! grace.isObject() ? -100 : (int) grace["fret"] == 255 ? -1 : (int) grace["fret"];
                int theirs = -100;
                for (const auto& beat : expected.graces)
                    for (const auto& [string, f] : beat)
                        if (string == theirString (n))
                            theirs = f;
                if (fret != theirs)
                    diffs.add ("grace: " + juce::String (fret) + " / " + juce::String (theirs) + " on string " + n["string"].toString());
            }
            return diffs;
        }

        // Rule "grace", score documents: a run of grace beats folds beat by beat into the beat after it, so the
        // last one is what the beat's first note carries: the fret of that grace beat's first note in the
        // document's order, which their list (by string) does not show, so any of its frets. None where the
        // reduction dropped the beat's first note.
        for (size_t i = 0; i < ours.size(); ++i)
            if (const auto& g = ours[i]["graceNote"]; g.isObject())
            {
                bool known = false;
                if (! expected.graces.empty())
                    for (const auto& [s, fret] : expected.graces.back())
                        known = known || fret == (int) g["fret"];
                if (! known || i != 0)
                    diffs.add ("grace: fret " + g["fret"].toString() + " on note " + juce::String ((int) i) + " / "
                               + (expected.graces.empty() ? "none" : "on the first note"));
            }
        const bool carried = ! ours.empty() && ours[0]["graceNote"].isObject();
        if (! expected.graces.empty() && ! carried && expected.lowestDropped == 0)
            diffs.add ("grace: none / on the first note");
        return diffs;
    }

    struct Differences
    {
        int count = 0;
        juce::String first;
        std::map<juce::String, int> byField;
        bool verbose = false;
        juce::String file;

        void add (const juce::String& where, const juce::StringArray& diffs)
        {
            if (diffs.isEmpty())
                return;
            ++count;
            for (const auto& d : diffs)
                ++byField[d.upToFirstOccurrenceOf (":", false, false)];
            const auto text = where + ": " + diffs.joinIntoString ("; ");
            if (first.isEmpty())
                first = text;
            if (verbose)
                std::cout << file << " " << text << "\n";
        }
    };

    inline juce::StringArray same (const char* field, const juce::var& ours, const juce::var& theirs)
    {
        if (ours.toString() == theirs.toString())
            return {};
        return juce::StringArray (juce::String (field) + ": " + ours.toString() + " / " + theirs.toString());
    }

    /** Every difference between our song and their JSON of the same file. */
    inline void compareSong (const TabSong& song, const juce::var& json, const CorpusRules& rules, Differences& d)
    {
        d.add ("song", same ("tracks", (int) song.tracks.size(), json["trackCount"]));
        d.add ("song", same ("bars", (int) song.measureHeaders.size(), json["masterBarCount"]));
        d.add ("song", same ("tempo", song.tempo, json["tempo"]));

        const int shift = pickupShift (json);
        const auto tempos = tempoAtBarStarts (song);
        if (const auto* bars = json["masterBars"].getArray())
            for (int i = 0; i < juce::jmin (bars->size(), (int) song.measureHeaders.size()); ++i)
            {
                const auto& h = song.measureHeaders[(size_t) i];
                const auto& bar = (*bars)[i];
                juce::StringArray diffs;
                diffs.addArray (same ("start", h.start - 960, (int) bar["startTick"] + (i > 0 ? shift : 0)));
                diffs.addArray (same ("time", juce::String (h.timeSignature.numerator) + "/" + juce::String (h.timeSignature.denominator.value),
                                      bar["timeSignature"][0].toString() + "/" + bar["timeSignature"][1].toString()));
                diffs.addArray (same ("repeatOpen", h.repeatOpen, flag (bar["repeatOpen"])));
                diffs.addArray (same ("repeatCount", h.repeatClose > 0 ? h.repeatClose + 1 : 0, bar["repeatCount"]));
                diffs.addArray (same ("endings", h.alternateEndings, bar["alternateEndingsMask"]));
                diffs.addArray (same ("barTempo", tempos[(size_t) i], bar["tempoAtStart"]));
                d.add ("bar " + juce::String (i), diffs);
            }

        for (int t = 0; t < juce::jmin ((int) song.tracks.size(), (int) json["trackCount"]); ++t)
        {
            const auto& theirTrack = json["tracks"][t];
            const auto& track = song.tracks[(size_t) t];
            const auto where = "track " + juce::String (t);
            d.add (where, same ("percussion", track.percussion, flag (theirTrack["isPercussion"])));
            // Rule "drums": drum tracks are not compared note by note (the other reader names drums, not
            // strings and frets).
            if (flag (theirTrack["isPercussion"]))
                continue;
            juce::StringArray tuning, theirTuning;
            for (const auto& s : track.strings)
                tuning.add (juce::String (s.pitch));
            for (const int p : ourTuning (theirTrack["tuning"], rules))
                theirTuning.add (juce::String (p));
            d.add (where, same ("tuning", tuning.joinIntoString (" "), theirTuning.joinIntoString (" ")));
            d.add (where, same ("capo", track.capo, theirTrack["capo"]));

            auto expected = expectedTrack (theirTrack, rules, shift);
            const auto place = [&where] (const BeatKey& b)
            {
                return where + " bar " + juce::String (std::get<0> (b)) + " voice " + juce::String (std::get<1> (b)) + " tick "
                       + juce::String (std::get<2> (b));
            };
            std::map<BeatKey, std::vector<juce::var>> ourBeats;
            const auto ours = TabSongJson::notesOf (track);
            for (const auto& n : *ours.getArray())
            {
                const Key k { (int) n["bar"], (int) n["voice"], (int) n["startTick"], (int) n["string"] };
                ourBeats[beatOf (k)].push_back (n);
                const auto at = place (beatOf (k)) + " string " + juce::String (std::get<3> (k));
                const auto found = expected.notes.find (k);
                if (found == expected.notes.end())
                {
                    d.add (at, juce::StringArray ("extra note: ours / -"));
                    continue;
                }
                d.add (at, compareNote (n, found->second, rules));
                expected.notes.erase (found);
            }
            for (const auto& [k, e] : expected.notes)
                d.add (place (beatOf (k)) + " string " + juce::String (std::get<3> (k)), juce::StringArray ("missing note: - / theirs"));
            for (const auto& [b, notes] : ourBeats)
                if (const auto found = expected.beats.find (b); found != expected.beats.end())
                    d.add (place (b), compareBeat (notes, found->second, rules, theirTrack["stringCount"]));
        }
    }
} // namespace corpus

/** Reads every file and compares it with the JSON beside it, printing the first difference per file and the
    count of differences per field (ZEV_TAB_VERBOSE prints every one). */
inline void compareWithCorpus (const std::vector<juce::File>& files, const CorpusRules& rules)
{
    ASSERT_FALSE (files.empty());
    std::map<juce::String, int> byField;
    const bool verbose = juce::SystemStats::getEnvironmentVariable ("ZEV_TAB_VERBOSE", {}).isNotEmpty();
    for (const auto& file : files)
    {
        const auto name = file.getRelativePathFrom (gpCorpus());
        SCOPED_TRACE (name);
        TabSong song;
        juce::String error;
        ASSERT_TRUE (KQTabFileReading::readTabFile (file, song, error)) << error;
        const auto json = juce::JSON::parse (file.getSiblingFile (file.getFileName() + ".json"));
        ASSERT_TRUE (json.isObject());

        corpus::Differences d;
        d.verbose = verbose;
        d.file = name;
        corpus::compareSong (song, json, rules, d);
        EXPECT_EQ (d.count, 0) << "first: " << d.first;
        for (const auto& [field, count] : d.byField)
            byField[field] += count;
    }
    for (const auto& [field, count] : byField)
        std::cout << "  differences in " << field << ": " << count << "\n";
}
} // namespace zev::test
