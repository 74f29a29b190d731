// The catalogue as built by the list, compared entry by entry with the fixture that
// tools/catalogue/extract_catalogue.py derives from the parameter catalogue document.
#include "core/base/HostParameters.h"
#include "core/Zev2AudioProcessor.h"
#include "core/ZUNParameterList.h"
#include "presets/KQPresetManager.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
struct CatalogueRow
{
    int index = -1;
    juce::String id, kind;
    float minimum = 0, maximum = 0, defaultValue = 0;
    std::set<juce::String> falseFlags;
    juce::String displayName;

    bool flag (const char* name) const { return falseFlags.count (name) == 0; }
};

/** One CSV record: fields separated by commas, quoted fields with doubled quotes inside. */
juce::StringArray splitCsvLine (const juce::String& line)
{
    juce::StringArray fields;
    juce::String field;
    bool quoted = false;
    for (int i = 0; i < line.length(); ++i)
    {
        const auto c = line[i];
        if (quoted)
        {
            if (c == '"' && line[i + 1] == '"')
            {
                field << '"';
                ++i;
            }
            else if (c == '"')
                quoted = false;
            else
                field << juce::String::charToString (c);
        }
        else if (c == '"')
            quoted = true;
        else if (c == ',')
        {
            fields.add (field);
            field.clear();
        }
        else
            field << juce::String::charToString (c);
    }
    fields.add (field);
    return fields;
}

std::vector<CatalogueRow> loadFixture()
{
    const auto file = zev::test::sourceDir().getChildFile ("tests/fixtures/catalogue.csv");
    juce::StringArray lines;
    file.readLines (lines);
    std::vector<CatalogueRow> rows;
    for (int i = 1; i < lines.size(); ++i)
    {
        if (lines[i].trim().isEmpty())
            continue;
        const auto f = splitCsvLine (lines[i]);
        if (f.size() != 8)
            ADD_FAILURE() << "bad fixture line " << i << ": " << lines[i];
        CatalogueRow r;
        r.index = f[0].getIntValue();
        r.id = f[1];
        r.kind = f[2];
        r.minimum = f[3].getFloatValue();
        r.maximum = f[4].getFloatValue();
        r.defaultValue = f[5].getFloatValue();
        for (auto& flag : juce::StringArray::fromTokens (f[6], ";", ""))
            if (flag.isNotEmpty())
                r.falseFlags.insert (flag);
        r.displayName = f[7];
        rows.push_back (r);
    }
    return rows;
}

const char* kindName (int kind)
{
    switch (kind)
    {
        case KQParam::kindFloat:    return "float";
        case KQParam::kindFloatLog: return "floatlog";
        case KQParam::kindInt:      return "int";
        case KQParam::kindBool:     return "bool";
        default:                    return "?";
    }
}

class Catalogue : public ::testing::Test
{
protected:
    zev::test::TempHome home;
    std::vector<CatalogueRow> fixture = loadFixture();
};
} // namespace

TEST_F (Catalogue, EveryEntryMatchesTheFixture)
{
    ZUNParameterList list (nullptr, nullptr, nullptr);
    ASSERT_EQ (fixture.size(), 426u);
    ASSERT_EQ (list.getCount(), 426);
    ASSERT_EQ (list.getNumParameters(), 426);

    std::set<juce::String> ids;
    for (const auto& row : fixture)
    {
        SCOPED_TRACE (row.index);
        auto* p = list.getParameter (row.index);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->index, row.index);
        EXPECT_EQ (p->id, row.id);
        EXPECT_STREQ (kindName (p->kind), row.kind.toRawUTF8());
        if (row.kind != "bool")
        {
            EXPECT_EQ (p->minimum, row.minimum);
            EXPECT_EQ (p->maximum, row.maximum);
        }
        EXPECT_EQ (p->defaultValue, row.defaultValue);
        EXPECT_EQ (p->automatable, row.flag ("automatable"));
        EXPECT_EQ (p->resettable, row.flag ("resettable"));
        EXPECT_EQ (p->storedInState, row.flag ("storedInState"));
        EXPECT_EQ (p->tracksModified, row.flag ("tracksModified"));
        EXPECT_EQ (p->displayName.upToFirstOccurrenceOf ("\n", false, false), row.displayName);
        EXPECT_EQ (p->hostId, juce::String (row.index));
        EXPECT_EQ (p->owner, &list);
        ids.insert (p->id);
    }
    EXPECT_EQ (ids.size(), 426u) << "two parameters share an id";
    EXPECT_EQ (list.getParameter (426), nullptr);
    EXPECT_EQ (list.getParameter (-1), nullptr);
}

