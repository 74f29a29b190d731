// Tessary with our VST2 build and the default library installed in a temporary home. Two figures of a user's
// session: from starting the program to the instrument's first sound (on a private X server, JACK's dummy
// back end as the device; the program's measuring aid loads the instrument at once and plays a note until
// it sounds), with the program's CPU use while it then sits idle; and the player's audio callback at
// 128-sample blocks with the instrument holding a note, as a share of the block's time.

#include "bench/BenchHome.h"
#include "host/KQPluginManager.h"
#include "host/KQPluginProcessorPlayer.h"
#include "tests/host/HostAudioFixtures.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace
{
using Clock = std::chrono::steady_clock;

// The other build products are looked up from the folder of the running benchmark, so its binary
// must sit at the root of the build tree, with bin/ and plugin/ below that folder.
juce::File buildFolder() { return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory(); }

// Tries the build types in order, so a Release build wins over a Debug one when both exist; a
// default File tells the callers that none was found.
juce::File vst2Library()
{
    for (auto* type : { "Release", "Debug", "RelWithDebInfo" })
    {
        auto f = buildFolder().getChildFile ("plugin/Zev_artefacts").getChildFile (type).getChildFile ("VST/Quorl Zev.so");
        if (f.existsAsFile())
            return f;
    }
    return {};
}

// The folder named by the environment counts as a library only if it holds ZEVFg_DBConfig.cf;
// otherwise the result is a default File, which makes both benchmarks skip.
juce::File defaultLibrary()
{
    const auto where = juce::SystemStats::getEnvironmentVariable ("ZEV_DEFAULT_LIBRARY", {});
    const juce::File f (where);
    return where.isNotEmpty() && f.getChildFile ("ZEVFg_DBConfig.cf").existsAsFile() ? f : juce::File();
}

/** The home an installation leaves: settings with the library, the plug-in in ~/.vst, JACK as the device. */
juce::String installInto (const zev::bench::BenchHome& home, const juce::File& library)
{
    // The plug-in is linked, not copied, so the home uses the very file that was just built.
    const auto vst = home.dir.getChildFile (".vst");
    vst.createDirectory();
    if (! vst2Library().createSymbolicLink (vst.getChildFile ("Quorl Zev.so"), true))
        return "cannot link the VST2 build";
    juce::ChildProcess setup;
    if (! setup.start (juce::StringArray { buildFolder().getChildFile ("bin/zevsetup").getFullPathName(), "--inst-dir",
                                           library.getFullPathName(), "--buf-size", "8192" }))
        return "zevsetup did not start";
    // Reading the output to its end comes before the wait: a child whose output pipe fills up
    // would block and then run into the 60 s limit.
    setup.readAllProcessOutput();
    if (! setup.waitForProcessToFinish (60000) || setup.getExitCode() != 0)
        return "zevsetup failed";
    const auto config = home.dir.getChildFile (".config/Quorl Dariv");
    config.createDirectory();
    // The layout of a juce::PropertiesFile: a PROPERTIES root whose VALUE children carry name and
    // val. The function returns an empty string on success, otherwise the step that failed.
    juce::XmlElement props ("PROPERTIES");
    auto* v = props.createNewChildElement ("VALUE");
    v->setAttribute ("name", "audioSetup");
    v->setAttribute ("val", tessary::test::JackDummyServer::deviceSetupXml());
    return props.writeTo (config.getChildFile ("Tessary.xml")) ? juce::String() : "cannot write Tessary.xml";
}

/** Xvfb on a display it picks, with openbox. */
struct Display
{
    // Starts the X server, learns its display number through a pipe, then starts the window
    // manager on it. DISPLAY is set for this whole process, so that openbox and later Tessary
    // inherit it. If the pipe cannot be made, name stays empty and ok() is false.
    Display()
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;
        server = fork();
        if (server == 0)
        {
            // Descriptor 3 is the one the -displayfd argument names; Xvfb writes the number it
            // chose and a newline there.
            dup2 (fds[1], 3);
            execl ("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1600x900x24", "-nolisten", "tcp", (char*) nullptr);
            _exit (127);
        }
        // The parent must drop its write end, or the read below would never see the end of the
        // pipe when Xvfb fails to start.
        close (fds[1]);
        // The zeroed buffer and the limit of 31 characters keep the text terminated. An answer of
        // 99 and a newline gives the name ":99", as trim() drops the newline; with no answer the
        // name is ":" alone, which ok() rejects for its length of 1.
        char buffer[32] = {};
        for (size_t got = 0; got < sizeof (buffer) - 1 && read (fds[0], buffer + got, 1) == 1 && buffer[got] != '\n'; ++got) {}
        close (fds[0]);
        name = ":" + juce::String (buffer).trim();
        setenv ("DISPLAY", name.toRawUTF8(), 1);
        manager = fork();
        if (manager == 0)
        {
            execl ("/usr/bin/openbox", "openbox", "--sm-disable", (char*) nullptr);
            _exit (127);
        }
        // Nothing reports when openbox is ready, so it gets a fixed half second.
        juce::Thread::sleep (500);
    }
    ~Display()
    {
        // The window manager goes first, being a client of the server. A pid of -1 must be left
        // out, because kill with -1 signals every process the user may signal. waitpid then reaps
        // the child.
        for (auto pid : { manager, server })
            if (pid > 0)
            {
                kill (pid, SIGTERM);
                waitpid (pid, nullptr, 0);
            }
    }
    bool ok() const { return name.length() > 1; }
    pid_t server = -1, manager = -1;
    juce::String name;
};

