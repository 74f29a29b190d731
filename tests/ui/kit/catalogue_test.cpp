// The embedded picture catalogue and the instrument's pictures: every identifier of the manifests answers
// with a PNG of its size whose height holds its frames, the lookup follows its rules, and a contact sheet
// of every picture is written to out/screens for a person to look at.
#include "tests/support/AllocationGuard.h"
#include "tests/support/TempHome.h"
#include "tests/ui/kit/KitFixtures.h"

#include <ZevInstrumentPictures.h>
#include <ZevPictures.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
// One line of a manifest. Width and height are those of the whole strip, with its frames stacked
// from top to bottom, not those of a single frame.
struct Entry
{
    juce::String id;
    int width, height, frames;
};

std::vector<Entry> manifest (const char* name)
{
    juce::StringArray lines;
    // Read from the source tree while the test runs, so the sources must be at hand. An unreadable
    // file yields no entries, which the tests that check the number of entries would notice.
    zev::test::sourceDir().getChildFile ("tools/picgen").getChildFile (name).readLines (lines);
    std::vector<Entry> entries;
    for (auto line : lines)
    {
        // Everything from # on is a remark. A line without # passes through whole.
        line = line.upToFirstOccurrenceOf ("#", false, false).trim();
        auto t = juce::StringArray::fromTokens (line, " \t", "");
        // Columns may be padded with several blanks, which give empty tokens. Removing them keeps
        // each column at its index.
        t.removeEmptyStrings();
        // Skips blank lines and pure remarks. A picture needs at least four columns, although only
        // the first three are used here.
        if (t.size() < 4)
            continue;
        // The second column holds both sizes: 108x3596 gives width 108 and height 3596.
        entries.push_back ({ t[0], t[1].upToFirstOccurrenceOf ("x", false, false).getIntValue(),
                             t[1].fromFirstOccurrenceOf ("x", false, false).getIntValue(), t[2].getIntValue() });
    }
    return entries;
}

using Lookup = const char* (*) (const char*, int&);

// Works for either catalogue, as both lookups share one signature. An ASSERT that fails leaves
// this function, so the entries after it go unchecked; the trace names the one at fault.
void expectPictures (const std::vector<Entry>& entries, Lookup lookup)
{
    for (const auto& e : entries)
    {
        SCOPED_TRACE (e.id.toStdString());
        // Starts at an impossible size, so a lookup that finds the data but forgets to set the
        // size is caught below.
        int size = -1;
        const char* data = lookup (e.id.toRawUTF8(), size);
        ASSERT_NE (data, nullptr);
        ASSERT_GT (size, 8);
        EXPECT_EQ (std::memcmp (data, "\x89PNG\r\n\x1a\n", 8), 0) << "a complete PNG file";
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), e.width);
        EXPECT_EQ (image.getHeight(), e.height);
        // Frames are cut at whole multiples of height / frames. A remainder would leave rows that
        // belong to no frame.
        EXPECT_EQ (e.height % e.frames, 0) << e.frames << " frames";
        // A drawn picture, not an empty one.
        bool ink = false;
        // Looks at every second pixel of every second row and stops at the first one that isn't
        // fully transparent. A picture whose only marks fall between these points would count as
        // empty.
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
    // Equal counts, unique names and a hit for each name together mean that no picture is embedded
    // without a manifest line.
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
        // Data that can't be decoded gives an invalid image with empty bounds, so it fails the
        // comparison as well.
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (c.w, c.h)) << c.id;
    }
    // Direct references name the same bytes as the lookup.
    int size = 0;
    // Both sides are char pointers, so this compares addresses, not contents: a second copy of the
    // same picture would fail.
    EXPECT_EQ (ZevPictures::getNamedResource ("Knob01_png", size), ZevPictures::Knob01_png);
    EXPECT_EQ (size, ZevPictures::Knob01_pngSize);
}

