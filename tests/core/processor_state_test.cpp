// Hostile states and state files in the processor: a refusal keeps the current state and says why, values
// are limited to their ranges, a riff's name, extension and folder from a state stay what they say, and a
// seeded run of mutated chunks never crashes or hangs. No sample library: only the state is exercised.
#include "core/base/LocalAppInfo.h"
#include "core/Zev2AudioProcessor.h"
#include "tests/support/TempHome.h"
#include "tools/fuzz/Mutator.h"

#include <gtest/gtest.h>

#include <set>

#include <sys/stat.h>

namespace
{
// Gives the processor states as a host chunk, a file or an XML tree, then reads back its
// parameters, its riff and the text of its last refusal. binaryText wraps any text as a chunk, so
// hand-written XML takes the same way in as a host's saved state. Each test has a fixture with its
// own processor, whose loading thread is waited for before the test begins. Within a test that
// processor is kept from state to state, so a later state meets what the earlier ones left.
juce::MemoryBlock binaryText (const juce::String& text)
{
    juce::MemoryBlock chunk;
    juce::MemoryOutputStream out (chunk, false);
    // The layout JUCE's copyXmlToBinary writes: a marker, the length in UTF-8 bytes without the
    // closing zero, the text, then the zero. "<PROPERTIES/>" has 13 bytes and makes a chunk of 4 +
    // 4 + 13 + 1 = 22.
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    // The stream grows its block ahead of need; flushing trims it to the bytes written, so that
    // getSize() gives the chunk's true length.
    out.flush();
    return chunk;
}

class ProcessorState : public ::testing::Test
{
protected:
    // Members are built in the order they are declared, so the temporary home is in place before
    // the processor is constructed. Keep p last.
    zev::test::TempHome home;
    juce::File folder = zev::test::makeUniqueTempFolder ("zev-procstate-");
    std::unique_ptr<Zev2AudioProcessor> p = std::make_unique<Zev2AudioProcessor>();

    void SetUp() override { p->waitForLoadingThread(); }
    void TearDown() override
    {
        // The processor goes first, while the folder its test may have pointed it to still exists.
        p.reset();
        folder.deleteRecursively();
    }

    int index (const char* id) { return p->getParameterList().indexOfId (id); }
    float value (const char* id) { return p->getParameterList().getParameterValue (index (id)); }

    void setState (const juce::String& text)
    {
        const auto chunk = binaryText (text);
        p->setStateInformation (chunk.getData(), (int) chunk.getSize());
    }
};
} // namespace

TEST_F (ProcessorState, ARefusedStateKeepsTheCurrentOneAndSaysWhy)
{
    p->setParameterNotifyingHost (index ("M-Master Vol"), 1.5f, true);
    juce::MemoryBlock before;
    p->getStateInformation (before);

    juce::String deep ("<ZUN_STATE>");
    // Well-formed XML, 30000 elements deep, so its depth is the one ground for refusing it.
    deep << juce::String::repeatedString ("<a>", 30000) << juce::String::repeatedString ("</a>", 30000) << "</ZUN_STATE>";
    const auto pipe = folder.getChildFile ("pipe.zevstate");
    // Opening a pipe to read blocks until a writer comes, and none does here: a loader that opened
    // the file before checking its kind would hang the test.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto deepFile = folder.getChildFile ("deep.zevstate");
    ASSERT_TRUE (deepFile.replaceWithText (deep));
    const auto otherRoot = folder.getChildFile ("other.zevstate");
    ASSERT_TRUE (otherRoot.replaceWithText ("<PROPERTIES/>"));

    setState (deep);
    EXPECT_TRUE (p->getLastStateError().contains ("host's state was not loaded")) << p->getLastStateError();
    EXPECT_TRUE (p->getLastStateError().contains ("deeper")) << p->getLastStateError();
    setState ("<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/passwd\">]><ZUN_STATE Name=\"&e;\"/>");
    EXPECT_TRUE (p->getLastStateError().contains ("document type")) << p->getLastStateError();

    const struct
    {
        juce::File file;
        // A word the refusal must contain. As each file has its own, a message left over from the
        // file before does not pass.
        const char* reason;
    } files[] = { { pipe, "regular" }, { deepFile, "deeper" }, { otherRoot, "root" }, { folder.getChildFile ("none"), "exist" } };
    for (const auto& f : files)
    {
        EXPECT_FALSE (p->loadStateFromFile (f.file)) << f.file.getFileName();
        EXPECT_TRUE (p->getLastStateError().contains (f.reason)) << p->getLastStateError();
    }

    juce::MemoryBlock after;
    p->getStateInformation (after);
    EXPECT_EQ (before, after) << "nothing of a refused state is applied";
    EXPECT_FLOAT_EQ (value ("M-Master Vol"), 1.5f);

    p->getStateInformation (after);
    // The processor's own chunk must be accepted, and it has to clear the message the last refused
    // file left.
    p->setStateInformation (after.getData(), (int) after.getSize());
    EXPECT_TRUE (p->getLastStateError().isEmpty()) << "a state that reads clears the refusal";
}

