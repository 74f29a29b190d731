// zevhost: a headless plug-in host for tests, the demo and measurements.
#include "tools/zevhost/Audit.h"
#include "tools/zevhost/HostCore.h"
#include "tools/sanitizers/KeepGLDriverLoaded.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <thread>

#include <dlfcn.h>

namespace
{
/** The longest render: an hour of stereo floats at 48 kHz is 1.4 GB. */
constexpr double kMaxRenderSeconds = 3600.0;

/** The number `text` starts with and how many decimals it is written with; false when it starts with none. */
bool leadingNumber (const juce::String& text, double& value, int& decimals, bool& whole)
{
    // The std::string has to outlive the call, because strtod's `end` points into it. "12.50 dB"
    // gives 12.5 with 2 decimals and `whole` false, since the unit follows the number. An
    // infinity, which strtod also reads, is refused.
    const auto utf8 = text.trim().toStdString();
    char* end = nullptr;
    value = std::strtod (utf8.c_str(), &end);
    if (end == utf8.c_str() || ! std::isfinite (value))
        return false;
    const std::string written (utf8.c_str(), (std::size_t) (end - utf8.c_str()));
    const auto point = written.find ('.');
    decimals = point == std::string::npos ? 0 : (int) (written.size() - point - 1);
    whole = *end == 0;
    return true;
}

/** Whether the parameter now shows `text`: the same words, or the same number to the precision it shows.
    A text the parameter cannot read still sets a value (JUCE falls back to the digits in it, or to 0), so
    a misspelt choice or a number out of range would otherwise pass unnoticed. */
bool shows (const juce::AudioProcessorParameter& p, const juce::String& text)
{
    // Words are compared first, so choices such as a switch's names match without regard to case.
    // Failing that, the given text must be a bare number, while the shown one may carry a unit.
    const auto shown = p.getCurrentValueAsText().trim();
    if (shown.equalsIgnoreCase (text))
        return true;
    double given = 0.0, now = 0.0;
    int givenDecimals = 0, decimals = 0;
    bool givenWhole = false, shownWhole = false;
    // The tolerance is half a unit of the last decimal shown. Asked for 40.04 and showing "40.0
    // ms", the parameter passes, as 0.04 is within 0.05; asked for 40.2 it fails. The tiny factor
    // lets a value exactly on the half survive floating-point rounding.
    return leadingNumber (text, given, givenDecimals, givenWhole) && givenWhole
           && leadingNumber (shown, now, decimals, shownWhole)
           && std::abs (given - now) <= 0.5 * std::pow (10.0, -decimals) * (1.0 + 1.0e-9);
}

/** The shared library a plug-in file loads: the file itself, or the one inside a VST3 bundle. */
juce::File pluginLibrary (const juce::File& pluginFile)
{
    // A VST3 bundle is a directory and a VST2 library a plain file, which is all that tells them
    // apart here. A bundle without a .so below Contents gives an empty File.
    if (! pluginFile.isDirectory())
        return pluginFile;
    const auto found = pluginFile.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
    return found.isEmpty() ? juce::File() : found.getFirst();
}

/** A function the loaded plug-in library exports for measuring hosts, or null. */
void* pluginSymbol (const juce::File& pluginFile, const char* name)
{
    // RTLD_NOLOAD finds the library only when it is already in the process, so this works after
    // loadPluginFile and gives null before it. The path has to be that of the binary itself, hence
    // pluginLibrary.
    void* handle = dlopen (pluginLibrary (pluginFile).getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return nullptr;
    void* symbol = dlsym (handle, name);
    dlclose (handle);   // the plug-in holds its own reference
    return symbol;
}

/** The plug-in's own counters of what its audio threads gave up (late stream blocks, dropped events),
    summed over its instances in this process; false when the plug-in offers none. */
bool readPluginCounters (const juce::File& pluginFile, long long& late, long long& dropped)
{
    // The export is found by name alone, so this cast must agree with the plug-in's own
    // declaration. Without the export `late` and `dropped` keep what the caller put in them.
    auto* read = reinterpret_cast<void (*) (long long*, long long*)> (pluginSymbol (pluginFile, "zevRealtimeCounters"));
    if (read != nullptr)
        read (&late, &dropped);
    return read != nullptr;
}

/** JUCE's plug-in hosting logs every load ("Attempting to load VST: ..."); the host's output stays its own
    unless ZEV_LOG asks for the diagnostics. */
/** A report line (or block) built whole and written in one piece: the plug-in's threads log to the same
    pipe, and a line sent in pieces takes their lines in between. */
class Report
{
public:
    Report() = default;
    Report (const Report&) = delete;
    Report& operator= (const Report&) = delete;

    // The text goes out when the object dies, which for a temporary is the end of the statement.
    // Holding the stdio lock over write and flush keeps other threads' stdio output from landing
    // between the two.
    ~Report()
    {
        const auto s = text.str();
        flockfile (stdout);
        std::fwrite (s.data(), 1, s.size(), stdout);
        std::fflush (stdout);
        funlockfile (stdout);
    }

    // Returns the report itself, so a chain of << on a temporary fills one buffer and is written
    // once. Text is formatted with the stream's default six significant digits.
    template <typename T>
    Report& operator<< (const T& value)
    {
        text << value;
        return *this;
    }

private:
    std::ostringstream text;
};

struct QuietLogger final : juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        // The variable is looked up for each message and any value turns the log on, even an empty
        // one. The messages go to stderr, apart from the report lines on stdout.
        if (std::getenv ("ZEV_LOG") != nullptr)
            std::cerr << message << "\n";
    }
};

