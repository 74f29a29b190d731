// Tessary itself, as a user runs it, under a private X server with JACK's dummy back end as the sound device:
// it starts, loads our VST2 build from its thumbnails (a double click on the instrument's tile), plays notes
// from the computer keyboard, records about ten seconds and saves them through its save dialog, and quits with
// Ctrl+Q writing its settings with the device set-up; the pitch checker finds the played notes in the saved
// file. Screenshots of the main window with the instrument's editor, in English and in Chinese, go to
// out/screens.
#include "tests/support/Sanitizers.h"
#include "host/KQHostMainComponent.h"
#include "host/KQProperty.h"
#include "tests/host/HostAudioFixtures.h"
#include "tests/host/HostFixtures.h"
#include "tests/support/PluginFiles.h"
#include "tests/support/TempHome.h"
#include "tests/ui/kit/XvfbSession.h"
#include "tools/libgen/TestLibrary.h"
#include "tools/pitchcheck/PitchCheck.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sstream>

#if defined(TESSARY_BINARY)
using namespace tessary;
using tessary::test::JackDummyServer;
using tessary::test::screensFolder;
using zev::test::sharedXvfb;
using zev::test::XvfbSession;

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new zev::test::XvfbEnvironment ("1600x900x24"));

juce::String xdo (const juce::StringArray& args)
{
    juce::StringArray command { "/usr/bin/xdotool" };
    command.addArray (args);
    return XvfbSession::run (command);
}

double now() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }

struct Geometry
{
    int x = 0, y = 0, width = 0, height = 0;
};

Geometry geometryOf (const juce::String& window)
{
    Geometry g;
    for (const auto& line : juce::StringArray::fromLines (xdo ({ "getwindowgeometry", "--shell", window })))
    {
        const auto key = line.upToFirstOccurrenceOf ("=", false, false);
        const int value = line.fromFirstOccurrenceOf ("=", false, false).getIntValue();
        if (key == "X")
            g.x = value;
        else if (key == "Y")
            g.y = value;
        else if (key == "WIDTH")
            g.width = value;
        else if (key == "HEIGHT")
            g.height = value;
    }
    return g;
}

juce::String findWindow (const juce::String& name, int pid, int ms)
{
    for (int waited = 0; waited < ms; waited += 100)
    {
        auto ids = juce::StringArray::fromLines (xdo ({ "search", "--all", "--pid", juce::String (pid), "--name", name }).trim());
        ids.removeEmptyStrings();
        for (int i = ids.size(); --i >= 0;)
            if (geometryOf (ids[i]).width > 300) // a new window is mapped small first
                return ids[i];
        juce::Thread::sleep (100);
    }
    return {};
}

void clickAt (const juce::String& window, int x, int y, int count = 1)
{
    xdo ({ "mousemove", "--window", window, juce::String (x), juce::String (y) });
    juce::Thread::sleep (80);
    xdo ({ "click", "--repeat", juce::String (count), "--delay", "90", "1" });
}

/** The program on the display, its output in a log file of the home. */
struct Program
{
    Program (const juce::File& binary, const juce::File& log)
    {
        pid = fork();
        if (pid == 0)
        {
            const int fd = open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
            {
                dup2 (fd, 1);
                dup2 (fd, 2);
            }
            execl (binary.getFullPathName().toRawUTF8(), "Tessary", (char*) nullptr);
            _exit (127);
        }
    }
    ~Program()
    {
        if (pid > 0 && ! waitFor (0))
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }
    /** True once the program has ended (its exit status in `status`). */
    bool waitFor (int ms)
    {
        for (int waited = 0;; waited += 50)
        {
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return true;
            }
            if (waited >= ms)
                return false;
            juce::Thread::sleep (50);
        }
    }
    pid_t pid = -1;
    int status = -1;
};

JackDummyServer& jack()
{
    static JackDummyServer server (48000, 256);
    return server;
}

struct Played
{
    int key;
    double start, end;
};