TEST (PictureCatalogue, LookupRules)
{
    // Near misses: a file name instead of an identifier, other letter case, a trailing blank,
    // pictures of the instrument's own catalogue, and a name without the underscore that an
    // identifier needs before a leading digit.
    const char* const missing[] = { "", "Knob01.png", "knob01_png", "KNOB01_PNG", "Knob01_png ", "ZEVBody01_png",
                                    "ZEVHead_png", "TitleZEV_png", "Roboto-Regular.ttf", "Hall.wav", "127Switch_png" };
    for (const auto* name : missing)
    {
        // A value no miss should leave behind: the lookup has to reset it to 0, not merely return
        // null.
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
        // Wraps around at 32 bits, and bytes above 127 count as negative. For the name AB the
        // steps are 65, then 31 * 65 + 66 = 2081. Two names with one hash could not be told apart,
        // so a new picture must not collide with an existing one.
        for (auto p = e.id.toRawUTF8(); *p != 0; ++p)
            h = 31 * h + (juce::uint32) (signed char) *p;
        hashes.insert (h);
    }
    EXPECT_EQ (hashes.size(), 549u);
}

TEST (PictureCatalogue, LookupAllocatesNothing)
{
    const auto entries = manifest ("catalogue.txt");
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back (e.id.toStdString());
    // Takes the failing path through the guarded loop too, which is why 549 hits are expected from
    // 550 names.
    names.push_back ("NoSuchPicture_png");

    long found = 0;
    // Everything that allocates is done before this point. The loop only adds to a counter, so
    // that test macros can't disturb the count.
    zev::test::AllocationGuard guard;
    for (const auto& name : names)
    {
        int size = 0;
        found += ZevPictures::getNamedResource (name.c_str(), size) != nullptr ? 1 : 0;
    }
    EXPECT_EQ (guard.count(), 0);
    EXPECT_EQ (found, 549);
}

TEST (InstrumentPictures, EveryPictureHasItsSizeAndFrames)
{
    const auto entries = manifest ("instrument.txt");
    // Not an ASSERT, so the pictures are still checked when the number is off.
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
    // The pair types are spelled out because a braced list needs elements of one type, and a
    // string literal and a function name would not convert by themselves.
    for (auto [name, lookup] : { std::pair<const char*, Lookup> { "catalogue.txt", ZevPictures::getNamedResource },
                                 std::pair<const char*, Lookup> { "instrument.txt", ZevInstrumentPictures::getNamedResource } })
    {
        for (const auto& e : manifest (name))
        {
            int size = 0;
            const auto* data = lookup (e.id.toRawUTF8(), size);
            // Drops the _png ending, so Knob01_png becomes Knob01.png. The %t label below prints
            // the file name without its extension, here Knob01.
            const auto file = temp.getChildFile (e.id.dropLastCharacters (4) + ".png");
            // Large pictures go in as thumbnails: the sheet shows them at tile size anyway, and montage is
            // spared decoding megapixels.
            const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
            // Fits the longer side into 220 pixels and leaves smaller pictures alone. Knob01 at
            // 108 x 3596 gets 220 / 3596, about 0.061, and becomes 7 x 220.
            const float scale = juce::jmin (1.0f, 220.0f / (float) juce::jmax (image.getWidth(), image.getHeight()));
            if (scale < 1.0f)
            {
                // At least one pixel each way: a side of 2 pixels scaled by 0.2 would otherwise
                // round to 0.
                const auto thumb = image.rescaled (juce::jmax (1, juce::roundToInt ((float) image.getWidth() * scale)),
                                                   juce::jmax (1, juce::roundToInt ((float) image.getHeight() * scale)),
                                                   juce::Graphics::highResamplingQuality);
                // Closed at the end of this block, so the file is fully written before montage
                // opens it.
                juce::FileOutputStream out (file);
                ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (thumb, out));
            }
            else
                ASSERT_TRUE (file.replaceWithData (data, (size_t) size));
            args.add (file.getFullPathName());
        }
    }
    const auto sheet = zev::test::screensFolder().getChildFile ("pictures.png");
    // The arguments reach the program one by one without a shell, so the > needs no quoting. It
    // tells montage to shrink larger pictures only.
    args.addArray ({ "-label", "%t", "-font", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "-pointsize", "9",
                     "-geometry", "110x110>+4+4", "-tile", "24x", "-background", "#8a8d92", "-fill", "#101010",
                     sheet.getFullPathName() });
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (args, juce::ChildProcess::wantStdErr));
    // Reads until the process closes its output, which also waits for it to do its work. Only then
    // are the exit code and the sheet worth checking.
    const auto errors = process.readAllProcessOutput();
    EXPECT_EQ (process.getExitCode(), 0u) << errors;
    EXPECT_TRUE (sheet.existsAsFile());
    temp.deleteRecursively();
}

