/*
 * Checks the font specs, band colours, editor name lists, echo sync factors and process-wide
 * objects that the interface code reads. The font tests go from the ready-made specs to the lookup
 * of an embedded face and then to the choice between embedded, installed and fallback face. The
 * vocabulary tests pin both text and position, since other tables and functions reach the entries
 * by index. Two tests depend on the surroundings: one needs an installed system font and skips
 * itself without one, the other needs the global locks to be free while it runs.
 */
#include "tables/EditorTables.h"
#include "tables/FontTables.h"
#include "tables/PanelImages.h"
#include "tables/ProcessStatics.h"
#include "tables/SharedVocabulary.h"
#include "tests/tables/TableExpect.h"

#include <thread>

using zev::test::entriesOf;
using zev::test::tableIs;

TEST (FontSpecs, NineSpecsWithTheirEmbeddedFaces)
{
    // Holds references, so the checks read the global specs themselves and not copies. Two specs
    // of different height share index 7: the index names the face and style, not the size.
    const struct { const KQFontSpec& spec; const char* typeface; const char* style; float height; int index; } cases[] = {
        { kFontDinRegular16, "DINPro", "Regular", 16.0f, 0 },
        { kFontDinMedium16, "DINPro", "Medium", 16.0f, 1 },
        { kFontHelveticaRegular14, "Helvetica", "Regular", 14.0f, 3 },
        { kFontHelveticaBold14, "Helvetica", "Bold", 14.0f, 4 },
        { kFontHelveticaNeueMdCn18, "HelveticaNeue LT 67 MdCn", "Regular", 18.0f, 5 },
        { kFontFzHeiRegular14, "FZHei-B01S", "Regular", 14.0f, 6 },
        { kFontFzDaHeiRegular14, "FZDaHei-B02S", "Regular", 14.0f, 7 },
        { kFontFzDaHeiRegular16, "FZDaHei-B02S", "Regular", 16.0f, 7 },
        { kFontTabRegular16, "QuorlSoundTab", "Regular", 16.0f, 8 }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typeface);
        EXPECT_EQ (c.spec.typefaceName, c.typeface);
        EXPECT_EQ (c.spec.styleName, c.style);
        EXPECT_EQ (c.spec.height, c.height);
        EXPECT_EQ (c.spec.embeddedIndex, c.index);
    }
}

TEST (FontSpecs, EmbeddedIndexByExactPair)
{
    // Matching is exact, including case: "dinpro" gives -1. "QuorlSoundTab" is the exception on
    // style, giving 8 for "Bold" and for an empty style as well. The result -1 means that no
    // embedded face fits.
    const struct { const char* typeface; const char* style; int index; } cases[] = {
        { "DINPro", "Regular", 0 },  { "DINPro", "Medium", 1 },  { "DINPro", "Bold", 2 },
        { "Helvetica", "Regular", 3 }, { "Helvetica", "Bold", 4 }, { "HelveticaNeue LT 67 MdCn", "Regular", 5 },
        { "FZHei-B01S", "Regular", 6 }, { "FZDaHei-B02S", "Regular", 7 },
        { "QuorlSoundTab", "Regular", 8 }, { "QuorlSoundTab", "Bold", 8 }, { "QuorlSoundTab", "", 8 },
        { "dinpro", "Regular", -1 }, { "DINPro", "regular", -1 }, { "Helvetica", "Medium", -1 },
        { "FZDaHei-B02S", "Bold", -1 }, { "", "", -1 }
    };

    for (const auto& c : cases)
        EXPECT_EQ (KQFontSpec::embeddedIndexFor (c.typeface, c.style), c.index) << c.typeface << " " << c.style;
}

TEST (FontSpecs, UnknownFaceFallsBackToSimSun)
{
    // The fallback replaces the height along with the name: 20 is asked for and 13 comes out.
    // Callers must read the size back from the spec and not assume that their own was kept.
    const KQFontSpec spec ("NoSuchFace Zev Test", "Regular", 20.0f);
    EXPECT_EQ (spec.typefaceName, "SimSun");
    EXPECT_EQ (spec.styleName, "Regular");
    EXPECT_EQ (spec.height, 13.0f);
    EXPECT_EQ (spec.embeddedIndex, -1);

    // An embedded pair is kept whatever the system has installed.
    const KQFontSpec embedded ("FZHei-B01S", "Regular", 11.0f);
    EXPECT_EQ (embedded.typefaceName, "FZHei-B01S");
    EXPECT_EQ (embedded.height, 11.0f);
}

