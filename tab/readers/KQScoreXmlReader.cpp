/*
 * Turns a parsed score document into a TabSong. The sections of the XML are read into flat tables
 * whose entries refer to one another by id, and build() then joins them: notes into beats, beats
 * into voices, voices into the measures of the tracks. Rhythms come first because beats look them
 * up while being read; the other links wait until the whole document is in. The copies those links
 * cause are charged to one shared byte budget. Last, the tracks are laid out and their notes moved
 * onto at most four strings, numbered 1 to 4.
 */
#include "tab/readers/KQScoreXmlReader.h"

#include "tab/model/TabMeasureFinishing.h"
#include "tab/readers/KQGPXReader.h"
#include "platform/XmlFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace KQScoreXml
{
namespace
{
//==============================================================================
// Reading conventions

/** The C atoi rule: leading white space, an optional sign, then digits; anything after them is ignored. */
int toInt (const juce::String& text) noexcept
{
    // " -12abc" gives -12; text without leading digits, the empty string included, gives 0.
    // Callers can therefore not tell a missing number from a zero and test for the element itself
    // where that matters.
    auto p = text.getCharPointer();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    juce::int64 value = 0;
    while (*p >= '0' && *p <= '9')
    {
        // The sum is held in 64 bits and checked after each digit, so it stops at the first value
        // past the int range and returns the nearest int limit instead of wrapping.
        value = value * 10 + (*p++ - '0');
        if (value > std::numeric_limits<int>::max())
            return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    return (int) (negative ? -value : value);
}

/** The text of an element's first child node; empty when that is no text. */
juce::String textOf (const juce::XmlElement* e)
{
    // A null element counts as empty text, so textOf (child (...)) needs no test in between. Text
    // that follows a nested element is not seen, because the first child alone is looked at.
    if (e == nullptr)
        return {};
    const auto* first = e->getFirstChildElement();
    return first != nullptr && first->isTextElement() ? first->getText() : juce::String();
}

/** The first child element of that name, letter case ignored. */
const juce::XmlElement* child (const juce::XmlElement& e, const char* name)
{
    // Lookups through this function ignore case, whereas the section loops below compare tag names
    // exactly. With several children of the same name the first in document order is taken.
    for (const auto* c : e.getChildIterator())
        if (! c->isTextElement() && c->getTagName().equalsIgnoreCase (name))
            return c;
    return nullptr;
}

juce::String childText (const juce::XmlElement& e, const char* name) { return textOf (child (e, name)); }
int childInt (const juce::XmlElement& e, const char* name) { return toInt (childText (e, name)); }

bool isTrue (const juce::XmlElement& e, const char* attribute)
{
    // "True" and "TRUE" count as well; a missing attribute reads as empty text and so as false.
    return e.getStringAttribute (attribute).toLowerCase() == "true";
}

// A missing or unreadable id becomes 0, the same as a real id 0.
int idOf (const juce::XmlElement& e) { return toInt (e.getStringAttribute ("id")); }

std::vector<int> numbers (const juce::String& text)
{
    // "40 45 50" gives {40, 45, 50}. A word that is no number still adds a 0, so the entries after
    // it keep their places; lists matched by position, such as a master bar's bars, depend on
    // that.
    std::vector<int> out;
    auto p = text.getCharPointer();
    for (;;)
    {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
        // Reached after the white space is skipped, so trailing blanks add no entry and a blank
        // text gives an empty list.
        if (p.isEmpty())
            break;
        const auto start = p;
        while (! p.isEmpty() && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            ++p;
        out.push_back (toInt (juce::String (start, p)));
    }
    return out;
}

/** The children of an element that are elements (not text), in document order. */
struct Elements
{
    // Held by reference: the element must outlive the loop that walks it, and its children must
    // not be changed meanwhile.
    const juce::XmlElement& parent;

    struct Iterator
    {
        const juce::XmlElement* e;
        static const juce::XmlElement* skipText (const juce::XmlElement* x)
        {
            while (x != nullptr && x->isTextElement())
                x = x->getNextElement();
            return x;
        }
        const juce::XmlElement* operator*() const { return e; }
        Iterator& operator++()
        {
            // Text nodes are skipped on each step as they are in begin(), so operator* never
            // yields one and the loops can call getTagName at once. The end is the null pointer.
            e = skipText (e->getNextElement());
            return *this;
        }
        bool operator!= (const Iterator& other) const { return e != other.e; }
    };

    Iterator begin() const { return { Iterator::skipText (parent.getFirstChildElement()) }; }
    Iterator end() const { return { nullptr }; }
};

// Finds a record by its file id. Positions are stored rather than pointers because the record
// vectors still grow while ids are being added.
template <typename Record>
struct IdIndex
{
    std::unordered_map<int, size_t> first;

    // emplace leaves an existing entry alone, so when two records share an id the first one in the
    // document is used.
    void add (int id, size_t index) { first.emplace (id, index); }
    const Record* find (const std::vector<Record>& records, int id) const
    {
        const auto it = first.find (id);
        // The pointer is into the vector itself and holds until that vector next grows; the
        // callers use it or copy from it before that. Null means no record has this id, which they
        // report as an error.
        return it == first.end() ? nullptr : &records[it->second];
    }
};

/** The points of a bend or a whammy-bar dive as its properties give them. The origin and the destination
    keep their own values and default to no bend at the start and at the end of the note; the middle point is
    there only when the file gives part of it, at half the note unless an offset says otherwise, and its two
    offsets stand in for each other. */
struct BendShape
{
    // Position 1200 is the end of the note, 100 percent times 12.
    TabBendPoint origin { 0, 0, false };
    TabBendPoint destination { 1200, 0, false };
    bool hasMiddle = false;
    int middleValue = 0;
    int middleOffset1 = -1, middleOffset2 = -1;   // -1: not given

    /** Applies a property named prefix + part; false when the name is none of them. */
    bool apply (const juce::String& name, const char* prefix, int fileNumber)
    {
        if (! name.startsWith (prefix))
            return false;
        // Offsets are percent of the note and values hundredths of a semitone: far beyond either is damage,
        // held where the arithmetic below stays inside an int.
        const int number = juce::jlimit (-1'000'000, 1'000'000, fileNumber);
        const auto part = name.substring ((int) std::strlen (prefix));
        // A value of 100, one semitone, is stored as 100 / 25 = 4, and an offset of 50 percent as
        // 50 * 12 = 600. The division drops any remainder, so 110 is stored as 4 too.
        if (part == "OriginValue")
            origin.value = number / 25;
        else if (part == "OriginOffset")
            origin.position = number * 12;
        else if (part == "MiddleValue")
            middleValue = number / 25;
        else if (part == "MiddleOffset1")
            middleOffset1 = std::max (0, number * 12);
        else if (part == "MiddleOffset2")
            middleOffset2 = std::max (0, number * 12);
        else if (part == "DestinationValue")
            destination.value = number / 25;
        else if (part == "DestinationOffset")
            destination.position = number * 12;
        else
            return false;
        // Reached only for a recognised part, since an unknown name has already returned. Any of
        // the three middle properties is enough to bring in the middle point.
        hasMiddle = hasMiddle || part.startsWith ("Middle");
        return true;
    }

    // With only MiddleOffset2 given as 40, both points lie at 480; with neither offset, both lie
    // at 600. As they also share one value, appendTo then keeps a single middle point.
    TabBendPoint middle1() const { return { middleOffset1 >= 0 ? middleOffset1 : middleOffset2 >= 0 ? middleOffset2 : 600, middleValue, false }; }
    TabBendPoint middle2() const { return { middleOffset2 >= 0 ? middleOffset2 : middle1().position, middleValue, false }; }

    /** The points in order; a point that repeats the one before it is left out. */
    void appendTo (std::vector<TabBendPoint>& points) const
    {
        const auto add = [&points] (const TabBendPoint& p)
        {
            // A point is dropped only when position and value both match the last one. A flat
            // shape therefore keeps its origin (0, 0) and its destination (1200, 0).
            if (points.empty() || points.back().position != p.position || points.back().value != p.value)
                points.push_back (p);
        };
        add (origin);
        if (hasMiddle)
        {
            add (middle1());
            add (middle2());
        }
        add (destination);
    }
};

//==============================================================================
struct Automation
{
    // Counted from 0, as the index of the bar in song.measureHeaders.
    int bar = 0;
    // Fraction of the bar, 0 at its start; applyTempos limits it to 0..1 when it stores the
    // change.
    double position = 0.0;
    int tempo = 0;
};

struct BarRecord
{
    // Ids of the bar's first two voices. A negative id means there is no such voice, and build()
    // then leaves that part out.
    int firstVoice = 0;
    int secondVoice = -1;
};

// Holds the tables of one document while it is read. The tables and the budget are not reset, so a
// Reader serves one read() call. It fills the caller's song directly, and a failed read may leave
// tracks and bars behind in it.
class Reader
{
public:
    Reader (Flavour f, bool bass, TabSong& s, juce::String& e) : flavour (f), bassMode (bass), song (s), error (e) {}

    bool read (const juce::XmlElement& root)
    {
        // readBeats resolves its rhythm references at once, and the Rhythms element may stand
        // after Beats in the document. Reading it first makes the order of the sections
        // irrelevant.
        if (const auto* rhythmList = child (root, "Rhythms"))
            readRhythms (*rhythmList);

        // Sections may come in any order and unknown ones are passed over. A reader that fails has
        // already set the error text, so the loop just stops.
        for (const auto* e : Elements { root })
        {
            const auto& name = e->getTagName();
            bool ok = true;
            if (name == "Score")
                readScoreInfo (*e);
            else if (name == "MasterTrack")
                readMasterTrack (*e);
            else if (name == "Tracks")
                ok = readTracks (*e);
            else if (name == "MasterBars")
                ok = readMasterBars (*e);
            else if (name == "Bars")
                ok = readBars (*e);
            else if (name == "Voices")
                ok = readVoices (*e);
            else if (name == "Beats")
                ok = readBeats (*e);
            else if (name == "Notes")
                readNotes (*e);
            if (! ok)
                return false;
        }
        return build();
    }

private:
    Flavour flavour;
    bool bassMode;
    TabSong& song;
    juce::String& error;

    // Until build() runs, the beats inside a voice and the notes inside a beat are placeholders
    // that carry nothing but an id.
    std::vector<TabDuration> rhythms;
    std::vector<TabMeasure> voices;
    std::vector<TabBeat> beats;
    std::vector<TabNote> notes;
    IdIndex<TabDuration> rhythmIndex;
    IdIndex<TabMeasure> voiceIndex;
    IdIndex<TabBeat> beatIndex;
    IdIndex<TabNote> noteIndex;

    // Entry m belongs to song.measureHeaders[m]. Both are filled side by side, which holds only if
    // the song came in without bars.
    std::vector<std::vector<int>> masterBarLists;
    std::unordered_map<int, BarRecord> bars;
    // Entry t belongs to song.tracks[t]: the number of bar ids track t takes from each master
    // bar's list. The song must come in without tracks for the two to match.
    std::vector<int> staffCounts;
    std::vector<Automation> tempos;
    bool pickup = false;   // the first bar is a pickup
    // Notes whose trill is still a MIDI pitch: it becomes a fret once the note's track and tuning are known.
    std::unordered_set<int> trillPitchNotes;

    // Ids can be repeated, so a small document could name one large voice in a great many bars and
    // grow out of all proportion when the copies are made. Each spend() call lowers this one total
    // for the whole read.
    size_t budget = maxSongBytes;

    bool fail (const juce::String& why)
    {
        error = why;
        return false;
    }

    /** Takes the room of `beatCount` beats and `noteCount` notes from the song's budget. */
    bool spend (size_t beatCount, size_t noteCount, size_t otherBytes = 0)
    {
        const auto cost = beatCount * sizeof (TabBeat) + noteCount * sizeof (TabNote) + otherBytes;
        // Compared before subtracting, because the budget is unsigned and would wrap to a huge
        // value if it went below zero.
        if (cost > budget)
            return fail ("the score's lists refer to more beats and notes than a song may hold");
        budget -= cost;
        return true;
    }

    static size_t notesIn (const TabMeasure& voice)
    {
        // Only voice 0 is counted, as voices read from the file keep their notes there;
        // mergeVoices fills voice 1 later.
        size_t n = 0;
        for (const auto& beat : voice.beats)
            n += beat.voices[0].notes.size();
        return n;
    }

    bool gp() const noexcept { return flavour == Flavour::gp; }

    //==============================================================================
    void readRhythms (const juce::XmlElement& list)
    {
        for (const auto* e : Elements { list })
        {
            TabDuration d;
            d.rhythmId = idOf (*e);
            for (const auto* c : Elements { *e })
            {
                const auto& name = c->getTagName();
                if (name == "NoteValue")
                {
                    const auto text = textOf (c);
                    static const std::pair<const char*, int> values[] = { { "Whole", 1 }, { "Half", 2 }, { "Quarter", 4 },
                                                                          { "Eighth", 8 }, { "16th", 16 }, { "32nd", 32 },
                                                                          { "64th", 64 } };
                    // An unknown note value is read as a quarter. Without any NoteValue element
                    // the duration keeps its own default.
                    d.value = 4;
                    for (const auto& [n, v] : values)
                        if (text == n)
                            d.value = v;
                }
                else if (name == "AugmentationDot")
                {
                    // Two dots add three quarters of the value, one dot a half.
                    if (toInt (c->getStringAttribute ("count")) == 2)
                        d.doubleDotted = true;
                    else
                        d.dotted = true;
                }
                else if (name == "PrimaryTuplet")
                {
                    // An eighth-note triplet has num 3 and den 2: three notes enter in the time of
                    // two.
                    d.tupletEnters = toInt (c->getStringAttribute ("num"));
                    d.tupletTimes = toInt (c->getStringAttribute ("den"));
                }
            }
            rhythmIndex.add (d.rhythmId, rhythms.size());
            rhythms.push_back (d);
        }
    }

    void readScoreInfo (const juce::XmlElement& score)
    {
        for (const auto* e : Elements { score })
        {
            const auto& name = e->getTagName();
            // Every header text carries the leading character the binary readers keep in front of theirs.
            const auto text = textOf (e);
            // An empty text stays empty rather than becoming a lone "t", so a missing title still
            // looks missing.
            const auto led = text.isNotEmpty() ? "t" + text : juce::String();
            if (name == "Title")
                song.title = led;
            else if (name == "SubTitle")
                song.subtitle = led;
            else if (name == "Artist")
                song.artist = led;
            else if (name == "Album")
                song.album = led;
            else if (name == "Words")
                song.words = led;
            else if (name == "Music")
                song.music = led;
            else if (name == "Copyright")
                song.copyright = led;
            else if (name == "Tabber")
                song.tabAuthor = led;
        }
    }

    void readMasterTrack (const juce::XmlElement& master)
    {
        // The presence of the element is what counts, not its text. The flag reaches the first
        // header in applyTempos, since MasterBars may not have been read yet.
        pickup = child (master, "Anacrusis") != nullptr;
        const auto* automations = child (master, "Automations");
        if (automations == nullptr)
            return;
        for (const auto* a : Elements { *automations })
        {
            if (childText (*a, "Type") != "Tempo" || child (*a, "Value") == nullptr)
                continue;
            const auto value = childText (*a, "Value");
            // The value may hold more than one number: from "120 2" the part before the blank,
            // 120, is the tempo. A fraction is cut off, so "97.5" gives 97.
            tempos.push_back ({ childInt (*a, "Bar"), childText (*a, "Position").getDoubleValue(),
                                toInt (value.upToFirstOccurrenceOf (" ", false, false)) });
        }
    }

    bool readTrackProperties (const juce::XmlElement& properties, TabTrack& track)
    {
        for (const auto* p : Elements { properties })
        {
            const auto name = p->getStringAttribute ("name");
            if (name == "Tuning")
            {
                const auto pitches = numbers (childText (*p, "Pitches"));
                if (pitches.size() > (size_t) maxStrings)
                    return fail ("track " + juce::String (track.number) + " has more strings than an instrument may");
                // A second tuning replaces the first: a track has one set of strings.
                track.strings.clear();
                int k = 1;
                // The file's list is walked backwards, so "40 45 50 55 59 64" makes string 1 pitch
                // 64 and string 6 pitch 40. openPitch and the string arithmetic in finishTrack
                // rely on this reversal.
                for (auto it = pitches.rbegin(); it != pitches.rend(); ++it)
                    track.strings.push_back ({ k++, *it });
            }
            else if (name == "CapoFret" && child (*p, "Fret") != nullptr)
                track.capo = childInt (*p, "Fret");
            else if (name == "FretCount" && gp() && child (*p, "Number") != nullptr)
                track.fretCount = childInt (*p, "Number");
        }
        return true;
    }

    bool readTracks (const juce::XmlElement& list)
    {
        for (const auto* e : Elements { list })
        {
            TabTrack track;
            track.number = idOf (*e);
            int staves = 1;
            if (gp())
            {
                if (const auto* staffList = child (*e, "Staves"))
                {
                    // Staves are counted because each takes one id in a master bar's list, even
                    // though only the first staff is kept. A count of zero is raised to 1 so that
                    // a track takes at least one bar.
                    int count = 0;
                    for (const auto* s : Elements { *staffList })
                        count += s->getTagName() == "Staff" ? 1 : 0;
                    staves = std::max (1, count);
                    // Tuning, capo and fret count come from the first staff alone.
                    if (const auto* staff = child (*staffList, "Staff"))
                        if (const auto* properties = child (*staff, "Properties"))
                            if (! readTrackProperties (*properties, track))
                                return false;
                }
                if (const auto* set = child (*e, "InstrumentSet"))
                    track.percussion = childText (*set, "Type").contains ("drum");
            }
            else
            {
                // This flavour has no staff list; a reference ending in "-gs" marks an instrument
                // on two staves, which makes the track take two bar ids per master bar.
                if (const auto* instrument = child (*e, "Instrument"))
                    track.grandStaff = instrument->getStringAttribute ("ref").toLowerCase().endsWith ("-gs");
                if (const auto* properties = child (*e, "Properties"))
                    if (! readTrackProperties (*properties, track))
                        return false;
                if (const auto* midi = child (*e, "GeneralMidi"))
                    track.percussion = midi->getStringAttribute ("table") == "Percussion";
                staves = track.grandStaff ? 2 : 1;
            }
            // Pushed together with its staff count, so the two lists stay parallel.
            song.tracks.push_back (std::move (track));
            staffCounts.push_back (staves);
        }
        return true;
    }

    /** The TabDirection bit of a Target or Jump text; 0 for a name the model has no place for. */
    static int directionOf (const juce::String& name)
    {
        static const char* const names[TabDirection::count] = {
            "Coda", "DoubleCoda", "Segno", "SegnoSegno", "Fine", "DaCapo", "DaCapoAlCoda", "DaCapoAlDoubleCoda",
            "DaCapoAlFine", "DaSegno", "DaSegnoAlCoda", "DaSegnoAlDoubleCoda", "DaSegnoAlFine", "DaSegnoSegno",
            "DaSegnoSegnoAlCoda", "DaSegnoSegnoAlDoubleCoda", "DaSegnoSegnoAlFine", "DaCoda", "DaDoubleCoda",
        };
        // The place in the table is the bit number: "Segno" stands at 2 and gives 1 << 2 = 4.
        // Reordering the names would change the meaning of the stored bits.
        for (int d = 0; d < TabDirection::count; ++d)
            if (name == names[d])
                return 1 << d;
        return 0;
    }

    bool readMasterBars (const juce::XmlElement& list)
    {
        for (const auto* e : Elements { list })
        {
            TabMeasureHeader h;
            // Numbered by position from 1, whatever the file says; error messages use the same
            // number.
            h.number = (int) song.measureHeaders.size() + 1;
            h.timeSignature.numerator = 4;
            bool hasBars = false;
            std::vector<int> barList;
            for (const auto* c : Elements { *e })
            {
                const auto& name = c->getTagName();
                if (name == "Time")
                {
                    const auto text = textOf (c);
                    // "6/8" gives 6 and 8. Text without a slash is used for both numbers, so "4"
                    // becomes 4/4.
                    const bool split = text.containsChar ('/');
                    h.timeSignature.numerator = toInt (split ? text.upToFirstOccurrenceOf ("/", false, false) : text);
                    h.timeSignature.denominator.value = toInt (split ? text.fromFirstOccurrenceOf ("/", false, false) : text);
                }
                else if (name == "Repeat")
                {
                    if (isTrue (*c, "start"))
                        h.repeatOpen = true;
                    // The file counts how often the passage is played and the model how often it
                    // is repeated, so a count of 2 gives 1. An end without a count gives -1, which
                    // finishTrack gives no room for a closing sign.
                    if (isTrue (*c, "end"))
                        h.repeatClose = c->hasAttribute ("count") ? toInt (c->getStringAttribute ("count")) - 1 : -1;
                }
                else if (name == "AlternateEndings")
                {
                    // "1 2" sets bits 0 and 1, giving 3. The range check keeps the shift inside a
                    // positive int: ending 31 uses bit 30, and anything outside 1 to 31 is
                    // ignored.
                    for (const int n : numbers (textOf (c)))
                        if (n >= 1 && n <= 31)
                            h.alternateEndings |= 1 << (n - 1);
                }
                else if (name == "Section")
                {
                    if (child (*c, "Text") != nullptr)
                        h.markerName = "t" + childText (*c, "Text");
                }
                else if (name == "TripletFeel")
                {
                    // Any text other than "Triplet16th" and "NoTripletFeel", an empty one
                    // included, counts as the plain triplet feel, 1.
                    const auto text = textOf (c);
                    if (text == "Triplet16th")
                        h.tripletFeel = 2;
                    else if (text != "NoTripletFeel")
                        h.tripletFeel = 1;
                }
                else if (name == "Bars")
                {
                    // Tells an empty list from a missing one. A missing list fails here; an empty
                    // one fails in build() if the song has any track.
                    hasBars = true;
                    barList = numbers (textOf (c));
                }
                else if (name == "Directions")
                {
                    for (const auto* d : Elements { *c })
                        h.directions |= directionOf (textOf (d));
                }
            }
            if (! hasBars)
                return fail ("master bar " + juce::String (h.number) + " lists no bars");
            // The header and its bar list are added together, which keeps both lists at the same
            // index and makes the next bar's number right.
            song.measureHeaders.push_back (h);
            masterBarLists.push_back (std::move (barList));
        }
        return true;
    }

    bool readBars (const juce::XmlElement& list)
    {
        for (const auto* e : Elements { list })
        {
            const auto* voiceList = child (*e, "Voices");
            if (voiceList == nullptr)
                return fail ("bar " + e->getStringAttribute ("id") + " has no voices");
            const auto ids = numbers (textOf (voiceList));
            // "3 7 -1 -1" gives voices 3 and 7, and "5 -1 -1 -1" gives voice 5 alone. Voices after
            // the second are dropped. emplace keeps the first bar when an id occurs twice.
            bars.emplace (idOf (*e), BarRecord { ids.empty() ? 0 : ids.front(), ids.size() > 1 ? ids[1] : -1 });
        }
        return true;
    }

    bool readVoices (const juce::XmlElement& list)
    {
        for (const auto* e : Elements { list })
        {
            TabMeasure voice;
            voice.voiceId = idOf (*e);
            const auto ids = numbers (childText (*e, "Beats"));
            // Charged before the placeholders are made, so an oversized list is refused without
            // allocating them. It also pays for the full beats that later take their places, but
            // not for the notes in those.
            if (! spend (ids.size(), 0))
                return false;
            for (const int id : ids)
            {
                voice.beats.emplace_back();
                voice.beats.back().beatId = id;
            }
            voiceIndex.add (voice.voiceId, voices.size());
            voices.push_back (std::move (voice));
        }
        return true;
    }

    //==============================================================================
    static int dynamicVelocity (const juce::String& text)
    {
        static const std::pair<const char*, int> table[] = { { "PPP", 15 }, { "PP", 30 }, { "P", 50 }, { "MP", 60 },
                                                             { "MF", 80 }, { "F", 100 }, { "FF", 120 }, { "FFF", 127 } };
        for (const auto& [name, velocity] : table)
            if (text == name)
                return velocity;
        // For a name outside the table, the same as MF. A beat with no Dynamic element at all
        // keeps the 100 set in readBeats.
        return 80;
    }

    // The first four properties are read for both flavours and must stay above the gp() test. What
    // follows it is for the other flavour, whose whammy bar comes as a series of properties
    // gathered in `whammy`; a gp score has a Whammy element for that, read by readWhammy.
    void readBeatProperties (const juce::XmlElement& properties, TabBeat& beat, BendShape& whammy)
    {
        for (const auto* p : Elements { properties })
        {
            const auto name = p->getStringAttribute ("name");
            if (name == "Brush")
                beat.strokeDirection = childText (*p, "Direction") == "Up" ? 1 : 2;
            else if (name == "Slapped")
                beat.slapping = true;
            else if (name == "Popped")
                beat.popping = true;
            else if (name == "VibratoWTremBar")
                beat.vibrato = true;
            else if (gp())
                continue;
            else if (name == "WhammyBar")
            {
                // Only the flag and a fixed type are set here. The points wait until readBeats has
                // seen all the properties, as they may come in any order.
                beat.tremoloBar = true;
                beat.tremoloBarType = 6;
            }
            else
                whammy.apply (name, "WhammyBar", childInt (*p, "Float"));
        }
    }

    static void readWhammy (const juce::XmlElement& e, TabBeat& beat)
    {
        // A number far outside an int would make the conversion undefined: held as the properties' are.
        const auto number = [&e] (const char* a)
        {
            const auto v = e.getStringAttribute (a).getDoubleValue();
            return std::isfinite (v) ? juce::jlimit (-1.0e6, 1.0e6, v) : 0.0;
        };
        // The same scale as BendShape: -100 becomes -4 and an offset of 50 becomes 600. The cast
        // cuts towards zero.
        const auto value = [&number] (const char* a) { return (int) (number (a) / 25.0); };
        const auto position = [&number] (const char* a) { return (int) (number (a) * 12.0); };
        const TabBendPoint origin { position ("originOffset"), value ("originValue"), false };
        const TabBendPoint middle1 { position ("middleOffset1"), value ("middleValue"), false };
        const TabBendPoint middle2 { position ("middleOffset2"), value ("middleValue"), false };
        const TabBendPoint destination { position ("destinationOffset"), value ("destinationValue"), false };

        beat.tremoloBar = true;
        beat.tremoloBarPoints.push_back (origin);
        beat.tremoloBarPoints.push_back (middle1);
        // Both middle points have the same value, so at the same position the second would only
        // repeat the first.
        if (middle2.position != middle1.position)
            beat.tremoloBarPoints.push_back (middle2);
        beat.tremoloBarPoints.push_back (destination);

        const int o = origin.value, m = middle1.value, d = destination.value;
        // Ends where it began: 6 if the middle dips, else 9. Middle already at the destination: 7
        // going down, 10 going up. Otherwise the pitch moves on after the middle: 11 going down, 8
        // going up. For example origin 0, middle -4, destination 0 gives 6; 0, -4, -4 gives 7; 0,
        // 2, 4 gives 8.
        if (d == o)
            beat.tremoloBarType = m < o ? 6 : 9;
        else if (m == d)
            beat.tremoloBarType = d < o ? 7 : 10;
        else
            beat.tremoloBarType = d < o ? 11 : 8;
    }

    bool readBeats (const juce::XmlElement& list)
    {
        for (const auto* e : Elements { list })
        {
            // Each beat of the table is paid for, whether or not a voice uses it; its copies in
            // the voices are charged on their own.
            if (! spend (1, 0))
                return false;
            TabBeat beat;
            beat.beatId = idOf (*e);
            // A beat without a dynamic plays forte, the notation's default.
            beat.dynamicVelocity = 100;
            // Everything in the file's beat goes to voice 0. Whether it ends up as the second
            // voice depends on the bar that uses it, which mergeVoices settles.
            auto& voice = beat.voices[0];
            BendShape whammy;
            for (const auto* c : Elements { *e })
            {
                const auto& name = c->getTagName();
                if (name == "Notes")
                {
                    const auto ids = numbers (textOf (c));
                    if (! spend (0, ids.size()))
                        return false;
                    for (const int id : ids)
                    {
                        voice.notes.emplace_back();
                        voice.notes.back().noteId = id;
                    }
                }
                else if (name == "Rhythm")
                {
                    const int ref = toInt (c->getStringAttribute ("ref"));
                    // Resolved on the spot and copied, which is why read() has the rhythms ready
                    // beforehand.
                    const auto* rhythm = rhythmIndex.find (rhythms, ref);
                    if (rhythm == nullptr)
                        return fail ("beat " + juce::String (beat.beatId) + " refers to rhythm " + juce::String (ref)
                                     + ", which the score does not have");
                    voice.duration = *rhythm;
                }
                else if (name == "Tremolo")
                {
                    const auto text = textOf (c);
                    beat.hasTremoloPicking = true;
                    // "1/2" gives eighths, "1/4" sixteenths and any other text thirty-seconds.
                    // build() hands the result to the notes of the beat.
                    beat.tremoloPickingDuration.value = text == "1/2" ? 8 : text == "1/4" ? 16 : 32;
                }
                else if (name == "Fadding")
                    beat.fadeIn = beat.fadeIn || textOf (c) == "FadeIn";
                else if (name == "Arpeggio")
                    beat.strokeDirection = textOf (c) == "Up" ? 1 : 2;
                else if (name == "Properties")
                    readBeatProperties (*c, beat, whammy);
                else if (name == "FreeText")
                    beat.text = "t" + textOf (c);
                else if (name == "Dynamic")
                    beat.dynamicVelocity = dynamicVelocity (textOf (c));
                else if (name == "GraceNotes")
                    beat.graceBeat = true;
                else if (name == "Whammy" && gp())
                    readWhammy (*c, beat);
            }
            // Done after the loop over the children, when every whammy property has been
            // collected. In a gp score readWhammy has already stored the points.
            if (! gp() && beat.tremoloBar)
                whammy.appendTo (beat.tremoloBarPoints);

            if (beat.strokeDirection != 0)
            {
                int v = 0;
                if (const auto* xs = child (*e, "XProperties"))
                    if (const auto* x = child (*xs, "XProperty"))
                        v = childInt (*x, "Int");
                // A longer time gives a smaller note value: 60 gives 1920 / 60 = 32 and 120 gives
                // 16. At 30 the formula would reach 64, so that value stands for everything up to
                // 30 and for a missing property, which also keeps zero out of the division.
                beat.strokeDuration = v > 30 ? 1920 / v : 64;
            }
            beatIndex.add (beat.beatId, beats.size());
            beats.push_back (std::move (beat));
        }
        return true;
    }

    //==============================================================================
    static int bendTypeOf (int o, int m1, int m2, int d, int fallback)
    {
        // Works on the reduced values, where 4 is a semitone. Origin 4, middle 2, destination 0
        // falls steadily and gives 5; with the middle still at 4 the first test fails and it gives
        // 11. That is why the falling case is tested before the plain end at 0. From 0, a
        // destination of 0 gives 2 whatever the middle is. Combinations not listed keep the
        // fallback.
        if (o > 0)
        {
            if (m1 < o && d < m1)
                return 5;
            if (d > o)
                return 12;
            if (d == 0)
                return 11;
        }
        else if (o == 0)
        {
            if (d > 0)
                return m1 > 0 && m2 < m1 ? 3 : 1;
            if (d == 0)
                return 2;
        }
        else if (d == 0)
            return 8;
        return fallback;
    }

    // The string stored here is the file's index, 0 for the first pitch of the tuning. finishTrack
    // turns it into the model's string number. Bend properties are only collected in the loop,
    // because the one that says there is a bend may come after them.
    void readNoteProperties (const juce::XmlElement& properties, TabNote& note)
    {
        auto& effect = note.effect;
        BendShape bend;
        for (const auto* p : Elements { properties })
        {
            const auto name = p->getStringAttribute ("name");
            if (name == "String")
                note.string = childInt (*p, "String");
            else if (name == "Fret")
                note.fret = childInt (*p, "Fret");
            else if (name == "HarmonicType")
            {
                if (const auto* type = child (*p, "HType"))
                {
                    effect.harmonic = true;
                    // Only natural harmonics are told apart; every other type is stored as 1.
                    effect.harmonicType = textOf (type) == "Natural" ? 0 : 1;
                }
            }
            else if (name == "HarmonicFret")
            {
                if (child (*p, "HFret") != nullptr)
                    effect.harmonicData = childInt (*p, "HFret");
            }
            else if (name == "PalmMuted")
                effect.palmMute = effect.palmMute || child (*p, "Enable") != nullptr;
            else if (name == "Muted")
                effect.deadNote = effect.deadNote || child (*p, "Enable") != nullptr;
            else if (name == "Bended")
                effect.bend = true;
            else if (name == "HopoOrigin")
                effect.hammer = true;
            else if (name == "Slide")
            {
                effect.slide = true;
                const int flags = childInt (*p, "Flags");
                // Bit 1 is a shift slide and bit 2 a legato one, as the same slides read from Guitar Pro 5 files.
                static constexpr std::pair<int, int> bits[] = { { 1, 0 }, { 2, 1 }, { 4, 2 }, { 8, 3 }, { 16, 4 }, { 32, 5 } };
                // There is no break, so with several bits set the highest wins: flags 3 gives type
                // 1. Flags without a known bit leave the slide on with its default type.
                for (const auto& [bit, type] : bits)
                    if ((flags & bit) != 0)
                        effect.slideType = type;
            }
            else if (name == "Tapped")
                note.tapped = true;
            else if (name == "Midi" && gp())
                note.midiPitch = childInt (*p, "Number");
            else
                bend.apply (name, "Bend", childInt (*p, "Float"));
        }

        if (effect.bend)
        {
            // Bend points are stored only when a Bended property was seen; stray bend values
            // without one are dropped.
            bend.appendTo (effect.bendPoints);
            if (gp())
            {
                // Back to hundredths of a semitone: from origin 0 to destination 4 gives 100. It
                // is the net change, so a bend that returns to its start gives 0.
                effect.bendValue = (bend.destination.value - bend.origin.value) * 25;
                effect.bendType = bendTypeOf (bend.origin.value, bend.middle1().value, bend.middle2().value,
                                              bend.destination.value, effect.bendType);
            }
        }
        else if (gp())
            effect.bendType = 0;
    }

    void readNotes (const juce::XmlElement& list)
    {
        for (const auto* e : Elements { list })
        {
            TabNote note;
            note.noteId = idOf (*e);
            auto& effect = note.effect;
            for (const auto* c : Elements { *e })
            {
                const auto& name = c->getTagName();
                if (name == "Properties")
                    readNoteProperties (*c, note);
                else if (name == "AntiAccent")
                    effect.ghostNote = effect.ghostNote || textOf (c).toLowerCase() == "normal";
                else if (name == "LetRing")
                    effect.letRing = true;
                else if (name == "Trill")
                {
                    effect.trill = true;
                    // This is the MIDI pitch of the trill note for now, not a fret; the step after
                    // the loop converts it or marks the note for finishTrack.
                    effect.trillFret = toInt (textOf (c));
                    effect.trillDuration.value = 32;
                }
                else if (name == "Accent")
                {
                    // The marks are single bits: 9 is 1 + 8, staccato and accentuated together. A
                    // mark that is already set is not cleared again.
                    const int bits = toInt (textOf (c));
                    effect.staccato = effect.staccato || (bits & 1) != 0;
                    effect.heavyAccentuated = effect.heavyAccentuated || (bits & 4) != 0;
                    effect.accentuated = effect.accentuated || (bits & 8) != 0;
                }
                else if (name == "Tie")
                {
                    // A note in the middle of a tied chain has both flags, ending one tie and
                    // starting the next.
                    if (isTrue (*c, "origin"))
                        note.continuedByTie = true;
                    if (isTrue (*c, "destination"))
                        note.tied = true;
                }
                else if (name == "Vibrato")
                    effect.vibrato = true;
            }
            // Waits until all children are read, since the fret and the pitch used here may stand
            // after the Trill element. With fret 2, pitch 52 and trill pitch 54 the trill fret is
            // 54 + 2 - 52 = 4.
            if (effect.trill)
            {
                // The trill note's fret on this note's string: from the note's own pitch where the score gives
                // one, else from the track's tuning once the note is in its track.
                if (gp() && note.midiPitch >= 0)
                    effect.trillFret = effect.trillFret + note.fret - note.midiPitch;
                else
                    trillPitchNotes.insert (note.noteId);
            }
            noteIndex.add (note.noteId, notes.size());
            notes.push_back (std::move (note));
        }
    }

    //==============================================================================
    /** The open-string pitch of a file string index (0 = the first pitch of the tuning). */
    int openPitch (const TabTrack& track, int fileIndex) const
    {
        // The strings are stored in reverse of the file, hence n - 1 - index: of six strings,
        // index 0 is the last entry. This needs the full tuning, so it must be called before
        // finishTrack removes strings.
        const int n = (int) track.strings.size();
        if (fileIndex >= 0 && fileIndex < n)
            return track.strings[(size_t) (n - 1 - fileIndex)].pitch;
        // Used when the track's tuning has no such string: standard guitar pitches, an octave
        // lower in bass mode, so index 0 gives 40 or 28. Above index 3 the pitch is unknown and -1
        // is returned.
        static constexpr int guitar[] = { 40, 45, 50, 55 };
        if (fileIndex >= 0 && fileIndex < 4)
            return guitar[fileIndex] - (bassMode ? 12 : 0);
        return -1;
    }

    void applyTempos()
    {
        // The loops below walk the list once and need it ordered by bar and position. The sort is
        // stable, so of two changes at the same place the one later in the file comes last and
        // stays in force.
        std::stable_sort (tempos.begin(), tempos.end(), [] (const Automation& a, const Automation& b)
                          { return a.bar != b.bar ? a.bar < b.bar : a.position < b.position; });
        // The song starts at the first bar's tempo; every bar carries the tempo in force where it starts and
        // the changes the score places in it, at their fraction of the bar.
        if (! tempos.empty())
            song.tempo = tempos.front().tempo;
        size_t next = 0;
        int current = song.tempo;
        for (int l = 0; l < (int) song.measureHeaders.size(); ++l)
        {
            auto& header = song.measureHeaders[(size_t) l];
            // Since each round also uses up its own bar's changes, only entries with a negative
            // bar number are left for this loop. They set the tempo without being placed in a bar.
            for (; next < tempos.size() && tempos[next].bar < l; ++next)
                current = tempos[next].tempo >= 1 ? tempos[next].tempo : current;
            int atStart = current;
            for (; next < tempos.size() && tempos[next].bar == l; ++next)
            {
                const auto& a = tempos[next];
                if (a.tempo < 1)
                    continue;
                // With 120 in force and a change to 90 at 0.5, this bar keeps tempo 120 and lists
                // the change, and the next bar starts at 90. A change at 0 is listed too and also
                // becomes the bar's own starting tempo.
                header.tempoChanges.push_back ({ juce::jlimit (0.0, 1.0, a.position), a.tempo });
                current = a.tempo;
                if (a.position <= 0.0)
                    atStart = a.tempo;
            }
            header.tempo = atStart;
        }
        if (pickup && ! song.measureHeaders.empty())
            song.measureHeaders.front().anacrusis = true;
    }

    void applyStarts()
    {
        // Ticks of the first bar's start: the song's time begins at 960, not at 0.
        int start = 960;
        for (auto& h : song.measureHeaders)
        {
            h.start = start;
            // Multiplied in 64 bits, because the numerator can be any int in the file.
            const auto length = (juce::int64) h.timeSignature.denominator.ticks() * h.timeSignature.numerator;
            // A negative length counts as 0, so starts never run backwards. A damaged score stops
            // at half the int range instead of overflowing.
            start = (int) juce::jlimit<juce::int64> (0, std::numeric_limits<int>::max() / 2, start + std::max<juce::int64> (0, length));
        }
    }

    // The passes must run in this order because each copies the finished result of the one before:
    // a change made to a beat after pass 2 would not reach the voices. Any id without a record
    // ends the read with an error.
    bool build()
    {
        // Pass 1: notes into beats.
        for (auto& beat : beats)
        {
            for (auto& placeholder : beat.voices[0].notes)
            {
                const auto* note = noteIndex.find (notes, placeholder.noteId);
                if (note == nullptr)
                    return fail ("beat " + juce::String (beat.beatId) + " refers to note " + juce::String (placeholder.noteId)
                                 + ", which the score does not have");
                // The whole placeholder is replaced by a copy, so a note used by several beats can
                // take a different velocity in each.
                placeholder = *note;
                placeholder.velocity = beat.dynamicVelocity;
                if (beat.hasTremoloPicking)
                {
                    placeholder.effect.tremoloPicking = true;
                    placeholder.effect.tremoloPickingDuration = beat.tremoloPickingDuration;
                }
                if (placeholder.tapped)
                    beat.tapping = true;
                summariseNoteIntoBeat (placeholder, beat);
            }
            // In bass mode no beat shows a stroke. It is cleared here, before the beats are copied
            // into the voices.
            if (bassMode)
                beat.strokeDirection = 0;
        }

        // Pass 2: beats into voices, grace beats folded into the beat they lead to.
        for (auto& voice : voices)
        {
            for (auto& placeholder : voice.beats)
            {
                const auto* beat = beatIndex.find (beats, placeholder.beatId);
                if (beat == nullptr)
                    return fail ("voice " + juce::String (voice.voiceId) + " refers to beat " + juce::String (placeholder.beatId)
                                 + ", which the score does not have");
                // The beat itself was paid for in readVoices; the copy also brings its notes,
                // which are charged here.
                if (! spend (0, beat->voices[0].notes.size()))
                    return false;
                placeholder = *beat;
            }
            // Each grace beat marks the beat after it and leaves; one pass keeps the rest in order, so a long
            // chain of grace beats costs its length, not its square.
            auto& list = voice.beats;
            size_t kept = 0;
            for (size_t i = 0; i < list.size(); ++i)
            {
                if (! list[i].graceBeat)
                {
                    // The test avoids moving a beat onto itself. Moves go to places before i, so
                    // list[i + 1], which the grace step reads, is still untouched.
                    if (kept != i)
                        list[kept] = std::move (list[i]);
                    ++kept;
                    continue;
                }
                // A grace beat with no notes, at the end of the voice or before a rest leaves
                // without a mark. In a chain of two, the first marks the second, which then leaves
                // as well, so the beat after them carries the second one's fret.
                if (i + 1 < list.size() && ! list[i].voices[0].notes.empty() && ! list[i + 1].voices[0].notes.empty())
                {
                    // Only first notes matter: the first note of the grace beat gives the fret and
                    // the first note of the next beat carries the mark.
                    auto& effect = list[i + 1].voices[0].notes[0].effect;
                    effect.grace = true;
                    effect.graceFret = list[i].voices[0].notes[0].fret;
                    effect.graceVelocity = list[i].dynamicVelocity;
                    effect.graceTransition = 1;
                }
            }
            list.resize (kept);
        }

        // Pass 3: bars into tracks through the master bars' lists, then every track finished.
        applyTempos();
        // Headers must be complete, tempos and starts included, before finishTrack copies them
        // into the measures. The budget check below counts their tempo changes as well.
        applyStarts();
        const auto headerCount = song.measureHeaders.size();
        for (auto& track : song.tracks)
            track.measures.reserve (headerCount);
        // For tracks with 1, 2 and 1 staves and the list "10 11 12 13", the tracks get bars 10, 11
        // and 13; bar 12 is the second staff of the middle track and is passed over.
        for (size_t m = 0; m < headerCount; ++m)
        {
            const auto& list = masterBarLists[m];
            size_t at = 0;
            for (size_t t = 0; t < song.tracks.size(); ++t)
            {
                auto& track = song.tracks[t];
                const auto staves = (size_t) staffCounts[t];
                // Checked for all the track's staves before list[at] is read; as a track has at
                // least one staff, this also keeps that index in range. Ids left over at the end
                // of a list are ignored.
                if (at + staves > list.size())
                    return fail ("master bar " + juce::String ((int) m + 1) + " lists fewer bars than the tracks have staves");
                // A track is its first staff: every track keeps one measure per master bar, a grand-staff one
                // too (it is never played, and the views rely on the count).
                const int barId = list[at];
                const auto bar = bars.find (barId);
                if (bar == bars.end())
                    return fail ("master bar " + juce::String ((int) m + 1) + " refers to bar " + juce::String (barId)
                                 + ", which the score does not have");
                // A bar without voices stays an empty measure, for the same reason. The model holds two voices:
                // a bar's first two are read.
                // Every measure holds a copy of its bar's header: many tracks of many empty bars cost room too.
                if (! spend (0, 0, sizeof (TabMeasure) + sizeof (TabMeasureHeader)
                                       + song.measureHeaders[m].tempoChanges.size() * sizeof (TabTempoChange)))
                    return false;
                const TabMeasure* parts[2] = { nullptr, nullptr };
                const int ids[2] = { bar->second.firstVoice, bar->second.secondVoice };
                for (int v = 0; v < 2; ++v)
                {
                    if (ids[v] < 0)
                        continue;
                    // An id that is not negative must exist; a missing voice is an error, not an
                    // empty part.
                    parts[v] = voiceIndex.find (voices, ids[v]);
                    if (parts[v] == nullptr)
                        return fail ("bar " + juce::String (barId) + " refers to voice " + juce::String (ids[v])
                                     + ", which the score does not have");
                    if (! spend (parts[v]->beats.size(), notesIn (*parts[v])))
                        return false;
                }
                // One measure per track and master bar, in order, so track.measures[l] always
                // belongs to song.measureHeaders[l].
                track.measures.push_back (mergeVoices (parts[0], parts[1]));
                at += staves;
            }
        }

        for (auto& track : song.tracks)
            finishTrack (track);
        return true;
    }

    /** One bar of the two voices: each voice's beats where its durations place them (their `start` for now in
        ticks from the bar's start), a beat where both start holding both. */
    static TabMeasure mergeVoices (const TabMeasure* first, const TabMeasure* second)
    {
        // With no first voice the measure starts empty, and the second voice's beats are then all
        // inserted on their own.
        TabMeasure measure;
        if (first != nullptr)
            measure = *first;
        int at = 0;
        for (auto& beat : measure.beats)
        {
            // Starts add up within the bar from 0; finishTrack adds the bar's own start. A
            // negative duration counts as 0, so the starts stay in ascending order, which the
            // merge below needs.
            beat.start = at;
            at += std::max (0, beat.voices[0].duration.ticks());
        }
        if (second == nullptr)
            return measure;
        if (first == nullptr)
            measure.voiceId = second->voiceId;

        at = 0;
        // Both lists are in time order, so `place` only moves forward. With first-voice beats at 0
        // and 960 and second-voice beats at 0 and 480, the one at 0 joins the first beat and the
        // one at 480 is inserted between the two.
        size_t place = 0;
        for (const auto& beat : second->beats)
        {
            while (place < measure.beats.size() && measure.beats[place].start < at)
                ++place;
            // The file's second voice was read into slot 0 of its beat and is moved to slot 1
            // here.
            TabVoice voice = beat.voices[0];
            voice.index = 1;
            voice.hasBeat = true;
            // Sharing a beat needs the exact same start, a real first voice and a free second
            // slot, so no voice is overwritten. Only the voice joins: text, whammy bar and the
            // other marks stay those of the first voice's beat.
            if (place < measure.beats.size() && measure.beats[place].start == at && measure.beats[place].voices[0].hasBeat
                && ! measure.beats[place].voices[1].hasBeat)
            {
                measure.beats[place].voices[1] = std::move (voice);
            }
            else
            {
                // Only the second voice starts here: the beat keeps its own marks, its notes go to voice 1.
                TabBeat own = beat;
                own.voices[1] = std::move (voice);
                own.voices[0] = {};
                // Marks a beat that only the second voice starts; finishTrack gives such a beat no
                // width.
                own.voices[0].hasBeat = false;
                own.start = at;
                summariseBeat (own);
                // Inserted before the first beat that does not start earlier, which keeps the
                // starts in order.
                measure.beats.insert (measure.beats.begin() + (std::ptrdiff_t) place, std::move (own));
            }
            at += std::max (0, beat.voices[0].duration.ticks());
        }
        return measure;
    }

    // Gives the measures their headers, absolute starts, layout positions, string numbers and
    // ties, then cuts down the string list. For a grand-staff track only the strings are cut.
    void finishTrack (TabTrack& track)
    {
        const int fileStrings = (int) track.strings.size();
        if (! track.grandStaff)
        {
            // The file index is subtracted from this. With four strings, index 0 becomes string 4
            // and index 3 string 1. With six, top is 5: indexes 1 to 4 become strings 4 to 1, and
            // the two outer strings fall outside the range.
            const int top = fileStrings == 6 ? 5 : fileStrings;
            int b = 8;
            // The note a tie continues lies on the same string in the same voice: one remembered origin per
            // string of each voice.
            struct TieOrigin
            {
                int measure = 0, beat = 0;
                bool letRing = false;
            };
            TieOrigin origins[2][5];
            for (int l = 0; l < (int) track.measures.size(); ++l)
            {
                auto& measure = track.measures[(size_t) l];
                measure.header = song.measureHeaders[(size_t) l];
                // Turns the start within the bar, set by mergeVoices, into one within the song.
                // The sum is taken in 64 bits and limited as in applyStarts.
                for (auto& beat : measure.beats)
                    beat.start = (int) juce::jlimit<juce::int64> (0, std::numeric_limits<int>::max() / 2,
                                                                  (juce::int64) measure.header.start + beat.start);
                finishMeasure (measure);

                // b is the running left edge of the bars and e the position inside the current
                // one. A plain first bar sits at 8; b moves to 11, then 20 for the time signature
                // and the fixed 20 put its first beat at 51.
                measure.layoutX = b;
                const auto& header = measure.header;
                if (l == 0 || header.repeatOpen)
                    b += 3;
                int e = header.repeatOpen ? b + 5 : b;
                const auto* previous = l > 0 ? &track.measures[(size_t) l - 1].header : nullptr;
                // The time signature takes room only where it is shown: in the first bar and where
                // it differs from the bar before. The l == 0 test must come first, as `previous`
                // is null there.
                if (l == 0 || previous->timeSignature.numerator != header.timeSignature.numerator
                    || previous->timeSignature.denominator.value != header.timeSignature.denominator.value)
                    e += 20;
                e += 20;

                for (int m = 0; m < (int) measure.beats.size(); ++m)
                {
                    auto& beat = measure.beats[(size_t) m];
                    beat.layoutX = e;
                    // The layout is the first voice's: a beat only the second voice starts takes no room.
                    if (beat.voices[0].hasBeat)
                    {
                        e += beatLayoutWidth (beat.voices[0].duration.ticks());
                        addBeatEffectWidth (beat, e);
                    }

                    for (int v = 0; v < 2; ++v)
                    {
                        auto& noteList = beat.voices[(size_t) v].notes;
                        // Notes can be erased on the way, so the iterator is advanced by hand:
                        // erase returns the next note, and the other path steps at the end.
                        for (auto it = noteList.begin(); it != noteList.end();)
                        {
                            // Kept apart because it->string is overwritten further down, while
                            // both the trill and the new string number are worked out from the
                            // file's index.
                            const int fileIndex = it->string;
                            if (it->effect.trill && trillPitchNotes.count (it->noteId) != 0)
                            {
                                // With trill pitch 47 on a string whose open pitch is 45, the
                                // trill fret is 2. An unknown open pitch falls back to the note's
                                // own fret. Each measure has its own copy of the note, so the
                                // pitch is converted once per copy.
                                const int open = openPitch (track, fileIndex);
                                it->effect.trillFret = open >= 0 ? (int) juce::jlimit<juce::int64> (-1000, 1000, (juce::int64) it->effect.trillFret - open)
                                                                 : it->fret;
                            }
                            // The file's string index is any int: the difference is taken wide.
                            const auto string = (juce::int64) top - fileIndex;
                            // Only strings 1 to 4 are kept; notes on others are removed. This also
                            // guards the index into origins, where slot 0 stays unused.
                            if (string < 1 || string > 4)
                            {
                                it = noteList.erase (it);
                                continue;
                            }
                            it->string = (int) string;
                            auto& origin = origins[v][it->string];
                            // A tied note must read the origin before it may become the origin
                            // itself. In a chain it thus points to the note just before it, and
                            // let-ring is handed on from note to note.
                            if (it->tied)
                            {
                                it->tiedMeasure = origin.measure;
                                it->tiedBeat = origin.beat;
                                if (origin.letRing)
                                    it->effect.letRing = true;
                            }
                            // Stored as indexes of measure and beat, so beats must not be added,
                            // removed or reordered once the ties are set.
                            if (it->continuedByTie)
                                origin = { l, m, it->effect.letRing };
                            ++it;
                        }
                    }
                }
                // The closing repeat sign takes 8 after the last beat, and the next bar starts
                // behind it.
                b = e + (header.repeatClose > 0 ? 8 : 0);
            }
            const bool closes = ! track.measures.empty() && track.measures.back().header.repeatClose > 0;
            track.layoutWidth = b + (closes ? 8 : 11);
        }

        // Must come after the notes are done, since openPitch and the string numbers depend on the
        // full tuning. The last entry, the first pitch of the file's list, goes; with six strings
        // the first entry goes too, matching the notes dropped above.
        if (fileStrings >= 5)
        {
            track.strings.pop_back();
            if (fileStrings == 6)
                track.strings.erase (track.strings.begin());
            // Numbers run from 1 again after the removal, so a note's string number finds the
            // right entry.
            for (size_t i = 0; i < track.strings.size(); ++i)
                track.strings[i].number = (int) i + 1;
        }
    }
};
} // namespace

// Returns null with the reason in `error` when there is nothing to parse or the parser refuses the
// bytes. The size and depth limits are passed to the parser and so apply before any part of the
// score is read.
std::unique_ptr<juce::XmlElement> parseBounded (const void* data, size_t size, juce::String& error)
{
    if (data == nullptr || size == 0)
    {
        error = "the score is empty";
        return nullptr;
    }
    auto reading = zev::platform::parseXmlBytes (data, size, { (juce::int64) maxScoreBytes, maxDepth });
    if (! reading)
        error = "the score is refused: " + reading.error;
    return std::move (reading.document);
}

bool readScore (const juce::XmlElement& root, Flavour flavour, bool bassMode, TabSong& song, juce::String& error)
{
    // A fresh Reader for each call, since its tables and budget serve one document. `root` is only
    // needed during the call. On false the song may be partly filled and should be thrown away.
    return Reader (flavour, bassMode, song, error).read (root);
}

bool readScore (const void* data, size_t size, Flavour flavour, bool bassMode, TabSong& song, juce::String& error)
{
    const auto root = parseBounded (data, size, error);
    // If parsing fails, `error` already holds its reason and the song is left untouched.
    return root != nullptr && readScore (*root, flavour, bassMode, song, error);
}
} // namespace KQScoreXml
