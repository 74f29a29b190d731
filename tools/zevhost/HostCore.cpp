/*
 * Loads a plug-in, plays a MIDI sequence through it block by block while timing each call, saves
 * what comes out, and operates the plug-in's editor through external X tools. readMidiFile yields
 * a sequence in seconds, which render needs; the RenderResult then feeds writeWav, writeMidiOut
 * and splitThreadTimes. EditorWindow stands apart from rendering and depends on its caller pumping
 * the message loop. Loading and file functions report failure through their return value and put
 * the reason in error.
 */
#include "tools/zevhost/HostCore.h"

#include "tools/zevhost/Audit.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace zevhost
{
// The first format that finds a type in the file decides, and only the first type found is
// created. If that creation fails the search ends with its reason; later formats are not tried.
std::unique_ptr<juce::AudioPluginInstance> loadPluginFile (juce::AudioPluginFormatManager& formats,
                                                           const juce::File& file, double sampleRate,
                                                           int blockSize, juce::String& error)
{
    if (! file.exists())
    {
        error = "no such file: " + file.getFullPathName();
        return nullptr;
    }

    for (auto* format : formats.getFormats())
    {
        if (! format->fileMightContainThisPluginType (file.getFullPathName()))
            continue;

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, file.getFullPathName());
        // A format may accept the file name and still find nothing inside, so the next one gets
        // its turn.
        if (found.isEmpty())
            continue;

        juce::String why;
        auto instance = formats.createPluginInstance (*found[0], sampleRate, blockSize, why);
        if (instance == nullptr)
        {
            error = "the plug-in in " + file.getFullPathName() + " failed to load: " + why;
            return nullptr;
        }
        return instance;
    }

    error = "not a plug-in this host can load: " + file.getFullPathName();
    return nullptr;
}

// Merges all tracks into one sequence. On failure out keeps its former content, as it is cleared
// only after the file has been read.
bool readMidiFile (const juce::File& file, juce::MidiMessageSequence& out, juce::String& error)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        error = "cannot open MIDI file " + file.getFullPathName();
        return false;
    }
    juce::MidiFile midi;
    int format = 0;
    if (! midi.readFrom (in, true, &format) || midi.getNumTracks() == 0)
    {
        error = "not a Standard MIDI File: " + file.getFullPathName();
        return false;
    }
    // render compares time stamps with sample positions divided by the rate, so ticks must become
    // seconds here.
    midi.convertTimestampTicksToSeconds();
    out.clear();
    for (int t = 0; t < midi.getNumTracks(); ++t)
        out.addSequence (*midi.getTrack (t), 0.0);
    // Note-offs are paired by searching forward from each note-on, so the merged events must be in
    // time order first.
    out.sort();
    out.updateMatchedPairs();
    return true;
}

namespace
{
/** CPU time of every thread of this process: the disk and effect workers count as the render's. */
double processCpuSeconds() noexcept
{
    timespec t {};
    return clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t) == 0 ? (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec : 0.0;
}

/** Every thread of this process with its run time so far (the scheduler's, in nanoseconds) and its
    context switches. Linux only; empty elsewhere. */
std::vector<ThreadTime> threadSnapshot()
{
    std::vector<ThreadTime> out;
    for (const auto& dir : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        // A thread that ends during the scan leaves files that read as empty, and its values
        // become 0.
        ThreadTime t;
        t.tid = dir.getFileName().getIntValue();
        t.name = dir.getChildFile ("comm").loadFileAsString().trim().toStdString();
        // The first field of schedstat is the time spent running.
        t.cpuNanoseconds = dir.getChildFile ("schedstat").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).getLargeIntValue();
        juce::StringArray lines;
        dir.getChildFile ("status").readLines (lines);
        for (const auto& line : lines)
        {
            // Both names contain "voluntary_ctxt_switches:", so the test has to be on the start of
            // the line.
            if (line.startsWith ("voluntary_ctxt_switches:"))
                t.voluntarySwitches = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
            else if (line.startsWith ("nonvoluntary_ctxt_switches:"))
                t.involuntarySwitches = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        }
        out.push_back (std::move (t));
    }
    return out;
}