TEST (FontSpecs, InstalledSystemFaceIsKeptCaseInsensitively)
{
    const auto families = juce::Font::findAllTypefaceNames();
    if (families.isEmpty())
        GTEST_SKIP() << "no system fonts installed";

    // Any installed family will do, so the test takes the first and does not rely on a particular
    // font being present.
    const auto family = families[0];
    const auto styles = juce::Font::findAllTypefaceStyles (family);
    ASSERT_FALSE (styles.isEmpty());

    // Upper-case family and lower-case style differ from the installed spelling, yet the face is
    // accepted. The spec keeps the name as it was passed in, not as the system spells it.
    const KQFontSpec spec (family.toUpperCase(), styles[0].toLowerCase(), 15.0f);
    EXPECT_EQ (spec.typefaceName, family.toUpperCase());
    EXPECT_EQ (spec.height, 15.0f);
    EXPECT_EQ (spec.embeddedIndex, -1);

    // A known family is not enough: family and style must both be found, or the whole spec falls
    // back.
    const KQFontSpec missingStyle (family, "No Such Style Zev", 15.0f);
    EXPECT_EQ (missingStyle.typefaceName, "SimSun");
}

TEST (BandColours, PaletteOrder)
{
    // Entries are 0xAARRGGBB with full alpha, so 0xff00b0ec is red 0x00, green 0xb0, blue 0xec.
    // The three-byte juce::Colour constructor used below is opaque as well, which is why the two
    // compare equal.
    EXPECT_EQ (kEqBandColours, (std::vector<juce::uint32> { 0xff00b0ec, 0xffecb400, 0xff00ecb4, 0xffb0ec00, 0xffec0038,
                                                            0xff7800ec, 0xff003aec, 0xffec00b0, 0xffec3c00 }));
    // Echo tap 0 takes entry 0, equaliser band 7 entry 8.
    EXPECT_EQ (juce::Colour (kEqBandColours[0]), juce::Colour (0x00, 0xb0, 0xec));
    // Bands are shifted by one entry, so band 7 reaches index 8, the last of the nine. Shortening
    // the palette would put that index out of range.
    EXPECT_EQ (juce::Colour (kEqBandColours[7 + 1]), juce::Colour (0xec, 0x3c, 0x00));
}

//==============================================================================
TEST (EditorVocabulary, AutomationSourceNames)
{
    EXPECT_TRUE (tableIs (entriesOf (kAutomationSourceNames), { "Note On Velocity", "Note Off Velocity", "Aftertouch" }));

    // Sources 0 to 2 are the fixed names, 3 is the bend and 4 + cc is a MIDI controller: 68 is
    // controller 64, 131 is controller 127. Numbers below 0 or above 131 give an empty name.
    const struct { int source; const char* name; } cases[] = {
        { 0, "Note On Velocity" }, { 2, "Aftertouch" }, { 3, "Bend" }, { 4, "0.BankSel MSB" }, { 68, "64.Hold" },
        { 131, "127.Poly Mode On" }, { 132, "" }, { -1, "" }, { 1000, "" }
    };

    for (const auto& c : cases)
        EXPECT_EQ (automationSourceName (c.source), c.name) << "source " << c.source;

    // The controller name list has the bend at position 0, so controller cc sits at cc + 1 there
    // but at 4 + cc as a source. The two offsets must move together.
    for (int cc = 0; cc < 128; ++cc)
        EXPECT_EQ (automationSourceName (4 + cc), kMidiCcNames[cc + 1]);
}

