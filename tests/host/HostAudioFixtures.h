/*
 * Gives tests plug-ins, audio devices and a JACK server whose behaviour is fixed and can be read
 * back. TestPluginFormat::describe packs a level and an editor choice into a plain description,
 * and createPluginInstance unpacks them into a TestPlugin that records what its caller hands it.
 * FakeDevice just answers queries, while PlayingFakeDevice, made through FakeDeviceType, runs a
 * thread between start and stop that calls the callback under a lock. JackDummyServer starts a
 * child process and sets environment variables that JACK clients read, so it has to be constructed
 * before such a client opens.
 */
#pragma once

// Fixtures of the host's playing tests: a small test plug-in (a steady level on each output, the MIDI notes
// it was given, what its play head said, an editor that can resize itself) with a plug-in format that makes
// it, a stand-in audio device for driving the player by hand, and a JACK server on its dummy back end for
// the tests that open a real device.

#include "tests/support/StubProcessor.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessary::test
{
class TestEditor;

/** Plays `level` on output 0 and -level / 2 on output 1; keeps the notes it receives without allocating. */
class TestPlugin : public zev::test::StubProcessorBase<juce::AudioPluginInstance>
{
public:
    explicit TestPlugin (float lvl = 0.5f, bool withEditor = true)
        : StubProcessorBase (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo())),
          level (lvl), editorWanted (withEditor)
    {
    }

    const juce::String getName() const override { return "Test Plug-in"; }

    void fillInPluginDescription (juce::PluginDescription& d) const override
    {
        d.name = getName();
        d.pluginFormatName = "Test";
        d.fileOrIdentifier = "test:plugin";
        d.isInstrument = true;
    }

    // Just an upper bound on the outputs is checked, so mono and a disabled main output pass as
    // well as stereo; a layout with a main input is refused.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        return layouts.getMainInputChannels() == 0 && layouts.getMainOutputChannels() <= 2;
    }

    void prepareToPlay (double rate, int block) override
    {
        preparedRate = rate;
        preparedBlock = block;
        // Raised after the rate and block size are stored, so a thread that sees the new count can
        // read both.
        ++prepareCount;
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        // With level 0.5, channel 0 holds 0.5 and channel 1 holds -0.25. The differing size and
        // sign show up channels that were swapped or summed.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), c == 0 ? level : -level * 0.5f,
                                               buffer.getNumSamples());
        for (const auto m : midi)
        {
            const auto message = m.getMessage();
            const int n = eventCount.load();
            // The array has a fixed size: once 256 events are stored, later ones are dropped and
            // eventCount stays at 256.
            if (n < (int) events.size())
            {
                // A two-byte message, such as a program change, has no third byte and is stored
                // with data2 as 0.
                events[(size_t) n] = { message.getRawData()[0], message.getRawData()[1],
                                       message.getRawDataSize() > 2 ? message.getRawData()[2] : (juce::uint8) 0 };
                // The count goes up after the entry is filled, so a reader that loads n can read
                // entries 0 to n - 1.
                eventCount = n + 1;
            }
        }
        if (auto* head = getPlayHead())
            if (auto position = head->getPosition())
            {
                // A position without a tempo gives -1, which differs from the initial 0.0 of a
                // plug-in that has seen no position. seenPpq does the same with -1 against its
                // initial -2.
                seenTempo = position->getBpm().orFallback (-1.0);
                seenPlaying = position->getIsPlaying();
                seenPpq = position->getPpqPosition().orFallback (-1.0);
                // The metre is packed into one number: 4/4 becomes 404 and 6/8 becomes 608. A
                // position without a signature leaves the last value standing.
                if (auto sig = position->getTimeSignature())
                    seenMetre = sig->numerator * 100 + sig->denominator;
            }
        // Counted last, so a test that waits for this number to rise finds the block's other
        // values already stored.
        ++blocks;
    }

    bool hasEditor() const override { return editorWanted; }
    juce::AudioProcessorEditor* createEditor() override;

    struct Event
    {
        juce::uint8 status, data1, data2;
    };

    float level;
    bool editorWanted;
    std::array<Event, 256> events {};
    std::atomic<int> eventCount { 0 };
    std::atomic<int> blocks { 0 };
    std::atomic<int> prepareCount { 0 };
    double preparedRate = 0.0;
    int preparedBlock = 0;
    std::atomic<double> seenTempo { 0.0 };
    std::atomic<double> seenPpq { -2.0 };
    // Starts true, so a false can only have come from a play head's position.
    std::atomic<bool> seenPlaying { true };
    std::atomic<int> seenMetre { 0 };
};

