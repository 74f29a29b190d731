/*
 * Builds a six-bar demonstration score in memory, with a repeat, two endings, tempo changes, a
 * second voice and a jump, then zips it and saves it. The notes are constants given by string and
 * fret, and the elements for repeats and jumps are kept as XML text beside them. The score builder
 * writes each voice first and then the bar that refers to it by id. The container builder calls
 * the score builder, and the file writer calls the container builder.
 */
#include "tools/tabgen/DemoTab.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace zev::tabgen
{
namespace
{
// Four strings tuned E1 A1 D2 G2, listed lowest first as the score document lists them.
constexpr int kTuning[] = { 28, 33, 38, 43 };

// A rhythm's index here becomes its id in the document, and detached relies on index 2 being the
// eighth.
constexpr const char* kRhythms[] = { "Quarter", "Half", "Eighth" };

// One beat, either a single note or a rest. The place on the neck is given directly and the pitch
// follows from it; for a rest the string is ignored.
struct Note
{
    int string; // index into kTuning
    int fret;   // -1: a rest
    int rhythm; // index into kRhythms
};

// When the second voice has beats, it fills the bar on its own, rests included, just as the first
// does.
struct Bar
{
    std::vector<Note> first, second; // the voices; the second voice often has no beats
    // XML text that may hold several elements side by side, or nothing.
    juce::String extra;              // the master bar's repeat, ending and direction elements
};

/** Four notes a bar, each an eighth followed by an eighth rest: every note starts out of silence. */
std::vector<Note> detached (std::initializer_list<std::pair<int, int>> notes)
{
    std::vector<Note> out;
    for (const auto& [string, fret] : notes)
    {
        // The pair { 1, 10 } becomes an eighth at fret 10 of string 1, followed by an eighth rest.
        // Four pairs make eight eighths, a full 4/4 bar.
        out.push_back ({ string, fret, 2 });
        out.push_back ({ 0, -1, 2 });
    }
    return out;
}

// A line in G: the repeated opening, its two endings, a bar that speeds up half-way, a bar where a second
// voice answers the first in its rests, and a slower last bar that sends the song back to its top
// (D.C. al Fine).
const std::vector<Bar>& demoBars()
{
    // The order matters twice: repeats and endings work by position, and kTempi names bars by
    // index from 0. In bar 4 the first voice sounds on the first and third quarter, and the second
    // voice on the second and fourth. Both add up to four quarters.
    static const std::vector<Bar> bars = {
        { detached ({ { 1, 10 }, { 1, 5 }, { 2, 5 }, { 2, 7 } }), {}, "<Repeat start=\"true\" end=\"false\" count=\"0\"/>" },
        { detached ({ { 3, 4 }, { 2, 7 }, { 2, 5 }, { 1, 7 } }), {},
          "<Repeat start=\"false\" end=\"true\" count=\"2\"/><AlternateEndings>1</AlternateEndings>" },
        { { { 3, 0, 2 }, { 0, -1, 2 }, { 2, 5, 2 }, { 0, -1, 2 }, { 1, 5, 0 }, { 0, -1, 0 } }, {},
          "<AlternateEndings>2</AlternateEndings><Directions><Target>Fine</Target></Directions>" },
        { detached ({ { 1, 3 }, { 1, 5 }, { 1, 7 }, { 2, 3 } }), {}, {} },
        { { { 1, 0, 2 }, { 0, -1, 2 }, { 0, -1, 0 }, { 1, 3, 2 }, { 0, -1, 2 }, { 0, -1, 0 } },
          { { 0, -1, 0 }, { 3, 5, 2 }, { 0, -1, 2 }, { 0, -1, 0 }, { 3, 2, 2 }, { 0, -1, 2 } }, {} },
        { detached ({ { 2, 2 }, { 2, 0 }, { 1, 2 }, { 1, 0 } }), {}, "<Directions><Jump>DaCapoAlFine</Jump></Directions>" },
    };
    return bars;
}

/** Tempo automations: (bar, position in the bar, BPM). */
constexpr struct { int bar; const char* position; int tempo; } kTempi[] = {
    { 0, "0", 100 }, { 3, "0.5", 126 }, { 5, "0", 88 },
};

juce::XmlElement* addText (juce::XmlElement& parent, const char* tag, const juce::String& text)
{
    auto* child = parent.createNewChildElement (tag);
    child->addTextElement (text);
    return child;
}

// The caller adds the value under the returned element, as its tag varies with the property.
juce::XmlElement* addProperty (juce::XmlElement& properties, const char* name)
{
    auto* property = properties.createNewChildElement ("Property");
    property->setAttribute ("name", name);
    return property;
}

juce::String joinNumbers (const std::vector<int>& values)
{
    juce::StringArray parts;
    for (const int v : values)
        parts.add (juce::String (v));
    return parts.joinIntoString (" ");
}
} // namespace

// Master bars and bars share the bar index as their link. Voices need a count of their own,
// because a bar may write one or two of them.
juce::String makeDemoScore()
{
    juce::XmlElement root ("GPIF");
    addText (root, "GPVersion", "7");

    auto* score = root.createNewChildElement ("Score");
    addText (*score, "Title", "Tab Demo");
    addText (*score, "SubTitle", "Repeats, endings, tempo changes and two voices");
    addText (*score, "Artist", "Quorl Dariv");
    addText (*score, "Tabber", "Zev");

    auto* master = root.createNewChildElement ("MasterTrack");
    addText (*master, "Tracks", "0");
    auto* automations = master->createNewChildElement ("Automations");
    // Bars count from 0 and the position is a fraction of the bar, so { 3, "0.5", 126 } changes
    // the tempo half-way through the fourth bar.
    for (const auto& t : kTempi)
    {
        auto* automation = automations->createNewChildElement ("Automation");
        addText (*automation, "Type", "Tempo");
        addText (*automation, "Linear", "false");
        addText (*automation, "Bar", juce::String (t.bar));
        addText (*automation, "Position", t.position);
        addText (*automation, "Visible", "true");
        addText (*automation, "Value", juce::String (t.tempo) + " 2");
    }

    auto* track = root.createNewChildElement ("Tracks")->createNewChildElement ("Track");
    track->setAttribute ("id", 0);
    addText (*track, "Name", "Electric Bass");
    addText (*track, "ShortName", "E.Bass");
    auto* instrument = track->createNewChildElement ("InstrumentSet");
    addText (*instrument, "Name", "Electric Bass");
    addText (*instrument, "Type", "electricBass");
    auto* staffProperties = track->createNewChildElement ("Staves")->createNewChildElement ("Staff")
                                ->createNewChildElement ("Properties");
    addText (*addProperty (*staffProperties, "Tuning"), "Pitches",
             joinNumbers ({ std::begin (kTuning), std::end (kTuning) }));
    addText (*addProperty (*staffProperties, "CapoFret"), "Fret", "0");
    addText (*addProperty (*staffProperties, "FretCount"), "Number", "20");

    // The lists are made before they are filled, so their order in the document does not depend on
    // the order in which the loop adds elements.
    auto* masterBars = root.createNewChildElement ("MasterBars");
    auto* bars = root.createNewChildElement ("Bars");
    auto* voices = root.createNewChildElement ("Voices");
    auto* beats = root.createNewChildElement ("Beats");
    auto* notes = root.createNewChildElement ("Notes");
    auto* rhythms = root.createNewChildElement ("Rhythms");

    // Both counters live outside the lambda, so ids stay unique over all voices and bars.
    int beatId = 0, voiceId = 0;
    // Appends one voice with its beats and notes to the lists and returns the voice's id for the
    // bar to refer to.
    const auto addVoice = [&] (const std::vector<Note>& line)
    {
        std::vector<int> ids;
        for (const auto& n : line)
        {
            ids.push_back (beatId);
            auto* beat = beats->createNewChildElement ("Beat");
            beat->setAttribute ("id", beatId);
            addText (*beat, "Dynamic", "MF");
            beat->createNewChildElement ("Rhythm")->setAttribute ("ref", n.rhythm);
            // A rest is a beat without a Notes element. Its id is already in the voice's list, so
            // the counter has to move on before the continue, or the next beat would get the same
            // id. Note ids have gaps for this reason: the first bar has beats 0 to 7 but notes 0,
            // 2, 4 and 6.
            if (n.fret < 0)
            {
                ++beatId;
                continue;
            }
            addText (*beat, "Notes", juce::String (beatId));
            auto* note = notes->createNewChildElement ("Note");
            note->setAttribute ("id", beatId);
            auto* noteProperties = note->createNewChildElement ("Properties");
            addText (*addProperty (*noteProperties, "String"), "String", juce::String (n.string));
            addText (*addProperty (*noteProperties, "Fret"), "Fret", juce::String (n.fret));
            // The open string's pitch plus the fret: { 1, 10 } gives 33 + 10 = 43. The string
            // indexes kTuning, so the table may use only 0 to 3.
            addText (*addProperty (*noteProperties, "Midi"), "Number", juce::String (kTuning[n.string] + n.fret));
            ++beatId;
        }
        auto* voice = voices->createNewChildElement ("Voice");
        voice->setAttribute ("id", voiceId);
        addText (*voice, "Beats", joinNumbers (ids));
        return voiceId++;
    };

    const auto& line = demoBars();
    for (int b = 0; b < (int) line.size(); ++b)
    {
        const auto& content = line[(size_t) b];
        auto* masterBar = masterBars->createNewChildElement ("MasterBar");
        addText (*masterBar, "Time", "4/4");
        addText (*masterBar, "Bars", juce::String (b));
        // The wrapper element is needed because an XML document has a single root, while extra may
        // hold two siblings, such as a Repeat and an AlternateEndings. The children are copied
        // because the parsed tree deletes its own when it goes out of scope.
        if (content.extra.isNotEmpty())
            if (auto parsed = juce::parseXML ("<x>" + content.extra + "</x>"))
                for (auto* child : parsed->getChildIterator())
                    masterBar->addChildElement (new juce::XmlElement (*child));

        const int first = addVoice (content.first);
        // An empty second voice is not written at all; its slot gets the -1 of an unused voice.
        const int second = content.second.empty() ? -1 : addVoice (content.second);
        auto* bar = bars->createNewChildElement ("Bar");
        bar->setAttribute ("id", b);
        addText (*bar, "Clef", "F4");
        // Bar 4 has two voices and gets "4 5 -1 -1", so bar 5 goes on with "6 -1 -1 -1".
        addText (*bar, "Voices", juce::String (first) + " " + juce::String (second) + " -1 -1");
    }

    for (int r = 0; r < (int) std::size (kRhythms); ++r)
    {
        auto* rhythm = rhythms->createNewChildElement ("Rhythm");
        rhythm->setAttribute ("id", r);
        addText (*rhythm, "NoteValue", kRhythms[r]);
    }
    return root.toString();
}

juce::MemoryBlock makeDemoTab()
{
    const auto text = makeDemoScore();
    // Only a pointer into text, so text has to outlive the copy made for the zip entry.
    const auto score = text.toUTF8();
    juce::ZipFile::Builder builder;
    // A fixed time keeps the file the same from build to build.
    const juce::Time stamp (2026, 0, 1, 0, 0, 0, 0, false);
    builder.addEntry (new juce::MemoryInputStream ("7.0", 3, true), 9, "VERSION", stamp);
    // One byte less than sizeInBytes, which includes the terminating zero. Passing true makes the
    // stream copy the data, so the entry does not depend on these locals.
    builder.addEntry (new juce::MemoryInputStream (score.getAddress(), score.sizeInBytes() - 1, true), 9,
                      "Content/score.gpif", stamp);
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

bool writeDemoTab (const juce::File& target)
{
    const auto tab = makeDemoTab();
    juce::TemporaryFile temporary (target);
    // The second step runs only if the first succeeded, so an incomplete container never replaces
    // the target.
    return temporary.getFile().replaceWithData (tab.getData(), tab.getSize()) && temporary.overwriteTargetFileWithTemporary();
}
} // namespace zev::tabgen
