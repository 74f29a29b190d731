/*
 * Builds a short bass tune as an XML score in memory, packs it into a zip container and saves that
 * to disk. A constant table gives the pitch, rhythm and dynamic of each beat, and a small search
 * turns the pitch into a string and fret. The score builder writes these as flat lists of elements
 * that refer to one another by id. The container builder calls the score builder and the file
 * writer calls the container builder, so a caller needs only the stage it wants. The stages share
 * nothing but the constant tables.
 */
#include "tools/tabgen/DefaultTab.h"

#include <vector>

namespace zev::tabgen
{
namespace
{
// Four strings tuned E1 A1 D2 G2, listed lowest first as the score document lists them.
constexpr int kTuning[] = { 28, 33, 38, 43 };
constexpr int kTempo = 96;

// One beat holding exactly one note; there is no way to write a rest. String and fret are not
// stored but worked out from the pitch by placePitch.
struct Step
{
    // MIDI note number, on the same scale as kTuning.
    int pitch;
    int rhythm; // index into kRhythms
    const char* dynamic;
};

// The position here is also the rhythm's id in the document, so reordering the entries changes the
// length of the steps that use them.
constexpr const char* kRhythms[] = { "Quarter", "Half", "Eighth" };

// Eight bars in C: a walking line through C, F and G with a turnaround at the end. Every bar is four
// quarter notes long; the first beat of each bar leans a little harder.
const std::vector<std::vector<Step>>& bassLine()
{
    // The rhythms of a bar have to add up to its 4/4 time, and no code checks it. The fourth bar,
    // for example, has quarter, quarter, eighth, eighth, quarter: 1 + 1 + 0.5 + 0.5 + 1 = 4.
    static const std::vector<std::vector<Step>> bars = {
        { { 36, 0, "F" }, { 40, 0, "MF" }, { 43, 0, "MF" }, { 40, 0, "MP" } },
        { { 41, 0, "F" }, { 45, 0, "MF" }, { 43, 0, "MF" }, { 41, 0, "MP" } },
        { { 36, 0, "F" }, { 38, 0, "MF" }, { 40, 0, "MF" }, { 43, 0, "MF" } },
        { { 45, 0, "F" }, { 43, 0, "MF" }, { 42, 2, "MF" }, { 41, 2, "MP" }, { 40, 0, "MF" } },
        { { 43, 0, "F" }, { 47, 0, "MF" }, { 38, 0, "MF" }, { 41, 0, "MF" } },
        { { 41, 0, "F" }, { 40, 0, "MF" }, { 38, 0, "MF" }, { 37, 0, "MP" } },
        { { 36, 0, "F" }, { 43, 0, "MF" }, { 40, 0, "MF" }, { 38, 0, "MF" } },
        { { 36, 1, "F" }, { 31, 0, "MF" }, { 35, 0, "MF" } },
    };
    return bars;
}

/** The string (index into kTuning, lowest first) and fret a pitch is played at: the highest string that
    reaches it, so the line stays near the nut. */
std::pair<int, int> placePitch (int pitch)
{
    // The strings lie five semitones apart, so frets 0 to 4 cover each pitch from 28 to 47 exactly
    // once. Pitch 40 is below string 3 (43) and lands on string 2 at fret 40 - 38 = 2.
    for (int s = (int) std::size (kTuning) - 1; s >= 0; --s)
        if (pitch >= kTuning[s] && pitch - kTuning[s] <= 4)
            return { s, pitch - kTuning[s] };
    // Reached only by pitches outside 28 to 47: 48 would give fret 20 on the lowest string, and 27
    // a negative fret. The bass line stays within 31 to 47.
    return { 0, pitch - kTuning[0] };
}

// The parent owns the new child, so the returned pointer is good only as long as the tree lives.
juce::XmlElement* addText (juce::XmlElement& parent, const char* tag, const juce::String& text)
{
    auto* child = parent.createNewChildElement (tag);
    child->addTextElement (text);
    return child;
}

// Returns the property still without a value, because the tag of the value differs: Pitches, Fret,
// Number or String.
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

// The links run from master bar to bar, voice, beat, and from there to rhythm and note. Since each
// bar has one voice and each beat one note, the bar index serves as bar and voice id, and the beat
// id as note id.
juce::String makeDefaultScore()
{
    juce::XmlElement root ("GPIF");
    addText (root, "GPVersion", "7");

    auto* score = root.createNewChildElement ("Score");
    addText (*score, "Title", "Acoustic Bass Tab");
    addText (*score, "SubTitle", "A walk in C");
    addText (*score, "Artist", "Quorl Dariv");
    addText (*score, "Music", "Quorl Dariv");
    addText (*score, "Copyright", "Quorl Dariv");
    addText (*score, "Tabber", "Zev");

    auto* master = root.createNewChildElement ("MasterTrack");
    addText (*master, "Tracks", "0");
    auto* automation = master->createNewChildElement ("Automations")->createNewChildElement ("Automation");
    addText (*automation, "Type", "Tempo");
    addText (*automation, "Linear", "false");
    addText (*automation, "Bar", "0");
    addText (*automation, "Position", "0");
    addText (*automation, "Visible", "true");
    addText (*automation, "Value", juce::String (kTempo) + " 2");

    auto* track = root.createNewChildElement ("Tracks")->createNewChildElement ("Track");
    track->setAttribute ("id", 0);
    addText (*track, "Name", "Acoustic Bass");
    addText (*track, "ShortName", "A.Bass");
    auto* instrument = track->createNewChildElement ("InstrumentSet");
    addText (*instrument, "Name", "Acoustic Bass");
    addText (*instrument, "Type", "acousticBass");
    auto* staffProperties = track->createNewChildElement ("Staves")->createNewChildElement ("Staff")
                                ->createNewChildElement ("Properties");
    addText (*addProperty (*staffProperties, "Tuning"), "Pitches",
             joinNumbers ({ std::begin (kTuning), std::end (kTuning) }));
    addText (*addProperty (*staffProperties, "CapoFret"), "Fret", "0");
    addText (*addProperty (*staffProperties, "FretCount"), "Number", "20");

    // Creating the six lists first fixes their order in the document, while the loop below adds to
    // several of them in turn.
    auto* masterBars = root.createNewChildElement ("MasterBars");
    auto* bars = root.createNewChildElement ("Bars");
    auto* voices = root.createNewChildElement ("Voices");
    auto* beats = root.createNewChildElement ("Beats");
    auto* notes = root.createNewChildElement ("Notes");
    auto* rhythms = root.createNewChildElement ("Rhythms");

    // Runs on across the bars, since beats of all bars share one list and need distinct ids. The
    // first three bars take 0 to 11, the fourth 12 to 16.
    int beatId = 0;
    const auto& line = bassLine();
    for (int b = 0; b < (int) line.size(); ++b)
    {
        auto* masterBar = masterBars->createNewChildElement ("MasterBar");
        addText (*masterBar, "Time", "4/4");
        addText (*masterBar, "Bars", juce::String (b));
        if (b == 0)
            addText (*masterBar->createNewChildElement ("Section"), "Text", "Walk");

        auto* bar = bars->createNewChildElement ("Bar");
        bar->setAttribute ("id", b);
        addText (*bar, "Clef", "F4");
        // A bar has four voice slots and -1 marks an unused one, so bar 3 gets "3 -1 -1 -1".
        addText (*bar, "Voices", juce::String (b) + " -1 -1 -1");

        std::vector<int> beatIds;
        for (const auto& step : line[(size_t) b])
        {
            beatIds.push_back (beatId);
            auto* beat = beats->createNewChildElement ("Beat");
            beat->setAttribute ("id", beatId);
            addText (*beat, "Dynamic", step.dynamic);
            beat->createNewChildElement ("Rhythm")->setAttribute ("ref", step.rhythm);
            addText (*beat, "Notes", juce::String (beatId));

            const auto [string, fret] = placePitch (step.pitch);
            auto* note = notes->createNewChildElement ("Note");
            note->setAttribute ("id", beatId);
            auto* noteProperties = note->createNewChildElement ("Properties");
            addText (*addProperty (*noteProperties, "String"), "String", juce::String (string));
            addText (*addProperty (*noteProperties, "Fret"), "Fret", juce::String (fret));
            // Has to agree with string and fret. Pitch 36 is placed on string 1 at fret 3, and 33
            // + 3 is 36 again.
            addText (*addProperty (*noteProperties, "Midi"), "Number", juce::String (step.pitch));
            ++beatId;
        }
        auto* voice = voices->createNewChildElement ("Voice");
        voice->setAttribute ("id", b);
        addText (*voice, "Beats", joinNumbers (beatIds));
    }

    for (int r = 0; r < (int) std::size (kRhythms); ++r)
    {
        auto* rhythm = rhythms->createNewChildElement ("Rhythm");
        rhythm->setAttribute ("id", r);
        addText (*rhythm, "NoteValue", kRhythms[r]);
    }
    return root.toString();
}

juce::MemoryBlock makeDefaultTab()
{
    const auto text = makeDefaultScore();
    // Points into the characters of text, which therefore has to stay alive as a named variable.
    const auto score = text.toUTF8();
    juce::ZipFile::Builder builder;
    // A fixed time keeps the file the same from build to build.
    const juce::Time stamp (2026, 0, 1, 0, 0, 0, 0, false);
    builder.addEntry (new juce::MemoryInputStream ("7.0", 3, true), 9, "VERSION", stamp);
    // sizeInBytes counts the terminating zero, which must not end up in the entry. The stream
    // keeps its own copy of the bytes, and the builder takes ownership of the stream.
    builder.addEntry (new juce::MemoryInputStream (score.getAddress(), score.sizeInBytes() - 1, true), 9,
                      "Content/score.gpif", stamp);
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

bool writeDefaultTab (const juce::File& target)
{
    const auto tab = makeDefaultTab();
    juce::TemporaryFile temporary (target);
    // The target is replaced only after the whole container was written to the temporary file, so
    // a failed write leaves an existing tab as it was.
    return temporary.getFile().replaceWithData (tab.getData(), tab.getSize()) && temporary.overwriteTargetFileWithTemporary();
}
} // namespace zev::tabgen