class Tessary : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ZEV_REQUIRE_XVFB();
        if (! jack().isRunning())
            GTEST_SKIP() << jack().getProblem();
        // The default library where ./zev test names it; the synthesised test library otherwise.
        const char* where = std::getenv ("ZEV_DEFAULT_LIBRARY");
        library = juce::File (juce::String::fromUTF8 (where != nullptr ? where : ""));
        defaultLibrary = where != nullptr && library.getChildFile ("ZEVFg_DBConfig.cf").existsAsFile();
        if (! defaultLibrary)
        {
            library = home.home().getChildFile ("library");
            juce::String error;
            ASSERT_TRUE (zevlib::buildTestLibrary (library, error)) << error;
        }
        chinese = GetParam() == 1;
        installAsAUserHas();
    }

    void installAsAUserHas()
    {
        // The plug-in where the host looks, and the settings an installation writes.
        const auto vst = home.home().getChildFile (".vst");
        ASSERT_TRUE (vst.createDirectory());
        ASSERT_TRUE (juce::File (ZEV_VST2_BINARY).createSymbolicLink (vst.getChildFile ("Quorl Zev.so"), true));
        const auto setup = zev::test::runProcess ({ ZEVSETUP_BINARY, "--inst-dir", library.getFullPathName(), "--buf-size",
                                                    "8192" });
        ASSERT_EQ (setup.exitCode, 0) << setup.output;
        if (! defaultLibrary)
        {
            // The test library has a common database and one layer database.
            KQPropertyV3().set ("info", "ZEV", "HasCmInst", "1");
            KQPropertyV3().set ("info", "ZEV", "NumComs", "1");
        }
        HostPropertiesFile settings (KQHostMainComponent::hostSettingsOptions());
        settings.setValue ("audioSetup", JackDummyServer::deviceSetupXml());
        ASSERT_TRUE (settings.save());

        const auto language = chinese ? "Chinese" : "English";
        KQPropertyV3().set ("info", "ZEV", "Language", language);
        ASSERT_EQ (KQPropertyV3().get ("info", "ZEV", "Language").toString(), language);
        const auto hostInfo = KQPropertyV3::getFile ("info", "Tessary");
        ASSERT_TRUE (hostInfo.getParentDirectory().createDirectory());
        ASSERT_TRUE (hostInfo.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"Language\" val=\""
                                               + juce::String (language) + "\"/>\n</PROPERTIES>\n"));
        const auto localisation = hostInfo.getParentDirectory().getSiblingFile ("Localisation");
        ASSERT_TRUE (localisation.createDirectory());
        for (auto* name : { "Translation_EN.txt", "Translation_CN.txt" })
            ASSERT_TRUE (zev::test::sourceDir().getChildFile ("core/translations").getChildFile (name)
                             .copyFileTo (localisation.getChildFile (name)));
    }

    /** Starts the program, double-clicks the instrument in its list and waits for its editor. */
    void startWithTheInstrument (std::unique_ptr<Program>& program)
    {
        program = std::make_unique<Program> (juce::File (TESSARY_BINARY), home.home().getChildFile ("tessary.log"));
        window = findWindow ("^Tessary$", program->pid, zev::test::scaledWait (30000));
        ASSERT_TRUE (window.isNotEmpty()) << "no window";
        // It takes its content's size, then its start size.
        auto before = geometryOf (window);
        for (int waited = 0; waited < 10000 && before.width != 1569; waited += 100)
        {
            juce::Thread::sleep (100);
            before = geometryOf (window);
        }
        EXPECT_EQ (before.width, 1569) << "the start size on a 1600 x 900 screen";
        EXPECT_GE (before.height, 742);
        // The instrument's tile, the first of the thumbnails (the scan may still be running: ask again until
        // the editor comes): browser 4 + viewport 4 + block 9 across, 38 + 40 + 6 + the heading's 22 down.
        for (int attempt = 0; attempt < 60 && geometryOf (window).width == before.width; ++attempt)
        {
            if (attempt % 10 == 0)
                clickAt (window, 17 + 64, 20 + 106 + 64, 2);
            juce::Thread::sleep (500);
        }
        const auto after = geometryOf (window);
        ASSERT_NE (after.width, before.width) << "the window did not take the editor's size";
        // The editor reads its sample library on the plug-in's loader thread.
        juce::Thread::sleep (4000);
    }

    /** Window coordinates of the keyboard's enable button and the record button (20 pixels of menu bar). */
    juce::Point<int> enableButton() const
    {
        const auto g = geometryOf (window);
        return { g.width - 617 + 3 + 16, g.height - 91 + 47 + 16 };
    }
    juce::Point<int> recordButton() const { return { geometryOf (window).width - 102 + 16, 20 + 3 + 16 }; }

    void screenshot (const juce::String& page)
    {
        const auto file = screensFolder().getChildFile (page + (chinese ? "_cn.png" : "_en.png"));
        XvfbSession::run ({ "/usr/bin/import", "-display", sharedXvfb()->getDisplay(), "-window", window,
                            file.getFullPathName() });
        EXPECT_TRUE (file.existsAsFile() && file.getSize() > 10000) << file.getFullPathName();
    }

    zev::test::TempHome home;
    juce::File library;
    bool defaultLibrary = false;
    juce::String window;
    bool chinese = false;
};
} // namespace

