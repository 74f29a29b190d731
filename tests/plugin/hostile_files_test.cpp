// Broken settings and library files through the built VST3 and VST2 in our host: a start with each says what
// is wrong and neither crashes nor hangs; a state that names a broken library keeps the library in use playing.
#include "core/base/LocalAppInfo.h"
#include "core/base/Settings.h"
#include "engine/SampleDatabase.h"
#include "engine/SampleLibraryWriter.h"
#include "tests/plugin/InstalledHome.h"
#include "tests/support/PluginFiles.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

#include <sys/stat.h>

using namespace zev::test;

namespace
{
// Each start takes a second or two; one that hangs is killed well before the suite's own timeout.
constexpr int kTimeoutMs = 30000;

enum class Damage
{
    deepNesting,     // 30,000 nested elements
    truncated,       // the first half of the file
    hugeAttribute,   // an attribute of 5 MB (settings), 100,000 attributes (a description), a frame count of 2^62 (samples)
    fifo             // a named pipe in the file's place
};

const char* nameOf (Damage d)
{
    switch (d)
    {
        case Damage::deepNesting: return "deep nesting";
        case Damage::truncated: return "truncated";
        case Damage::hugeAttribute: return "huge attribute";
        case Damage::fifo: return "a pipe";
    }
    return "";
}

juce::String deepXml (const juce::String& root)
{
    return "<" + root + ">" + juce::String::repeatedString ("<a>", 30000) + juce::String::repeatedString ("</a>", 30000)
           + "</" + root + ">";
}

/** Text in a description file's form: its UTF-8 byte count, ".", base64. */
juce::String descriptionText (const juce::String& xml)
{
    return juce::MemoryBlock (xml.toRawUTF8(), xml.getNumBytesAsUTF8()).toBase64Encoding();
}

/** The home every case starts from: the test library installed with its settings, built once. */
InstalledHome& installed()
{
    static InstalledHome home;
    return home;
}

juce::String app() { return juce::String (getAppInfo().getProductCode()); }

/** Keeps a file's bytes and puts them back, whatever the case left in its place. */
class Restore
{
public:
    explicit Restore (const juce::File& f) : file (f), existed (f.existsAsFile())
    {
        if (existed)
            file.loadFileAsData (bytes);
    }
    ~Restore()
    {
        ::unlink (file.getFullPathName().toRawUTF8());
        if (existed)
            file.replaceWithData (bytes.getData(), bytes.getSize());
    }

private:
    juce::File file;
    bool existed;
    juce::MemoryBlock bytes;
};

void makeFifo (const juce::File& f)
{
    ::unlink (f.getFullPathName().toRawUTF8());
    ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0644), 0) << f.getFullPathName();
}

juce::String firstHalf (const juce::File& f)
{
    const auto text = f.loadFileAsString();
    return text.substring (0, text.length() / 2);
}

/** Damages a settings file in place. */
void damageSettings (const juce::File& f, Damage d)
{
    switch (d)
    {
        case Damage::deepNesting: f.replaceWithText (deepXml ("PROPERTIES")); break;
        case Damage::truncated: f.replaceWithText (firstHalf (f)); break;
        case Damage::hugeAttribute:
            f.replaceWithText ("<PROPERTIES><VALUE name=\"Junk\" val=\"" + juce::String::repeatedString ("x", 5 * 1024 * 1024)
                               + "\"/></PROPERTIES>");
            break;
        case Damage::fifo: makeFifo (f); break;
    }
}

