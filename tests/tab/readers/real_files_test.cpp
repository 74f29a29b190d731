// Every Guitar Pro 3 to 5 file of the corpus is read and its notes compared with what an independent reader
// found. The comparison applies the differences that are ours by design, and only those:
// - tracks of 4 to 6 strings are reduced to the instrument's four (a six-string track keeps strings 2 to 5);
// - a grace note is an effect of the note it leads into, not a beat of its own, so it neither counts as a beat
//   nor moves the note's notated start;
// - drum tracks are not compared note by note (the other reader names drums, not strings and frets);
// - the other reader drops hammer-ons, slides and ties it finds no partner for and simplifies bend shapes; its
//   "asRead" values are what the file holds, and are compared instead.

#include "tab/model/TabSongJson.h"
#include "tab/readers/KQTabFileReading.h"
#include "tests/tab/readers/TabCorpus.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace
{
using Key = std::tuple<int, int, int, int>;   // bar, voice, notated start tick, string

/** A field of an expected note as the file holds it: the other reader's asRead value when it changed it. */
juce::var asRead (const juce::var& note, const char* field)
{
    const auto& read = note["asRead"];
    if (read.isObject() && read.hasProperty (field))
        return read[field];
    return note[field];
}

bool flag (const juce::var& v)
{
    return ! v.isVoid() && (bool) v;
}

juce::String bendText (const juce::var& points)
{
    juce::StringArray out;
    if (auto* a = points.getArray())
        for (const auto& p : *a)
            out.add (juce::String ((int) p["offset"]) + ":" + juce::String ((int) p["value"]));
    return out.joinIntoString (" ");
}

struct Expected
{
    juce::var note;
    int beatIndex = 0;
    int graceFret = -100;  // the fret of the grace note leading into this one, -100 for none
    int fret = 0;
    int midi = 0;
    bool oddFret = false;  // no string has fret -1: a fret byte of -1 is read as 0, a note without one keeps -1
    bool letRing = false;
    bool hammer = false;
    juce::String slideOut;
};

/** The expected notes of one track as our model holds them (see the comment at the top). */
std::map<Key, Expected> expectedNotes (const juce::var& track)
{
    const int strings = track["stringCount"];
    std::map<std::pair<int, int>, std::set<int>> graceBeats;    // bar, voice -> grace beat indices
    const auto* notes = track["notes"].getArray();
    if (notes == nullptr)
        return {};
    for (const auto& n : *notes)
        if (! n["grace"].isVoid())
            graceBeats[{ (int) n["bar"], (int) n["voice"] }].insert ((int) n["beatIndexInBar"]);

    std::map<Key, Expected> out;
    std::map<std::tuple<int, int, int, int>, int> graceFrets;   // bar, voice, main beat (theirs), string -> fret
    for (const auto& n : *notes)
        if (! n["grace"].isVoid())
        {
            // Grace beats in a row all lead into the first beat after them.
            const auto& graces = graceBeats[{ (int) n["bar"], (int) n["voice"] }];
            int main = (int) n["beatIndexInBar"] + 1;
            while (graces.count (main) > 0)
                ++main;
            graceFrets[{ (int) n["bar"], (int) n["voice"], main, (int) n["string"] }] = n["fret"];
        }

    std::map<std::pair<int, int>, Expected> previous;   // voice, string -> the last note there
    for (const auto& n : *notes)
    {
        if (! n["grace"].isVoid())
            continue;
        const int bar = n["bar"], voice = n["voice"], theirs = n["beatIndexInBar"];
        Expected e;
        e.note = n;
        e.fret = n["fret"];
        e.midi = n.hasProperty ("midiWithoutHarmonic") ? n["midiWithoutHarmonic"] : n["midi"];
        e.oddFret = e.fret == -1;
        e.letRing = flag (n["letRing"]);
        e.hammer = flag (asRead (n, "hammerPullOrigin"));
        e.slideOut = asRead (n, "slideOut").toString();

        // A tied note carries on the let ring, the hammer-on or the shift or legato slide of the note it
        // continues.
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

        int string = n["string"];
        if (strings == 6)
            --string;
        if (strings >= 4 && strings <= 6 && (string < 1 || string > 4))
            continue;

        const auto& graces = graceBeats[{ bar, voice }];
        e.beatIndex = theirs - (int) std::count_if (graces.begin(), graces.end(), [&] (int g) { return g < theirs; });
        const auto grace = graceFrets.find ({ bar, voice, theirs, (int) n["string"] });
        if (grace != graceFrets.end())
            e.graceFret = grace->second;
        const int start = n.hasProperty ("displayStartTick") ? (int) n["displayStartTick"] : (int) n["startTick"];
        out[{ bar, voice, start, string }] = e;
    }
    return out;
}

/** The differences between one of our notes and the expected one, as "field: ours / theirs". */
juce::StringArray compareNote (const juce::var& ours, const Expected& expected)
{
    juce::StringArray diffs;
    const auto& theirs = expected.note;
    const auto check = [&] (const char* field, const juce::var& a, const juce::var& b)
    {
        if (a.toString() != b.toString())
            diffs.add (juce::String (field) + ": " + a.toString() + " / " + b.toString());
    };

    if ((int) ours["voice"] == 0)
        check ("beat", ours["beatIndexInBar"], expected.beatIndex);
    if (expected.oddFret && (int) ours["fret"] == 0)
        check ("midi", ours["midi"], expected.midi + 1);
    else
    {
        check ("fret", ours["fret"], expected.fret);
        check ("midi", ours["midi"], expected.midi);
    }
    check ("tie", flag (ours["tieDestination"]), flag (asRead (theirs, "tieDestination")));
    for (const auto* f : { "dead", "ghost", "palmMute" })
        check (f, flag (ours[f]), flag (theirs[f]));
    check ("letRing", flag (ours["letRing"]), expected.letRing);
    check ("harmonic", ours["harmonic"].toString(), theirs["harmonic"].toString());
    check ("bend", bendText (ours["bend"]), bendText (asRead (theirs, "bend")));
    check ("slideIn", ours["slideIn"].toString(), theirs["slideIn"].toString());
    check ("slideOut", ours["slideOut"].toString(), expected.slideOut);
    check ("hammer", flag (ours["hammerPullOrigin"]), expected.hammer);
    // Guitar Pro 3 and 4 store a dead grace note as the fret byte 255, which the other reader reads as -1.
    const auto& grace = ours["graceNote"];
    const int graceFret = ! grace.isObject() ? -100 : (int) grace["fret"] == 255 ? -1 : (int) grace["fret"];
    check ("grace", graceFret, expected.graceFret);
    return diffs;
}
} // namespace