// User plus system time the process has used so far, in seconds; 0 when its stat line cannot be
// read.
double cpuSeconds (pid_t pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    // The program's name may itself contain spaces or brackets, hence the cut at the last bracket.
    // The rest begins with a space, so token 0 is empty, the state (field 3) is token 1 and field
    // 14 is token 12.
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    return fields.size() > 13 ? (fields[12].getDoubleValue() + fields[13].getDoubleValue()) / (double) sysconf (_SC_CLK_TCK) : 0.0;
}

void BM_TessaryFirstSound (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto library = defaultLibrary();
    if (library == juce::File() || vst2Library() == juce::File() || ! buildFolder().getChildFile ("bin/Tessary").existsAsFile())
    {
        state.SkipWithError ("needs the built Tessary, the VST2 build and ZEV_DEFAULT_LIBRARY");
        return;
    }
    zev::bench::BenchHome home ("tessary-bench");
    if (const auto problem = installInto (home, library); problem.isNotEmpty())
    {
        state.SkipWithError (problem.toRawUTF8());
        return;
    }
    Display display;
    tessary::test::JackDummyServer jack (48000, 128);
    if (! display.ok() || ! jack.isRunning())
    {
        state.SkipWithError ("no X server or no JACK");
        return;
    }
    const auto tessary = buildFolder().getChildFile ("bin/Tessary").getFullPathName();
    double worst = 0.0, idlePercent = 0.0;
    for (auto _ : state)
    {
        int out[2];
        if (pipe (out) != 0)
            break;
        // Taken before the fork, so that creating the process and loading the program count
        // towards the first sound.
        const auto startedAt = juce::Time::getMillisecondCounterHiRes();
        const pid_t pid = fork();
        if (pid == 0)
        {
            // Standard output goes into the pipe for the parent to parse, and standard error is
            // discarded. The two variables are set after the fork, so this process's own
            // environment stays unchanged.
            dup2 (out[1], 1);
            const int quiet = open ("/dev/null", O_WRONLY);
            dup2 (quiet, 2);
            setenv ("TESSARY_FIRST_SOUND_PROBE", vst2Library().getFullPathName().toRawUTF8(), 1);
            setenv ("TESSARY_PROBE_IDLE_SECONDS", "5", 1);
            execl (tessary.toRawUTF8(), "Tessary", (char*) nullptr);
            _exit (127);
        }
        // With this end closed here, fgets returns null once Tessary has exited, which ends the
        // loop below.
        close (out[1]);
        FILE* lines = fdopen (out[0], "r");
        char line[256];
        double firstSoundMs = -1.0, cpuAtSound = 0.0, soundAt = 0.0;
        while (fgets (line, sizeof (line), lines) != nullptr)
        {
            const juce::String text (line);
            if (text.startsWith ("first sound: ") && text.fromFirstOccurrenceOf (": ", false, false).containsOnly ("0123456789\n"))
            {
                // The reported number is taken as a reading of the same millisecond counter as
                // startedAt: 105200 with a start at 103000 gives 2200 ms. Any other text after the
                // prefix fails the digits test and leaves firstSoundMs at -1.
                firstSoundMs = text.fromFirstOccurrenceOf (": ", false, false).getDoubleValue() - startedAt;
                cpuAtSound = cpuSeconds (pid);
                // Start of the idle stretch: 0.1 s of CPU time over the next 5 s would give 2 %.
                // While this is still 0, an idle line is ignored.
                soundAt = juce::Time::getMillisecondCounterHiRes();
            }
            else if (text.startsWith ("idle done") && soundAt > 0.0)
                idlePercent = 100.0 * (cpuSeconds (pid) - cpuAtSound) / ((juce::Time::getMillisecondCounterHiRes() - soundAt) * 0.001);
        }
        fclose (lines);
        int status = 0;
        waitpid (pid, &status, 0);
        if (firstSoundMs < 0.0)
        {
            state.SkipWithError ("Tessary reported no first sound");
            return;
        }
        worst = std::max (worst, firstSoundMs);
        // Manual time, in seconds, keeps the idle stretch after the sound out of the result.
        state.SetIterationTime (firstSoundMs / 1000.0);
    }
    state.counters["worst_first_sound_s"] = worst / 1000.0;
    // Unlike the worst time, this is the figure of the last run that reported one.
    state.counters["idle_cpu_percent"] = idlePercent;
}
BENCHMARK (BM_TessaryFirstSound)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);

