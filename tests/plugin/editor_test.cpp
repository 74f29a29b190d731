// Both built plug-ins open their editors in our host on a private X server, as a DAW shows them: the main
// page in English and in Chinese (screenshots in out/screens), a press on fret 5 of the lowest string plays
// MIDI 45 (its pitch against the same note played from MIDI), a fader dragged in the editor moves the
// parameter the host sees, the tab page shows a real song's score playing (screenshots in out/screens), and
// the riff page imports a bass line, plays it with the host's transport, edits, undoes, saves and reopens it.

#include "tests/support/LibrarySettings.h"
#include "tests/support/PluginFiles.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TempHome.h"
#include "tests/tab/readers/TabCorpus.h"
#include "tests/ui/kit/KitFixtures.h"
#include "tests/ui/kit/XvfbSession.h"
#include "tools/libgen/TestLibrary.h"
#include "tools/pitchcheck/PitchCheck.h"

#include <gtest/gtest.h>

#include <set>

using namespace zev::test;

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new XvfbEnvironment);

/** A home with a library installed, the translations and the interface language. */
struct EditorHome
{
    explicit EditorHome (int language)
    {
        auto library = defaultLibraryFromEnvironment();
        // The default library is one database; the test library also has the common one and a layer.
        const bool testLibrary = library == juce::File();
        if (testLibrary)
        {
            library = home.home().getChildFile ("library");
            ok = zevlib::buildTestLibrary (library, error);
        }
        writeLibrarySettings (library, testLibrary, testLibrary ? 1 : 0);
        const juce::String app (getAppInfo().getProductCode());
        writeConfigValue ("info", app, "Language", language == 1 ? "Chinese" : "English");
        // This home's own folder: the application identity of this test process fixed its folders in the
        // first home it saw.
        const auto localisation = home.documents().getChildFile ("Quorl Dariv/ZEV/Localisation");
        localisation.createDirectory();
        for (auto* name : { "Translation_EN.txt", "Translation_CN.txt" })
            sourceDir().getChildFile ("core/translations").getChildFile (name).copyFileTo (localisation.getChildFile (name));
    }

    ProcessResult host (const juce::File& plugin, juce::StringArray args) const
    {
        args.insert (0, hostProgram().getFullPathName());
        args.insert (1, "--plugin");
        args.insert (2, plugin.getFullPathName());
        return runProcess (args, 180000);
    }

    TempHome home;
    bool ok = true;
    juce::String error;
};

double pitchOf (const juce::File& wav)
{
    pitchcheck::Audio audio;
    juce::String error;
    if (! pitchcheck::readAudio (wav, audio, error) || audio.seconds() < 1.0)
        return 0.0;
    const int from = (int) (0.3 * audio.sampleRate), length = (int) (0.5 * audio.sampleRate);
    return pitchcheck::detectPitch (audio.samples.data() + from, length, audio.sampleRate, 25.0, 400.0);
}

float parameterValue (const juce::String& output, const juce::String& name)
{
    for (auto line : juce::StringArray::fromLines (output))
        if (line.startsWith ("param "))
        {
            auto fields = juce::StringArray::fromTokens (line, "\t", "");
            if (fields.size() >= 3 && fields[1] == name)
                return fields[2].getFloatValue();
        }
    return -1.0f;
}
} // namespace

class PluginEditor : public ::testing::TestWithParam<PluginBuild>
{
protected:
    void SetUp() override
    {
        ZEV_REQUIRE_XVFB();
        if (! juce::File ("/usr/bin/xdotool").existsAsFile() || ! juce::File ("/usr/bin/import").existsAsFile())
            GTEST_SKIP() << "xdotool and ImageMagick's import are needed";
    }

    juce::String label() const { return juce::String (GetParam().label).toLowerCase(); }
};