TEST_F (ProcessorState, StoredValuesAreLimitedToTheirRanges)
{
    // Each row gives the text stored and the value to be read back. "words" reads as 0, which lies
    // below the range and is raised to 150, while -37.5 lies within its range and must pass
    // unchanged.
    const struct
    {
        const char* id;
        const char* stored;
        float read;
    } cases[] = {
        { "M-Master Vol", "1e30", 2.0f },        // 0 to 2
        { "M-Mic 1 Vol", "-1e30", 0.0f },
        { "M-Mic 2 Vol", "nan", 0.5f },          // its default
        { "M-Mic 3 Vol", "-inf", 1.0f },
        { "Master Tune", "1e400", 440.0f },      // overflows to infinity
        { "S-Mod Time", "words", 150.0f },       // no number reads as 0, then limited
        { "M-Pan", "-37.5", -37.5f },
    };
    juce::String text ("<ZUN_STATE>");
    for (const auto& c : cases)
        text << "<Parameter Name=\"" << c.id << "\" Value=\"" << c.stored << "\"/>";
    text << "</ZUN_STATE>";
    setState (text);
    // A value out of range is corrected and is no ground for refusing the state: all rows travel
    // in one state, and one bad value must not cost the others.
    ASSERT_TRUE (p->getLastStateError().isEmpty()) << p->getLastStateError();
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (value (c.id), c.read) << c.id << " stored as " << c.stored;
}

TEST_F (ProcessorState, ARiffFromAStateKeepsAPlainNameARiffExtensionAndAFolderOfTheRiffTree)
{
    const juce::File tree (getAppInfo().getRiffFolder());
    const auto inside = tree.getChildFile ("Mine");
    ASSERT_TRUE (inside.createDirectory());
    const auto mine = inside.getFullPathName();
    const auto outside = folder.getFullPathName();
    const auto fallback = tree.getFullPathName();
    // The first three columns go into the state and the last three must come out. Trailing stars
    // are dropped, a name with a slash becomes "Untitled", and an unknown extension becomes
    // ".briff", though ".BRIFF" keeps its case. The row with "/../../.." begins with a folder
    // inside the tree but resolves to two levels above it, so comparing the start of the text
    // would not be enough.
    const struct
    {
        juce::String name, ext, path;
        juce::String wantName, wantExt, wantPath;
    } cases[] = {
        { "Walk*", ".dorev", mine, "Walk", ".dorev", mine },
        { "Walk", ".briff", outside, "Walk", ".briff", fallback },
        { "../../.config/autostart/x", ".desktop", "/no/such/folder", "Untitled", ".briff", fallback },
        { "a/b", ".BRIFF", "relative/folder", "Untitled", ".BRIFF", fallback },
        { "x", ".briff", mine + "/../../..", "x", ".briff", fallback },
        { juce::String::repeatedString ("*", 200000), ".briff", mine, "", ".briff", mine },
    };
    for (const auto& c : cases)
    {
        juce::XmlElement state ("ZUN_STATE");
        auto* riff = state.createNewChildElement ("Riff");
        riff->setAttribute ("Name", c.name);
        riff->setAttribute ("Ext", c.ext);
        riff->setAttribute ("Path", c.path);
        // The tree is applied directly, without a chunk around it. One processor takes every row,
        // so each must fully replace the name, extension and folder of the row before.
        ASSERT_TRUE (p->applyStateTree (state));
        const auto& content = p->getRiffer().getContent();
        EXPECT_EQ (content.name, c.wantName) << c.name.substring (0, 40);
        EXPECT_EQ (content.extension, c.wantExt) << c.ext;
        EXPECT_EQ (content.path, c.wantPath) << c.path;
    }
}

