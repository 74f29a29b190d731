// Hostile states through the built VST3 and VST2, handed over as a host hands them: each is refused with a
// message or read with its values limited, and the host process neither crashes nor hangs.
#include "tests/support/PluginFiles.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

using namespace zev::test;

namespace
{
// Feeds damaged or extreme plug-in states to a separate host process and judges the exit code, the
// output and the state handed back. A case starts as an XML tree or raw text, becomes a chunk
// through chunkOf or binaryText, and goes to stateAfter, which runs the host on one Build's
// plug-in and parses the chunk it returns. valueOf then tells whether the default or the stored
// value is in force. The MIDI test at the end needs no state, so it starts the host directly.
struct Build
{
    const char* label;
    juce::File (*file)();
    bool vst3;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Build's namespace;
// otherwise a failure prints the struct's raw bytes.
void PrintTo (const Build& b, std::ostream* os) { *os << b.label; }

// The table holds functions, not paths, so each path is worked out when a test runs rather than
// during static initialisation.
const Build kBuilds[] = { { "VST3", vst3Bundle, true }, { "VST2", vst2Library, false } };

// The limit is for one host start, not one test: the private data test alone starts the host 11
// times for VST3.
constexpr int kTimeoutMs = 60000;

juce::MemoryBlock chunkOf (const juce::XmlElement& state)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    return chunk;
}

/** Text in the binary form of copyXmlToBinary, whatever the text is. */
juce::MemoryBlock binaryText (const juce::String& text)
{
    juce::MemoryBlock chunk;
    juce::MemoryOutputStream out (chunk, false);
    out.writeInt (0x21324356);
    // The length counts UTF-8 bytes without the closing zero: "<PROPERTIES/>" stores 13 and makes
    // a chunk of 4 + 4 + 13 + 1 = 22 bytes.
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    // The stream may grow the block beyond what was written; flushing trims it before the block is
    // returned, so no stray bytes follow the zero.
    out.flush();
    return chunk;
}

// The text is well formed under the accepted root, so depth is its only oddity: a depth of 2 gives
// <ZUN_STATE><a><a></a></a></ZUN_STATE>.
juce::String deepState (int depth)
{
    juce::String text ("<ZUN_STATE>");
    text << juce::String::repeatedString ("<a>", depth) << juce::String::repeatedString ("</a>", depth) << "</ZUN_STATE>";
    return text;
}

class HostileState : public ::testing::TestWithParam<Build>
{
protected:
    TempHome home;   // no library and no settings: nothing but the state is read
    juce::File folder = makeUniqueTempFolder ("zev-hostile-");

    void TearDown() override { folder.deleteRecursively(); }

    ProcessResult run (juce::StringArray extra)
    {
        juce::StringArray args { hostProgram().getFullPathName(), "--plugin", GetParam().file().getFullPathName() };
        args.addArray (extra);
        return runProcess (args, kTimeoutMs);
    }

    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto f = folder.getChildFile (name);
        f.replaceWithData (bytes.getData(), bytes.getSize());
        return f;
    }

    /** The state the plug-in gives after reading `chunk`, as XML; null when it gave none. */
    std::unique_ptr<juce::XmlElement> stateAfter (const juce::MemoryBlock& chunk, ProcessResult& r)
    {
        const auto in = write ("in.chunk", chunk);
        const auto out = folder.getChildFile ("out.chunk");
        // Tests call this repeatedly in one folder; a chunk left by an earlier run would otherwise
        // pass for this run's answer.
        out.deleteFile();
        r = run ({ "--chunk-in", in.getFullPathName(), "--chunk-out", out.getFullPathName() });
        juce::MemoryBlock back;
        if (r.exitCode != 0 || ! out.loadFileAsData (back))
            return {};
        // JUCE reads only as far as the length field says, so the private data the VST3 wrapper
        // appends does not disturb the parse.
        return juce::AudioProcessor::getXmlFromBinary (back.getData(), (int) back.getSize());
    }

    static juce::String valueOf (const juce::XmlElement& state, const juce::String& id)
    {
        for (auto* p : state.getChildWithTagNameIterator ("Parameter"))
            if (p->getStringAttribute ("Name") == id)
                return p->getStringAttribute ("Value");
        // As a number this text reads as 0, so a missing M-Master Vol cannot pass for its default
        // of 0.5.
        return "<absent>";
    }
};
} // namespace