TEST_F (Catalogue, HelpTextsFollowTheDisplayNameOnTheirOwnLines)
{
    ZUNParameterList list (nullptr, nullptr, nullptr);
    const struct
    {
        int index;
        const char* secondLine;
        int lines;
    } cases[] = {
        { 9, "*When toggled on, notes will be randomly buzzed depending on frequency.", 2 },
        { 396, "When toggled on, more cycles will be available for each note.", 2 }, // the one without "*"
        { 400, "", 2 },
        { 0, nullptr, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        const auto lines = juce::StringArray::fromLines (list.getParameter (c.index)->displayName);
        ASSERT_EQ (lines.size(), c.lines);
        if (c.secondLine != nullptr)
        {
            EXPECT_EQ (lines[1], c.secondLine);
        }
    }
    const auto startTime = juce::StringArray::fromLines (list.getParameter (399)->displayName);
    ASSERT_EQ (startTime.size(), 4);
    EXPECT_EQ (startTime[2], "*Set Start Time to 50ms and Track Delay of DAWs to 0ms for real-time playing.");
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE (startTime[i].startsWith ("*"));
}

TEST_F (Catalogue, IdsAreFoundInAnyLetterCaseAndOnlyAsSpelled)
{
    ZUNParameterList list (nullptr, nullptr, nullptr);
    const struct
    {
        const char* id;
        int index;
    } cases[] = {
        { "FX-EQ-Freq1", 54 },
        { "fx-eq-freq1", 54 },
        { "FX-EQ-FREQ1", 54 },
        { "FX-ChannelEQ-3-FilterType1", 317 },
        { "FX-Channel-EQ-1-FilterType1", 187 },
        { "FX-ChannelEQ-1-FilterType1", -1 },
        { "FX-Delay-Highcut-Enabled2", 153 },
        { "FX-Delay-HighcutEnabled3", 154 },
        { "FX-Delay-HighcutEnabled2", -1 },
        { "FX-Delay-Lowcut-Freq2", 171 },
        { "FX-Delay-LowcutFreq3", 172 },
        { "FX-ChannelEQ-2-Q5", 272 },
        { "hold pedal tog", 386 },
        { "Num Host Params", 404 },
        { "", -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (list.indexOfId (c.id), c.index);
        EXPECT_EQ (list.findParameter (c.id), c.index >= 0 ? list.getParameter (c.index) : nullptr);
    }
}

TEST_F (Catalogue, DefaultControllerMapAndListState)
{
    ZUNParameterList list (nullptr, nullptr, nullptr);
    std::map<int, int> expected {
        { KQParameterList::kSourcePitchBend, 17 },
        { KQParameterList::sourceOfController (1), 18 },
        { KQParameterList::sourceOfController (2), 12 },
        { KQParameterList::sourceOfController (7), 4 },
        { KQParameterList::sourceOfController (10), 5 },
        { KQParameterList::sourceOfController (64), 386 },
    };
    for (int source = 0; source < KQParameterList::kNumControllerSources; ++source)
    {
        SCOPED_TRACE (source);
        const auto it = expected.find (source);
        EXPECT_EQ (list.ccMap[(size_t) source].load(), it != expected.end() ? it->second : -1);
        EXPECT_EQ (list.savedCcMap[(size_t) source].load(), -1);
    }
    EXPECT_EQ (list.learnTarget.load(), -1);
    EXPECT_FALSE (list.isModified());
    EXPECT_EQ (list.startPageName, "main");
    EXPECT_EQ (list.capoLogicCopy, 1);
    EXPECT_EQ (list.uiSettings.sampleSetupMark, 1);
    EXPECT_TRUE (list.tabPath.endsWith ("Acoustic Bass Tab.gp")) << list.tabPath;
    EXPECT_TRUE (list.tunePath.isEmpty());
    EXPECT_TRUE (list.riffPath.isEmpty());
}

TEST_F (Catalogue, PresetManagersByKindAndOrder)
{
    ZUNParameterList list (nullptr, nullptr, nullptr);
    auto* global = list.getGlobalPresetManager();
    ASSERT_NE (global, nullptr);
    EXPECT_EQ (global->getManagerName(), "Presets");
    EXPECT_EQ (global->getWildcard(), "*.zevstate");
    EXPECT_EQ (global->getFileExtension(), "zevstate");

    ASSERT_EQ (list.getSampleSetupPresetManagers().size(), 1u);
    EXPECT_EQ (list.getSampleSetupPresetManagers()[0]->getWildcard(), "*.ZEVFg");
    EXPECT_EQ (list.getSampleSetupPresetManagers()[0]->getKind(), 6);

    const auto& fx = list.getFxPresetManagers();
    ASSERT_EQ (fx.size(), 4u);
    const struct
    {
        const char* name;
        const char* pattern;
        int kind;
    } fxExpected[] = { { "FX-Comp", "*.fxcompstate", 1 }, { "FX-EQ", "*.fxeqstate", 3 },
                       { "FX-Echo", "*.fxechostate", 2 }, { "FX-Reverb", "*.fxreverbstate", 4 } };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (fx[i]->getManagerName(), fxExpected[i].name);
        EXPECT_EQ (fx[i]->getWildcard(), fxExpected[i].pattern);
        EXPECT_EQ (fx[i]->getKind(), fxExpected[i].kind);
        EXPECT_EQ (list.getPresetManager (fxExpected[i].kind), fx[i].get());
    }

    auto* riff = list.getRiffPresetManager();
    ASSERT_NE (riff, nullptr);
    EXPECT_EQ (riff->getExtensions(), juce::StringArray ({ "briff", "dorev" }));
    EXPECT_TRUE (riff->isPresetFile ("/x/Groove.DOREV"));
    EXPECT_FALSE (riff->isPresetFile ("/x/Groove.mid"));
    EXPECT_EQ (list.getPresetManager (0), global);
    EXPECT_EQ (list.getPresetManager (9), riff);
    EXPECT_EQ (list.getPresetManager (5), nullptr);
}

TEST_F (Catalogue, DefaultsApplyAndTheHostSeesTheAutomatableParametersUpTo403)
{
    size_t expectedHostCount = 0;
    for (const auto& row : fixture)
        if (row.index <= 403 && row.flag ("automatable"))
            ++expectedHostCount;

    Zev2AudioProcessor processor;
    auto& list = processor.getParameterList();
    const auto& hostParameters = processor.getParameters();
    ASSERT_EQ ((size_t) hostParameters.size(), expectedHostCount);

    int h = 0;
    for (const auto& row : fixture)
    {
        SCOPED_TRACE (row.index);
        auto* p = list.getParameter (row.index);
        if (row.index != 404) // never applied, not even stored
        {
            // The width is kept as a fraction; the list reads it back on the host's scale.
            const float stored = row.index == ZUNParameterList::kWidthIndex ? row.defaultValue / 100.0f : row.defaultValue;
            EXPECT_EQ (p->getValueAsFloat(), row.kind == "bool" ? (row.defaultValue > 0.5f ? 1.0f : 0.0f) : stored);
            if (row.kind != "bool")
            {
                EXPECT_EQ (list.getParameterValue (row.index), row.defaultValue);
            }
        }

        const bool visible = row.index <= 403 && row.flag ("automatable");
        EXPECT_EQ (p->hostParameter != nullptr, visible);
        if (! visible)
            continue;

        // Host numbering is the order of creation; the ID keeps the list index.
        auto* hp = dynamic_cast<juce::RangedAudioParameter*> (hostParameters[h++]);
        ASSERT_EQ (hp, p->hostParameter);
        EXPECT_EQ (hp->getParameterID(), juce::String (row.index));
        EXPECT_EQ (hp->getName (100), row.id);
        EXPECT_TRUE (hp->isMetaParameter());
        const auto& range = hp->getNormalisableRange();
        if (row.kind == "bool")
        {
            EXPECT_EQ (hp->getDefaultValue(), row.defaultValue > 0.5f ? 1.0f : 0.0f);
            continue;
        }
        EXPECT_EQ (range.start, row.minimum);
        EXPECT_EQ (range.end, row.maximum);
        EXPECT_NEAR (range.convertFrom0to1 (hp->getDefaultValue()), row.defaultValue,
                     std::abs (row.defaultValue) * 1e-5f + 1e-5f);
        EXPECT_EQ (hp->getValue(), hp->getDefaultValue());
    }
}