/** What each thread did between two snapshots; threads that did nothing are left out. */
std::vector<ThreadTime> threadDifference (const std::vector<ThreadTime>& before, const std::vector<ThreadTime>& after)
{
    std::vector<ThreadTime> out;
    // Copied, because the earlier figures are subtracted in place. A thread born between the
    // snapshots has no earlier entry and keeps its full totals; one that ended in between is
    // missing from the result.
    for (auto t : after)
    {
        for (const auto& b : before)
            if (b.tid == t.tid)
            {
                t.cpuNanoseconds -= b.cpuNanoseconds;
                t.voluntarySwitches -= b.voluntarySwitches;
                t.involuntarySwitches -= b.involuntarySwitches;
                break;
            }
        if (t.cpuNanoseconds > 0 || t.voluntarySwitches > 0 || t.involuntarySwitches > 0)
            out.push_back (std::move (t));
    }
    std::sort (out.begin(), out.end(), [] (const auto& a, const auto& b) { return a.cpuNanoseconds > b.cpuNanoseconds; });
    return out;
}

/** CPU time of the calling thread: a block that took longer than this in wall time was preempted. */
double threadCpuSeconds() noexcept
{
    timespec t {};
    return clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t) == 0 ? (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec : 0.0;
}
} // namespace