class TestEditor : public juce::AudioProcessorEditor
{
public:
    // The size is set here because JUCE expects an editor to have one by the time its constructor
    // ends.
    explicit TestEditor (TestPlugin& p) : juce::AudioProcessorEditor (p) { setSize (1000, 600); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff205080)); }
};

// Defined below TestEditor because it needs the complete class. It returns null exactly when
// hasEditor is false, and the caller owns the editor.
inline juce::AudioProcessorEditor* TestPlugin::createEditor() { return editorWanted ? new TestEditor (*this) : nullptr; }

/** Makes TestPlugins for descriptions of format "Test"; the level is the description's version. */
class TestPluginFormat : public juce::AudioPluginFormat
{
public:
    // Must equal the pluginFormatName in the descriptions, because JUCE's format manager picks the
    // format by that name.
    juce::String getName() const override { return "Test"; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType (const juce::String& f) override { return f.startsWith ("test:"); }
    juce::String getNameOfPluginFromIdentifier (const juce::String& f) override { return f; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    // False lets JUCE create an instance synchronously from the message thread, which it refuses
    // for formats that need that thread unblocked.
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

    // Packs the constructor's arguments into text fields: describe ("A", 0.25f, false) gives the
    // identifier "test:A:noeditor" and the version "0.25", which createPluginInstance reads back.
    static juce::PluginDescription describe (const juce::String& name, float level, bool withEditor = true)
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = "Test";
        d.fileOrIdentifier = "test:" + name + (withEditor ? "" : ":noeditor");
        d.version = juce::String (level);
        return d;
    }

    std::atomic<int> created { 0 };

protected:
    void createPluginInstance (const juce::PluginDescription& d, double, int, PluginCreationCallback callback) override
    {
        ++created;
        // The callback runs before this method returns, on the caller's thread. The requested rate
        // and block size are ignored, so the plug-in still has to be prepared.
        callback (std::make_unique<TestPlugin> (d.version.getFloatValue(), ! d.fileOrIdentifier.endsWith (":noeditor")),
                  {});
    }
};

/** A device that exists only for the player's questions: its rate, block size and output count. */
class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice (double r, int b, int outs) : juce::AudioIODevice ("fake", "fake"), rate (r), block (b), outputs (outs) {}
    juce::StringArray getOutputChannelNames() override { return { "1", "2" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { block }; }
    int getDefaultBufferSize() override { return block; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    // The callback is dropped, so this device never asks for a block; whoever tests the player
    // makes those calls.
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return block; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override
    {
        juce::BigInteger b;
        // Sets the lowest `outputs` bits: 2 outputs set bits 0 and 1.
        b.setRange (0, outputs, true);
        return b;
    }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    double rate;
    int block;
    int outputs;
};

/** A device that plays: once started it calls its callback from a thread of its own, one block per block's
    time, at the rate and size it was opened with. */
class PlayingFakeDevice : public juce::AudioIODevice,
                          private juce::Thread
{
public:
    explicit PlayingFakeDevice (const juce::String& deviceName)
        : juce::AudioIODevice (deviceName, "Fake"), juce::Thread ("fake device")
    {
    }
    // The thread has to end before the members it uses are destroyed, and close sees to that
    // through stop.
    ~PlayingFakeDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "1", "2" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0, 96000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 128, 256, 512 }; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double r, int b) override
    {
        if (getName() == "Broken")
            return "the device is broken";
        // A rate or size of zero or less falls back to 44100 or 512. Other values are taken as
        // they are, even when the lists above lack them.
        rate = r > 0.0 ? r : 44100.0;
        block = b > 0 ? b : 512;
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* cb) override
    {
        // A running callback is stopped first, so a restart tells the old one before the new one
        // begins. With a null callback, start amounts to stop.
        stop();
        if (cb == nullptr)
            return;
        // Called before the callback is published and the thread runs, so the client is prepared
        // before its first block.
        cb->audioDeviceAboutToStart (this);
        {
            const juce::ScopedLock lock (callbackLock);
            callback = cb;
        }
        startThread();
    }
    void stop() override
    {
        // The lock is not held while waiting, because run needs it to finish the block in hand.
        stopThread (2000);
        juce::AudioIODeviceCallback* old = nullptr;
        {
            const juce::ScopedLock lock (callbackLock);
            // Swapping in null means that each started callback hears audioDeviceStopped once; a
            // second stop finds nothing to tell.
            std::swap (old, callback);
        }
        if (old != nullptr)
            old->audioDeviceStopped();
    }
    bool isPlaying() override { return isThreadRunning(); }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return block; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override
    {
        juce::BigInteger b;
        b.setRange (0, 2, true);
        return b;
    }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** Blocks played since the device was made. */
    std::atomic<int> blocksPlayed { 0 };

private:
    double rate = 44100.0;
    int block = 512;
    bool opened = false;
    juce::CriticalSection callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;

