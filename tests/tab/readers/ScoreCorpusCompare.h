#pragma once

// Compares a song read from a GPX or GP file with the notes an independent reader found in it (the JSON
// beside each corpus file). Only the differences that are ours by design are applied:
// - every track is reduced to the instrument's four strings (a six-string track keeps strings 2 to 5, a
//   five-string one loses its lowest, others keep their four highest);
// - a track is its first staff and a measure its bar's first voice: other staves and voices are not read;
// - a grace beat is folded into the first note of the beat it leads to, so it neither counts as a beat nor
//   moves that note;
// - a pickup first bar lasts a whole bar for us (pickupShift);
// - drum tracks are not compared note by note (the other reader names drums, not strings and frets);
// - the other reader drops ties it finds no origin for; its "asRead" values (what the file holds) are compared;
// - pick slides and tenuto marks have no place in our model.

#include "tab/model/TabSongJson.h"

#include <juce_core/juce_core.h>

#include <map>
#include <set>
#include <tuple>

namespace zev::test
{
using NoteKey = std::tuple<int, int, int>; // bar, notated start tick, string

inline juce::var fileValue (const juce::var& note, const char* field)
{
    const auto& read = note["asRead"];
    return read.isObject() && read.hasProperty (field) ? read[field] : note[field];
}

inline bool isSet (const juce::var& v) { return ! v.isVoid() && (bool) v; }

inline int velocityOfDynamic (const juce::String& name)
{
    static const std::pair<const char*, int> table[] = { { "PPP", 15 }, { "PP", 30 }, { "P", 50 }, { "MP", 60 },
                                                         { "MF", 80 }, { "F", 100 }, { "FF", 120 }, { "FFF", 127 } };
    for (const auto& [n, v] : table)
        if (name == n)
            return v;
    return 100; // no dynamic given: forte
}

struct ExpectedNote
{
    juce::var note;
    int beatIndex = 0;
    int graceFret = -100; // the fret of the grace note leading into this one; -100 for none
};

/** How much later than theirs our bars after the first start: a pickup first bar is as short as its
    notes for them, a whole bar for us (the player steps by the beats, so only the start ticks differ). */
inline int pickupShift (const juce::var& song)
{
    const auto& first = song["masterBars"][0];
    if (! (bool) first["isAnacrusis"])
        return 0;
    const int full = 3840 / juce::jmax (1, (int) first["timeSignature"][1]) * (int) first["timeSignature"][0];
    return full - (int) first["durationTicks"];
}

/** The notes of staff 0, voice 0 of an expected track, keyed as ours are after the reduction to four
    strings; `shift` (pickupShift) moves the bars after the first. */
inline std::map<NoteKey, ExpectedNote> expectedScoreNotes (const juce::var& track, int shift = 0)
{
    std::map<NoteKey, ExpectedNote> out;
    const auto* notes = track["notes"].getArray();
    if (notes == nullptr)
        return out;
    const int strings = track["stringCount"];
    const auto counted = [] (const juce::var& n) { return (int) n["staff"] == 0 && (int) n["voice"] == 0; };

    std::map<int, std::set<int>> graceBeats; // bar -> grace beat indices
    for (const auto& n : *notes)
        if (counted (n) && ! n["grace"].isVoid())
            graceBeats[(int) n["bar"]].insert ((int) n["beatIndexInBar"]);

    // The first note of a grace beat leads into the first note of the next beat that is no grace beat.
    std::map<std::pair<int, int>, int> graceFrets; // bar, main beat -> fret
    for (const auto& n : *notes)
        if (counted (n) && ! n["grace"].isVoid())
        {
            const auto& graces = graceBeats[(int) n["bar"]];
            int main = (int) n["beatIndexInBar"] + 1;
            while (graces.count (main) > 0)
                ++main;
            graceFrets.emplace (std::make_pair ((int) n["bar"], main), (int) n["fret"]);
        }

    for (const auto& n : *notes)
    {
        if (! counted (n) || ! n["grace"].isVoid())
            continue;
        const int bar = n["bar"], theirs = n["beatIndexInBar"];
        // Our string n' - (file index), with n' the track's string count, one less for six strings; only 1 to
        // 4 stay. Theirs is n - (file index).
        const int string = (int) n["string"] - (strings == 6 ? 1 : 0);
        if (string < 1 || string > 4)
            continue;

        ExpectedNote e;
        e.note = n;
        const auto& graces = graceBeats[bar];
        e.beatIndex = theirs - (int) std::count_if (graces.begin(), graces.end(), [&] (int g) { return g < theirs; });
        // One note of the beat carries the grace: the first in the score's order, which the corpus (listing a
        // beat's notes by string) does not show, so any note of that beat may.
        const auto grace = graceFrets.find ({ bar, theirs });
        if (grace != graceFrets.end())
            e.graceFret = grace->second;
        const int start = (n.hasProperty ("displayStartTick") ? (int) n["displayStartTick"] : (int) n["startTick"])
                          + (bar > 0 ? shift : 0);
        out[{ bar, start, string }] = e;
    }
    return out;
}

/** The differences between one of our notes (TabSongJson) and the expected one, as "field: ours / theirs". */
inline juce::StringArray compareScoreNote (const juce::var& ours, const ExpectedNote& expected)
{
    juce::StringArray diffs;
    const auto& theirs = expected.note;
    const auto check = [&] (const char* field, const juce::var& a, const juce::var& b)
    {
        if (a.toString() != b.toString())
            diffs.add (juce::String (field) + ": " + a.toString() + " / " + b.toString());
    };
    const int midi = theirs.hasProperty ("midiWithoutHarmonic") ? (int) theirs["midiWithoutHarmonic"] : (int) theirs["midi"];

    check ("beat", ours["beatIndexInBar"], expected.beatIndex);
    check ("duration", ours["durationTicks"], theirs.hasProperty ("displayDurationTicks") ? theirs["displayDurationTicks"] : theirs["durationTicks"]);
    check ("fret", ours["fret"], fileValue (theirs, "fret"));
    check ("midi", ours["midi"], midi);
    check ("velocity", ours["velocity"], velocityOfDynamic (theirs["dynamics"].toString()));
    check ("tie", isSet (ours["tieDestination"]), isSet (fileValue (theirs, "tieDestination")));
    for (const auto* f : { "dead", "ghost", "palmMute", "staccato", "slap", "pop" })
        check (f, isSet (ours[f]), isSet (theirs[f]));
    check ("harmonic", ours["harmonic"].toString().isNotEmpty(), theirs["harmonic"].toString().isNotEmpty());
    check ("slideIn", ours["slideIn"].toString(), theirs["slideIn"].toString());
    // Pick slides and tenuto marks are not in our model.
    const auto slideOut = fileValue (theirs, "slideOut").toString();
    check ("slideOut", ours["slideOut"].toString(), slideOut.startsWith ("PickSlide") ? juce::String() : slideOut);
    // A tied note inherits the let ring of the note it continues; where that is a grace note, which we fold
    // away, ours continues the note before it, so only notes that are no tie destinations are compared.
    if (! isSet (theirs["tieDestination"]))
        check ("letRing", isSet (ours["letRing"]), isSet (theirs["letRing"]));
    const auto accent = theirs["accent"].toString();
    check ("accent", ours["accent"].toString(), accent == "Tenuto" ? juce::String() : accent);
    check ("vibrato", isSet (ours["vibrato"]), ! theirs["vibrato"].isVoid());
    check ("hammer", isSet (ours["hammerPullOrigin"]), isSet (fileValue (theirs, "hammerPullOrigin")));
    check ("trill", ours["trill"].isVoid() ? juce::var() : ours["trill"][0], theirs["trill"].isVoid() ? juce::var() : theirs["trill"]["fret"]);
    check ("tremolo", ! ours["tremolo"].isVoid(), ! theirs["tremolo"].isVoid());
    check ("bend", ! ours["bend"].isVoid(), ! fileValue (theirs, "bend").isVoid());
    const auto& grace = ours["graceNote"];
    if (grace.isObject() || expected.graceFret == -100)
        check ("grace", grace.isObject() ? (int) grace["fret"] : -100, expected.graceFret);
    return diffs;
}
} // namespace zev::test