// Renders offline as fast as it can, or in real time when paced. Each pass settles the block's
// length, gathers its MIDI, waits if paced, applies automation, runs and times processBlock, then
// stores MIDI and audio. The plug-in must already be prepared for this rate and block size, since
// nothing here prepares it.
RenderResult render (juce::AudioPluginInstance& plugin, const juce::MidiMessageSequence& sequence,
                     const RenderSettings& settings)
{
    const double rate = settings.sampleRate;
    const double lengthSeconds = settings.seconds >= 0.0 ? settings.seconds
                                                         : sequence.getEndTime() + settings.tailSeconds;
    // Rounded up so that a fraction of a sample is not cut off: 2.00001 s at 48000 Hz is 96000.48,
    // hence 96001 samples.
    const int totalSamples = juce::jmax (0, (int) std::ceil (lengthSeconds * rate));
    // processBlock uses one buffer for input and output, so it needs the larger of the two counts.
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels(), 2);

    RenderResult result;
    result.audio.setSize (plugin.getTotalNumOutputChannels() > 0 ? plugin.getTotalNumOutputChannels() : 2,
                          totalSamples);
    result.audio.clear();

    juce::AudioBuffer<float> block (channels, settings.blockSize);
    juce::MidiBuffer midi;
    // A fixed seed gives the same series of varied block sizes on every run.
    juce::Random sizes (1234);
    // next is the first event not yet delivered and done the number of samples rendered; neither
    // moves back.
    int next = 0, done = 0;

    // One silent block outside all timings, so that work the plug-in does on its first call does
    // not show up as the worst block.
    if (settings.warmUp)
    {
        block.clear();
        plugin.processBlock (block, midi);
    }

    // Made here, after the warm-up, before the first timed block: on the audio thread the head only does arithmetic.
    std::optional<ScriptedPlayHead> head;
    if (settings.transport != nullptr)
    {
        head.emplace (*settings.transport, rate);
        plugin.setPlayHead (&*head);
    }
    // With the room reserved and the size capped at the same number, push_back never reallocates
    // inside the loop.
    if (settings.captureMidiOut)
        result.midiOut.reserve (kMaxCapturedMidi);

    if (settings.paced)
    {
        sched_param priority {};
        // Ten below the top: with Linux's maximum of 99 this is 89. A refusal, usual without the
        // privilege, only leaves realtimePriority false.
        priority.sched_priority = juce::jmax (1, sched_get_priority_max (SCHED_FIFO) - 10);
        result.realtimePriority = pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority) == 0;
    }

    std::vector<ThreadTime> threadsBefore;
    // The kernel's thread id, the same number that names the directories under /proc/self/task, so
    // splitThreadTimes can recognise this thread.
    result.renderThread = (int) syscall (SYS_gettid);
    if (settings.threadTimes)
        threadsBefore = threadSnapshot();
    const double cpuStart = processCpuSeconds();
    using Clock = std::chrono::steady_clock;
    // Due times are computed from this start and the samples since, not by adding up block
    // lengths, so rounding does not build up.
    auto scheduleStart = Clock::now();
    std::int64_t scheduledSamples = 0;
    bool auditing = false;
    midi.ensureSize (8192);

    while (done < totalSamples)
    {
        int n = juce::jmin (settings.blockSize, totalSamples - done);
        // Gives a length from 1 to blockSize. The steps below may shorten the block further.
        if (settings.varyBlockSize)
            n = juce::jmin (n, 1 + sizes.nextInt (settings.blockSize));
        if (head)
            n = head->samplesToNextChange (n);
        // Ends the block just before a controller, pitch wheel or channel pressure event, so that
        // the event opens the next one. With done at 1000, n at 512 and a controller at sample
        // 1100, at is 100 and so n becomes 100; on the next pass at is 0 and no split is needed.
        // This only looks ahead and leaves next alone.
        if (settings.splitAtControllers)
            for (int e = next; e < sequence.getNumEvents(); ++e)
            {
                const auto& m = sequence.getEventPointer (e)->message;
                const auto at = (std::int64_t) std::floor (m.getTimeStamp() * rate) - done;
                if (at >= n)
                    break;
                if (at > 0 && (m.isController() || m.isPitchWheel() || m.isChannelPressure()))
                {
                    n = (int) at;
                    break;
                }
            }

        // The buffer still holds the plug-in's output from the previous block, which must not
        // return as input.
        midi.clear();
        const double blockEnd = (done + n) / rate;
        // An event exactly at blockEnd belongs to the next block, so none is sent twice.
        while (next < sequence.getNumEvents() && sequence.getEventPointer (next)->message.getTimeStamp() < blockEnd)
        {
            const auto& m = sequence.getEventPointer (next)->message;
            if (! m.isMetaEvent())
            {
                // The offset counts from the block's first sample: 0.02051 s at 48000 Hz is sample
                // 984, which is 24 in a block starting at 960. The clamp catches rounding that
                // would fall just outside the block.
                const int offset = juce::jlimit (0, n - 1, (int) std::floor (m.getTimeStamp() * rate) - done);
                midi.addEvent (m, offset);
            }
            ++next;
        }

        if (settings.paced)
            std::this_thread::sleep_until (scheduleStart + std::chrono::duration_cast<Clock::duration> (
                                                               std::chrono::duration<double> (scheduledSamples / rate)));

        // Only the plug-in's calls count: the host's own sleeping and buffer handling stay outside.
        if (! auditing && settings.auditAfterSeconds >= 0.0 && done >= settings.auditAfterSeconds * rate)
            auditing = true;
        // The mark covers just the automation and processBlock and comes off again before the
        // bookkeeping.
        if (auditing)
            zevhost::audit::markThisThread();

        // Automation as a host sends it: on the audio thread, before the block it belongs to.
        if (! settings.automated.empty() && result.blocks % 10 == 0)
        {
            // A triangle that moves every tenth block and repeats after 200: steps 0 to 10 rise
            // from 0 to 1, steps 11 to 19 fall to 0.1. Block 130 gives step 13 and so 0.7.
            const int step = (result.blocks / 10) % 20;
            const float value = (float) (step < 10 ? step : 20 - step) / 10.0f;
            zevhost::audit::beginHostAutomation();
            for (auto* p : settings.automated)
                p->setValue (value);
            zevhost::audit::endHostAutomation();
        }

        // The last argument keeps the storage allocated at full block size, so a shorter block
        // neither frees nor allocates.
        block.setSize (channels, n, false, false, true);
        block.clear();
        const auto start = juce::Time::getHighResolutionTicks();
        const double cpuAtStart = threadCpuSeconds();
        plugin.processBlock (block, midi);
        const double spent = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
        const double spentOnCpu = threadCpuSeconds() - cpuAtStart;
        if (auditing)
            zevhost::audit::unmarkThisThread();
        result.renderSeconds += spent;
        // The budget is the block's own duration: 480 samples at 48000 Hz allow 10 ms. Only if CPU
        // time exceeds it too was the work itself too long; otherwise the thread was waiting or
        // preempted.
        if (spent > n / rate)
        {
            ++result.blocksOverBudget;
            if (spentOnCpu > n / rate)
                ++result.blocksOverBudgetOnCpu;
        }
        if (spent > result.worstBlockSeconds)
        {
            result.worstBlockSeconds = spent;
            result.worstBlockAt = done / rate;
        }
        ++result.blocks;

        if (settings.paced)
        {
            // With this block added, due is the moment its samples have finished playing, which is
            // also when the next block starts.
            scheduledSamples += n;
            const auto due = scheduleStart + std::chrono::duration_cast<Clock::duration> (
                                                 std::chrono::duration<double> (scheduledSamples / rate));
            if (Clock::now() > due)
            {
                ++result.lateBlocks;
                if (done >= rate)
                    ++result.lateBlocksAfterFirstSecond;
                // Starts the schedule afresh, so that one overrun does not make the following
                // blocks count as late as well.
                scheduleStart = Clock::now();
                scheduledSamples = 0;
            }
        }

        // What the plug-in left in the MIDI buffer is its MIDI out; the capture's room was reserved before.
        if (settings.captureMidiOut)
            for (const auto m : midi)
            {
                // Longer messages, such as most system exclusive ones, are counted as dropped, as
                // is everything after the capture is full.
                if (m.numBytes > 3 || result.midiOut.size() >= kMaxCapturedMidi)
                {
                    ++result.midiOutDropped;
                    continue;
                }
                CapturedMidi c;
                c.sample = done + m.samplePosition;
                c.size = m.numBytes;
                std::copy (m.data, m.data + m.numBytes, c.bytes);
                result.midiOut.push_back (c);
            }
        // Moved only after processBlock, which has to see the position of its block's first
        // sample.
        if (head)
            head->advance (n);

        for (int c = 0; c < result.audio.getNumChannels(); ++c)
            result.audio.copyFrom (c, done, block, juce::jmin (c, block.getNumChannels() - 1), 0, n);
        done += n;
    }
    if (head)
    {
        result.loopJumps = head->getLoopJumps();
        // head ends with this function, so the plug-in must not keep a pointer to it.
        plugin.setPlayHead (nullptr);
    }
    // Covers the whole loop, including this host's own copying, but not the warm-up.
    result.cpuSeconds = processCpuSeconds() - cpuStart;
    if (settings.threadTimes)
        result.threadTimes = threadDifference (threadsBefore, threadSnapshot());
    // The caller goes on using this thread, so it returns to normal scheduling.
    if (result.realtimePriority)
    {
        sched_param normal {};
        pthread_setschedparam (pthread_self(), SCHED_OTHER, &normal);
    }
    return result;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error,
               int bits)
{
    file.getParentDirectory().createDirectory();
    // JUCE opens an existing file for appending, so the old one has to go first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    juce::WavAudioFormat wav;
    // Any depth other than 32 is written as 24 bits.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned) audio.getNumChannels(), bits == 32 ? 32 : 24, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot create a WAV writer for " + file.getFullPathName();
        return false;
    }
    // The writer owns the stream once it exists. Released only after the null check, because a
    // failed creation leaves the stream with us.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// Chooses a tempo and resolution that make one tick equal one sample where possible, so sample