/** Damages a description file in place. */
void damageDescription (const juce::File& f, Damage d)
{
    switch (d)
    {
        case Damage::deepNesting: f.replaceWithText (descriptionText (deepXml ("DBConfigs"))); break;
        case Damage::truncated: f.replaceWithText (firstHalf (f)); break;
        case Damage::hugeAttribute:
        {
            // Written as text: JUCE's setAttribute looks for an attribute of the name first.
            auto document = readDescriptionFile (f.getFullPathName());
            ASSERT_NE (document, nullptr);
            auto xml = document->toString (juce::XmlElement::TextFormat().withoutHeader());
            std::string more;
            for (int k = 1000; k < 101000; ++k)
                more += " CompactFileName" + std::to_string (k) + "=\"more.kqw\"";
            ASSERT_TRUE (xml.contains ("<CompactConfigs "));
            xml = xml.replace ("<CompactConfigs ", "<CompactConfigs" + juce::String (more) + " ");
            f.replaceWithText (descriptionText (xml));
            break;
        }
        case Damage::fifo: makeFifo (f); break;
    }
}

/** Damages the first sample of a compact file in place. */
void damageSamples (const juce::File& f, Damage d)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (f.loadFileAsData (bytes));
    switch (d)
    {
        case Damage::deepNesting: FAIL() << "no nesting in a sample file"; break;
        case Damage::truncated: f.replaceWithData (bytes.getData(), bytes.getSize() / 2); break;
        case Damage::hugeAttribute:
        {
            ASSERT_GT (bytes.getSize(), 32u);
            const std::uint64_t frames = std::uint64_t (1) << 62;
            for (int i = 0; i < 8; ++i)
                static_cast<std::uint8_t*> (bytes.getData())[20 + i] = (std::uint8_t) (frames >> (8 * i));
            f.replaceWithData (bytes.getData(), bytes.getSize());
            break;
        }
        case Damage::fifo: makeFifo (f); break;
    }
}

/** The peak the host reports for its render; -1 without one. */
double peakIn (const juce::String& output)
{
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("peak: "))
            return line.fromFirstOccurrenceOf ("peak: ", false, false).getDoubleValue();
    return -1.0;
}

class HostileFiles : public ::testing::TestWithParam<PluginBuild>
{
protected:
    void SetUp() override { ASSERT_TRUE (installed().ok) << installed().error; }

    /** Starts the plug-in in the host with the home as it is now, plays a note and hands over `chunk` first
        when there is one. */
    ProcessResult start (const juce::MemoryBlock* chunk = nullptr)
    {
        juce::StringArray args { hostProgram().getFullPathName(), "--plugin", GetParam().file().getFullPathName(),
                                 "--note", "40", "--seconds", "1" };
        const auto chunkFile = installed().home.home().getChildFile ("state.chunk");
        if (chunk != nullptr)
        {
            chunkFile.replaceWithData (chunk->getData(), chunk->getSize());
            args.addArray ({ "--chunk-in", chunkFile.getFullPathName() });
        }
        auto r = runProcess (args, kTimeoutMs);
        chunkFile.deleteFile();
        return r;
    }

    static juce::File library() { return installed().folder; }
};
} // namespace

TEST_P (HostileFiles, ABrokenSettingsFileIsNamedAndTheOthersStillServe)
{
    // Without the instrument section the library is not found; without the other two its defaults play.
    for (const auto* section : { "inst", "info", "user" })
        for (const auto d : { Damage::deepNesting, Damage::truncated, Damage::hugeAttribute, Damage::fifo })
        {
            SCOPED_TRACE (juce::String (section) + ", " + nameOf (d));
            const auto file = getConfigFile (section, app());
            const Restore restore (file);
            if (! file.existsAsFile())
                file.replaceWithText ("<PROPERTIES><VALUE name=\"Lang\" val=\"0\"/></PROPERTIES>");
            damageSettings (file, d);
            const auto r = start();
            ASSERT_EQ (r.exitCode, 0) << r.output;
            EXPECT_TRUE (r.output.contains ("settings file \"" + file.getFullPathName() + "\" was not read")) << r.output;
            if (juce::String (section) != "inst")
            {
                EXPECT_GT (peakIn (r.output), 0.001) << r.output;
            }
        }
}

