#pragma once

#include "tools/zevhost/HostTransport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace zevhost
{
/** Loads a plug-in file (VST3 bundle or VST2 library) the way a host does. Returns null and sets `error` on
    failure. Message thread. */
std::unique_ptr<juce::AudioPluginInstance> loadPluginFile (juce::AudioPluginFormatManager&, const juce::File&,
                                                           double sampleRate, int blockSize, juce::String& error);

/** Reads a Standard MIDI File into one sequence with time stamps in seconds. False on a missing or corrupt file. */
bool readMidiFile (const juce::File&, juce::MidiMessageSequence& out, juce::String& error);

struct RenderSettings
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    double seconds = -1.0;     // < 0: the sequence's length plus the tail
    double tailSeconds = 1.0;
    bool varyBlockSize = false; // feeds blocks of changing size, 1 up to blockSize
    bool warmUp = false;        // one untimed, discarded block of silence first (see render)
    bool paced = false;         // each block starts when the previous block's duration has passed
    double auditAfterSeconds = -1.0; // >= 0: the audit counts the plug-in's calls from this point of the song on
    /** Host automation: each parameter sweeps its range up and down, one step every tenth block. */
    std::vector<juce::AudioProcessorParameter*> automated;
    /** The host's transport; none: the plug-in gets no play head. A block never spans a start, stop, tempo
        change or loop jump: it ends there and the next one begins with the new state. */
    const TransportScript* transport = nullptr;
    /** Keeps the MIDI the plug-in sends out (up to kMaxCapturedMidi events). */
    bool captureMidiOut = false;
    /** A block ends where a controller, pitch bend or channel pressure message falls, so that it begins the
        next one. JUCE's VST3 hosting hands these to the plug-in as parameter changes at the start of the
        block (its MIDI-mapping path carries no sample offset); cut there, they land on their sample as in VST2. */
    bool splitAtControllers = false;
    /** Keeps each thread's CPU time and context switches over the render (threadTimes). */
    bool threadTimes = false;
};

/** One thread's share of a render: CPU nanoseconds and context switches (voluntary, involuntary). */
struct ThreadTime
{
    int tid = 0;
    std::string name;
    std::int64_t cpuNanoseconds = 0;
    std::int64_t voluntarySwitches = 0, involuntarySwitches = 0;
};

/** One MIDI event the plug-in sent, at its sample of the render. */
struct CapturedMidi
{
    std::int64_t sample = 0;
    std::uint8_t bytes[3] {};
    int size = 0;
};
inline constexpr size_t kMaxCapturedMidi = 1 << 16;

struct RenderResult
{
    juce::AudioBuffer<float> audio;
    double renderSeconds = 0.0; // wall-clock time spent inside processBlock
    double cpuSeconds = 0.0;    // CPU time of the whole process (every thread) over the render, warm-up left out
    int blocks = 0;
    int lateBlocks = 0;         // paced: blocks that ended after the moment their output was due
    int lateBlocksAfterFirstSecond = 0; // the same, leaving out the start (the library loading meanwhile)
    int blocksOverBudget = 0;   // blocks whose processBlock alone took longer than the block lasts
    int blocksOverBudgetOnCpu = 0; // of those, the ones that also used more CPU time than that (not preempted)
    double worstBlockSeconds = 0.0; // the longest single processBlock
    double worstBlockAt = 0.0;      // where in the song it began, in seconds
    bool realtimePriority = false;  // paced: the system gave the audio thread a real-time priority
    std::vector<CapturedMidi> midiOut; // captureMidiOut: what the plug-in sent, in order
    int midiOutDropped = 0;            // events past kMaxCapturedMidi, or longer than three bytes
    int loopJumps = 0;                 // the transport's jumps back
    std::vector<ThreadTime> threadTimes; // settings.threadTimes: threads that ran during the render, busiest first
    int renderThread = 0;                // the thread that called processBlock (its tid)
};

/** The render's CPU time by kind of thread, in milliseconds: the thread that called processBlock, the
    plug-in's disk-streaming threads ("Zev Disk..."), the effect hand-off worker ("Fx Worker"), and the rest. */
struct ThreadSplit
{
    double render = 0.0, disk = 0.0, effects = 0.0, other = 0.0;
};
ThreadSplit splitThreadTimes (const RenderResult& result);

/** Plays a sequence through a prepared plug-in and collects its output. With warmUp, a block of silence
    goes first, untimed and not kept: a plug-in that loads its samples in the background finishes there
    (offline, its first block waits for the load), so the timing holds the rendering alone. Paced, a block
    is late when it ends after the previous blocks' audio has played out, and the schedule starts again
    from the late block; the calling thread asks for a real-time priority first, as a DAW's audio thread
    has one. The thread that calls it is the plug-in's audio thread. */
RenderResult render (juce::AudioPluginInstance&, const juce::MidiMessageSequence&, const RenderSettings&);

/** Writes 24-bit PCM WAV, or with `bits` 32 the samples themselves as 32-bit floats. */
bool writeWav (const juce::File&, const juce::AudioBuffer<float>&, double sampleRate, juce::String& error,
               int bits = 24);

/** Writes captured MIDI as a format-0 Standard MIDI File whose ticks are the render's samples (a tempo of
    10 ms a quarter note and rate / 100 ticks to it) when the rate is a multiple of 100 up to 3,276,700 Hz;
    at other rates the ticks are as near the samples as 960 to the quarter gives. */
bool writeMidiOut (const juce::File&, const std::vector<CapturedMidi>&, double sampleRate, juce::String& error);
} // namespace zevhost

namespace zevhost
{
/** Lets the program go on after an X error, as a standalone JUCE application does. Before any window opens. */
void tolerateXErrors();

/** The plug-in's editor in a window of its own at the top-left corner of the screen, as a DAW shows it.
    Needs a display. Message thread. */
class EditorWindow
{
public:
    /** Opens the editor; isOpen is false (with `error` set) when the plug-in has none. */
    EditorWindow (juce::AudioPluginInstance&, juce::String& error);
    ~EditorWindow();

    bool isOpen() const noexcept { return editor != nullptr; }
    /** The editor's size and its top-left corner on the screen. */
    juce::Rectangle<int> getScreenBounds() const;

    /** Runs the message loop for `ms` milliseconds, so the editor draws and takes events. */
    static void pump (int ms);

    /** A real mouse action through the X server (xdotool), at a point of the editor. False when the tool is
        missing. */
    bool mouseDown (juce::Point<int> editorPoint);
    bool mouseMoveTo (juce::Point<int> editorPoint);
    bool mouseUp();
    /** A press and a release at a point of the editor, with the message loop run between them, so the
        component under the pointer sees both. */
    bool click (juce::Point<int> editorPoint);

    /** The screen's pixels under the editor as a PNG file (ImageMagick's import). */
    bool screenshot (const juce::File& file) const;

    /** The screen bounds of the shown top-level window titled exactly `title` (one the plug-in opened, such
        as its settings window), or empty when there is none. Waits up to `waitMs` for it to appear. */
    static juce::Rectangle<int> findWindow (const juce::String& title, int waitMs = 3000);
    /** A press and a release at a point of a screen area, as click does for the editor. */
    static bool clickAt (juce::Rectangle<int> area, juce::Point<int> point);
    /** The screen's pixels of an area as a PNG file. */
    static bool screenshotArea (juce::Rectangle<int> area, const juce::File& file);

private:
    std::unique_ptr<juce::Component> window;
    juce::AudioProcessorEditor* editor = nullptr;
};
} // namespace zevhost