TEST_P (Tessary, PlaysTheInstrumentFromTheComputerKeyboardRecordsItAndQuitsWritingItsSettings)
{
    std::unique_ptr<Program> program;
    ASSERT_NO_FATAL_FAILURE (startWithTheInstrument (program));

    const auto enable = enableButton();
    clickAt (window, enable.x, enable.y);
    juce::Thread::sleep (400);

    std::vector<Played> played;
    const auto take = home.home().getChildFile ("take.wav");
    if (! chinese)
    {
        const auto record = recordButton();
        clickAt (window, record.x, record.y);
        const double recordStart = now();
        juce::Thread::sleep (500);
        // Octave 2: A, D, G and K play keys 48, 52, 55 and 60; the bass sounds an octave lower.
        for (const auto& [key, note] : { std::pair<const char*, int> { "a", 48 }, { "d", 52 }, { "g", 55 }, { "k", 60 } })
        {
            xdo ({ "keydown", key });
            const double start = now() - recordStart;
            juce::Thread::sleep (1100);
            if (note == 60)
                screenshot ("tessary_main");
            xdo ({ "keyup", key });
            played.push_back ({ note, start, now() - recordStart });
            juce::Thread::sleep (900);
        }
        while (now() - recordStart < 10.0)
            juce::Thread::sleep (50);
        clickAt (window, record.x, record.y);

        const auto dialog = findWindow ("Save recording", program->pid, zev::test::scaledWait (10000));
        ASSERT_TRUE (dialog.isNotEmpty()) << "no save dialog";
        juce::Thread::sleep (1000); // until it has drawn and taken the focus
        // Typed into its file field; on a busy machine a first attempt can lose its keys.
        const auto saved = [&] { return take.existsAsFile() && take.getSize() > 1000000; };
        for (int attempt = 0; attempt < 3 && ! saved(); ++attempt)
        {
            const auto d = geometryOf (dialog);
            if (d.width == 0)
                break;
            clickAt (dialog, d.width / 2 + 30, d.height - 64);
            juce::Thread::sleep (400);
            xdo ({ "key", "ctrl+a" });
            xdo ({ "type", "--delay", "20", take.getFullPathName() });
            juce::Thread::sleep (300);
            xdo ({ "key", "Return" });
            juce::Thread::sleep (500);
            xdo ({ "key", "Return" });
            tessary::test::pumpUntil (saved, 5000);
        }
        ASSERT_TRUE (saved()) << "the save dialog did not write " << take.getFullPathName();
        juce::Thread::sleep (500);
    }
    else
    {
        // A chord held on the computer keyboard while the picture is taken, once the editor has settled.
        juce::Thread::sleep (3000);
        for (auto* key : { "d", "g", "e" })
            xdo ({ "keydown", key });
        juce::Thread::sleep (1200);
        screenshot ("tessary_main");
        for (auto* key : { "d", "g", "e" })
            xdo ({ "keyup", key });
    }

    // A click on the host's own product panel, away from the plug-in's window, as a user's would be.
    const auto g = geometryOf (window);
    clickAt (window, 400, g.height - 30);
    juce::Thread::sleep (300);
    xdo ({ "key", "ctrl+q" });
    ASSERT_TRUE (program->waitFor (zev::test::scaledWait (30000))) << "Ctrl+Q did not end the program";
    EXPECT_TRUE (WIFEXITED (program->status) && WEXITSTATUS (program->status) == 0) << "status " << program->status;

    HostPropertiesFile settings (KQHostMainComponent::hostSettingsOptions());
    const auto setup = settings.getXmlValueBounded ("audioSetup");
    ASSERT_NE (setup, nullptr) << "the device set-up is written at quit";
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (settings.getDoubleValue ("BPM"), 60.0) << "the tempo field's start";

    if (chinese)
        return;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (take.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ (reader->lengthInSamples % 256, 0) << "whole device blocks";
    EXPECT_NEAR ((double) reader->lengthInSamples / 48000.0, 10.0, 1.5) << reader->lengthInSamples << " samples";
    reader.reset();

    if (! defaultLibrary)
        return; // the synthesised test library's tones are not all pitched: the take is judged only as a file
    pitchcheck::Audio audio;
    juce::String error;
    ASSERT_TRUE (pitchcheck::readAudio (take, audio, error)) << error;
    // The key times are the test's, some X round trips away from the audio: each note starts at the attack
    // found near its key press.
    std::vector<pitchcheck::Note> keys;
    for (const auto& p : played)
    {
        const auto sr = audio.sampleRate;
        const int from = juce::jmax (0, (int) ((p.start - 0.5) * sr));
        const int to = juce::jmin ((int) audio.samples.size(), (int) ((p.start + 0.8) * sr));
        const int onset = pitchcheck::detectOnset (audio.samples.data(), (int) audio.samples.size(), sr, from, to, 6.0);
        const double start = onset >= 0 ? onset / sr : p.start;
        keys.push_back ({ p.key, start, start + (p.end - p.start) });
    }
    pitchcheck::Options options;
    options.transpose = -12.0;
    options.searchMs = 100.0;
    options.onsetToleranceMs = 100.0;
    options.centsTolerance = 30.0;
    const auto report = pitchcheck::check (audio, pitchcheck::soundingNotes (keys, options), options);
    std::ostringstream table;
    pitchcheck::printReport (report, options, table);
    // The instrument chooses the string of each note; a note that follows one on its string can be heard
    // through the other's ring. The host's part is that the played notes are in the take.
    EXPECT_GE (report.passed, (int) keys.size() - 1) << table.str();
    EXPECT_GE (report.passFraction(), 0.75) << table.str();
}

INSTANTIATE_TEST_SUITE_P (Languages, Tessary, ::testing::Values (0, 1),
                          [] (const auto& p) { return p.param == 1 ? std::string ("Chinese") : std::string ("English"); });
#endif
