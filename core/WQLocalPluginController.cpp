/*
 * Moves messages between the user interface and the audio engine in both directions. At the end of
 * a block the audio thread drains the interface's MIDI, then the control events, which it routes
 * by type to the links or the parameter list. On the message thread a timer refreshes the widgets,
 * while an async update turns display events into the list of lit notes and then hands codes to
 * the editor. Both object pointers are atomics, loaded once per function and tested for null, so
 * either may be missing.
 */
#include "core/WQLocalPluginController.h"

#include "core/base/EditorUpdateCodes.h"
#include "core/ZUNParameterList.h"

#include <algorithm>

WQLocalPluginController::WQLocalPluginController (juce::AudioProcessor* processorToUse)
    : KQPluginController (processorToUse), localProcessor (processorToUse)
{
    // Only once this object is whole: a plug-in's timers may fire on a message thread of the wrapper's own
    // while the host is still constructing it.
    startTimer (kTimerPeriodMs);
}

WQLocalPluginController::~WQLocalPluginController() { stopTimer(); }

void WQLocalPluginController::attach (ZUNParameterList* list, KQControllerLinks* links) noexcept
{
    // The release stores pair with the acquire loads in the readers, so a thread that sees a
    // pointer also sees what was written to the object before. The two stores are separate: a
    // reader may see one without the other.
    parameterList.store (list, std::memory_order_release);
    processorLinks.store (links, std::memory_order_release);
}

void WQLocalPluginController::processBlockEnd()
{
    auto* links = processorLinks.load (std::memory_order_acquire);
    auto* list = parameterList.load (std::memory_order_acquire);

    UiMidiMessage message;
    KQInstrumentEvent scratch;
    for (int n = 0; n < kMaxItemsPerDrain; ++n)
    {
        message = UiMidiMessage {};
        // The pop comes before the test for links, so without links the messages are discarded
        // instead of piling up.
        if (! uiMidiMessages.pop (message))
            break;
        scratch.reset();
        if (links != nullptr)
            links->processEvent (scratch, message);
    }

    KQInstrumentEvent event;
    for (int n = 0; n < kMaxItemsPerDrain; ++n)
    {
        event.reset();
        if (! controlEvents.pop (event))
            break;

        // Tested before the check for links because types 100 to 102 need the parameter list
        // alone.
        if (event.type >= ZUNControlEvent::tabSelectTrack && event.type <= ZUNControlEvent::holdPedalUpdate)
        {
            if (list != nullptr)
                list->applyControlEvent (event);
            continue;
        }

        if (links == nullptr)
            continue;

        switch (event.type)
        {
            case KQEventType::noteOn:
            case KQEventType::noteOff:
            case KQEventType::groupedRelease:
            case KQEventType::releaseAll:
            case KQEventType::releaseSustained:
                links->dispatchEvent (event);
                break;
            default:
                if (event.type >= 18 && event.type <= 26)
                    links->handleTransportCommand (event);
                break;
        }
    }
}

void WQLocalPluginController::timerWork()
{
    auto* list = parameterList.load (std::memory_order_acquire);
    if (list != nullptr)
    {
        list->refreshBoundControls();
        list->deliverDeferredNotifications();
    }
    if (auto* links = processorLinks.load (std::memory_order_acquire))
        links->messageThreadTick();
    if (list != nullptr)
        list->applyDeferredVoiceCount();
}

void WQLocalPluginController::handleAsyncUpdate()
{
    KQInstrumentEvent event;
    int n = 0;
    // Display events go first so that the codes below find the lit notes already updated.
    for (; n < kMaxItemsPerDrain && displayEvents.pop (event); ++n)
        applyDisplayEvent (event);
    // Reaching the limit counts as "more" even if the queue held exactly 4096 items; the extra
    // update then finds it empty.
    bool more = n == kMaxItemsPerDrain;

    int code = 0;
    for (n = 0; n < kMaxItemsPerDrain && updateCodes.pop (code); ++n)
        handleUpdateCode (static_cast<EditorUpdateCode> (code));
    more = more || n == kMaxItemsPerDrain;

    if (more)
        triggerAsyncUpdate();
}

void WQLocalPluginController::applyDisplayEvent (const KQInstrumentEvent& event)
{
    switch (event.type)
    {
        case KQEventType::noteOn:
            if (activeNotes.size() >= kMaxActiveNotes)
                activeNotes.erase (activeNotes.begin());
            activeNotes.push_back (event);
            break;
        case KQEventType::noteOff:
        case KQEventType::noteOffMarkOnly:
        case KQEventType::groupedRelease:
            // Removes every entry with the same string, fret and pitch offset, since a repeated
            // note on adds a second one.
            std::erase_if (activeNotes, [&event] (const KQInstrumentEvent& lit) {
                return lit.voiceString == event.voiceString && lit.voiceFret == event.voiceFret
                       && lit.pitchOffset == event.pitchOffset;
            });
            break;
        case KQEventType::releaseAll:
        case KQEventType::releaseSustained:
            activeNotes.clear();
            break;
        default:
            break;
    }
}

void WQLocalPluginController::handleUpdateCode (EditorUpdateCode code)
{
    auto* editor = getEditor();
    if (editor == nullptr || code < EditorUpdateCode::lowest || code > EditorUpdateCode::highest)
        return;

    auto* list = parameterList.load (std::memory_order_acquire);
    auto* links = processorLinks.load (std::memory_order_acquire);

    KQEditorUpdateFacts facts;
    facts.activeNotes = activeNotes;
    if (list != nullptr)
    {
        facts.riffPlaying = list->getParameterValue (ParamId::rPlayToggle) > 0.5f;
        facts.dialogsAlwaysOnTop = list->uiSettings.dialogsAlwaysOnTop;
        facts.tooltipsOff = list->uiSettings.tooltipsOff;
    }
    if (links != nullptr)
    {
        facts.lastStartedRegion = links->getLastStartedRegion();
        // The lambda keeps the raw pointer and calls nothing yet, so the links must outlive its
        // use.
        facts.syncKeyboardMode = [links] { links->syncKeyboardMode(); };
    }

    editor->applyUpdateCode (code, facts);
}