TEST_P (HostileState, CorruptOrHostileStatesAreRefusedWithAMessage)
{
    // 32,768 bytes that repeat a valid magic number and a length of 0x7fffffff, so the first four
    // bytes alone do not give it away.
    juce::MemoryBlock binary;
    for (int i = 0; i < 4096; ++i)
        binary.append ("\x56\x43\x32\x21\xff\xff\xff\x7f", 8);
    // The length field claims 2,147,483,647 bytes where 12 follow. The explicit size of 20 is 8
    // header bytes plus those 12, leaving out the literal's closing zero.
    const juce::MemoryBlock lyingLength ("\x56\x43\x32\x21\xff\xff\xff\x7f<ZUN_STATE/>", 20);
    const struct
    {
        const char* name;
        juce::MemoryBlock chunk;
        const char* reason;
    } cases[] = {
        { "30,000 nested elements", binaryText (deepState (30000)), "deeper" },
        { "a length field far beyond the data", lyingLength, "length" },
        { "binary noise", binary, "not loaded" },
        { "a document type and an entity", binaryText ("<!DOCTYPE z [<!ENTITY e SYSTEM \"/dev/zero\">]><ZUN_STATE Name=\"&e;\"/>"), "document type" },
        { "another root", binaryText ("<PROPERTIES/>"), "root" },
    };
    for (const auto& c : cases)
    {
        ProcessResult r;
        const auto state = stateAfter (c.chunk, r);
        ASSERT_EQ (r.exitCode, 0) << c.name << ": the host must survive\n" << r.output;
        ASSERT_NE (state, nullptr) << c.name;
        EXPECT_EQ (valueOf (*state, "M-Master Vol").getDoubleValue(), 0.5) << c.name << ": the defaults stay";
        if (c.reason != nullptr)
        {
            EXPECT_TRUE (r.output.contains ("was not loaded")) << c.name << "\n" << r.output;
            EXPECT_TRUE (r.output.contains (c.reason)) << c.name << "\n" << r.output;
        }
    }
}

TEST_P (HostileState, ValuesOutsideTheirRangeAreLimitedAndNonNumbersGiveTheDefault)
{
    juce::XmlElement state ("ZUN_STATE");
    const struct
    {
        const char* id;
        const char* stored;
        const char* read;
    } cases[] = {
        { "M-Master Vol", "1e30", "2.0" },
        { "M-Mic 1 Vol", "-1e30", "0.0" },
        { "M-Mic 2 Vol", "inf", "0.5" },
        { "Master Tune", "1e400", "440.0" },
        { "S-Mod Time", "-5", "150.0" },
        { "M-Pan", "99.5", "99.5" },
    };
    // All rows travel in one state, so a value that has to be corrected must not stop the others
    // from being read.
    for (const auto& c : cases)
    {
        auto* e = state.createNewChildElement ("Parameter");
        e->setAttribute ("Name", c.id);
        e->setAttribute ("Value", c.stored);
    }
    ProcessResult r;
    const auto back = stateAfter (chunkOf (state), r);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    ASSERT_NE (back, nullptr);
    // Comparing as numbers lets the plug-in write 2, 2.0 or 2.00 alike.
    for (const auto& c : cases)
        EXPECT_EQ (valueOf (*back, c.id).getDoubleValue(), juce::String (c.read).getDoubleValue()) << c.id << " stored as " << c.stored;
}