TEST_F (ProcessorState, TheRiffTravelsInTheStateAndBadMetreOrMeasuresAreRefused)
{
    auto& riffer = p->getRiffer();
    riffer.setTimeSignature (6, 8);
    riffer.getContent().measures = 5;
    riffer.getContent().tempo = 90.0f;
    auto note = riffer.makeToneNote (480, 100, 1, 3);
    note->end = 960;
    // Built after the end is moved to 960, so that the messages are made from the note's final
    // length.
    note->buildMidiMessages();
    ASSERT_TRUE (riffer.getContent().addNote (note));

    juce::MemoryBlock chunk;
    p->getStateInformation (chunk);
    // A second processor has never held this riff, so what it shows can only have come from the
    // chunk.
    auto fresh = std::make_unique<Zev2AudioProcessor>();
    fresh->waitForLoadingThread();
    fresh->setStateInformation (chunk.getData(), (int) chunk.getSize());
    const auto& back = fresh->getRiffer().getContent();
    EXPECT_EQ (back.measures, 5);
    EXPECT_EQ (back.numerator, 6);
    EXPECT_EQ (back.denominator, 8);
    // Six eighths of 240 ticks each make 1440, which puts a quarter note at 480 ticks.
    EXPECT_EQ (fresh->getRiffer().getTicksPerMeasure(), 1440);
    EXPECT_EQ (back.tempo, 90.0f);
    // The riff clock plays the restored riff at its own tempo and metre, not at what the clock held before.
    const auto& clock = fresh->getRiffer().getPlayer().clock;
    EXPECT_EQ (clock.tempo.load(), 90.0f);
    EXPECT_EQ (clock.numerator.load(), 6);
    EXPECT_EQ (clock.denominator.load(), 8);
    // The lane number is not the sounding note: the note in lane 43 answers 48 to getMidiNote().
    const auto notes = back.getLane (43).getNotes();
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0]->begin, 480);
    EXPECT_EQ (notes[0]->getMidiNote(), 48);

    // p still holds the 6/8 riff of five measures from above. Reading 4/4 afterwards shows that a
    // bad metre is replaced as a whole: neither the old 6/8 nor the 3 of "3/0" stays. Measures are
    // cut to 256.
    setState ("<ZUN_STATE><Riff Ver=\"2.1\" Measures=\"100000\" Time-Signature=\"3/0\" Tempo=\"99999\"/></ZUN_STATE>");
    const auto& hostile = p->getRiffer().getContent();
    EXPECT_EQ (hostile.measures, 256);
    EXPECT_EQ (hostile.numerator, 4);
    EXPECT_EQ (hostile.denominator, 4);
    EXPECT_LE (hostile.tempo, 400.0f);
}

