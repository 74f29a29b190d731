#pragma once

// Fixtures of the editor's tests: a controller whose queues the tests read back.

#include "core/base/KQPluginController.h"

#include <vector>

namespace zev::test
{
/** A plug-in controller without a processor; the tests take what the views posted. */
class RecordingController : public KQPluginController
{
public:
    RecordingController() : KQPluginController (nullptr) { stopTimer(); }

    std::vector<KQInstrumentEvent> takeControlEvents()
    {
        std::vector<KQInstrumentEvent> out;
        KQInstrumentEvent e;
        while (controlEvents.pop (e))
            out.push_back (e);
        return out;
    }

    std::vector<UiMidiMessage> takeUiMidi()
    {
        std::vector<UiMidiMessage> out;
        UiMidiMessage m;
        while (uiMidiMessages.pop (m))
            out.push_back (m);
        return out;
    }

    std::vector<int> takeUpdateCodes()
    {
        std::vector<int> out;
        int c = 0;
        while (updateCodes.pop (c))
            out.push_back (c);
        return out;
    }
};
} // namespace zev::test