    void run() override
    {
        juce::AudioBuffer<float> out (2, block);
        while (! threadShouldExit())
        {
            // 512 samples at 44100 last 11.6 ms and wait 11; 128 at 96000 wait 1. The minimum of 1
            // keeps very short blocks from spinning.
            wait (juce::jmax (1, (int) (block * 1000.0 / rate)));
            // Held through the whole callback, so stop cannot take the callback away in the middle
            // of a block.
            const juce::ScopedLock lock (callbackLock);
            if (callback != nullptr)
            {
                callback->audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 2, block, {});
                ++blocksPlayed;
            }
        }
    }
};

/** The type of the playing stand-ins: "Fake Out" opens, "Broken" refuses to. */
class FakeDeviceType : public juce::AudioIODeviceType
{
public:
    FakeDeviceType() : juce::AudioIODeviceType ("Fake") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray { "Fake Out", "Broken" };
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override
    {
        // Gives 0 for "Fake Out" and 1 for "Broken"; an input query, a null device or an unlisted
        // name gives -1.
        return asInput || d == nullptr ? -1 : getDeviceNames (false).indexOf (d->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        return outputName.isEmpty() ? nullptr : new PlayingFakeDevice (outputName);
    }
};

/** A device manager that knows only the stand-in type. */
class FakeDeviceManager : public juce::AudioDeviceManager
{
public:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        // The base method is not called, so the platform's own device types stay out and no real
        // sound card is opened. The array owns the type.
        types.add (new FakeDeviceType());
    }
};

/** JACK on its dummy back end under a server name of its own (JACK_DEFAULT_SERVER points clients at it),
    stopped when the object goes. */
class JackDummyServer
{
public:
    explicit JackDummyServer (int rate = 48000, int period = 128)
    {
        const juce::File jackd ("/usr/bin/jackd");
        if (! jackd.existsAsFile())
        {
            problem = "jackd is not installed (Debian's jackd2)";
            return;
        }
        // The process id and a random number keep test programs that run side by side, and servers
        // made one after another, from sharing a name.
        name = "zevtest" + juce::String (getpid()) + "_" + juce::String (juce::Random::getSystemRandom().nextInt (1000000));
        const auto r = juce::String (rate), p = juce::String (period);
        pid = fork();
        if (pid == 0)
        {
            // The server reports each block a client missed while it was being set up or taken down.
            const int quiet = open ("/dev/null", O_WRONLY);
            if (quiet >= 0)
            {
                dup2 (quiet, 1);
                dup2 (quiet, 2);
            }
            setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
            execl ("/usr/bin/jackd", "jackd", "--no-realtime", "-n", name.toRawUTF8(), "-d", "dummy", "-r", r.toRawUTF8(),
                   "-p", p.toRawUTF8(), (char*) nullptr);
            // Reached only if execl failed. _exit skips the exit handlers and buffered output that
            // the child inherited from the test program.
            _exit (127);
        }
        // Set in the parent, where the clients run. The second variable keeps a client from
        // starting a server by itself when it finds none.
        setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        setenv ("JACK_NO_START_SERVER", "1", 1);
        // Ready once a client can list its ports.
        for (int i = 0; i < 200; ++i)
        {
            juce::ChildProcess lsp;
            if (lsp.start (juce::StringArray { "/usr/bin/jack_lsp" }, juce::ChildProcess::wantStdOut))
            {
                const auto out = lsp.readAllProcessOutput();
                lsp.waitForProcessToFinish (2000);
                // The port belongs to the dummy driver, so seeing it means the driver runs and not
                // merely the server process.
                if (out.contains ("system:playback_1"))
                    return;
            }
            juce::Thread::sleep (25);
        }
        problem = "jackd did not start";
    }

    ~JackDummyServer()
    {
        // With pid still -1, kill would signal every process this user may signal.
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            // Reaps the child, so no zombie stays behind and the server has ended before the
            // destructor returns.
            waitpid (pid, nullptr, 0);
        }
        unsetenv ("JACK_DEFAULT_SERVER");
    }

    // A missing jackd, a failed fork and a server that never became ready all give false;
    // getProblem has the text for the first and last.
    bool isRunning() const { return problem.isEmpty() && pid > 0; }
    const juce::String& getProblem() const { return problem; }
    const juce::String& getName() const { return name; }

    /** A saved device set-up that names JACK's output. */
    static juce::String deviceSetupXml()
    {
        return "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"\"/>";
    }

private:
    pid_t pid = -1;
    juce::String name;
    juce::String problem;
};
} // namespace tessary::test