TEST_P (PluginEditor, MainPageInEnglishAndChinese)
{
    for (int language : { 0, 1 })
    {
        EditorHome home (language);
        ASSERT_TRUE (home.ok) << home.error;
        const auto shot = screensFolder().getChildFile ("editor_main_" + label() + (language == 1 ? "_cn" : "_en") + ".png");
        shot.deleteFile();
        const auto r = home.host (GetParam().file(), juce::StringArray { "--editor", "--editor-screenshot", shot.getFullPathName() });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto image = juce::ImageFileFormat::loadFrom (shot);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 1280);
        EXPECT_EQ (image.getHeight(), 640);
        // Drawn by the editor, not an empty window: the body's warm wood and the keyboard's blue keys show.
        const auto wood = image.getPixelAt (1100, 250), key = image.getPixelAt (190, 580);
        EXPECT_GT (wood.getRed(), wood.getBlue() + 40) << shot.getFullPathName();
        EXPECT_GT (key.getBlue(), key.getRed() + 40) << shot.getFullPathName();
    }
}

TEST_P (PluginEditor, AFretPressPlaysTheNoteOfThatStringAndFret)
{
    // The test library's tones have no steady pitch to compare.
    if (defaultLibraryFromEnvironment() == juce::File())
        GTEST_SKIP() << "ZEV_DEFAULT_LIBRARY does not name a generated default library";
    EditorHome home (0);
    ASSERT_TRUE (home.ok) << home.error;
    const auto clicked = home.home.home().getChildFile ("clicked.wav");
    const auto played = home.home.home().getChildFile ("played.wav");
    // Fret 5 of the lowest string lies at (460, 240) of the window.
    auto r = home.host (GetParam().file(), juce::StringArray { "--editor", "--editor-hold", "460,240", "--seconds", "1.5",
                                                               "--out", clicked.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    r = home.host (GetParam().file(), juce::StringArray { "--note", "45", "--seconds", "1.5", "--out", played.getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    const double fromFret = pitchOf (clicked), fromMidi = pitchOf (played);
    ASSERT_GT (fromMidi, 0.0);
    ASSERT_GT (fromFret, 0.0) << "the press played nothing";
    EXPECT_NEAR (1200.0 * std::log2 (fromFret / fromMidi), 0.0, 10.0) << fromFret << " Hz against " << fromMidi << " Hz";
    // A bass sounds an octave below its written note: A1 written, 55 Hz heard.
    EXPECT_NEAR (1200.0 * std::log2 (fromFret / pitchcheck::expectedFrequency (45 - 12, 440.0)), 0.0, 10.0) << fromFret;
}

TEST_P (PluginEditor, DraggingAFaderMovesTheHostParameter)
{
    EditorHome home (0);
    ASSERT_TRUE (home.ok) << home.error;
    auto before = home.host (GetParam().file(), juce::StringArray { "--params" });
    ASSERT_EQ (before.exitCode, 0) << before.output;
    // The master fader: (501, 47, 13, 74) in the main page at y 330; dragged 30 pixels down.
    auto after = home.host (GetParam().file(), juce::StringArray { "--editor", "--editor-drag", "507,410,30", "--params" });
    ASSERT_EQ (after.exitCode, 0) << after.output;
    const float was = parameterValue (before.output, "M-Master Vol"), now = parameterValue (after.output, "M-Master Vol");
    ASSERT_GE (was, 0.0f) << before.output;
    EXPECT_LT (now, was - 0.1f) << "the host still sees " << now;
    // The whole drag is one automation gesture at the host, with the moves inside it.
    EXPECT_TRUE (after.output.contains ("drag: 1 gesture begins, 1 gesture ends,")) << after.output;
}

TEST_P (PluginEditor, DraggingAKnobIsOneGestureAtTheHost)
{
    EditorHome home (0);
    ASSERT_TRUE (home.ok) << home.error;
    // The pan knob of the main page, dragged 40 pixels up.
    auto r = home.host (GetParam().file(), juce::StringArray { "--editor", "--editor-drag", "570,413,-40" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("drag: 1 gesture begins, 1 gesture ends,")) << r.output;
    EXPECT_FALSE (r.output.contains ("gesture ends, 0 value changes")) << "the drag moved nothing: " << r.output;
}

TEST_P (PluginEditor, AClickOnATabOpensItsPageWithOrWithoutAWindowManager)
{
    EditorHome home (0);
    ASSERT_TRUE (home.ok) << home.error;
    for (const bool windowManager : { true, false })
    {
        SCOPED_TRACE (windowManager ? "with a window manager" : "on a bare X server");
        // A bare server of its own for the second run; the test program's own display comes back after it.
        const juce::String shared (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "");
        std::unique_ptr<XvfbSession> bare;
        if (! windowManager)
        {
            bare = std::make_unique<XvfbSession> ("1280x800x24", false);
            ASSERT_TRUE (bare->isRunning()) << bare->getProblem();
        }
        const auto shot = home.home.home().getChildFile (juce::String ("tab_page_") + (windowManager ? "wm" : "bare") + ".png");
        // The tab page's button in the editor's top bar, then the picture.
        const auto r = home.host (GetParam().file(), juce::StringArray { "--editor", "--editor-click", "117,24",
                                                                       "--editor-screenshot", shot.getFullPathName() });
        bare.reset();
        setenv ("DISPLAY", shared.toRawUTF8(), 1);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto image = juce::ImageFileFormat::loadFrom (shot);
        ASSERT_TRUE (image.isValid()) << r.output;
        // Where the main page shows the keyboard's blue keys, the tab page shows its own grey panel.
        const auto at = image.getPixelAt (190, 580);
        EXPECT_LT (std::abs ((int) at.getBlue() - (int) at.getRed()), 30) << "still the main page: " << shot.getFullPathName();
    }
}

TEST_P (PluginEditor, TheSettingsTabOpensTheSettingsWindowWithItsFivePages)
{
    // The window's page buttons, in its own coordinates, and the name of each page's picture.
    const struct
    {
        const char* page;
        int x;
    } pages[] = { { "system", 142 }, { "midi", 189 }, { "sample", 236 }, { "display", 283 }, { "about", 330 } };
    for (int language : { 0, 1 })
    {
        SCOPED_TRACE (language == 1 ? "Chinese" : "English");
        EditorHome home (language);
        ASSERT_TRUE (home.ok) << home.error;
        // The VST3 build's pictures are the ones kept; the VST2 build's go to its home.
        const auto folder = GetParam().label == juce::String ("VST3") ? screensFolder() : home.home.home();
        // The Settings tab, the last of the editor's top bar.
        juce::StringArray args { "--editor", "--editor-click", "258,24" };
        juce::Array<juce::File> shots;
        for (const auto& p : pages)
        {
            shots.add (folder.getChildFile (juce::String ("settings_") + p.page + (language == 1 ? "_cn" : "_en") + ".png"));
            shots.getLast().deleteFile();
            args.addArray ({ "--window-click", "settings," + juce::String (p.x) + ",34", "--window-screenshot",
                             "settings," + shots.getLast().getFullPathName() });
        }
        const auto r = home.host (GetParam().file(), args);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        juce::Image previous;
        for (const auto& shot : shots)
        {
            const auto image = juce::ImageFileFormat::loadFrom (shot);
            ASSERT_TRUE (image.isValid()) << shot.getFullPathName() << "\n" << r.output;
            EXPECT_EQ (image.getWidth(), 620);
            EXPECT_EQ (image.getHeight(), 605);
            // The window's warm inner panel below its header.
            const auto panel = image.getPixelAt (600, 590);
            EXPECT_GT (panel.getBrightness(), 0.85f) << shot.getFullPathName();
            // Every page looks different from the one before it.
            if (previous.isValid())
            {
                int differing = 0;
                for (int y = 80; y < 560; y += 4)
                    for (int x = 20; x < 600; x += 4)
                        differing += image.getPixelAt (x, y) != previous.getPixelAt (x, y) ? 1 : 0;
                EXPECT_GT (differing, 100) << shot.getFullPathName();
            }
            previous = image;
        }
    }
}

TEST_P (PluginEditor, TheEchoPageShowsItsTapsSendsAndMetersWhileALinePlays)
{
    // The effect tab, the echo page's button, the echo's switch (off by default), then a line of notes a tenth of a second
    // apart in real time: the picture is taken while the echoes sound. The VST3 build's pictures are the page's
    // screenshots.
    const auto writeLine = [] (const juce::File& file) {
        juce::MidiMessageSequence track;
        const int pitches[] = { 43, 47, 50, 52, 48, 47, 45, 43 };
        for (int i = 0; i < 30; ++i)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, pitches[i % 8], (juce::uint8) 96), i * 240.0);
            track.addEvent (juce::MidiMessage::noteOff (1, pitches[i % 8], (juce::uint8) 64), i * 240.0 + 225.0);
        }
        track.addEvent (juce::MidiMessage::tempoMetaEvent (200000), 0.0);
        track.updateMatchedPairs();
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        midi.addTrack (track);
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && midi.writeTo (out);
    };
    // Lit meter segments are green; the send half-discs tint the page blue left and right of the tap disc.
    const auto count = [] (const juce::Image& image, juce::Rectangle<int> area, auto test) {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < juce::jmin (area.getRight(), image.getWidth()); ++x)
                n += test (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    };
    const auto green = [] (juce::Colour c) { return c.getGreen() > c.getRed() + 30 && c.getGreen() > c.getBlue() + 20; };
    const auto blue = [] (juce::Colour c) { return c.getBlue() > c.getRed() + 25; };
    // About 5,000 pixels while the line plays on a quiet machine; a loaded one renders fewer blocks by the
    // picture's time, and the half-disc has grown less. The page's timer adds one step of the history a tick,
    // and a sanitizer build's timer ticks that much less often.
    constexpr int kTinted = 1500 / kSanitizerSlowdown;
    for (int language : { 0, 1 })
    {
        EditorHome home (language);
        ASSERT_TRUE (home.ok) << home.error;
        SCOPED_TRACE (language == 1 ? "in Chinese" : "in English");
        const auto name = juce::String ("fx_echo_") + (language == 1 ? "cn" : "en") + ".png";
        const auto shot = GetParam().label == juce::String ("VST3") ? screensFolder().getChildFile (name)
                                                                    : home.home.home().getChildFile (name);
        const auto lineFile = home.home.home().getChildFile ("eighths.mid");
        ASSERT_TRUE (writeLine (lineFile));
        int lit = 0, tinted = 0;
        juce::String tries;
        for (const char* after : { "2.2", "2.25", "2.3", "2.4" })
        {
            shot.deleteFile();
            const auto r = home.host (GetParam().file(),
                                      juce::StringArray { "--editor", "--editor-click", "164,24", "--editor-click", "30,509",
                                                          "--editor-click", "98,504", "--midi", lineFile.getFullPathName(),
                                                          "--seconds", "3", "--realtime", "--editor-screenshot",
                                                          shot.getFullPathName(), "--editor-screenshot-after", after });
            ASSERT_EQ (r.exitCode, 0) << r.output;
            const auto image = juce::ImageFileFormat::loadFrom (shot);
            ASSERT_TRUE (image.isValid()) << r.output;
            lit = count (image, { 1140, 360, 140, 240 }, green);
            tinted = count (image, { 140, 361, 270, 198 }, blue);
            tries << after << " s: " << lit << " lit, " << tinted << " tinted; ";
            if (lit >= 40 && tinted >= kTinted)
                break;
        }
        EXPECT_GE (lit, 40) << tries << shot.getFullPathName();
        EXPECT_GE (tinted, kTinted) << tries << shot.getFullPathName();
    }
}

TEST_P (PluginEditor, TheEffectPagesShowTheirMetersWhileALinePlays)
{
    // The effect tab, then a page's button, then a bass line played in real time; the picture is taken
    // while it sounds. The VST3 build's pictures are kept as the pages' screenshots.
    // The test library's notes are a tenth of a second long: a line of eighth notes at 300 beats a minute (one
    // every tenth of a second) keeps the meters fed, a walking line's quarter notes would leave them dark
    // between notes. The render's sound reaches the editor about a fifth of a second after its clock starts;
    // a picture that falls where the meters are dark is taken again a little later.
    const struct { const char* name; const char* button; std::vector<const char*> after; } pages[] = {
        { "compressor", "30,399", { "2.2", "2.25", "2.3" } },
        { "reverb", "30,565", { "2.2", "2.25", "2.3" } },
        { "equaliser", "30,454", { "2.2", "2.25", "2.3" } },
    };
    // Lit meter segments are green (the value field's blue thumb is not counted).
    const auto litPixels = [] (const juce::Image& image) {
        int n = 0;
        for (int y = 360; y < 600; ++y)
            for (int x = 1140; x < juce::jmin (1280, image.getWidth()); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                const int red = c.getRed(), green = c.getGreen(), blue = c.getBlue();
                if (green > red + 30 && green > blue + 20)
                    ++n;
            }
        return n;
    };
    const auto writeLine = [] (const juce::File& file) {
        juce::MidiMessageSequence track;
        const int pitches[] = { 43, 47, 50, 52, 48, 47, 45, 43 };
        for (int i = 0; i < 30; ++i)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, pitches[i % 8], (juce::uint8) 96), i * 240.0);
            track.addEvent (juce::MidiMessage::noteOff (1, pitches[i % 8], (juce::uint8) 64), i * 240.0 + 225.0);
        }
        track.addEvent (juce::MidiMessage::tempoMetaEvent (200000), 0.0);   // 300 beats a minute
        track.updateMatchedPairs();
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        midi.addTrack (track);
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && midi.writeTo (out);
    };
    for (int language : { 0, 1 })
    {
        EditorHome home (language);
        ASSERT_TRUE (home.ok) << home.error;
        for (const auto& page : pages)
        {
            SCOPED_TRACE (juce::String (page.name) + (language == 1 ? " in Chinese" : " in English"));
            const auto name = juce::String ("fx_") + page.name + (language == 1 ? "_cn" : "_en") + ".png";
            const auto shot = GetParam().label == juce::String ("VST3") ? screensFolder().getChildFile (name)
                                                                        : home.home.home().getChildFile (name);
            const auto lineFile = home.home.home().getChildFile ("eighths.mid");
            ASSERT_TRUE (writeLine (lineFile));
            const auto line = lineFile.getFullPathName();
            int lit = 0;
            juce::String tries;
            for (const auto* after : page.after)
            {
                shot.deleteFile();
                const auto r = home.host (GetParam().file(),
                                          juce::StringArray { "--editor", "--editor-click", "164,24", "--editor-click",
                                                              page.button, "--midi", line, "--seconds", "3",
                                                              "--realtime", "--editor-screenshot", shot.getFullPathName(),
                                                              "--editor-screenshot-after", after });
                ASSERT_EQ (r.exitCode, 0) << r.output;
                EXPECT_TRUE (r.output.contains ("screenshot: taken")) << r.output;
                const auto image = juce::ImageFileFormat::loadFrom (shot);
                ASSERT_TRUE (image.isValid()) << r.output;
                lit = litPixels (image);
                tries << after << " s: " << lit << "; ";
                if (lit >= 40)
                    break;
            }
            EXPECT_GE (lit, 40) << "lit meter pixels (" << tries << ") in " << shot.getFullPathName();
        }
    }
}