// Returns the exit code 2, which bad arguments further down give as well.
int usage()
{
    std::cerr << "usage: zevhost --plugin FILE [--info] [--params] [--state-in FILE] [--param NAME=VALUE]...\n"
                 "               [--param-file FILE]...\n"
                 "               [--midi FILE | --note N] [--seconds S] [--rate HZ] [--block N] [--vary-blocks]\n"
                 "               [--realtime] [--realtime-load N] [--warm-up] [--thread-cpu] [--out WAV [--float-wav]]\n"
                 "               [--slow-disk MS]\n"
                 "               [--state-out FILE] [--state-xml-out FILE] [--no-bus-setup] [--automate NAME]... [--audit-after S]\n"
                 "               [--chunk-in FILE] [--chunk-out FILE] [--riff-in BRIFF]\n"
                 "               [--transport ITEMS | --transport-file FILE] [--midi-out MID]\n"
                 "               [--riff-wav-out WAV] [--riff-mid-out MID] [--tab FILE [--tab-track N] [--tab-before-editor S]]\n"
                 "               [--editor [--editor-click X,Y]... [--window-click TITLE,X,Y]... [--window-screenshot TITLE,PNG]...\n"
                 "                         [--editor-screenshot PNG] [--editor-drag X,Y,DY]\n"
                 "                         [--editor-hold X,Y] [--editor-screenshot-after S]\n"
                 "                         [--riff-page STEP]... [--riff-page-after STEP]...] [--check-state-restore SEED]\n"
                 "               [--first-note]\n"
                 "  --param sets a host parameter by name, to a value as --params shows it (its text);\n"
                 "  --param-file takes NAME=VALUE lines from a file (blank lines and # comments left out)\n"
                 "  --warm-up renders an untimed block of silence first, so the speed leaves out loading\n"
                 "  --slow-disk starts every pass of the plug-in's disk-streaming thread MS late (a test hook: an\n"
                 "    off-line render must come out the same; beyond 3000 the wait gives up and the plug-in logs it)\n"
                 "  --float-wav writes the output as 32-bit floats, as the plug-in made it (24-bit PCM otherwise)\n"
                 "  --thread-cpu shows each thread's CPU time and context switches over the render\n"
                 "  --state-xml-out writes the plug-in's own state (a VST3 component's data, a VST2 chunk) as XML\n"
                 "  --chunk-in and --chunk-out hand over the plug-in's own state without the host's framing\n"
                 "  --riff-in embeds a riff document in the plug-in's state, as a saved project holds one\n"
                 "  --transport gives the plug-in a play head that the host drives, as a DAW's transport;\n"
                 "    ITEMS, separated by commas (or one a line in --transport-file, # comments):\n"
                 "      bpm=B      tempo (default 120); bpm=B@Q changes to B from quarter note Q of the song on\n"
                 "      sig=N/D    time signature (default 4/4)\n"
                 "      pos=Q      where the transport stands before it plays, in quarter notes (default 0)\n"
                 "      start=S    starts playing at S seconds of the render; stop=S stops (both repeat; without\n"
                 "                 them the transport plays from the first sample, and a stop goes on from there)\n"
                 "      loop=A-B   cycles from the start of bar A to the end of bar B (bars from 1) while playing\n"
                 "      loops=N    at most N jumps back\n"
                 "    e.g. --transport bpm=120,sig=4/4,start=0.5,loop=1-2,loops=1. The head reports the position\n"
                 "    in samples, seconds and quarter notes, the last bar start, tempo, time signature, playing and\n"
                 "    looping; a block never spans a start, stop, tempo change or jump (it is cut there)\n"
                 "  --midi-out writes the MIDI the plug-in sent as a Standard MIDI File, one tick a sample at\n"
                 "    rates that are multiples of 100\n"
                 "  --tab plays a Guitar Pro file through the plug-in's own tab player, as a user does in the tab\n"
                 "    page once the samples are loaded: the file, its track (--tab-track, from 0; else the one the\n"
                 "    player picks), play; at the file's own tempi (\"T-Sync Toggle\" off) unless --transport gives\n"
                 "    the tempo. The render lasts the song and two seconds more unless --seconds says otherwise;\n"
                 "    --tab-before-editor plays S seconds of the tab before --editor opens the window, so its tab\n"
                 "    page shows the song playing\n"
                 "  --riff-wav-out and --riff-mid-out export the riff through the plug-in's own riff export\n"
                 "    (after the render, if any) and copy the exported file there\n"
                 "  --realtime paces the blocks at the audio rate and counts the late ones; --realtime-load N\n"
                 "    plays N instances at once, each on an audio thread of its own\n"
                 "  --no-bus-setup leaves the buses as the plug-in made them, as a host that never switches them\n"
                 "  --automate sweeps a parameter (by name) from the audio thread, as host automation\n"
                 "  --audit-after (zevhost_audit) fails when the plug-in allocates, locks, yields, waits or does\n"
                 "    I/O on the audio thread after S seconds of the song\n"
                 "  --editor opens the plug-in's window once the samples are loaded (needs a display, with or\n"
                 "    without a window manager); each --editor-click presses and releases at X,Y in turn (a tab,\n"
                 "    a button), then the screenshot is taken, then the drag (press, move DY pixels, release)\n"
                 "    before --params, then --editor-hold presses at X,Y for the render and releases after it\n"
                 "    (points in the window); --window-click and --window-screenshot click in and take a window the\n"
                 "    plug-in opened (its settings window: \"settings\") by its title, in order with the clicks;\n"
                 "    with --editor-screenshot-after the picture is taken S seconds into the\n"
                 "    render instead, which then runs on a thread of its own while the window keeps its message loop;\n"
                 "    --riff-page takes a step on the open riff page, in order with the clicks (\"import MID\",\n"
                 "    \"open BRIFF\", \"save BRIFF\", \"export-mid MID\", \"export-wav WAV\", \"host-sync on\",\n"
                 "    \"select-first\", \"velocity V\", \"undo N\", \"undo-all\", \"status\"), --riff-page-after after the render\n"
                 "  --check-state-restore runs a validator's state test: every parameter at a seeded value, the\n"
                 "    state taken, every parameter moved, the state given back; lists the parameters that do not\n"
                 "    show the state's value and exits with 6 when there are any\n"
                 "  --first-note measures how soon a new instance plays: one instance is created and played in\n"
                 "    paced blocks with a new key every block; prints the time from its creation to the first\n"
                 "    block that sounds\n";
    return 2;
}

/** Counts the gestures and value changes the plug-in reports to its host, as a DAW's automation lane sees them. */
struct GestureCounter final : juce::AudioProcessorParameter::Listener
{
    // Atomic because JUCE may call a parameter's listeners from whichever thread changed the
    // value, while the main thread reads the counts.
    std::atomic<int> begins { 0 }, ends { 0 }, changes { 0 };

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

bool isVst3 (juce::AudioPluginInstance& plugin) { return plugin.getPluginDescription().pluginFormatName == "VST3"; }

/** The plug-in's own state as it gives it to a host (a VST3 component's data, a VST2 chunk), without the
    host's framing. */
bool getPluginChunk (juce::AudioPluginInstance& plugin, juce::MemoryBlock& chunk)
{
    // The last argument false asks for the whole bank rather than the current program.
    // setPluginChunk passes the same, so what is taken here can be handed back there.
    if (! isVst3 (plugin))
        return juce::VSTPluginFormat::getChunkData (&plugin, chunk, false);
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    // JUCE keeps a hosted VST3 plug-in's state as XML in its binary wrapping, with the component's
    // bytes as base64 in an IComponent element. A state that does not read as that, or lacks the
    // element, gives false.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    const auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    return component != nullptr && chunk.fromBase64Encoding (component->getAllSubText());
}

/** Hands the plug-in a state of its own as a host would, bytes unchecked: the test of what the plug-in does
    with a corrupted one. */
void setPluginChunk (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
{
    // The reverse of getPluginChunk. A VST2 plug-in takes the bytes directly; for VST3 they have
    // to be wrapped in the XML that JUCE's hosting unpacks again.
    if (! isVst3 (plugin))
    {
        juce::VSTPluginFormat::setChunkData (&plugin, chunk.getData(), (int) chunk.getSize(), false);
        return;
    }
    juce::XmlElement state ("VST3PluginState");
    // Only the component's part is supplied; the state carries no separate element for the edit
    // controller.
    state.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock framed;
    juce::AudioProcessor::copyXmlToBinary (state, framed);
    plugin.setStateInformation (framed.getData(), (int) framed.getSize());
}

/** Puts a riff document into the plug-in's state as a saved project holds it: the state's "Riff" element,
    with the folder, name and extension the riff is saved under next. */
bool embedRiff (juce::AudioPluginInstance& plugin, const juce::File& file, juce::String& error)
{
    // The size is checked before parsing, so a file of 64 MB or more is never read into memory. A
    // missing file, an oversized one and malformed XML all end in the same null.
    auto riff = file.existsAsFile() && file.getSize() < 64 * 1024 * 1024 ? juce::parseXML (file) : nullptr;
    if (riff == nullptr || ! riff->hasTagName ("Riff"))
    {
        error = "not a riff document: " + file.getFullPathName();
        return false;
    }
    juce::MemoryBlock chunk;
    // The riff goes into the plug-in's current state, so that state is taken out, changed and
    // handed back whole. This works only with a plug-in that keeps its own chunk in JUCE's binary
    // XML form.
    auto state = getPluginChunk (plugin, chunk) ? juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize())
                                                : nullptr;
    if (state == nullptr)
    {
        error = "the plug-in's state is not kept as XML";
        return false;
    }
    // Every earlier riff goes first, so the state ends up holding exactly one.
    while (auto* old = state->getChildByName ("Riff"))
        state->removeChildElement (old, true);
    riff->setAttribute ("Path", juce::String());
    riff->setAttribute ("Name", file.getFileNameWithoutExtension());
    riff->setAttribute ("Ext", file.getFileExtension());
    // The state takes ownership of the element, so the unique_ptr must let go of it or it would be
    // deleted twice.
    state->addChildElement (riff.release());
    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*state, changed);
    setPluginChunk (plugin, changed);
    return true;
}