//==============================================================================
// A showcase of the pictures put together the way the editor's main page places them (the instrument on the
// backdrop, its head, tuning keys and strings, the main panel with its captions, faders, knobs, articulation
// buttons and keys), painted without a display in English and Chinese for a person to judge.

namespace
{
juce::Image picture (Lookup lookup, const char* id)
{
    int size = 0;
    const auto* data = lookup (id, size);
    // An unknown name gives a null image, which draws nothing: a misspelt identifier shows as a
    // gap in the showcase, not as an error.
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}

// Frame `frame` of a strip of `frames`, drawn at half size at (x, y).
void frameAt (juce::Graphics& g, const juce::Image& strip, int frames, int frame, int x, int y)
{
    // Knob01 has 31 frames in 3596 rows, so 116 each. Frame 15 starts at row 1740 and is drawn 54
    // x 58.
    const int fh = strip.getHeight() / frames;
    g.drawImage (strip, x, y, strip.getWidth() / 2, fh / 2, 0, frame * fh, strip.getWidth(), fh);
}

juce::Image showcase (bool chinese)
{
    auto inst = [] (const char* id) { return picture (ZevInstrumentPictures::getNamedResource, id); };
    auto cat = [] (const char* id) { return picture (ZevPictures::getNamedResource, id); };

    juce::Image view (juce::Image::ARGB, 1280, 640, true);
    juce::Graphics g (view);
    const auto backdrop = inst ("ZEVBackground_png");
    g.drawImage (backdrop, 0, 0, 1280, 640, 0, 0, 2560, 1280);
    g.drawImage (inst ("ZEVBody01_png"), 0, 0, 1280, 570, 0, 0, 2560, 1140);
    frameAt (g, inst ("ZEVStr4_png"), 3, 0, 246, 227);
    frameAt (g, inst ("ZEVStr3_png"), 3, 1, 246, 218); // one string sounding
    frameAt (g, inst ("ZEVStr2_png"), 3, 0, 246, 201);
    frameAt (g, inst ("ZEVStr1_png"), 3, 0, 246, 175);
    frameAt (g, inst ("ZEVTuner1_png"), 3, 2, 195, 238);
    frameAt (g, inst ("ZEVTuner2_png"), 3, 2, 132, 234);
    // The order sets what covers what: the head lies over the first two tuning keys and under the
    // other two.
    frameAt (g, inst ("ZEVHead_png"), 1, 0, 40, 182);
    frameAt (g, inst ("ZEVTuner3_png"), 3, 2, 116, 161);
    frameAt (g, inst ("ZEVTuner4_png"), 3, 1, 166, 159);
    frameAt (g, inst ("ZEVCapo_png"), 1, 0, 430, 183);
    frameAt (g, cat ("StringAssignment_png"), 1, 0, 1235, 224);
    frameAt (g, inst ("TitleZEV_png"), 1, 0, 20, 12);

    // The main panel below the instrument, moved up to fit the view: its own coordinates from y = 330.
    g.setOrigin (0, 330);
    // At half size this 2560 x 620 picture covers 1280 x 310, which fills the view exactly from
    // row 330 to its lower edge at 640.
    frameAt (g, cat ("MainBG01_png"), 1, 0, 0, 0);
    frameAt (g, inst (chinese ? "MainTextZEVCN_png" : "MainTextZEVEN_png"), 1, 0, 270, 25);
    const auto art = cat ("ArtSus_png");
    const char* const arts[] = { "ArtSus_png", "ArtNH_png", "ArtPM_png", "ArtSliIBOD_png", "ArtSliDR_png", "ArtHP_png" };
    const int artX[] = { 56, 74, 92, 110, 128, 164 }, artY[] = { 85, 52, 85, 52, 85, 85 };
    for (int i = 0; i < 6; ++i)
        frameAt (g, cat (arts[i]), 3, i == 0 ? 2 : 0, artX[i], artY[i]);
    juce::ignoreUnused (art);
    const auto fader = cat ("Slider02_png");
    // Seven is added to each value to get its frame, so 15 shows frame 22 and 8 shows frame 15.
    // With 31 frames, a value may not go above 23.
    const int faderX[] = { 284, 324, 383, 442, 501, 899, 939, 979, 1019 }, faderValue[] = { 15, 8, 15, 15, 8, 8, 15, 15, 15 };
    for (int i = 0; i < 9; ++i)
        frameAt (g, fader, 31, faderValue[i] + 7, faderX[i], 47);
    const auto knob = cat ("Knob01_png");
    const int knobX[] = { 544, 610, 676, 778 }, knobFrame[] = { 15, 16, 6, 0 };
    for (int i = 0; i < 4; ++i)
        frameAt (g, knob, 31, knobFrame[i], knobX[i], 57);
    frameAt (g, cat ("FXSwitch01_png"), 2, 1, 736, 71);
    frameAt (g, cat ("Scale01_png"), 2, 0, 838, 71);
    frameAt (g, cat ("FXSwitch01_png"), 2, 1, 1056, 71);
    frameAt (g, cat ("MicModeAll_png"), 2, 0, 224, 71);
    frameAt (g, cat ("ButtonModes_png"), 3, 0, 1102, 51);
    frameAt (g, cat ("ButtonLegato_png"), 3, 1, 1102, 83);
    frameAt (g, cat ("FXSwitchSolo2_png"), 2, 1, 350, 52);
    frameAt (g, cat ("FXSwitchMute2_png"), 2, 0, 350, 74);
    frameAt (g, cat ("FXSwitchMute2_png"), 2, 1, 409, 74);
    frameAt (g, cat ("Wheel01_png"), 31, 15, 54, 202);
    frameAt (g, cat ("Wheel01_png"), 31, 4, 95, 202);
    frameAt (g, cat ("ButtonHoldpedal_png"), 2, 0, 1219, 203);

    // Keys: the Control Keys skin, C1 to B7, a few lit, the key switches coloured.
    const char* const shapes[] = { "W1", "W2", "W3", "W1", "W5", "W6", "W3" }; // C D E F G A B
    const int whiteClass[] = { 1, 1, 1, 1, 1, 1, 1 };
    juce::ignoreUnused (whiteClass);
    // Moves on by 20 for each white key and is not reset between octaves, so an octave is 140 wide
    // and x ends at 180 + 49 * 20 = 1160.
    int x = 180;
    for (int octave = 0; octave < 7; ++octave)
        for (int k = 0; k < 7; ++k, x += 20)
        {
            const char* colour = octave == 0 ? (k < 3 ? "Blue" : "Red") : octave == 6 ? "Yellow" : "White";
            const bool down = (octave == 2 && k == 2) || (octave == 3 && k == 4);
            // Octave 0 and key 0 give KB2BlueW1_png. The string is kept in a variable because
            // toRawUTF8() points into it.
            const auto id = juce::String ("KB2") + colour + shapes[k] + "_png";
            frameAt (g, cat (id.toRawUTF8()), 2, down ? 1 : 0, x + 1, 169);
        }
    x = 180;
    // Indices of the white keys that have a black key to their right: C, D, F, G and A.
    const int blackAfter[] = { 0, 1, 3, 4, 5 };
    for (int octave = 0; octave < 7; ++octave)
        for (int b : blackAfter)
        {
            const auto id = juce::String ("KB2") + (octave == 6 ? "Yellow" : "Black") + "B1_png";
            const auto key = cat (id.toRawUTF8());
            // Painted after all the white keys, so the black ones lie on top. Octave 2 and index 3
            // give x = 180 + 280 + 60 + 13 = 533. The yellow strip has two frames and the black
            // one a single frame, so the count must match the colour.
            frameAt (g, key, octave == 6 ? 2 : 1, 0, x + octave * 140 + b * 20 + 13, 169);
        }
    // setOrigin() moves relative to the current origin, so the negative offset undoes the earlier
    // shift.
    g.setOrigin (0, -330);
    return view;
}
} // namespace

TEST (Showcase, TheMainViewInEnglishAndChinese)
{
    for (bool chinese : { false, true })
    {
        const auto view = showcase (chinese);
        const auto file = zev::test::screensFolder().getChildFile (chinese ? "instrument_cn.png" : "instrument_en.png");
        // A FileOutputStream appends to a file that already exists, so the picture of an earlier
        // run has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (view, out));
        // Row 220 lies above the panel, which starts at 330. The view starts out transparent
        // black, so a red value above 20 means something was painted there.
        EXPECT_GT (view.getPixelAt (600, 220).getRed(), 20) << "the instrument is drawn";
    }
}
