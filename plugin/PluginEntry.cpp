#include "core/Zev2AudioProcessor.h"
#include "engine/KQDiskThread.h"
#include "ui/editor/RiffPageScript.h"
#include "ui/editor/Zev2AudioProcessorEditor.h"
#include "ui/kit/KQAlertWindow.h"

// The one factory every JUCE wrapper (VST3, VST2) calls to create an instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    Zev2AudioProcessor::setEditorFactory ([] (Zev2AudioProcessor& p) -> juce::AudioProcessorEditor* {
        return new Zev2AudioProcessorEditor (p);
    });
    Zev2AudioProcessor::setWarningPresenter (&alertWindowWarnings());
    return new Zev2AudioProcessor();
}

// For measuring hosts (zevhost --realtime): what the audio threads of every instance in this process had
// to give up so far. Looked up by name in the loaded library; message thread.
extern "C" __attribute__ ((visibility ("default"))) void zevRealtimeCounters (long long* lateStreamBlocks,
                                                                              long long* droppedEvents)
{
    const auto counters = Zev2AudioProcessor::getProcessRealtimeCounters();
    if (lateStreamBlocks != nullptr)
        *lateStreamBlocks = counters.lateStreamBlocks;
    if (droppedEvents != nullptr)
        *droppedEvents = counters.droppedEvents;
}

// For the audio-thread audit: the locks JUCE's wrappers take around every block (each instance's callback
// lock), which the audit leaves out. Message thread.
extern "C" __attribute__ ((visibility ("default"))) int zevWrapperLocks (const void** out, int max)
{
    return Zev2AudioProcessor::getProcessCallbackLocks (out, max);
}

// For hosts that test the riff export (zevhost --riff-wav-out): the one instance of this process exports its
// riff as a MIDI file (kind 0) or as audio (kind 1). Writes the exported file's path or the reason it failed
// into the caller's buffers (cut to their size, always terminated); 1 on success. Message thread.
extern "C" __attribute__ ((visibility ("default"))) int zevExportRiff (int kind, char* path, int pathBytes, char* error,
                                                                       int errorBytes)
{
    const auto result = Zev2AudioProcessor::exportRiffOfOnlyInstance (kind);
    const auto copy = [] (const juce::String& text, char* out, int bytes) {
        if (out != nullptr && bytes > 0)
            text.copyToUTF8 (out, (size_t) bytes);
    };
    copy (result.path, path, pathBytes);
    copy (result.error, error, errorBytes);
    return result ? 1 : 0;
}

// For hosts that play a tab file through the plug-in's own tab player (zevhost --tab): the one instance of
// this process takes step 0 (load `path`, choose `track`, -1 the player's choice, the file's tempi unless
// `followHostTempo`) and, after the host has rendered a block, step 1 (play). Writes the song's length in
// seconds and the reason of a failure (cut to its buffer, always terminated); 1 on success. Message thread.
extern "C" __attribute__ ((visibility ("default"))) int zevPlayTab (int step, const char* path, int track,
                                                                    int followHostTempo, double* seconds,
                                                                    char* error, int errorBytes)
{
    const auto result = Zev2AudioProcessor::playTabOfOnlyInstance (step, juce::String::fromUTF8 (path != nullptr ? path : ""),
                                                                   track, followHostTempo != 0);
    if (seconds != nullptr)
        *seconds = result.seconds;
    if (error != nullptr && errorBytes > 0)
        result.error.copyToUTF8 (error, (size_t) errorBytes);
    return result ? 1 : 0;
}

// For hosts that drive the riff page from a script (zevhost --riff-page): one step of runRiffPageStep on the
// open editor of the one instance of this process. Writes what the step did, or why it failed, into `reply`
// (cut to its size, always terminated); 1 on success. Message thread.
extern "C" __attribute__ ((visibility ("default"))) int zevRiffPageStep (const char* step, char* reply, int replyBytes)
{
    RiffPageStepResult result { false, "the riff page needs exactly one instance with its editor open" };
    if (auto* only = Zev2AudioProcessor::getOnlyInstance())
        if (auto* editor = dynamic_cast<Zev2AudioProcessorEditor*> (only->getActiveEditor()))
            result = runRiffPageStep (*editor, juce::String::fromUTF8 (step != nullptr ? step : ""));
    if (reply != nullptr && replyBytes > 0)
        result.text.copyToUTF8 (reply, (size_t) replyBytes);
    return result.ok ? 1 : 0;
}

// For tests of off-line renders (zevhost --slow-disk): every pass of the disk-streaming thread starts this
// many microseconds late, as a slow disk delivers. 0 ends it. Any thread.
extern "C" __attribute__ ((visibility ("default"))) void zevSlowDiskForTesting (int microsecondsPerPass)
{
    KQDiskThread::setPassDelayForTesting (microsecondsPerPass);
}
