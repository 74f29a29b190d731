// The built plug-ins expose the catalogue's host-visible parameters: names, order, defaults and ranges as
// the fixture gives them, and a value set by the host reads back unchanged.
#include "tests/support/PluginFiles.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

using namespace zev::test;

namespace
{
// The tests pair rows with plug-in parameters by position in the vector; index serves only to
// filter rows, because skipped rows leave gaps in it.
struct HostVisible
{
    int index;
    juce::String id, kind;
    float minimum, maximum, defaultValue;
};

// Splits at commas outside quotes and drops the quotes themselves: 7,"a, b","x ""y""" gives three
// fields, 7 then a, b then x "y".
juce::StringArray splitCsvLine (const juce::String& line)
{
    juce::StringArray fields;
    juce::String field;
    bool quoted = false;
    for (int i = 0; i < line.length(); ++i)
    {
        const auto c = line[i];
        // This must come before the plain quote case, or a doubled quote would close and reopen
        // the field and be lost. At the last character line[i + 1] reads the string's terminating
        // null, so a closing quote there falls through to the next branch.
        if (quoted && c == '"' && line[i + 1] == '"')
        {
            field << '"';
            ++i;
        }
        else if (c == '"')
            quoted = ! quoted;
        else if (c == ',' && ! quoted)
        {
            fields.add (field);
            field.clear();
        }
        else
            field << juce::String::charToString (c);
    }
    // The last field has no comma after it. An empty line therefore yields one empty field, not
    // none.
    fields.add (field);
    return fields;
}

/** The fixture's rows that get a host parameter, in index order (the order of creation). */
std::vector<HostVisible> hostVisibleRows()
{
    juce::StringArray lines;
    sourceDir().getChildFile ("tests/fixtures/catalogue.csv").readLines (lines);
    std::vector<HostVisible> rows;
    // Starts at 1, so the fixture's first line is never taken as a row.
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto f = splitCsvLine (lines[i]);
        // Drops blank lines, which split into one field, along with lines of any other width.
        if (f.size() != 8)
            continue;
        const int index = f[0].getIntValue();
        if (index > 403 || f[6].contains ("automatable"))
            continue;
        rows.push_back ({ index, f[1], f[2], f[3].getFloatValue(), f[4].getFloatValue(), f[5].getFloatValue() });
    }
    // Nothing is sorted here: the rows keep the file's order, so the fixture has to list them in
    // the order the plug-in creates its parameters.
    return rows;
}

/** The text a parameter of this kind shows for a value. */
juce::String expectedText (const HostVisible& row, float value)
{
    if (row.kind == "bool")
        return value > 0.5f ? "On" : "Off";
    if (row.kind == "int")
        return juce::String ((int) value);
    return juce::String (value, 2); // floats, linear or logarithmic, show two decimals
}

/** Floats are snapped to hundredths counted from the range's start in single precision, so an end of the
    range may show as "-0.00": compare floats by value, with two decimals. */
::testing::AssertionResult showsValue (const HostVisible& row, const juce::String& text, float value)
{
    // Switches and integers must match the text exactly. For floats, two decimals can be off by
    // 0.005 through rounding, and the limit of 0.0051 leaves a little room for single precision;
    // "-0.00" reads as zero and passes for 0.
    if (row.kind == "bool" || row.kind == "int")
    {
        if (text == expectedText (row, value))
            return ::testing::AssertionSuccess();
    }
    else if (text.fromLastOccurrenceOf (".", false, false).length() == 2
             && std::abs (text.getFloatValue() - value) <= 0.0051f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shows \"" << text << "\" for " << value;
}

// Maps a plain value to the 0 to 1 scale on which a host sets parameters. A linear range of -12 to
// 12 puts 0 at 0.5; a switch ignores its range.
float expectedProportion (const HostVisible& row, float value)
{
    if (row.kind == "bool")
        return value > 0.5f ? 1.0f : 0.0f;
    // Equal ratios take equal steps: in a range of 20 to 20000, the value 200 lies at (2.301 -
    // 1.301) / (4.301 - 1.301), about 0.333. Both bounds must be above zero.
    if (row.kind == "floatlog")
        return (std::log10 (value) - std::log10 (row.minimum)) / (std::log10 (row.maximum) - std::log10 (row.minimum));
    return (value - row.minimum) / (row.maximum - row.minimum);
}

// GoogleTest builds a new fixture object for each test, so each one gets its own TempHome and
// reads the rows afresh.
class PluginParameters : public ::testing::TestWithParam<PluginBuild>
{
protected:
    TempHome home;
    std::vector<HostVisible> rows = hostVisibleRows();
};
} // namespace