/** A parameter by name; the host's bypass switch too, which JUCE's VST2 hosting keeps outside the list. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    // The match is exact, letter case included, and the first parameter of that name wins. The
    // bypass is looked at only when the list has no match.
    for (auto* p : plugin.getParameters())
        if (p->getName (256) == name)
            return p;
    if (auto* bypass = plugin.getBypassParameter(); bypass != nullptr && bypass->getName (256) == name)
        return bypass;
    return nullptr;
}

/** A validator's state test, as strict ones run it: every automatable parameter but the bypass goes to a seeded
    value, often between a switch's two states; the state is taken; every parameter goes elsewhere; the state
    comes back. Each parameter must then show what a second, fresh instance shows once given the same state:
    the state's own value, none left where the host had put it. Prints the ones that differ and returns their
    number. Message thread. */
int checkStateRestore (juce::AudioPluginInstance& plugin, std::unique_ptr<juce::AudioPluginInstance> fresh, int seed)
{
    // The bypass is compared by pointer against the instance the parameter belongs to, so an
    // instance must be passed together with its own parameters.
    const auto isRandomised = [] (juce::AudioPluginInstance& p, juce::AudioProcessorParameter* q) {
        return q->isAutomatable() && q != p.getBypassParameter();
    };
    const auto params = plugin.getParameters();
    // One generator serves both rounds, so a seed fixes the whole run and a failure can be
    // repeated with the same number.
    juce::Random random (seed);
    for (auto* p : params)
        if (isRandomised (plugin, p))
            p->setValueNotifyingHost (random.nextFloat());

    juce::MemoryBlock state;
    // Taken between the two rounds of random values: it holds the first round, and the second
    // moves the parameters away from it. Without that second move, a restore that did nothing
    // would pass.
    plugin.getStateInformation (state);
    for (auto* p : params)
        if (isRandomised (plugin, p))
            p->setValueNotifyingHost (random.nextFloat());
    plugin.setStateInformation (state.getData(), (int) state.getSize());
    // The second instance has never seen the random values, so whatever it shows comes from the
    // state or from its defaults. That makes it the reference, even where the plug-in snaps a
    // value to a step.
    fresh->setStateInformation (state.getData(), (int) state.getSize());

    const auto freshParams = fresh->getParameters();
    int wrong = 0, compared = 0;
    // Parameters are paired by index, which holds because both instances come from the same file;
    // the smaller count bounds the loop.
    for (int i = 0; i < juce::jmin (params.size(), freshParams.size()); ++i)
    {
        if (! isRandomised (plugin, params[i]))
            continue;
        ++compared;
        const float now = params[i]->getValue(), expected = freshParams[i]->getValue();
        // Values are normalised to 0..1, so this allows a thousandth of the range: 0.5000 against
        // 0.5008 passes, 0.5000 against 0.5020 is reported.
        if (std::abs (now - expected) <= 0.001f)
            continue;
        ++wrong;
        Report() << "state restore: " << params[i]->getName (256) << " shows " << now << ", the state holds "
                  << expected << "\n";
    }
    Report() << "state restore: " << wrong << " of " << compared << " parameters differ from the state\n";
    return wrong;
}

/** How soon a new instance plays, as a host that starts playback right after opening a project finds it:
    the instance is created, prepared and played in blocks paced at the audio rate, a new key every block
    (the last one let go), until a block sounds. Prints the times; false when nothing sounded in 20 s.
    Message thread (the blocks run on it, as the instance's audio thread). */
bool measureFirstNote (juce::AudioPluginFormatManager& formats, const juce::File& file, double rate, int blockSize,
                       juce::String& error)
{
    using Clock = std::chrono::steady_clock;
    // A steady clock, so a change of the system time during the measurement cannot bend the
    // result.
    const auto seconds = [] (Clock::duration d) { return std::chrono::duration<double> (d).count(); };
    const auto start = Clock::now();
    auto plugin = zevhost::loadPluginFile (formats, file, rate, blockSize, error);
    if (plugin == nullptr)
        return false;
    const auto created = Clock::now();
    plugin->enableAllBuses();
    // The channel counts are read after enableAllBuses, which can change them, and are set before
    // prepareToPlay, which may size its buffers by them.
    plugin->setPlayConfigDetails (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels(), rate, blockSize);
    // Real-time mode matters here: off-line, the plug-in's first block would wait for its samples,
    // and the measurement would no longer show what a player hears.
    plugin->setNonRealtime (false);
    plugin->prepareToPlay (rate, blockSize);

    // processBlock reads its input from and writes its output to the same buffer, so it needs the
    // larger of the two channel counts.
    juce::AudioBuffer<float> block (juce::jmax (2, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()),
                                    blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    const auto blockLength = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / rate));
    // The schedule starts after prepareToPlay, so the time that takes makes no block late, though
    // it does count in the reported figure and towards the 20 s.
    auto due = Clock::now();
    int key = -1;
    for (int n = 0; seconds (Clock::now() - created) < 20.0; ++n)
    {
        midi.clear();
        // The old key is released before the new one sounds, both at sample 0. Block 0 has no old
        // key. Keys run from 40 to 47 and start over: block 8 plays 40 again.
        if (key >= 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, key), 0);
        key = 40 + n % 8;
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
        block.clear();
        plugin->processBlock (block, midi);
        float peak = 0.0f;
        for (int c = 0; c < block.getNumChannels(); ++c)
            peak = juce::jmax (peak, block.getMagnitude (c, 0, blockSize));
        // 1.0e-4 is -80 dB relative to full scale, so very low noise does not count as the first
        // note.
        if (peak > 1.0e-4f)
        {
            // Taken once processBlock has returned, so the time spent on the sounding block is
            // included.
            const auto sounded = Clock::now();
            Report() << "first note: " << seconds (sounded - created) << " s after the instance was created ("
                      << seconds (sounded - start) << " s after its file began to load; creating it took "
                      << seconds (created - start) << " s), block " << n << " of " << blockSize << " samples\n";
            plugin->releaseResources();
            return true;
        }
        // The due time grows by a fixed length, not from the present moment, so one slow block
        // does not delay the schedule. At 512 samples and 48 kHz that is 10.67 ms a block. A time
        // already past makes the sleep return at once.
        due += blockLength;
        std::this_thread::sleep_until (due);
    }
    plugin->releaseResources();
    error = "the new instance played nothing for 20 s";
    return false;
}

/** The head of a VST2 effect record: its magic number and the dispatcher a host sends its opcodes to. */
struct Vst2EffectHead
{
    // The plug-in's record is read through this type, so the order and the types of the two fields
    // must match the start of the VST2 structure. Further fields are not needed, as it is used
    // only through a pointer.
    std::int32_t magic;
    std::intptr_t (*dispatcher) (void* effect, std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                                 float opt);
};
constexpr std::int32_t kVst2StringToParameter = 27;

/** Sets a parameter from its text as the plug-in reads it. JUCE's VST2 hosting reads any text as the
    normalised value (40 ms of attack became 1.0), so a VST2 plug-in gets the text itself through the
    format's string-to-parameter opcode, as a VST3 one does through its own call. */