// positions survive exactly. At 10000 microseconds a quarter there are 100 quarters a second, so
// 48000 Hz needs 480 ticks a quarter.
bool writeMidiOut (const juce::File& file, const std::vector<CapturedMidi>& events, double sampleRate, juce::String& error)
{
    const auto rate = (std::int64_t) std::llround (sampleRate);
    // The rate must be a whole multiple of 100, and the header has only 15 bits for ticks per
    // quarter.
    const bool exact = (double) rate == sampleRate && rate % 100 == 0 && rate / 100 <= 32767;
    const int ticksPerQuarter = exact ? (int) (rate / 100) : 960;
    constexpr int microsecondsPerQuarter = 10000;
    // Otherwise there are 960 ticks a quarter, or 96000 a second. At 22050 Hz that is about 4.354
    // ticks a sample, and sample 100 lands on tick 435.
    const double ticksPerSample = exact ? 1.0 : ticksPerQuarter * 1.0e6 / microsecondsPerQuarter / sampleRate;

    juce::MidiMessageSequence track;
    // Without this event a reader would assume 120 quarters a minute and stretch all times.
    track.addEvent (juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarter), 0.0);
    for (const auto& e : events)
        if (e.size > 0)
            track.addEvent (juce::MidiMessage (e.bytes, e.size, std::round ((double) e.sample * ticksPerSample)));
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarter);
    midi.addTrack (track);

    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! midi.writeTo (out, 0))
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    return true;
}
} // namespace zevhost