TEST_P (HostileFiles, ABrokenLibraryIsNamedAtStartAndAStateThatNamesOneKeepsTheLibraryInUse)
{
    const auto description = descriptionFileFor (library(), "ZEVFg");
    auto document = readDescriptionFile (description.getFullPathName());
    ASSERT_NE (document, nullptr);
    const auto firstSamples = library().getChildFile (document->getChildByName ("CompactConfigs")->getStringAttribute ("CompactFileName1"));
    ASSERT_TRUE (firstSamples.existsAsFile()) << firstSamples.getFullPathName();

    // A second library, "ZEVBad": the main one under another name, with compact files of its own.
    const auto badDescription = descriptionFileFor (library(), "ZEVBad");
    auto bad = std::make_unique<juce::XmlElement> (*document);
    bad->setAttribute ("DBName", "ZEVBad");
    auto* compact = bad->getChildByName ("CompactConfigs");
    for (int k = 1; k <= compact->getNumAttributes(); ++k)
    {
        const auto name = compact->getStringAttribute ("CompactFileName" + juce::String (k));
        ASSERT_TRUE (library().getChildFile (name).copyFileTo (library().getChildFile ("Bad" + name)));
        compact->setAttribute ("CompactFileName" + juce::String (k), "Bad" + name);
    }
    for (auto* s : bad->getChildByName ("SampleConfigs")->getChildIterator())
        s->setAttribute ("CompactFileName", "Bad" + s->getStringAttribute ("CompactFileName"));
    const auto badSamples = library().getChildFile ("Bad" + firstSamples.getFileName());
    juce::XmlElement state ("ZUN_STATE");
    state.createNewChildElement ("DBName")->setAttribute ("Value", "ZEVBad");
    juce::MemoryBlock namesBad;
    juce::AudioProcessor::copyXmlToBinary (state, namesBad);

    // Sound as it is, it plays in place of the other.
    ASSERT_TRUE (badDescription.replaceWithText (encodeDescriptionText (*bad)));
    {
        const auto r = start (&namesBad);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_FALSE (r.output.contains ("did not load")) << r.output;
        EXPECT_GT (peakIn (r.output), 0.001) << r.output;
    }

    const struct
    {
        bool samples;   // the first compact file, else the description
        Damage damage;
        const char* says;
    } cases[] = {
        { false, Damage::deepNesting, "deeper" },
        { false, Damage::truncated, "does not fit" },
        { false, Damage::hugeAttribute, "more than" },
        { false, Damage::fifo, "not a regular file" },
        { true, Damage::truncated, "cannot be opened" },
        { true, Damage::hugeAttribute, "cannot be opened" },
        { true, Damage::fifo, "cannot be opened" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.samples ? "samples, " : "description, ") + nameOf (c.damage));
        {
            // At start: nothing to keep, so the note is silent; the host survives and hears why.
            const auto file = c.samples ? firstSamples : description;
            const Restore restore (file);
            c.samples ? damageSamples (file, c.damage) : damageDescription (file, c.damage);
            const auto r = start();
            ASSERT_EQ (r.exitCode, 0) << r.output;
            EXPECT_TRUE (r.output.contains ("Sample database: ")) << r.output;
            EXPECT_TRUE (r.output.contains (c.says)) << r.output;
        }
        {
            // Named by a state: the library loaded first stays in use and plays.
            const auto file = c.samples ? badSamples : badDescription;
            const Restore restore (file);
            c.samples ? damageSamples (file, c.damage) : damageDescription (file, c.damage);
            const auto r = start (&namesBad);
            ASSERT_EQ (r.exitCode, 0) << r.output;
            EXPECT_TRUE (r.output.contains (c.says)) << r.output;
            EXPECT_TRUE (r.output.contains ("\"ZEVBad\" did not load; \"ZEVFg\" stays in use")) << r.output;
            EXPECT_GT (peakIn (r.output), 0.001) << r.output;
        }
    }

    badDescription.deleteFile();
    for (const auto& f : library().findChildFiles (juce::File::findFiles, false, "Bad*"))
        f.deleteFile();
}

INSTANTIATE_TEST_SUITE_P (Builds, HostileFiles, ::testing::ValuesIn (kPluginBuilds),
                          [] (const auto& p) { return std::string (p.param.label); });
