// The embedded picture catalogue and the instrument's pictures: every identifier of the manifests answers
// with a PNG of its size whose height holds its frames, the lookup follows its rules, and a contact sheet
// of every picture is written to out/screens for a person to look at.
#include "tests/support/TempHome.h"
#include "tests/ui/kit/KitFixtures.h"

#include <ZevInstrumentPictures.h>
#include <ZevPictures.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
struct Entry
{
    juce::String id;
    int width, height, frames;
};

std::vector<Entry> manifest (const char* name)
{
    juce::StringArray lines;
    zev::test::sourceDir().getChildFile ("tools/picgen").getChildFile (name).readLines (lines);
    std::vector<Entry> entries;
    for (auto line : lines)
    {
        line = line.upToFirstOccurrenceOf ("#", false, false).trim();
        auto t = juce::StringArray::fromTokens (line, " \t", "");
        t.removeEmptyStrings();
        if (t.size() < 4)
            continue;
        entries.push_back ({ t[0], t[1].upToFirstOccurrenceOf ("x", false, false).getIntValue(),
                             t[1].fromFirstOccurrenceOf ("x", false, false).getIntValue(), t[2].getIntValue() });
    }
    return entries;
}

using Lookup = const char* (*) (const char*, int&);

void expectPictures (const std::vector<Entry>& entries, Lookup lookup)
{
    for (const auto& e : entries)
    {
        SCOPED_TRACE (e.id.toStdString());
        int size = -1;
        const char* data = lookup (e.id.toRawUTF8(), size);
        ASSERT_NE (data, nullptr);
        ASSERT_GT (size, 8);
        EXPECT_EQ (std::memcmp (data, "\x89PNG\r\n\x1a\n", 8), 0) << "a complete PNG file";
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), e.width);
        EXPECT_EQ (image.getHeight(), e.height);
        EXPECT_EQ (e.height % e.frames, 0) << e.frames << " frames";
        // A drawn picture, not an empty one.
        bool ink = false;
        for (int y = 0; y < image.getHeight() && ! ink; y += 2)
            for (int x = 0; x < image.getWidth() && ! ink; x += 2)
                ink = image.getPixelAt (x, y).getAlpha() > 0;
        EXPECT_TRUE (ink);
    }
}
} // namespace

TEST (PictureCatalogue, EveryIdentifierAnswersWithAPngOfItsSize)
{
    const auto entries = manifest ("catalogue.txt");
    ASSERT_EQ (entries.size(), 549u);
    std::set<juce::String> ids;
    for (const auto& e : entries)
        ids.insert (e.id);
    EXPECT_EQ (ids.size(), entries.size()) << "identifiers are unique";
    EXPECT_EQ ((size_t) ZevPictures::namedResourceListSize, entries.size());
    expectPictures (entries, ZevPictures::getNamedResource);
}

TEST (PictureCatalogue, FixedSizesTheViewsRelyOn)
{
    const struct { const char* id; int w, h; } cases[] = {
        { "Knob01_png", 108, 3596 }, { "Slider02_png", 26, 4588 }, { "Wheel01_png", 22, 4092 },
        { "WhiteIconClose_png", 52, 104 }, { "WhiteControlButton01_png", 180, 120 }, { "WhiteTitleInfor_png", 54, 54 },
        { "PresetSelect_png", 44, 44 }, { "MainBG01_png", 2560, 620 }, { "_127Switch_png", 52, 104 },
        { "ArticulationVibrate_png", 50, 10 }, { "KB2BlueW1_png", 38, 408 }, { "KB2BlackB1_png", 22, 134 },
    };
    for (const auto& c : cases)
    {
        int size = 0;
        const auto* data = ZevPictures::getNamedResource (c.id, size);
        ASSERT_NE (data, nullptr) << c.id;
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (c.w, c.h)) << c.id;
    }
    // Direct references name the same bytes as the lookup.
    int size = 0;
    EXPECT_EQ (ZevPictures::getNamedResource ("Knob01_png", size), ZevPictures::Knob01_png);
    EXPECT_EQ (size, ZevPictures::Knob01_pngSize);
}

TEST (PictureCatalogue, LookupRules)
{
    const char* const missing[] = { "", "Knob01.png", "knob01_png", "KNOB01_PNG", "Knob01_png ", "ZEVBody01_png",
                                    "ZEVHead_png", "TitleZEV_png", "Roboto-Regular.ttf", "Hall.wav", "127Switch_png" };
    for (const auto* name : missing)
    {
        int size = 123;
        EXPECT_EQ (ZevPictures::getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
    }
    int size = 123;
    EXPECT_EQ (ZevPictures::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_NE (ZevPictures::getNamedResource ("_127Switch_png", size), nullptr);

    // The lookup compares only the name's hash (31 h + c over signed bytes): the 549 hashes differ.
    std::set<juce::uint32> hashes;
    for (const auto& e : manifest ("catalogue.txt"))
    {
        juce::uint32 h = 0;
        for (auto p = e.id.toRawUTF8(); *p != 0; ++p)
            h = 31 * h + (juce::uint32) (signed char) *p;
        hashes.insert (h);
    }
    EXPECT_EQ (hashes.size(), 549u);
}

TEST (InstrumentPictures, EveryPictureHasItsSizeAndFrames)
{
    const auto entries = manifest ("instrument.txt");
    EXPECT_EQ (entries.size(), 16u);
    expectPictures (entries, ZevInstrumentPictures::getNamedResource);
}

TEST (ContactSheet, EveryPictureOnOneSheet)
{
    const auto montage = juce::File ("/usr/bin/montage");
    if (! montage.existsAsFile())
        GTEST_SKIP() << "ImageMagick's montage is not installed";

    // The sheet is made from the embedded bytes, so it shows what the plug-in carries.
    const auto temp = zev::test::makeUniqueTempFolder ("zev-sheet-");
    juce::StringArray args { montage.getFullPathName() };
    for (auto [name, lookup] : { std::pair<const char*, Lookup> { "catalogue.txt", ZevPictures::getNamedResource },
                                 std::pair<const char*, Lookup> { "instrument.txt", ZevInstrumentPictures::getNamedResource } })
    {
        for (const auto& e : manifest (name))
        {
            int size = 0;
            const auto* data = lookup (e.id.toRawUTF8(), size);
            const auto file = temp.getChildFile (e.id.dropLastCharacters (4) + ".png");
            ASSERT_TRUE (file.replaceWithData (data, (size_t) size));
            args.add (file.getFullPathName());
        }
    }
    const auto sheet = zev::test::screensFolder().getChildFile ("pictures.png");
    args.addArray ({ "-label", "%t", "-font", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "-pointsize", "9",
                     "-geometry", "110x110>+4+4", "-tile", "24x", "-background", "#8a8d92", "-fill", "#101010",
                     sheet.getFullPathName() });
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (args, juce::ChildProcess::wantStdErr));
    const auto errors = process.readAllProcessOutput();
    EXPECT_EQ (process.getExitCode(), 0u) << errors;
    EXPECT_TRUE (sheet.existsAsFile());
    temp.deleteRecursively();
}
