#pragma once

// Codes by which parts outside the editor tell it that something it shows has changed. The codes travel
// through the plug-in controller's queue and reach the open editor on the message thread, with the facts
// its reactions read.

#include "core/base/InstrumentEvent.h"

#include <functional>
#include <span>

class KQSampleRegion;

namespace EditorUpdateCode
{
inline constexpr int hostTempoChanged = 0;
inline constexpr int keyboardSkinChanged = 1;
inline constexpr int riffChanged = 7;
inline constexpr int riffPlayStateChanged = 9;
inline constexpr int tabPositionMoved = 10;
inline constexpr int tabLoaded = 11;
inline constexpr int alwaysOnTopChanged = 12;
inline constexpr int displaySettingChanged = 13;
inline constexpr int lastRegionChanged = 14;
inline constexpr int stringPlayStatesChanged = 15;
inline constexpr int articulationChanged = 16;
inline constexpr int instrumentViewChanged = 17;
inline constexpr int stringAssignmentChanged = 18;
inline constexpr int keyboardDisplayChanged = 19;
inline constexpr int stateRestored = 20;
inline constexpr int riffPageRepaint = 24;

inline constexpr int lowest = 0;
inline constexpr int highest = 24;
} // namespace EditorUpdateCode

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
    virtual void applyUpdateCode (int code, const KQEditorUpdateFacts& facts) = 0;
};
