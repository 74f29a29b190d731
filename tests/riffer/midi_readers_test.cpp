// Our MIDI export read back by two readers that are not ours (mido, and @tonejs/midi under node): both must find
// the notes of our sequence (pitch, start tick, length, velocity) and the riff's tempo. `./zev setup` installs
// them; the test skips a reader that is missing.
#include "riffer/ZUNRiffer.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace
{
// Runs a command and returns its output as lines. A command that cannot start, fails or prints
// only white space gives an empty list, so the caller has one case to test for.
juce::StringArray runReader (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return {};
    // The output is read to its end before the wait: a process whose pipe is full would block and
    // never finish.
    const auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish (30000);
    if (process.getExitCode() != 0)
        return {};
    // Trimming drops the final line break, which would otherwise add an empty last line and spoil
    // the comparison.
    return juce::StringArray::fromLines (text.trim());
}

bool succeeds (const juce::StringArray& command)
{
    juce::ChildProcess process;
    return process.start (command) && process.waitForProcessToFinish (30000) && process.getExitCode() == 0;
}

// One outside reader: the interpreter, the script it runs, and the name used in messages and to
// choose how its presence is checked.
struct Reader
{
    const char* name;
    juce::File program, script;
};
} // namespace

TEST (MidiExportReaders, TwoIndependentReadersFindOurNotesAndTempo)
{
    ZUNRiffer riffer;
    riffer.setGeneratorHeld (true);
    riffer.setTimeSignature (6, 8);
    riffer.getContent().setMeasureCount (2);
    riffer.contentChanged();
    riffer.getPlayer().clock.updateTempo (90.0f);
    const struct { int string, fret, begin, end, velocity, articulation; } notes[] = {
        { 0, 0, 0, 240, 100, 0 }, { 1, 2, 240, 480, 64, 3 }, { 2, 5, 480, 1200, 127, 1 }, { 3, 7, 1440, 2000, 30, 2 },
        { 0, 3, 2100, 2150, 90, 0 },
    };
    for (const auto& n : notes)
    {
        // The end and the articulation are set on the finished note, so its messages are built
        // after them and before the note is added.
        auto note = riffer.makeToneNote (n.begin, n.velocity, n.string, n.fret);
        note->end = n.end;
        note->articulation = n.articulation;
        note->buildMidiMessages();
        ASSERT_TRUE (riffer.getContent().addNote (note));
    }
    riffer.servePart (RiffPart::everything);
    auto& sequence = riffer.getPlayer();

    // What our own sequence says: every note pair but the string key switches, as the export writes it.
    juce::StringArray expected { "bpm 90.000" };
    {
        std::vector<KQExportEvent> events;
        sequence.collectEvents (events);
        std::vector<std::tuple<int, int, int, int>> found;   // start, pitch, length, velocity
        // Start tick and velocity of the notes still open, by pitch. A note-off closes the oldest
        // start of its pitch, so repeated notes pair up in the order they began.
        std::map<int, std::vector<std::pair<int, int>>> held;
        for (const auto& e : events)
        {
            const auto& m = e.message;
            // Keys 100 to 103 are the string key switches. The export below is written without
            // them, so they must not be expected either.
            if (! m.isNoteOnOrOff() || (m.getNoteNumber() >= 100 && m.getNoteNumber() <= 103))
                continue;
            const int tick = (int) std::lround (m.getTimeStamp());
            if (m.isNoteOn())
                held[m.getNoteNumber()].push_back ({ tick, m.getVelocity() });
            else if (auto& starts = held[m.getNoteNumber()]; ! starts.empty())
            {
                found.push_back ({ starts.front().first, m.getNoteNumber(), tick - starts.front().first, starts.front().second });
                starts.erase (starts.begin());
            }
        }
        // Pairs are found in the order of their ends, while the comparison is of text, line by
        // line; sorting by start and then pitch gives a fixed order.
        std::sort (found.begin(), found.end(), [] (const auto& a, const auto& b)
                   { return std::get<0> (a) != std::get<0> (b) ? std::get<0> (a) < std::get<0> (b) : std::get<1> (a) < std::get<1> (b); });
        for (const auto& [start, pitch, length, velocity] : found)
            expected.add (juce::String (pitch) + " " + juce::String (start) + " " + juce::String (length) + " " + juce::String (velocity));
    }
    // The tempo line and the five notes make six, so more than six means that at least one key
    // switch is among them.
    ASSERT_GT (expected.size(), 6) << "the notes and their key switches";

    const auto file = juce::File::createTempFile (".mid");
    ASSERT_TRUE (sequence.writeMidiFile (file, false, false, {}));

    const juce::File source (ZEV_SOURCE_DIR);
    const Reader readers[] = {
        { "mido", juce::File ("/usr/bin/python3"), source.getChildFile ("tools/midi/read_notes_mido.py") },
        { "@tonejs/midi", juce::File ("/usr/bin/node"), source.getChildFile ("tools/midi/readers/read_notes.js") },
    };
    int ran = 0;
    for (const auto& r : readers)
    {
        SCOPED_TRACE (r.name);
        const bool tone = juce::String (r.name) == "@tonejs/midi";
        // The interpreter alone is not enough: the node package is looked for as a directory, and
        // the Python one by a trial import.
        const bool present = r.program.existsAsFile()
            && (tone ? source.getChildFile ("tools/midi/readers/node_modules/@tonejs/midi").isDirectory()
                     : succeeds ({ r.program.getFullPathName(), "-c", "import mido" }));
        if (! present)
            continue;
        const auto lines = runReader ({ r.program.getFullPathName(), r.script.getFullPathName(), file.getFullPathName() });
        // A reader that is installed but returns nothing is a failure, not a reason to skip.
        if (lines.isEmpty())
        {
            ADD_FAILURE() << r.name << " read nothing";
            continue;
        }
        EXPECT_EQ (lines.joinIntoString ("\n"), expected.joinIntoString ("\n"));
        ++ran;
    }
    // Deleted before the skip, which returns from the test at once.
    file.deleteFile();
    if (ran == 0)
        GTEST_SKIP() << "neither reader is installed (./zev setup installs both)";
}