TEST_F (ProcessorState, MutatedChunksNeverCrashTheProcessor)
{
    // The seed has one or more of each kind of child used here (Riff, Parameter, Control, Layer),
    // so that mutations can reach the reading of each.
    juce::XmlElement seed ("ZUN_STATE");
    seed.setAttribute ("riffMetronomeVel", 90);
    seed.createNewChildElement ("Riff")->setAttribute ("Name", "Walk*");
    for (const char* id : { "M-Master Vol", "S-Mod Time", "Master Tune", "Max Voices" })
    {
        auto* e = seed.createNewChildElement ("Parameter");
        e->setAttribute ("Name", id);
        e->setAttribute ("Value", 1.0);
    }
    auto* control = seed.createNewChildElement ("Control");
    control->setAttribute ("ID", 69);
    control->setAttribute ("Parameter", "Hold Pedal Tog");
    seed.createNewChildElement ("Layer")->setAttribute ("ID", 1);
    juce::MemoryBlock good;
    juce::AudioProcessor::copyXmlToBinary (seed, good);

    zev::test::Mutator mutator (1818);
    const int iterations = zev::test::fuzzIterations ("ZEV_STATE_FUZZ_ITERATIONS", 400);
    for (int i = 0; i < iterations; ++i)
    {
        // Every mutant is made from the good chunk, not from the last mutant, but the processor
        // carries on with whatever the earlier ones left. Whether a chunk is accepted or refused
        // does not matter; the values must hold either way.
        const auto chunk = mutator.mutate (good);
        p->setStateInformation (chunk.getData(), (int) chunk.getSize());
        for (int k = 0; k < ZUNParameterList::kNumParameters; ++k)
        {
            auto* param = p->getParameterList().getParameter (k);
            const float v = p->getParameterList().getParameterValue (k);
            ASSERT_TRUE (std::isfinite (v)) << k;
            // An index may have no parameter, yet its value must still be finite. The range is
            // checked just for stored parameters that are not switches and whose minimum lies
            // below their maximum.
            if (param != nullptr && param->storedInState && param->kind != KQParam::kindBool && param->minimum < param->maximum)
            {
                ASSERT_TRUE (v >= param->minimum && v <= param->maximum) << param->id << " = " << v;
            }
        }
    }
    p->waitForLoadingThread();
}

TEST_F (ProcessorState, ARestoreShowsTheHostEverySwitchAtTheStatesValue)
{
    // A strict validator leaves switches between their two states (0.43 reads as off), takes the state and
    // gives it back: the host must then see each switch at the state's 0 or 1, and hear of it.
    struct Heard final : juce::AudioProcessorParameter::Listener
    {
        // A set, so a switch announced twice still counts once: the test asks whether the host
        // heard, not how often.
        std::set<int> changed;
        void parameterValueChanged (int i, float) override { changed.insert (i); }
        void parameterGestureChanged (int, bool) override {}
    } heard;

    std::vector<juce::AudioProcessorParameter*> switches;
    for (auto* hp : p->getParameters())
        if (auto* own = p->getParameterList().findParameter (hp->getName (256));
            hp->isBoolean() && own != nullptr && own->storedInState)
            switches.push_back (hp);
    // Keeps the loops below from passing on an empty or shrunken list, should the lookup by host
    // name stop matching.
    ASSERT_GE (switches.size(), 23u);

    juce::MemoryBlock state;
    p->getStateInformation (state);
    for (auto* hp : switches)
    {
        // The nudge stays on the switch's own side of 0.5: on becomes 0.5663, off 0.4337. The
        // switch therefore reads the same before and after the restore, and a restore that told
        // the host only of switches that flipped would leave it at 0.5663.
        hp->setValueNotifyingHost (hp->getValue() >= 0.5f ? 0.5663f : 0.4337f);
        // Added after the nudge, so that only the restore is heard.
        hp->addListener (&heard);
    }
    p->setStateInformation (state.getData(), (int) state.getSize());

    for (auto* hp : switches)
    {
        // heard lives on this test's stack and the parameters outlive it, so each listener must
        // come off. The checks below are EXPECT, not ASSERT, so that a failure does not end the
        // loop early.
        hp->removeListener (&heard);
        const auto* own = static_cast<const KQParamBool*> (p->getParameterList().findParameter (hp->getName (256)));
        EXPECT_EQ (hp->getValue(), own->getValue() ? 1.0f : 0.0f) << hp->getName (256);
        EXPECT_EQ (heard.changed.count (hp->getParameterIndex()), 1u) << hp->getName (256) << " was not announced";
    }
}