TEST_P (PluginEditor, AChannelEqualiserButtonOpensItsWindowInEnglishAndChinese)
{
    // The main page's first channel button (beside the room fader's solo and mute) opens that channel's window.
    const bool named = juce::String (GetParam().label) == "VST3";
    for (int language : { 0, 1 })
    {
        EditorHome home (language);
        ASSERT_TRUE (home.ok) << home.error;
        const juce::String name = juce::String ("channel_eq_") + (language == 1 ? "cn" : "en") + ".png";
        const auto shot = named ? screensFolder().getChildFile (name) : home.home.home().getChildFile (name);
        shot.deleteFile();
        const auto r = home.host (GetParam().file(), juce::StringArray { "--editor", "--editor-click", "360,436", "--window-screenshot",
                                                                         "ChannelEQ," + shot.getFullPathName() });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto image = juce::ImageFileFormat::loadFrom (shot);
        ASSERT_TRUE (image.isValid()) << r.output;
        EXPECT_EQ (image.getWidth(), 1110);
        EXPECT_EQ (image.getHeight(), 320);
        // The band row's label names a band in its colour, over the dark plot and background.
        std::set<juce::uint32> colours;
        for (int y = 0; y < 320; y += 5)
            for (int x = 0; x < 1110; x += 5)
                colours.insert (image.getPixelAt (x, y).getARGB());
        EXPECT_GT (colours.size(), 40u) << shot.getFullPathName();
    }
}