TEST_P (HostileState, ACorruptedPrivateDataSizeFieldIsRefusedBeforeJuceReadsIt)
{
    if (! GetParam().vst3)
        GTEST_SKIP() << "only the VST3 wrapper appends private data";

    juce::XmlElement set ("ZUN_STATE");
    auto* volume = set.createNewChildElement ("Parameter");
    // 1.25 is neither the default 0.5 nor a limit, so later checks can tell a state that was read
    // from one that was refused.
    volume->setAttribute ("Name", "M-Master Vol");
    volume->setAttribute ("Value", 1.25);
    const auto in = write ("set.chunk", chunkOf (set));
    const auto goodFile = folder.getChildFile ("good.chunk");
    // The plug-in writes the reference chunk itself, so the wrapper's trailer is genuine rather
    // than imitated here.
    auto r = run ({ "--chunk-in", in.getFullPathName(), "--chunk-out", goodFile.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    juce::MemoryBlock good;
    ASSERT_TRUE (goodFile.loadFileAsData (good));
    const juce::String id ("JUCEPrivateData");
    ASSERT_GT (good.getSize(), (size_t) id.length() + 16);
    ASSERT_EQ (juce::String::fromUTF8 ((const char*) good.getData() + good.getSize() - (size_t) id.length(), id.length()), id);
    // The chunk ends with the private data, its size in 8 little-endian bytes, then the
    // 15-character name. In a chunk of 1,000 bytes the size field therefore starts at 1000 - 15 -
    // 8 = 977.
    const size_t sizeField = good.getSize() - (size_t) id.length() - 8;

    // Each byte of the size field in turn, and the private data's own counts.
    for (size_t byte = 0; byte < 8; ++byte)
    {
        auto bad = good;
        // XOR with a non-zero value is certain to change the byte. Where byte 2 was zero it
        // becomes 90, adding 90 * 65,536 = 5,898,240 to the size.
        static_cast<unsigned char*> (bad.getData())[sizeField + byte] ^= 0x5a;
        ProcessResult result;
        const auto state = stateAfter (bad, result);
        ASSERT_EQ (result.exitCode, 0) << "byte " << byte << " of the size field\n" << result.output;
        // A size that still fits moves the split into the plug-in's own data, whose length then fails.
        EXPECT_TRUE (result.output.contains (byte < 2 ? "length field" : "size field")) << "byte " << byte << "\n" << result.output;
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (valueOf (*state, "M-Master Vol").getDoubleValue(), 0.5) << "a refused state changes nothing";
    }
    auto badTree = good;
    const auto privateSize = (size_t) juce::ByteOrder::littleEndianInt64 ((const char*) good.getData() + sizeField);
    ASSERT_GT (privateSize, 2u);
    // The size field stays intact here, so the split succeeds and the refusal has to come from the
    // private data itself. JUCE's compressed integers begin with the number of bytes that follow;
    // 0x7f announces 127, where an int needs at most 4.
    auto* lastCount = static_cast<unsigned char*> (badTree.getData()) + sizeField - 1;   // the child count
    *lastCount = 0x7f;
    ProcessResult result;
    ASSERT_NE (stateAfter (badTree, result), nullptr) << result.output;
    EXPECT_TRUE (result.output.contains ("private data is corrupt")) << result.output;

    // The unbroken state still reads.
    const auto kept = stateAfter (good, result);
    // Each corruption worked on a copy, so this is the chunk as first saved; reading it shows that
    // the damage caused the refusals.
    ASSERT_NE (kept, nullptr) << result.output;
    EXPECT_EQ (valueOf (*kept, "M-Master Vol").getDoubleValue(), 1.25);
}

// The label becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (Builds, HostileState, ::testing::ValuesIn (kBuilds),
                          [] (const auto& p) { return std::string (p.param.label); });

// Each delta time, 8f ff ff 7f, carries seven bits per byte and decodes to 33,554,431 ticks. At 96
// ticks per half-second quarter note that is 192 ticks a second, or about 48.5 hours before each
// of the two note events.
TEST (HostileMidi, AFileThatLastsForYearsIsRefusedWithExitCode4)
{
    const TempHome home;
    const auto folder = makeUniqueTempFolder ("zev-hostile-midi-");
    // One track; delta times at the format's largest (0x0fffffff ticks at 96 per quarter note, 120 bpm).
    const unsigned char track[] = { 0x8f, 0xff, 0xff, 0x7f, 0x90, 40, 100,
                                    0x8f, 0xff, 0xff, 0x7f, 0x80, 40, 0,
                                    0x00, 0xff, 0x2f, 0x00 };
    juce::MemoryOutputStream out;
    out.write ("MThd", 4);
    // MIDI numbers are big-endian, unlike JUCE's plain writeInt. The header's 6 bytes are format
    // 0, one track and 96 ticks per quarter note.
    out.writeIntBigEndian (6);
    out.writeShortBigEndian (0);
    out.writeShortBigEndian (1);
    out.writeShortBigEndian (96);
    out.write ("MTrk", 4);
    out.writeIntBigEndian ((int) sizeof (track));
    out.write (track, sizeof (track));
    const auto midi = folder.getChildFile ("years.mid");
    ASSERT_TRUE (midi.replaceWithData (out.getData(), out.getDataSize()));

    const auto r = runProcess ({ hostProgram().getFullPathName(), "--plugin", vst3Bundle().getFullPathName(), "--midi",
                                 midi.getFullPathName(), "--out", folder.getChildFile ("out.wav").getFullPathName() },
                               kTimeoutMs);
    EXPECT_EQ (r.exitCode, 4) << r.output;
    EXPECT_TRUE (r.output.contains ("longer than")) << r.output;
    // The refusal must leave no output file behind, not even an empty one.
    EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
    folder.deleteRecursively();
}