TEST_P (PluginParameters, TheHeadlessHostListsTheCatalogueNamesAndDefaults)
{
    // An unreadable fixture would give no rows, and the loop below would then pass without
    // checking anything.
    ASSERT_EQ (rows.size(), 295u);
    auto r = runProcess ({ hostProgram().getFullPathName(), "--plugin", GetParam().file().getFullPathName(), "--params" });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    std::vector<juce::StringArray> listed;
    for (auto& line : juce::StringArray::fromLines (r.output))
        if (line.startsWith ("param "))
            listed.push_back (juce::StringArray::fromTokens (line.substring (6), "\t", ""));
    // The VST3 view adds the wrapper's own parameters (MIDI controller emulation, bypass) after ours.
    ASSERT_GE (listed.size(), rows.size());

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        const auto& fields = listed[i];
        SCOPED_TRACE (row.id);
        ASSERT_EQ (fields.size(), 4);
        // The printed number is the position in the plug-in's list, hence i and not row.index.
        EXPECT_EQ (fields[0].getIntValue(), (int) i);
        EXPECT_EQ (fields[1], row.id);
        EXPECT_NEAR (fields[2].getFloatValue(), expectedProportion (row, row.defaultValue), 1e-4f);
        EXPECT_EQ (fields[3], expectedText (row, row.defaultValue));
    }
}

TEST_P (PluginParameters, RangesAndValuesSetByTheHostReadBackThroughThePlugIn)
{
    // Loads the plug-in into the test process instead of running the host program. The manager is
    // declared before the instance, so it is destroyed after it.
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::OwnedArray<juce::PluginDescription> found;
    // Formats that do not recognize the file are never asked to scan it.
    for (auto* format : formats.getFormats())
        if (format->fileMightContainThisPluginType (GetParam().file().getFullPathName()))
            format->findAllTypesForFile (found, GetParam().file().getFullPathName());
    ASSERT_FALSE (found.isEmpty());

    juce::String error;
    auto plugin = formats.createPluginInstance (*found[0], 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->setPlayConfigDetails (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels(), 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);
    const auto& parameters = plugin->getParameters();
    ASSERT_GE ((size_t) parameters.size(), rows.size());

    juce::AudioBuffer<float> audio (plugin->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    // Runs one block after a change, so the plug-in has had a process call in which to take the
    // new value before it is read back. The buffer is cleared first because processBlock works in
    // place, and the last output would otherwise be the next input.
    auto settle = [&] {
        audio.clear();
        plugin->processBlock (audio, midi);
    };

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        auto* p = parameters[(int) i];
        SCOPED_TRACE (row.id);
        EXPECT_EQ (p->getName (64), row.id);

        const float lo = row.kind == "bool" ? 0.0f : row.minimum;
        const float hi = row.kind == "bool" ? 1.0f : row.maximum;
        // Each end is a pair: the proportion to set and the plain value the text must then show.
        for (const auto& [proportion, value] : { std::pair { 0.0f, lo }, std::pair { 1.0f, hi } })
        {
            p->setValue (proportion);
            settle();
            EXPECT_NEAR (p->getValue(), proportion, 1e-6f);
            EXPECT_TRUE (showsValue (row, p->getCurrentValueAsText(), value));
        }

        // A value on the parameter's grid comes back as it was set.
        const float mid = row.kind == "bool" ? 1.0f
                        : row.kind == "int"  ? std::floor ((lo + hi) / 2)
                                             : row.defaultValue;
        // For an integer range of 0 to 5, mid is floor(2.5) = 2 and the proportion 0.4. Setting
        // 0.5 would ask for 2.5, which an integer cannot hold.
        const float proportion = expectedProportion (row, mid);
        p->setValue (proportion);
        settle();
        // Looser than at the ends: 0 and 1 are exact in floating point, while this proportion
        // comes from a division and may come from logarithms.
        EXPECT_NEAR (p->getValue(), proportion, 1e-5f);
        EXPECT_TRUE (showsValue (row, p->getCurrentValueAsText(), mid));
    }
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Builds, PluginParameters, ::testing::ValuesIn (kPluginBuilds),
                          [] (const auto& p) { return std::string (p.param.label); });
