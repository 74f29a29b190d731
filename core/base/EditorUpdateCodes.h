#pragma once

// Codes by which parts outside the editor tell it that something it shows has changed. The codes travel
// through the plug-in controller's queue and reach the open editor on the message thread, with the facts
// its reactions read.

#include "core/base/InstrumentEvent.h"
#include "core/base/ParameterIds.h"

#include <functional>
#include <span>

class KQSampleRegion;

/** What the editor's reactions read besides the editor, gathered by the controller at delivery. */
struct KQEditorUpdateFacts
{
    /** The notes lit on the instrument view, in the order they started. */
    std::span<const KQInstrumentEvent> activeNotes;
    /** "R-Play Toggle" is on. */
    bool riffPlaying = false;
    bool dialogsAlwaysOnTop = true;
    /** The saved tooltips-off field, which the animation timers follow. */
    bool tooltipsOff = false;
    const KQSampleRegion* lastStartedRegion = nullptr;
    /** Brings the keyboard state's colour mode in line with the control module; may be empty. */
    std::function<void()> syncKeyboardMode;
};

/** Where the controller delivers the update codes: the open editor, which says what each code does to its
    pages (ui/kit/KQEditorUpdateTarget). Message thread only. */
class KQEditorUpdateSink
{
public:
    virtual ~KQEditorUpdateSink() = default;

    /** One code from lowest to highest, with what the controller gathered for it. */
    virtual void applyUpdateCode (EditorUpdateCode code, const KQEditorUpdateFacts& facts) = 0;
};