void BM_PlayerCallback128 (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto library = defaultLibrary();
    if (library == juce::File() || vst2Library() == juce::File())
    {
        state.SkipWithError ("needs the VST2 build and ZEV_DEFAULT_LIBRARY");
        return;
    }
    zev::bench::BenchHome home ("tessary-callback");
    if (const auto problem = installInto (home, library); problem.isNotEmpty())
    {
        state.SkipWithError (problem.toRawUTF8());
        return;
    }
    constexpr int kBlock = 128;
    constexpr double kRate = 48000.0;
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VSTPluginFormat());
    juce::PluginDescription d;
    tessary::describePluginFile (vst2Library(), d);
    juce::String error;
    auto plugin = formats.createPluginInstance (d, kRate, kBlock, error);
    if (plugin == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }
    tessary::KQPluginProcessorPlayer player (110.0);
    tessary::test::FakeDevice device (kRate, kBlock, 2);
    player.audioDeviceAboutToStart (&device);
    player.setProcessor (plugin.get());
    plugin->setPlayHead (&player);
    player.prepareRecordBuffer (kRate);
    std::vector<float> left (kBlock), right (kBlock);
    float* outs[] = { left.data(), right.data() };
    const juce::AudioIODeviceCallbackContext context {};
    // The time stamp is in seconds on the millisecond counter's clock, which is what JUCE's MIDI
    // collector uses to place a message within a block.
    auto note = [&] (bool on)
    {
        auto m = on ? juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, 40);
        m.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
        player.getMidiMessageCollector().addMessageToQueue (m);
    };
    // Until the library has loaded and the note sounds.
    bool sounding = false;
    // At most 20000 blocks, about 53 s of audio. The note is struck again every 400 blocks, since
    // one sent before the library is ready may stay silent. The message loop runs in between for
    // work the plug-in leaves to the message thread, and the short sleeps give loading threads
    // time.
    for (int i = 0; i < 20000 && ! sounding; ++i)
    {
        if (i % 400 == 0)
            note (true);
        player.audioDeviceIOCallbackWithContext (nullptr, 0, outs, 2, kBlock, context);
        sounding = juce::FloatVectorOperations::findMaximum (left.data(), kBlock) > 1.0e-4f;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (i % 50 == 0 ? 1 : 0);
        juce::Thread::sleep (i % 10 == 0 ? 1 : 0);
    }
    if (! sounding)
    {
        state.SkipWithError ("the instrument did not sound");
        return;
    }
    double total = 0.0;
    long blocks = 0;
    for (auto _ : state)
    {
        const auto t = Clock::now();
        player.audioDeviceIOCallbackWithContext (nullptr, 0, outs, 2, kBlock, context);
        const double seconds = std::chrono::duration<double> (Clock::now() - t).count();
        state.SetIterationTime (seconds);
        total += seconds;
        // Every 1500 blocks, 4 s of audio, the note is struck anew so that it does not die away.
        // This happens after the clock was read and is not measured.
        if (++blocks % 1500 == 0)
        {
            note (false);
            note (true);
        }
    }
    // A block lasts 128 / 48000 s, or 2.67 ms, so a mean callback of 26.7 us reads as 1 %.
    state.counters["callback_percent"] = blocks > 0 ? 100.0 * total / (double) blocks / (kBlock / kRate) : 0.0;
    // The player is declared after the plug-in and so is destroyed first; both links are cut while
    // the two still exist, or the plug-in would keep a play head that is gone.
    player.setProcessor (nullptr);
    plugin->setPlayHead (nullptr);
}
BENCHMARK (BM_PlayerCallback128)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (20000);
} // namespace