//==============================================================================
namespace zevhost
{
namespace
{
// Returns output and error text mixed and no exit status; even a failed start is only text, so
// callers must check what they parse.
juce::String runTool (const juce::StringArray& args)
{
    juce::ChildProcess p;
    if (! p.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return "failed to start";
    auto out = p.readAllProcessOutput();
    p.waitForProcessToFinish (10000);
    return out;
}

// True means the tool is installed and was called, not that its command succeeded.
bool xdotool (const juce::StringArray& args)
{
    if (! juce::File ("/usr/bin/xdotool").existsAsFile())
        return false;
    juce::StringArray all ("/usr/bin/xdotool");
    all.addArray (args);
    runTool (all);
    return true;
}
} // namespace

// On failure error is set and window stays null; check error before using the object.
EditorWindow::EditorWindow (juce::AudioPluginInstance& plugin, juce::String& error)
{
    if (! plugin.hasEditor())
    {
        error = "the plug-in has no editor";
        return;
    }
    tolerateXErrors();
    editor = plugin.createEditorIfNeeded();
    if (editor == nullptr)
    {
        error = "the plug-in did not create its editor";
        return;
    }
    // The window follows the editor, as a DAW's does when a page resizes it (the plug-in's riff page).
    struct FollowingWindow : juce::Component, juce::ComponentListener
    {
        // Holds a reference to the editor and unregisters from it on destruction, so the editor
        // must outlive this window.
        explicit FollowingWindow (juce::Component& e) : juce::Component ("zevhost editor"), followed (e) { e.addComponentListener (this); }
        ~FollowingWindow() override { followed.removeComponentListener (this); }
        void componentMovedOrResized (juce::Component& c, bool, bool wasResized) override
        {
            if (wasResized)
                setSize (c.getWidth(), c.getHeight());
        }
        juce::Component& followed;
    };
    window = std::make_unique<FollowingWindow> (*editor);
    window->setOpaque (true);
    window->addAndMakeVisible (editor);
    window->setBounds (0, 0, editor->getWidth(), editor->getHeight());
    // No style flags, so the window has no title bar and the editor fills it from the corner.
    window->addToDesktop (0);
    window->setVisible (true);
    window->toFront (true);
}

// The order matters: the window lets go of the editor and is destroyed, which still touches the
// editor to unregister, and only then is the editor deleted.
EditorWindow::~EditorWindow()
{
    if (window != nullptr && editor != nullptr)
    {
        window->removeChildComponent (editor);
        window.reset();
        delete editor;
    }
}

juce::Rectangle<int> EditorWindow::getScreenBounds() const
{
    return editor != nullptr ? editor->getScreenBounds() : juce::Rectangle<int>();
}

// Runs the message loop for this long, without which the editor neither paints nor receives input;
// call it on the message thread.
void EditorWindow::pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// p counts from the editor's top left corner: with the editor at (100, 50), (20, 30) becomes (120,
// 80) on screen.
bool EditorWindow::mouseMoveTo (juce::Point<int> p)
{
    const auto at = getScreenBounds().getPosition() + p;
    return xdotool ({ "mousemove", "--sync", juce::String (at.x), juce::String (at.y) });
}

bool EditorWindow::mouseDown (juce::Point<int> p)
{
    return mouseMoveTo (p) && xdotool ({ "mousedown", "1" });
}

bool EditorWindow::mouseUp() { return xdotool ({ "mouseup", "1" }); }

bool EditorWindow::click (juce::Point<int> p)
{
    if (! mouseDown (p))
        return false;
    // Gives the editor time to handle the press before the release arrives.
    pump (100);
    const bool released = mouseUp();
    pump (100);
    return released;
}

// Looks for a visible window whose whole title matches, and returns its screen area or an empty
// one. The title is used as a regular expression, so characters such as brackets have their
// special meaning.
juce::Rectangle<int> EditorWindow::findWindow (const juce::String& title, int waitMs)
{
    if (! juce::File ("/usr/bin/xdotool").existsAsFile())
        return {};
    // Counts only the pauses, not the tools' run time. With waitMs at 250 it tries at 0, 100, 200
    // and 300, then gives up; with 0 it tries once.
    for (int waited = 0;; waited += 100)
    {
        const auto ids = juce::StringArray::fromLines (runTool ({ "/usr/bin/xdotool", "search", "--onlyvisible", "--name",
                                                                  "^" + title + "$" }).trim());
        for (const auto& id : ids)
        {
            // Error text is mixed into the output, so only lines made of digits are window ids.
            if (id.trim().isEmpty() || ! id.trim().containsOnly ("0123456789"))
                continue;
            juce::StringPairArray shell;
            for (auto line : juce::StringArray::fromLines (runTool ({ "/usr/bin/xdotool", "getwindowgeometry", "--shell", id.trim() })))
                shell.set (line.upToFirstOccurrenceOf ("=", false, false).trim(), line.fromFirstOccurrenceOf ("=", false, false).trim());
            // A missing key reads as 0, which makes the area empty and the window skipped.
            const juce::Rectangle<int> area (shell["X"].getIntValue(), shell["Y"].getIntValue(), shell["WIDTH"].getIntValue(),
                                             shell["HEIGHT"].getIntValue());
            if (! area.isEmpty())
                return area;
        }
        if (waited >= waitMs)
            return {};
        // Pumps rather than sleeps, so that a window of this very process can open meanwhile.
        pump (100);
    }
}

// Like click, but relative to any screen area, such as one from findWindow, and without needing an
// editor.
bool EditorWindow::clickAt (juce::Rectangle<int> area, juce::Point<int> point)
{
    const auto at = area.getPosition() + point;
    if (! xdotool ({ "mousemove", "--sync", juce::String (at.x), juce::String (at.y) }) || ! xdotool ({ "mousedown", "1" }))
        return false;
    pump (100);
    const bool released = xdotool ({ "mouseup", "1" });
    pump (100);
    return released;
}

// Crops the root window, so anything lying over the area is captured too. The geometry is width,
// height and position: 800 by 600 at (100, 50) is "800x600+100+50".
bool EditorWindow::screenshotArea (juce::Rectangle<int> b, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    runTool ({ "/usr/bin/import", "-window", "root", "-crop",
               juce::String (b.getWidth()) + "x" + juce::String (b.getHeight()) + "+" + juce::String (b.getX()) + "+"
                   + juce::String (b.getY()),
               "+repage", file.getFullPathName() });
    return file.existsAsFile() && file.getSize() > 0;
}

bool EditorWindow::screenshot (const juce::File& file) const
{
    const auto b = getScreenBounds();
    file.getParentDirectory().createDirectory();
    runTool ({ "/usr/bin/import", "-window", "root", "-crop",
               juce::String (b.getWidth()) + "x" + juce::String (b.getHeight()) + "+" + juce::String (b.getX()) + "+"
                   + juce::String (b.getY()),
               "+repage", file.getFullPathName() });
    return file.existsAsFile() && file.getSize() > 0;
}

// Sums milliseconds per group, so 2500000 ns add 2.5. The render thread is matched by id before
// any name is looked at; the others go by name. All sums stay 0 unless the render was asked for
// thread times.
ThreadSplit splitThreadTimes (const RenderResult& result)
{
    ThreadSplit split;
    for (const auto& t : result.threadTimes)
    {
        const double ms = (double) t.cpuNanoseconds * 1.0e-6;
        if (t.tid == result.renderThread)
            split.render += ms;
        else if (t.name.rfind ("Zev Disk", 0) == 0)
            split.disk += ms;
        else if (t.name == "Fx Worker")
            split.effects += ms;
        else
            split.other += ms;
    }
    return split;
}
} // namespace zevhost