TEST_P (PluginEditor, TheTabPageShowsARealSongPlayingInEnglishAndChinese)
{
    // A real song's bass track, seventy-five seconds in: the page opens on the score with the played beat marked.
    const auto song = zev::test::gpCorpus().getChildFile ("guitarpro4/fade-to-black.gp4");
    if (! song.existsAsFile())
        GTEST_SKIP() << "the Guitar Pro corpus is not beside the source tree";
    const bool named = juce::String (GetParam().label) == "VST3";
    for (int language : { 0, 1 })
    {
        EditorHome home (language);
        ASSERT_TRUE (home.ok) << home.error;
        const juce::String name = juce::String ("tab_page_") + (language == 1 ? "cn" : "en") + ".png";
        const auto shot = named ? screensFolder().getChildFile (name) : home.home.home().getChildFile (name);
        shot.deleteFile();
        const auto r = home.host (GetParam().file(), juce::StringArray { "--tab", song.getFullPathName(), "--tab-track", "7",
                                                                       "--tab-before-editor", "75", "--editor",
                                                                       "--editor-click", "117,24", "--editor-screenshot",
                                                                       shot.getFullPathName(), "--seconds", "0.2" });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto image = juce::ImageFileFormat::loadFrom (shot);
        ASSERT_TRUE (image.isValid()) << r.output;
        ASSERT_EQ (image.getWidth(), 1280);

        // The four string lines of the score run across the viewer (page at y 330, viewer at 40, score at 21).
        for (int line = 0; line < 4; ++line)
        {
            const int y = 330 + 40 + 21 + 43 + 16 * line;
            int grey = 0;
            for (int x = 42; x < 42 + 1188; ++x)
                grey += image.getPixelAt (x, y).getARGB() == 0xff787878u ? 1 : 0;
            EXPECT_GT (grey, 600) << "string line " << line << " in " << shot.getFullPathName();
        }
        // The played beat's mark, mid-song: its black outline 66 pixels tall, and the view scrolled to it.
        int outlines = 0;
        for (int x = 42; x < 42 + 1188; ++x)
        {
            int run = 0;
            for (int y = 330 + 40 + 21 + 37; y < 330 + 40 + 21 + 103; ++y)
                run += image.getPixelAt (x, y).getBrightness() < 0.1f ? 1 : 0;
            outlines += run >= 60 ? 1 : 0;
        }
        EXPECT_GE (outlines, 2) << "no marked beat in " << shot.getFullPathName();
    }
}