void setFromText (juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter& p, const juce::String& text)
{
    // JUCE calls visitVSTClient only for a VST2 plug-in. For other formats `effect` stays null and
    // the text goes through the parameter's own conversion.
    struct FindEffect final : juce::ExtensionsVisitor
    {
        void visitVSTClient (const VSTClient& client) override { effect = reinterpret_cast<Vst2EffectHead*> (client.getAEffectPtr()); }
        Vst2EffectHead* effect = nullptr;
    } find;
    plugin.getExtensions (find);
    auto* effect = find.effect;
    if (effect == nullptr || effect->dispatcher == nullptr)
    {
        p.setValueNotifyingHost (p.getValueForText (text));
        return;
    }
    // The dispatcher takes a non-const pointer, so it gets a copy of its own. The byte count
    // leaves out the terminating zero, hence the + 1.
    juce::MemoryBlock utf8 (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    // Zero means the plug-in did not handle the opcode, and JUCE's reading is used instead. Either
    // way the caller checks the outcome with `shows`.
    if (effect->dispatcher (effect, kVst2StringToParameter, p.getParameterIndex(), 0, utf8.getData(), 0.0f) == 0)
        p.setValueNotifyingHost (p.getValueForText (text));
}

// Prints the message and hands back the exit code, so a caller can write return fail (...). The
// codes used: 1 in general, 2 for arguments, 3 when the plug-in does not load or play, 4 for the
// tab, MIDI file and riff page, 5 for the editor and its windows. Besides these, main returns 5
// for a failed audit and 6 for the state test.
int fail (const juce::String& message, int code = 1)
{
    std::cerr << "zevhost: " << message << "\n";
    return code;
}
} // namespace

// Works in fixed phases, whatever the order of the options: settings are checked, instances
// loaded, state and parameters applied, the instances prepared, the editor opened and used, the
// song rendered, and results exported. Clicks, riff page steps and parameters are the exception
// and keep their order on the command line. Each failure returns at once, and the locals'
// destructors then clean up, so the order in which they are declared matters.
int main (int argc, char* argv[])
{
    // A render needs no display. With DISPLAY unset X connects to ":0", whatever server that is, and the
    // process dies with it: without --editor the name given here never connects.
    if (std::none_of (argv + 1, argv + argc, [] (const char* a) { return std::strcmp (a, "--editor") == 0; }))
        setenv ("DISPLAY", ":zevhost-headless", 1);
    // Has to come after DISPLAY is set, so that whatever connects to X from here on sees the
    // changed name.
    juce::ScopedJuceInitialiser_GUI juce;
    QuietLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);
    // Declared after `quiet`, so it is destroyed first and JUCE never keeps a pointer to a dead
    // logger, whichever return leaves main.
    struct LoggerReset
    {
        ~LoggerReset() { juce::Logger::setCurrentLogger (nullptr); }
    } const loggerReset;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Finds the first occurrence of the option and takes the next word as it stands. Options that
    // may repeat are read by loops over the arguments instead.
    auto value = [&] (const char* name) -> juce::String {
        const int i = args.indexOf (name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : juce::String();
    };
    auto has = [&] (const char* name) { return args.contains (name); };

    const auto pluginPath = value ("--plugin");
    if (pluginPath.isEmpty())
        return usage();

    zevhost::RenderSettings settings;
    if (has ("--rate"))
        settings.sampleRate = value ("--rate").getDoubleValue();
    if (has ("--block"))
        settings.blockSize = value ("--block").getIntValue();
    if (has ("--seconds"))
        settings.seconds = value ("--seconds").getDoubleValue();
    // A negative length passes, as it stands for the sequence's own length plus the tail. The
    // upper bound keeps the output buffer within memory.
    if (! std::isfinite (settings.seconds) || settings.seconds > kMaxRenderSeconds)
        return fail ("--seconds takes at most " + juce::String ((int) kMaxRenderSeconds), 2);
    settings.varyBlockSize = has ("--vary-blocks");
    settings.warmUp = has ("--warm-up");
    settings.threadTimes = has ("--thread-cpu");
    // Rendering to a file is a bounce: the plug-in is told it is not real time unless asked otherwise.
    const int instances = has ("--realtime-load") ? value ("--realtime-load").getIntValue() : 1;
    // A load test is always paced: --realtime-load implies --realtime.
    const bool realtime = has ("--realtime") || has ("--realtime-load");
    settings.paced = realtime;
    if (has ("--audit-after"))
    {
        if (! zevhost::audit::isAvailable())
            return fail ("--audit-after needs zevhost_audit", 2);
        // Clamped at 0 because a negative value in the settings means no audit at all.
        settings.auditAfterSeconds = juce::jmax (0.0, value ("--audit-after").getDoubleValue());
    }
    if (instances < 1 || instances > 64)
        return fail ("--realtime-load takes 1 to 64 instances", 2);
    // Checked before a plug-in is loaded, as these two values go into its preparation, the buffer
    // sizes and several divisions.
    if (settings.sampleRate < 8000.0 || settings.sampleRate > 768000.0 || settings.blockSize < 1
        || settings.blockSize > 65536)
        return fail ("rate or block size out of range", 2);

    // The settings keep only a pointer to this, as do their copies for the other instances, so it
    // must live until the last render has ended.
    zevhost::TransportScript transport;
    if (has ("--transport") || has ("--transport-file"))
    {
        juce::String script = value ("--transport"), why;
        // When both options are given, the file's text replaces the one on the command line.
        if (has ("--transport-file"))
        {
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value ("--transport-file"));
            if (! file.existsAsFile() || file.getSize() > 1024 * 1024)
                return fail ("cannot read the transport file " + value ("--transport-file"), 2);
            script = file.loadFileAsString();
        }
        if (! zevhost::parseTransportScript (script, transport, why))
            return fail (why, 2);
        settings.transport = &transport;
    }
    settings.captureMidiOut = has ("--midi-out");

    // Declared before the instances it creates, so it is destroyed after them.
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();

    juce::String error;
    // Relative paths count from the working directory; getChildFile takes an absolute path as it
    // is. The same holds for the other file options.
    const auto pluginFile = juce::File::getCurrentWorkingDirectory().getChildFile (pluginPath);
#if defined(__SANITIZE_ADDRESS__)
    zev::sanitizers::keepGLDriverLoaded();