TEST (GuitarProRealFiles, EveryNoteMatchesTheIndependentReading)
{
    const auto files = zev::test::gpBinaryFiles();
    if (files.isEmpty())
        GTEST_SKIP() << "no Guitar Pro corpus at " << zev::test::gpCorpus().getFullPathName();

    std::map<juce::String, int> differencesByField;
    const bool verbose = juce::SystemStats::getEnvironmentVariable ("ZEV_TAB_VERBOSE", {}).isNotEmpty();
    for (const auto& file : files)
    {
        const auto name = file.getRelativePathFrom (zev::test::gpCorpus());
        SCOPED_TRACE (name);

        TabSong song;
        juce::String error;
        ASSERT_TRUE (KQTabFileReading::readTabFile (file, song, error)) << error;

        const auto json = juce::JSON::parse (file.getSiblingFile (file.getFileName() + ".json"));
        ASSERT_TRUE (json.isObject());
        EXPECT_EQ ((int) song.tracks.size(), (int) json["trackCount"]);
        EXPECT_EQ ((int) song.measureHeaders.size(), (int) json["masterBarCount"]);

        const auto* bars = json["masterBars"].getArray();
        ASSERT_NE (bars, nullptr);
        for (int i = 0; i < juce::jmin (bars->size(), (int) song.measureHeaders.size()); ++i)
        {
            const auto& h = song.measureHeaders[(size_t) i];
            const auto& bar = (*bars)[i];
            EXPECT_EQ (h.start - 960, (int) bar["startTick"]) << "bar " << i;
            EXPECT_EQ (h.timeSignature.numerator, (int) bar["timeSignature"][0]) << "bar " << i;
            EXPECT_EQ (h.timeSignature.denominator.value, (int) bar["timeSignature"][1]) << "bar " << i;
            EXPECT_EQ (h.repeatOpen, (bool) bar["repeatOpen"]) << "bar " << i;
            EXPECT_EQ (h.repeatClose > 0 ? h.repeatClose + 1 : 0, (int) bar["repeatCount"]) << "bar " << i;
            EXPECT_EQ (h.alternateEndings, (int) bar["alternateEndingsMask"]) << "bar " << i;
        }

        juce::String firstDifference;
        int differences = 0;
        for (int t = 0; t < juce::jmin ((int) song.tracks.size(), (int) json["trackCount"]); ++t)
        {
            const auto& expectedTrack = json["tracks"][t];
            if ((bool) expectedTrack["isPercussion"])
                continue;

            // The tuning, reduced as the notes are: a six-string track keeps its strings 2 to 5, a
            // five-string one its strings 1 to 4.
            std::vector<int> tuning, ourTuning;
            if (auto* a = expectedTrack["tuning"].getArray())
                for (const auto& p : *a)
                    tuning.push_back ((int) p);
            if (tuning.size() == 6)
                tuning = { tuning.begin() + 1, tuning.begin() + 5 };
            else if (tuning.size() == 5)
                tuning.pop_back();
            for (const auto& s : song.tracks[(size_t) t].strings)
                ourTuning.push_back (s.pitch);
            EXPECT_EQ (ourTuning, tuning) << "track " << t;
            EXPECT_EQ (song.tracks[(size_t) t].capo, (int) expectedTrack["capo"]) << "track " << t;

            auto expected = expectedNotes (expectedTrack);
            const auto ours = TabSongJson::notesOf (song.tracks[(size_t) t]);
            const auto note = [&] (const Key& k, const juce::String& what)
            {
                ++differences;
                if (firstDifference.isEmpty())
                    firstDifference = "track " + juce::String (t) + " bar " + juce::String (std::get<0> (k)) + " voice "
                                      + juce::String (std::get<1> (k)) + " tick " + juce::String (std::get<2> (k)) + " string "
                                      + juce::String (std::get<3> (k)) + ": " + what;
            };

            for (const auto& n : *ours.getArray())
            {
                const Key k { (int) n["bar"], (int) n["voice"], (int) n["startTick"], (int) n["string"] };
                const auto found = expected.find (k);
                if (found == expected.end())
                {
                    note (k, "a note they do not have");
                    ++differencesByField["extra note"];
                    continue;
                }
                const auto diffs = compareNote (n, found->second);
                for (const auto& d : diffs)
                    ++differencesByField[d.upToFirstOccurrenceOf (":", false, false)];
                if (! diffs.isEmpty())
                {
                    note (k, diffs.joinIntoString ("; "));
                    if (verbose)
                        std::cout << name << " track " << t << " bar " << std::get<0> (k) << " v" << std::get<1> (k) << " tick "
                                  << std::get<2> (k) << " s" << std::get<3> (k) << ": " << diffs.joinIntoString ("; ") << "\n";
                }
                expected.erase (found);
            }
            for (const auto& [k, e] : expected)
            {
                note (k, "a note we do not have");
                ++differencesByField["missing note"];
            }
        }
        EXPECT_EQ (differences, 0) << "first: " << firstDifference;
    }

    for (const auto& [field, count] : differencesByField)
        std::cout << "  differences in " << field << ": " << count << "\n";
}