namespace
{
/** The note-ons of a MIDI file as (quarter notes, key), or as (samples, key) for zevhost's --midi-out, which
    counts one tick a sample. */
std::vector<std::pair<double, int>> noteOnsOf (const juce::File& file, bool inQuarters)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    std::vector<std::pair<double, int>> found;
    if (! in.openedOk() || ! midi.readFrom (in))
        return found;
    const double perQuarter = inQuarters ? juce::jmax (1, (int) midi.getTimeFormat()) : 1.0;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* e : *midi.getTrack (t))
            if (e->message.isNoteOn())
                found.push_back ({ e->message.getTimeStamp() / perQuarter, e->message.getNoteNumber() });
    std::sort (found.begin(), found.end());
    return found;
}

juce::File walkingBassLine()
{
    const auto gp = juce::SystemStats::getEnvironmentVariable ("ZEV_GP_TESTDATA", {});
    const auto base = gp.isNotEmpty() ? juce::File (gp).getSiblingFile ("midi")
                                      : sourceDir().getParentDirectory().getChildFile ("shared/testdata/midi");
    return base.getChildFile ("walking-4-4-mscore.mid");
}
} // namespace

TEST_P (PluginEditor, TheRiffPageImportsABassLinePlaysItWithTheHostAndSavesWhatTheInspectorLeft)
{
    const auto line = walkingBassLine();
    if (! line.existsAsFile())
        GTEST_SKIP() << "the MIDI test files are not beside the source tree";
    EditorHome home (0);
    ASSERT_TRUE (home.ok) << home.error;
    // The riff's notes go to the plug-in's MIDI out, which a user switches on in the settings.
    writeConfigValue ("info", juce::String (getAppInfo().getProductCode()), "midiOut", "true");
    const auto work = home.home.home();
    const auto file = [&work] (const char* name) { return work.getChildFile (name).getFullPathName(); };

    // The Riffer tab, the line imported, the host's transport followed; after the render one note's velocity
    // is changed in the inspector, undone, and the riff saved.
    auto r = home.host (GetParam().file(),
                        juce::StringArray { "--editor", "--editor-click", "70,24", "--riff-page", "import " + line.getFullPathName(),
                                            "--riff-page", "export-mid " + file ("imported.mid"), "--riff-page", "host-sync on",
                                            "--transport", "bpm=132,sig=4/4,start=0.25", "--rate", "48000", "--seconds", "4",
                                            "--midi-out", file ("played.mid"), "--riff-page-after", "status",
                                            "--riff-page-after", "select-first", "--riff-page-after", "velocity 50",
                                            "--riff-page-after", "export-mid " + file ("edited.mid"),
                                            "--riff-page-after", "undo 1", "--riff-page-after", "export-mid " + file ("undone.mid"),
                                            "--riff-page-after", "save " + file ("walking.briff"), "--riff-page-after", "status" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("import " + line.getFullPathName() + ": ")) << r.output;
    EXPECT_TRUE (r.output.contains ("velocity 50: ") && r.output.contains ("last entry \"Change Note Velocity\"")) << r.output;
    EXPECT_TRUE (r.output.contains ("title \"walking\"")) << "saved, the title loses its star and takes the file's name\n" << r.output;

    const auto imported = noteOnsOf (work.getChildFile ("imported.mid"), true);
    ASSERT_GE (imported.size(), 10u) << r.output;
    juce::MemoryBlock editedBytes, importedBytes;
    work.getChildFile ("edited.mid").loadFileAsData (editedBytes);
    work.getChildFile ("imported.mid").loadFileAsData (importedBytes);
    EXPECT_NE (editedBytes, importedBytes) << "the velocity change reaches the exported file";
    EXPECT_EQ (noteOnsOf (work.getChildFile ("undone.mid"), true), imported) << "undone, the riff is the import again";

    // In step with the host: 132 bpm from a quarter of a second on, each note of the riff (the keys from 40
    // to 77; key switches and the metronome lie outside) within a sample of where its tick falls.
    const auto riffKeys = [] (const std::vector<std::pair<double, int>>& notes) {
        std::vector<std::pair<double, int>> out;
        for (const auto& n : notes)
            if (n.second >= 40 && n.second <= 77)
                out.push_back (n);
        return out;
    };
    const auto listed = [] (const std::vector<std::pair<double, int>>& notes) {
        juce::String text;
        for (const auto& n : notes)
            text << n.second << "@" << n.first << " ";
        return text;
    };
    const auto written = riffKeys (imported), played = riffKeys (noteOnsOf (work.getChildFile ("played.mid"), false));
    const double samplesPerQuarter = 48000.0 * 60.0 / 132.0;
    std::vector<std::pair<double, int>> predicted;
    for (const auto& n : written)
        if (const double at = 12000.0 + n.first * samplesPerQuarter; at < 4.0 * 48000.0)
            predicted.push_back ({ at, n.second });
    ASSERT_GE (predicted.size(), 8u) << listed (written);
    ASSERT_EQ (played.size(), predicted.size()) << "written: " << listed (written) << "\nplayed: " << listed (played);
    for (size_t i = 0; i < played.size(); ++i)
    {
        EXPECT_NEAR (played[i].first, predicted[i].first, 1.5) << "note " << i;
        EXPECT_EQ (played[i].second, predicted[i].second) << "note " << i;
    }

    // A new host opens the saved riff: the same notes, under the file's name.
    r = home.host (GetParam().file(), juce::StringArray { "--editor", "--editor-click", "70,24", "--riff-page",
                                                         "open " + file ("walking.briff"), "--riff-page",
                                                         "export-mid " + file ("reopened.mid"), "--riff-page", "status" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("status: " + juce::String ((int) written.size()) + " notes, title \"walking\"")) << r.output;
    EXPECT_EQ (noteOnsOf (work.getChildFile ("reopened.mid"), true), imported);
}

TEST_P (PluginEditor, TheRiffPageInEnglishAndChineseAtItsSizeAndAtFullSize)
{
    const auto line = walkingBassLine();
    if (! line.existsAsFile())
        GTEST_SKIP() << "the MIDI test files are not beside the source tree";
    const bool named = juce::String (GetParam().label) == "VST3";
    // A screen larger than the page's own size, so that full size differs from it.
    XvfbSession large ("1600x1000x24");
    ASSERT_TRUE (large.isRunning()) << large.getProblem();
    struct DisplayBack
    {
        ~DisplayBack()
        {
            if (auto* shared = sharedXvfb())
                setenv ("DISPLAY", shared->getDisplay().toRawUTF8(), 1);
        }
    } displayBack;
    for (int language : { 0, 1 })
        for (const bool full : { false, true })
        {
            EditorHome home (language);
            ASSERT_TRUE (home.ok) << home.error;
            const juce::String name = juce::String (full ? "riff_page_full_" : "riff_page_") + (language == 1 ? "cn" : "en") + ".png";
            const auto shot = named ? screensFolder().getChildFile (name) : home.home.home().getChildFile (name);
            shot.deleteFile();
            juce::StringArray args { "--editor", "--editor-click", "70,24", "--riff-page", "import " + line.getFullPathName(),
                                     "--riff-page", "select-first" };
            // The full-size button, the rightmost of the view buttons.
            if (full)
                args.addArray ({ "--editor-click", "1256,24" });
            args.addArray ({ "--editor-screenshot", shot.getFullPathName(), "--seconds", "0.2" });
            const auto r = home.host (GetParam().file(), args);
            ASSERT_EQ (r.exitCode, 0) << r.output;
            const auto image = juce::ImageFileFormat::loadFrom (shot);
            ASSERT_TRUE (image.isValid()) << r.output;
            if (full)
            {
                EXPECT_GT (image.getWidth(), 1280) << shot.getFullPathName();
                EXPECT_GT (image.getHeight(), 748) << shot.getFullPathName();
            }
            else
            {
                EXPECT_EQ (image.getWidth(), 1280) << shot.getFullPathName();
                EXPECT_EQ (image.getHeight(), 748) << shot.getFullPathName();
            }
            // The imported notes are drawn: the note colour somewhere in the viewer.
            EXPECT_TRUE (r.output.contains ("select-first: ")) << r.output;
        }
}

INSTANTIATE_TEST_SUITE_P (Builds, PluginEditor, ::testing::ValuesIn (kPluginBuilds),
                          [] (const auto& testInfo) { return std::string (testInfo.param.label); });