TEST (EditorVocabulary, PanelAndMenuIds)
{
    EXPECT_TRUE (tableIs (entriesOf (kAutomationExtraTargets), { "Cycle Reset (127)", "Riffer Strum" }));
    EXPECT_TRUE (tableIs (entriesOf (kMainPanelControlIds), { "REL", "FXG", "FSA", "FSR" }));
    EXPECT_TRUE (tableIs (entriesOf (kRiffFileMenuIds), { "__RiffNew", "__RiffLoad", "__RiffSave", "__RiffSaveAs",
                                                          "__RiffImportMIDI", "__RiffExportMIDI", "__RiffExportAudio" }));
    // The note-on, note-off and CC lists keep the same order (measure, beat, 16th note, tick), so
    // an index means the same field in all three.
    EXPECT_TRUE (tableIs (entriesOf (kNoteOnDetailKeys), { "NoteOnDetailMeasure", "NoteOnDetailBeat",
                                                           "NoteOnDetail16thNote", "NoteOnDetailTick" }));
    EXPECT_TRUE (tableIs (entriesOf (kNoteOffDetailKeys), { "NoteOffDetailMeasure", "NoteOffDetailBeat",
                                                            "NoteOffDetail16thNote", "NoteOffDetailTick" }));
    EXPECT_TRUE (tableIs (entriesOf (kCcPosDetailKeys), { "CCPosDetailMeasure", "CCPosDetailBeat",
                                                          "CCPosDetail16thNote", "CCPosDetailTick" }));
}

TEST (EchoSync, FactorsFollowTheirNames)
{
    EXPECT_TRUE (tableIs (entriesOf (kDelaySyncNames), { "1", "2", "4", "8", "16", "32", "1T", "2T", "4T", "8T", "16T",
                                                         "32T", "1D", "2D", "4D", "8D", "16D", "32D" }));
    // Stops the test here if the size is wrong, because the loop below indexes the table without a
    // check of its own.
    ASSERT_EQ (kDelaySyncFactors.size(), 18u);

    // "N" is 1/N of a whole note, "NT" two thirds of it, "ND" one and a half times it; each the
    // double nearest the fraction.
    for (size_t i = 0; i < 18; ++i)
    {
        const auto& name = kDelaySyncNames[i];
        // getIntValue reads the leading digits and stops at the letter, so "16T" yields 16.
        const double n = (double) name.getIntValue();
        // "8T" gives 2 / 24 and "8D" gives 3 / 16. Both operands are exact whole numbers, so the
        // single division rounds once and yields the nearest double; multiplying 1 / n by a
        // rounded 2 / 3 could differ in the last bit.
        const double expected = name.endsWith ("T") ? 2.0 / (3.0 * n)
                              : name.endsWith ("D") ? 3.0 / (2.0 * n)
                                                    : 1.0 / n;
        EXPECT_EQ (kDelaySyncFactors[i], expected) << name;
    }

    // Index 6 is "1T" and index 17 is "32D": 3 / 64 = 0.046875, which a double holds exactly.
    EXPECT_EQ (kDelaySyncFactors[6], 0.6666666666666666);
    EXPECT_EQ (kDelaySyncFactors[17], 0.046875);
    EXPECT_EQ (kDelaySyncFactors[6], 2.0 / 3.0 * kDelaySyncFactors[0]);
}

//==============================================================================
TEST (ProcessStatics, LocksAreFreeAndImageIsNull)
{
    EXPECT_TRUE (kFxPanelPoolImage.isNull());
    EXPECT_TRUE (juce::Image (kFxPanelPoolImage).isNull());

    // Another thread can take each lock, so none is held after start-up.
    bool taken[3] = {};
    // The attempt has to come from a second thread: juce::CriticalSection is re-entrant, so
    // tryEnter on this thread would succeed even if this thread already held the lock.
    std::thread other ([&taken]
    {
        juce::CriticalSection* locks[] = { &gPluginGlobalLock, &gSampleDatabaseCreationLock, &gSampleDatabaseLock };
        // A lock that was taken is released at once on the same thread, so the test leaves the
        // locks as it found them.
        for (int i = 0; i < 3; ++i)
            if ((taken[i] = locks[i]->tryEnter()))
                locks[i]->exit();
    });
    // Must come before the results are read: it makes the other thread's writes to taken visible
    // here, and destroying a thread that is still joinable would end the process.
    other.join();

    EXPECT_TRUE (taken[0]);
    EXPECT_TRUE (taken[1]);
    EXPECT_TRUE (taken[2]);
}