#endif
    // Runs before an instance exists in this process, so the library's load is part of what is
    // measured. The options that come after this point have no effect on it.
    if (has ("--first-note"))
        return measureFirstNote (formats, pluginFile, settings.sampleRate, settings.blockSize, error) ? 0 : fail (error, 3);
    auto plugin = zevhost::loadPluginFile (formats, pluginFile, settings.sampleRate, settings.blockSize, error);
    if (plugin == nullptr)
        return fail (error, 3);
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> others;
    // Starts at 1 because `plugin` is the first instance: --realtime-load 3 adds two here.
    for (int i = 1; i < instances; ++i)
    {
        auto another = zevhost::loadPluginFile (formats, pluginFile, settings.sampleRate, settings.blockSize, error);
        if (another == nullptr)
            return fail (error, 3);
        others.push_back (std::move (another));
    }

    settings.splitAtControllers = isVst3 (*plugin);

    if (has ("--slow-disk"))
    {
        // The hook is a symbol of the loaded library, so it can be looked up only now. It is set
        // before states are applied and instances prepared.
        auto* slow = reinterpret_cast<void (*) (int)> (pluginSymbol (pluginFile, "zevSlowDiskForTesting"));
        const double ms = value ("--slow-disk").getDoubleValue();
        if (slow == nullptr)
            return fail ("the plug-in offers no slow-disk test hook", 2);
        // Written as a negated range so that a NaN, for which every comparison is false, is
        // refused as well.
        if (! (ms >= 0.0 && ms <= 10000.0))
            return fail ("--slow-disk takes 0 to 10000 ms", 2);
        // The hook takes microseconds as a whole number: 2.5 ms becomes 2500.
        slow ((int) std::lround (ms * 1000.0));
    }

    // The order of these options counts: the host's whole state first, then the plug-in's own
    // chunk over it, then the riff into what results, and the single parameters last, so that they
    // win over the values a state brought. All of them go to the first instance only.
    if (has ("--state-in"))
    {
        juce::MemoryBlock state;
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (value ("--state-in")).loadFileAsData (state))
            return fail ("cannot read the state file " + value ("--state-in"));
        plugin->setStateInformation (state.getData(), (int) state.getSize());
    }
    if (has ("--chunk-in"))
    {
        juce::MemoryBlock chunk;
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (value ("--chunk-in")).loadFileAsData (chunk))
            return fail ("cannot read the chunk file " + value ("--chunk-in"));
        setPluginChunk (*plugin, chunk);
    }
    if (has ("--riff-in"))
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value ("--riff-in"));
        if (! embedRiff (*plugin, file, error))
            return fail (error);
    }

    // Parameters as a host's automation sets them: by name, from the value's text. A file of settings
    // holds one NAME=VALUE a line; blank lines and lines starting with # are left out.
    juce::StringArray settingsToApply;
    // One pass over both options keeps their order on the command line, so a later setting of the
    // same parameter wins, whether it comes from a word or from a file. The bound makes sure a
    // value follows the option.
    for (int i = 0; i + 1 < args.size(); ++i)
    {
        if (args[i] == "--param")
            settingsToApply.add (args[i + 1]);
        if (args[i] != "--param-file")
            continue;
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[i + 1]);
        if (! file.existsAsFile())
            return fail ("cannot read the parameter file " + args[i + 1], 2);
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        for (auto line : lines)
            if (line = line.trim(); line.isNotEmpty() && ! line.startsWith ("#"))
                settingsToApply.add (line);
    }
    for (const auto& setting : settingsToApply)
    {
        // Split at the first equals sign, so a value may contain further ones but a parameter's
        // name cannot.
        const auto name = setting.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto text = setting.fromFirstOccurrenceOf ("=", false, false).trim();
        if (name.isEmpty() || ! setting.contains ("="))
            return fail ("--param takes NAME=VALUE, not " + setting, 2);
        auto* found = findParameter (*plugin, name);
        if (found == nullptr)
            return fail ("no parameter named " + name + " (see --params)", 2);
        // Set first and then read back: `shows` compares what the parameter displays with what was
        // asked, so a value the plug-in could not read stops the run instead of changing the sound
        // unnoticed.
        setFromText (*plugin, *found, text);
        if (! shows (*found, text))
            return fail (name + " cannot be set to " + text + ": it reads as "
                             + found->getCurrentValueAsText().trim() + " (see --params)",
                         2);
    }

    // A DAW switches the buses on; --no-bus-setup plays as one that leaves them as the plug-in made them.
    std::vector<juce::AudioPluginInstance*> all { plugin.get() };
    // Plain pointers beside the owning ones, with the first instance at the front. They are used
    // until the resources are released at the end.
    for (auto& other : others)
        all.push_back (other.get());
    for (auto* p : all)
    {
        // The buses are switched first because the channel totals in the next call depend on them.
        if (! has ("--no-bus-setup"))
            p->enableAllBuses();
        p->setPlayConfigDetails (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels(),
                                 settings.sampleRate, settings.blockSize);
        // Set before prepareToPlay, so the plug-in already knows when it prepares whether it may
        // wait for the disk.
        p->setNonRealtime (! realtime);
        p->prepareToPlay (settings.sampleRate, settings.blockSize);
    }

    // The audit counts the plug-in's calls, leaving out the callback lock JUCE's wrappers take per block.
    if (settings.auditAfterSeconds >= 0.0)
    {
        // Limits the count to calls that come from the plug-in's own binary. For a VST3 that is
        // the library inside the bundle, not the bundle's path.
        zevhost::audit::auditOnlyLibrary (pluginLibrary (pluginFile).getFullPathName().toRawUTF8());
        // Asked once the playing instances exist and before any of them renders. A plug-in without
        // this export simply has no lock exempted.
        if (auto* locks = reinterpret_cast<int (*) (const void**, int)> (pluginSymbol (pluginFile, "zevWrapperLocks")))
        {
            const void* found[64] {};
            const int n = locks (found, 64);
            for (int i = 0; i < n; ++i)
                zevhost::audit::exemptLock (found[i]);
        }
    }

    // Collects each --automate in turn. The pointers belong to the first instance's parameters,
    // which is why the renders of the others clear this list.
    for (int i = 0; i + 1 < args.size(); ++i)
    {
        if (args[i] != "--automate")
            continue;
        auto* found = findParameter (*plugin, args[i + 1]);
        if (found == nullptr)
            return fail ("no parameter named " + args[i + 1] + " (see --params)", 2);
        settings.automated.push_back (found);
    }

    // Comes after the bus setup, so the output count includes the buses just switched on, and
    // after preparation, when a plug-in may first know its latency.
    if (has ("--info"))
    {
        const auto desc = plugin->getPluginDescription();
        Report() << "format: " << desc.pluginFormatName << "\n"
                  << "name: " << plugin->getName() << "\n"
                  << "maker: " << desc.manufacturerName << "\n"
                  << "parameters: " << plugin->getParameters().size() << "\n"
                  << "latency: " << plugin->getLatencySamples() << "\n"
                  << "outputs: " << plugin->getTotalNumOutputChannels() << "\n"
                  << "midi in: " << (plugin->acceptsMidi() ? "yes" : "no") << "\n";
    }

    if (has ("--check-state-restore"))
    {
        // A separate instance that has received none of the states or parameters given on the
        // command line; checkStateRestore takes it over and destroys it.
        auto fresh = zevhost::loadPluginFile (formats, pluginFile, settings.sampleRate, settings.blockSize, error);
        if (fresh == nullptr)
            return fail (error, 3);
        // A difference ends the run with 6. With none, main goes on, and the first instance keeps
        // the values of the restored state.
        if (checkStateRestore (*plugin, std::move (fresh), value ("--check-state-restore").getIntValue()) > 0)
            return 6;
    }

    // The tab as a user plays it in the tab page: the file, its track, play.
    const auto startTab = [&]() -> int
    {
        if (! others.empty())
            return fail ("--tab plays the tab of one instance: leave out --realtime-load", 2);
        // One entry point serves two steps: 0 hands over the file and the track, 1 presses play.
        // It returns 1 on success, otherwise a message in `why`, and it writes the song's length
        // to `seconds`.
        auto* playTab = reinterpret_cast<int (*) (int, const char*, int, int, double*, char*, int)> (
            pluginSymbol (pluginFile, "zevPlayTab"));
        if (playTab == nullptr)
            return fail ("the plug-in offers no tab playing to a host");
        const auto tabFile = juce::File::getCurrentWorkingDirectory().getChildFile (value ("--tab"));
        // -1 leaves the choice of track to the player.
        const int track = has ("--tab-track") ? value ("--tab-track").getIntValue() : -1;
        // With a transport script the tab follows the host's tempo, otherwise the tempi in its own
        // file.
        const int follows = settings.transport != nullptr ? 1 : 0;

        // Silent off-line blocks: the first waits for the samples to load, the one after the file takes the
        // track choice to the audio thread; then play is pressed.
        const auto silentBlock = [&]
        {
            // Off-line mode lets the block wait for the samples; the mode asked for on the command
            // line is put back afterwards, or a paced render would run as a bounce.
            plugin->setNonRealtime (true);
            juce::AudioBuffer<float> silence (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()),
                                              settings.blockSize);
            silence.clear();
            juce::MidiBuffer none;
            plugin->processBlock (silence, none);
            plugin->setNonRealtime (! realtime);
        };
        double seconds = 0.0;
        char why[1024] {};
        // These four calls depend on their order: load the samples, hand over the file, let a
        // block carry the choice to the audio side, then play.
        silentBlock();
        if (playTab (0, tabFile.getFullPathName().toRawUTF8(), track, follows, &seconds, why, (int) sizeof (why)) != 1)
            return fail ("cannot play the tab: " + juce::String::fromUTF8 (why), 4);
        silentBlock();
        if (playTab (1, tabFile.getFullPathName().toRawUTF8(), track, follows, &seconds, why, (int) sizeof (why)) != 1)
            return fail ("cannot play the tab: " + juce::String::fromUTF8 (why), 4);
        // Changes the shared settings, so it has to run before the render reads them. A song of 90
        // s gives a render of 92 s, and one of 3599 s is held at 3600. An explicit --seconds is
        // left alone.
        if (! has ("--seconds"))
            settings.seconds = juce::jmin (kMaxRenderSeconds, seconds + 2.0);
        Report() << "tab: " << tabFile.getFileName() << ", " << seconds << " s\n";
        return 0;
    };
    // Keeps the later start from running a second time, which would press play again on a song
    // already under way.
    bool tabStarted = false;
    if (has ("--tab") && has ("--tab-before-editor"))
    {
        if (const int failed = startTab())
            return failed;
        tabStarted = true;
        // A copy made after startTab, so changing it leaves the main render's settings as they
        // are. Automation is left out so that the lead-in does not move parameters before the
        // window is seen; its audio and other results are dropped.
        auto lead = settings;
        lead.seconds = juce::jlimit (0.0, kMaxRenderSeconds, value ("--tab-before-editor").getDoubleValue());
        lead.automated.clear();
        lead.threadTimes = false;
        zevhost::render (*plugin, {}, lead);
    }

    // Declared after `plugin`, so on an early return the window and its editor go before the
    // instance they show.
    std::unique_ptr<zevhost::EditorWindow> editorWindow;
    // Remembers that --editor-hold left the mouse button down, so it is released after the render.
    bool editorPressed = false;
    // A step on the riff page through the plug-in's script hook; the window's message loop then runs, so the
    // page's asynchronous refreshes land before the next step.
    const auto riffPageStep = [&] (const juce::String& step) -> bool
    {
        // Looked up at each step, which also tells a plug-in without the hook from a step that
        // failed. The reply starts as zeros, so it prints as empty when nothing is written to it.
        auto* run = reinterpret_cast<int (*) (const char*, char*, int)> (pluginSymbol (pluginFile, "zevRiffPageStep"));
        if (run == nullptr)
        {
            fail ("the plug-in offers no riff page steps to a host");
            return false;
        }
        char reply[2048] {};
        const bool ok = run (step.toRawUTF8(), reply, (int) sizeof (reply)) == 1;
        zevhost::EditorWindow::pump (300);
        // A failed step still prints the plug-in's reply, as that holds the reason; the callers
        // then end with 4.
        Report() << "riff page: " << step << ": " << (ok ? "" : "FAILED: ") << juce::String::fromUTF8 (reply) << "\n";
        return ok;
    };
    if (has ("--editor"))
    {
        // One silent off-line block: it waits for the background load, so the window shows the loaded state.
        plugin->setNonRealtime (true);
        juce::AudioBuffer<float> silence (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()),
                                          settings.blockSize);
        silence.clear();
        juce::MidiBuffer none;
        plugin->processBlock (silence, none);
        plugin->setNonRealtime (! realtime);

        editorWindow = std::make_unique<zevhost::EditorWindow> (*plugin, error);
        if (! editorWindow->isOpen())
            return fail (error, 5);
        // Gives the window a second and a half to appear and draw before the first click or
        // picture.
        zevhost::EditorWindow::pump (1500);

        // Reads whole numbers separated by commas and tells whether there were exactly `count`.
        // Callers index `xy` only after true. A part that is not a number reads as 0.
        auto point = [] (const juce::String& text, int count, std::vector<int>& out) {
            auto parts = juce::StringArray::fromTokens (text, ",", "");
            out.clear();
            for (auto& part : parts)
                out.push_back (part.trim().getIntValue());
            return parts.size() == count;
        };
        // Clicks in the order given, each a press and a release, so a page opens by its tab before the picture;
        // the plug-in's own windows are clicked and taken by their title, in the same order.
        std::vector<int> xy;
        // Moves the pointer past the lower right corner of the editor and lets the message loop
        // run, so that a hover effect has time to disappear.
        const auto away = [&] {
            const auto b = editorWindow->getScreenBounds();
            editorWindow->mouseMoveTo ({ b.getWidth() + 40, b.getHeight() + 150 });
            zevhost::EditorWindow::pump (300);
        };
        // Walks the arguments once for all four options, so steps, clicks and pictures happen in
        // the order they were written. Clicks and pictures can thus be used between riff page
        // steps.
        for (int i = 0; i + 1 < args.size(); ++i)
        {
            if (args[i] == "--riff-page")
            {
                if (! riffPageStep (args[i + 1]))
                    return 4;
            }
            else if (args[i] == "--editor-click")
            {
                if (! point (args[i + 1], 2, xy))
                    return fail ("--editor-click takes X,Y", 2);
                if (! editorWindow->click ({ xy[0], xy[1] }))
                    return fail ("xdotool is not installed", 5);
                // The message loop runs on for half a second, so a page or window the click opened
                // is there for the next step.
                zevhost::EditorWindow::pump (500);
            }
            else if (args[i] == "--window-click" || args[i] == "--window-screenshot")
            {
                // Split at the first comma, so a title containing one cannot be given.
                const auto title = args[i + 1].upToFirstOccurrenceOf (",", false, false);
                const auto rest = args[i + 1].fromFirstOccurrenceOf (",", false, false);
                // Waits up to the default 3 s, so a window opened by the click just before has
                // time to show.
                const auto area = zevhost::EditorWindow::findWindow (title);
                if (area.isEmpty())
                    return fail ("no window titled \"" + title + "\" is shown", 5);
                if (args[i] == "--window-click")
                {
                    if (! point (rest, 2, xy))
                        return fail ("--window-click takes TITLE,X,Y", 2);
                    // The point counts from the corner of the found window's area, not from the
                    // editor's.
                    if (! zevhost::EditorWindow::clickAt (area, { xy[0], xy[1] }))
                        return fail ("xdotool is not installed", 5);
                    zevhost::EditorWindow::pump (500);
                }
                else
                {
                    away();
                    if (rest.isEmpty() || ! zevhost::EditorWindow::screenshotArea (area, juce::File::getCurrentWorkingDirectory().getChildFile (rest)))
                        return fail ("cannot take the screenshot of \"" + title + "\"", 5);
                    Report() << "window " << title << " " << area.toString() << "\n";
                }
            }
        }

        // The pointer rests off the window, so no hover or tooltip shows in the picture.
        editorWindow->mouseMoveTo ({ editorWindow->getScreenBounds().getWidth() / 2, editorWindow->getScreenBounds().getHeight() + 100 });
        zevhost::EditorWindow::pump (300);
        // With --editor-screenshot-after the picture is left to the render phase.
        if (has ("--editor-screenshot") && ! has ("--editor-screenshot-after")
            && ! editorWindow->screenshot (juce::File::getCurrentWorkingDirectory().getChildFile (value ("--editor-screenshot"))))
            return fail ("cannot take the screenshot", 5);

        if (has ("--editor-drag"))
        {
            if (! point (value ("--editor-drag"), 3, xy))
                return fail ("--editor-drag takes X,Y,DY", 2);
            GestureCounter gestures;
            for (auto* p : plugin->getParameters())
                p->addListener (&gestures);
            if (! editorWindow->mouseDown ({ xy[0], xy[1] }))
                return fail ("xdotool is not installed", 5);
            zevhost::EditorWindow::pump (100);
            // Five small moves instead of one leap, so the control sees a drag. Multiplying before
            // dividing makes the last step land exactly: DY 48 gives 9, 19, 28, 38 and 48.
            for (int step = 1; step <= 5; ++step)
            {
                editorWindow->mouseMoveTo ({ xy[0], xy[1] + xy[2] * step / 5 });
                zevhost::EditorWindow::pump (60);
            }
            editorWindow->mouseUp();
            // Time for the last changes and the gesture's end to reach the listeners before they
            // are removed and the counts printed.
            zevhost::EditorWindow::pump (400);
            for (auto* p : plugin->getParameters())
                p->removeListener (&gestures);
            Report() << "drag: " << gestures.begins.load() << " gesture begins, " << gestures.ends.load()
                      << " gesture ends, " << gestures.changes.load() << " value changes\n";
        }
        if (has ("--editor-hold"))
        {
            // The press stays down from here through the render, so the song plays while a control
            // is held. A wrong point is refused before the button goes down.
            if (! point (value ("--editor-hold"), 2, xy))
                return fail ("--editor-hold takes X,Y", 2);
            if (! editorWindow->mouseDown ({ xy[0], xy[1] }))
                return fail ("xdotool is not installed", 5);
            zevhost::EditorWindow::pump (300);
            editorPressed = true;
        }
    }

    // The usual place to start a tab: after the editor's clicks, directly before the render.
    if (has ("--tab") && ! tabStarted)
        if (const int failed = startTab())
            return failed;

    // Printed after the clicks and the drag, so the list shows what they did, and before the
    // render, so automation is not in it.
    if (has ("--params"))
        for (auto* p : plugin->getParameters())
            Report() << "param " << p->getParameterIndex() << "\t" << p->getName (256) << "\t"
                      << p->getValue() << "\t" << p->getCurrentValueAsText() << "\n";

    // Stays empty without --midi and --note; the render then plays silence, or a tab, for its
    // length.
    juce::MidiMessageSequence sequence;
    if (has ("--midi"))
    {
        if (! zevhost::readMidiFile (juce::File::getCurrentWorkingDirectory().getChildFile (value ("--midi")),
                                     sequence, error))
            return fail (error, 4);
        // Delta times near the format's limit make a file last for years: its length in samples would
        // overflow, and a render of it could not be held in memory.
        const double seconds = sequence.getEndTime() + settings.tailSeconds;
        // Counts the tail too, as the render does. It applies even with a shorter --seconds, so an
        // endless file is turned away in either case.
        if (! std::isfinite (seconds) || seconds > kMaxRenderSeconds)
            return fail ("the MIDI file lasts " + juce::String (seconds, 0) + " s, longer than the "
                             + juce::String ((int) kMaxRenderSeconds) + " s zevhost renders",
                         4);
    }
    else if (has ("--note"))
    {
        // Out-of-range keys are clamped, not refused: 200 plays 127. The note is held for one
        // second, so with the one-second tail the default render lasts 2 s.
        const int note = juce::jlimit (0, 127, value ("--note").getIntValue());
        sequence.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);
        sequence.addEvent (juce::MidiMessage::noteOff (1, note), 1.0);
        // Links the note-on with its note-off, which addEvent alone does not do.
        sequence.updateMatchedPairs();
    }

    // Rendering needs one of these options. With --info or --params alone, the plug-in is prepared
    // but no song is played.
    if (has ("--out") || has ("--midi") || has ("--note") || has ("--seconds") || has ("--midi-out") || has ("--tab"))
    {
        // Each further instance plays the same song on an audio thread of its own, as a DAW's tracks do.
        std::vector<zevhost::RenderResult> results (others.size());
        std::vector<std::thread> tracks;
        // `results` already has its full size, so no element moves while the threads write, and
        // each thread writes only its own. The index is captured by value because the loop goes on
        // changing it.
        for (size_t i = 0; i < others.size(); ++i)
            tracks.emplace_back ([&, i] {
                // A copy without automation, since those parameters belong to the first instance.
                auto own = settings;
                own.automated.clear();
                results[i] = zevhost::render (*others[i], sequence, own);
            });
        zevhost::RenderResult result;
        if (editorWindow != nullptr && has ("--editor-screenshot-after") && has ("--editor-screenshot"))
        {
            // The picture while the song plays: the render runs on a thread of its own meanwhile, as a
            // host's audio thread does, and the window keeps its message loop.
            std::atomic<bool> rendered { false };
            // Only this thread touches `result` until the join below; the flag tells the loop that
            // the render has ended but does not replace the join.
            std::thread audio ([&] {
                result = zevhost::render (*plugin, sequence, settings);
                rendered.store (true);
            });
            const double after = juce::jmax (0.0, value ("--editor-screenshot-after").getDoubleValue());
            const double start = juce::Time::getMillisecondCounterHiRes();
            bool taken = false;
            // Runs until both have happened. When the render ends before the moment asked for, the
            // picture is taken right then, so it is never skipped.
            while (! rendered.load() || ! taken)
            {
                zevhost::EditorWindow::pump (20);
                if (! taken && (rendered.load() || juce::Time::getMillisecondCounterHiRes() - start >= after * 1000.0))
                {
                    // Set before the attempt, so a failed screenshot is reported once and not
                    // tried again every 20 ms.
                    taken = true;
                    if (! editorWindow->screenshot (juce::File::getCurrentWorkingDirectory().getChildFile (value ("--editor-screenshot"))))
                        Report() << "screenshot: cannot take it\n";
                    else
                        Report() << "screenshot: taken " << (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0 << " s into the render\n";
                }
            }
            audio.join();
        }
        else
        {
            result = zevhost::render (*plugin, sequence, settings);
        }
        // From here on no other render runs, so the results can be read without a lock.
        for (auto& t : tracks)
            t.join();
        const double length = result.audio.getNumSamples() / settings.sampleRate;
        if (realtime)
        {
            // Starts with the first instance's counts and adds the others. The longest block is a
            // maximum, not a sum, and its place in the song goes with it.
            int late = result.lateBlocks, lateLater = result.lateBlocksAfterFirstSecond, blocks = result.blocks,
                overBudget = result.blocksOverBudget, overBudgetOnCpu = result.blocksOverBudgetOnCpu;
            double worst = result.worstBlockSeconds, worstAt = result.worstBlockAt;
            for (const auto& r : results)
            {
                late += r.lateBlocks;
                lateLater += r.lateBlocksAfterFirstSecond;
                overBudget += r.blocksOverBudget;
                overBudgetOnCpu += r.blocksOverBudgetOnCpu;
                blocks += r.blocks;
                if (r.worstBlockSeconds > worst)
                {
                    worst = r.worstBlockSeconds;
                    worstAt = r.worstBlockAt;
                }
            }
            // One instance without the priority is enough to report it as refused, since its late
            // blocks may come from that.
            bool priority = result.realtimePriority;
            for (const auto& r : results)
                priority = priority && r.realtimePriority;
            Report() << "late blocks: " << late << " of " << blocks << ", " << lateLater << " after the first second, "
                      << overBudget << " longer than they last inside the plug-in, " << overBudgetOnCpu
                      << " of them also in its CPU time ("
                      << instances << " instance"
                      << (instances == 1 ? "" : "s") << ", " << settings.blockSize << " samples at "
                      << settings.sampleRate << " Hz; longest block " << worst * 1000.0 << " ms at " << worstAt << " s, of "
                      << 1000.0 * settings.blockSize / settings.sampleRate << " ms; "
                      << (priority ? "real-time priority" : "no real-time priority: the system refused") << ")\n";
        }
        // Off-line the streaming voices wait for the disk, so a late block there is a fault too.
        long long lateStream = 0, dropped = 0;
        // The counters are summed over the instances in the process, so one call covers the whole
        // load.
        if (readPluginCounters (pluginFile, lateStream, dropped))
            Report() << "engine: " << lateStream << " late stream blocks, " << dropped << " dropped events\n";
        // Song length over the first instance's time in processBlock: 10 s rendered in 0.5 s is
        // 20x. A time of zero prints 0 instead of dividing by it.
        Report() << "rendered: " << result.audio.getNumSamples() << " samples, " << length << " s, "
                  << (result.renderSeconds > 0.0 ? length / result.renderSeconds : 0.0) << "x real time\n";
        // This figure counts the whole process, so with several instances it includes the work of
        // all of them, against the length of one song.
        Report() << "cpu: " << result.cpuSeconds << " s of every thread, "
                  << (result.cpuSeconds > 0.0 ? length / result.cpuSeconds : 0.0) << "x real time\n";
        for (const auto& t : result.threadTimes)
            Report() << "thread: " << t.tid << " \"" << t.name << "\" " << (double) t.cpuNanoseconds * 1.0e-6 << " ms, "
                      << t.voluntarySwitches << " voluntary and " << t.involuntarySwitches << " forced switches\n";
        if (settings.threadTimes)
        {
            const auto split = zevhost::splitThreadTimes (result);
            Report() << "split: render " << split.render << " ms, disk " << split.disk << " ms, effects "
                      << split.effects << " ms, other " << split.other << " ms\n";
        }
        float peak = 0.0f;
        double squares = 0.0;
        for (int c = 0; c < result.audio.getNumChannels(); ++c)
        {
            peak = juce::jmax (peak, result.audio.getMagnitude (c, 0, result.audio.getNumSamples()));
            const float rms = result.audio.getRMSLevel (c, 0, result.audio.getNumSamples());
            // RMS values cannot be averaged directly, so their squares are: channels at 0.3 and
            // 0.4 give sqrt ((0.09 + 0.16) / 2) = 0.354.
            squares += (double) rms * rms;
        }
        // The 1 guards the division when the output has no channels; the result is then 0.
        const double rms = std::sqrt (squares / juce::jmax (1, result.audio.getNumChannels()));
        int notes = 0;
        // Counts the notes the host sent, not those that sounded. A tab's notes come from the
        // plug-in and are not in the sequence.
        for (const auto* e : sequence)
            notes += e->message.isNoteOn() ? 1 : 0;
        Report() << "notes: " << notes << "\n"
                  << "peak: " << peak << " (" << juce::Decibels::gainToDecibels (peak) << " dBFS)\n"
                  << "rms: " << rms << " (" << juce::Decibels::gainToDecibels ((float) rms) << " dBFS)\n";

        if (settings.transport != nullptr)
            Report() << "transport: " << result.loopJumps << " loop jump" << (result.loopJumps == 1 ? "" : "s") << "\n";
        if (settings.captureMidiOut)
            Report() << "midi out: " << result.midiOut.size() << " events"
                      << (result.midiOutDropped > 0 ? ", " + juce::String (result.midiOutDropped) + " not kept" : juce::String())
                      << "\n";

        // Written only after the reports, so the measurements are printed even when the file
        // cannot be written.
        if (has ("--out") && ! zevhost::writeWav (juce::File::getCurrentWorkingDirectory().getChildFile (value ("--out")),
                                                  result.audio, settings.sampleRate, error,
                                                  has ("--float-wav") ? 32 : 24))
            return fail (error);
        if (has ("--midi-out")
            && ! zevhost::writeMidiOut (juce::File::getCurrentWorkingDirectory().getChildFile (value ("--midi-out")),
                                        result.midiOut, settings.sampleRate, error))
            return fail (error);
    }

    // Stands outside the render block, so the steps also run when nothing was rendered. The window
    // must still be open, which is why it is closed only further down.
    for (int i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--riff-page-after")
        {
            if (editorWindow == nullptr)
                return fail ("--riff-page-after needs --editor", 2);
            if (! riffPageStep (args[i + 1]))
                return 4;
        }

    // The number beside each option tells the plug-in's export what to write: 0 for MIDI, 1 for
    // WAV. With both options, the MIDI file comes first.
    for (const auto& [option, kind] : { std::pair { "--riff-mid-out", 0 }, std::pair { "--riff-wav-out", 1 } })
    {
        if (! has (option))
            continue;
        if (! others.empty())
            return fail (juce::String (option) + " exports the riff of one instance: leave out --realtime-load", 2);
        // The plug-in saves the export where it chooses and returns that path, or a reason in
        // `why`; the host then copies the file to the place asked for.
        auto* exportRiff = reinterpret_cast<int (*) (int, char*, int, char*, int)> (pluginSymbol (pluginFile, "zevExportRiff"));
        if (exportRiff == nullptr)
            return fail ("the plug-in offers no riff export to a host");
        char path[4096] {}, why[1024] {};
        if (exportRiff (kind, path, (int) sizeof (path), why, (int) sizeof (why)) != 1)
            return fail ("the riff export failed: " + juce::String::fromUTF8 (why));
        const juce::File exported (juce::String::fromUTF8 (path));
        const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (value (option));
        target.getParentDirectory().createDirectory();
        // A success reported without a file behind it counts as a failure too.
        if (! exported.existsAsFile() || ! exported.copyFileTo (target))
            return fail ("cannot copy the exported riff " + exported.getFullPathName() + " to " + target.getFullPathName());
        Report() << "riff export: " << target.getFullPathName() << " (" << target.getSize() << " bytes)\n";
    }

    // Kept until the end instead of returned at once, so the state files below are still written
    // after a failed audit.
    int auditResult = 0;
    if (settings.auditAfterSeconds >= 0.0)
    {
        // Read before the window closes and the resources are released, so nothing from the
        // shutdown can enter the counts.
        const auto c = zevhost::audit::counts();
        Report() << "audit: " << c.allocations << " allocations, " << c.locks << " locks, " << c.yields
                  << " yields, " << c.waits << " waits, " << c.io << " I/O calls on the audio thread after "
                  << settings.auditAfterSeconds << " s (and " << c.wrapperLocks
                  << " parameter locks of JUCE's wrappers applying host automation)"
                  << (zevhost::audit::seesCLibraryCalls() ? "" : " (operator new only under a sanitizer)") << "\n";
        // One counted call is enough to fail. The parameter locks of the wrappers are printed
        // separately as information.
        if (c.total() > 0)
        {
            zevhost::audit::printFirstStacks();
            auditResult = 5;
        }
    }

    if (editorPressed)
    {
        // The button is released while the window still exists, and the message loop then runs so
        // that the control sees the end of its gesture.
        editorWindow->mouseUp();
        zevhost::EditorWindow::pump (200);
    }
    // The editor goes before the plug-in's resources are released and before the plug-in itself.
    editorWindow.reset();

    for (auto* p : all)
        p->releaseResources();

    // Taken after the render, so it holds what automation, the editor and riff page steps changed.
    if (has ("--state-out"))
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        // JUCE's replaceWithData deletes the file for empty data and calls that a success.
        if (state.isEmpty())
            return fail ("the plug-in gave an empty state");
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (value ("--state-out")).replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot write the state file " + value ("--state-out"));
    }
    if (has ("--chunk-out"))
    {
        juce::MemoryBlock chunk;
        // The counterpart of --chunk-in: the bytes written here can be given back to it without
        // change.
        if (! getPluginChunk (*plugin, chunk))
            return fail ("the plug-in gave no state");
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (value ("--chunk-out")).replaceWithData (chunk.getData(), chunk.getSize()))
            return fail ("cannot write the chunk file " + value ("--chunk-out"));
    }
    if (has ("--state-xml-out"))
    {
        // The plug-in's own state (a VST3 component's data, a VST2 chunk), not the host's framing of it.
        juce::MemoryBlock chunk;
        // Readable only when the plug-in stores its state in JUCE's binary XML form; other formats
        // give null and end with an error.
        auto xml = getPluginChunk (*plugin, chunk) ? juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize())
                                                   : nullptr;
        if (xml == nullptr)
            return fail ("the plug-in's state is not kept as XML");
        if (! xml->writeTo (juce::File::getCurrentWorkingDirectory().getChildFile (value ("--state-xml-out"))))
            return fail ("cannot write the state file " + value ("--state-xml-out"));
    }
    // 0, or 5 when the audit counted a call.
    return auditResult;
}
