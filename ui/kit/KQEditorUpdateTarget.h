#pragma once

// The editor as the update codes see it: its pages and windows, and what each code does to them.

#include "core/base/EditorUpdateCodes.h"

class KQSampleRegion;

/** What the update codes reach of the editor. The editor implements it; every page and window getter
    returns null while that part is not built or not open. Message thread only. */
class KQEditorUpdateTarget : public KQEditorUpdateSink
{
public:
    class MainPanel
    {
    public:
        virtual ~MainPanel() = default;
        /** The keyboard takes the key images of the current skin. */
        virtual void reloadKeyImages() = 0;
        virtual int getLowestKey() = 0;
        virtual float getKeyWidth() = 0;
        virtual void setKeyboardViewPosition (int x, int y) = 0;
        virtual void repaintKeyboardViewport() = 0;
        /** The play-mode selector and the auto-legato switch. */
        virtual void setPlayModeControlsEnabled (bool enabled) = 0;
        virtual void updateArticulationButtons() = 0;
        virtual void updateStringAssignmentMarker() = 0;
    };

    class RiffPage
    {
    public:
        virtual ~RiffPage() = default;
        virtual void refreshTransportControls() = 0;
        virtual void refreshFromRiffer() = 0;
        virtual void updateStringAssignmentMarker() = 0;
        virtual void repaint() = 0;
    };

    class TabPage
    {
    public:
        virtual ~TabPage() = default;
        virtual void followPlayPosition() = 0;
        virtual void refreshAfterTabLoad() = 0;
    };

    class EffectPage
    {
    public:
        virtual ~EffectPage() = default;
        virtual void updateEchoTempoDisplay() = 0;
    };

    class SettingsWindow
    {
    public:
        virtual ~SettingsWindow() = default;
        virtual void setAlwaysOnTop (bool onTop) = 0;
        virtual void repaint() = 0;
    };

    class SampleEditorWindow
    {
    public:
        virtual ~SampleEditorWindow() = default;
        virtual void setAlwaysOnTop (bool onTop) = 0;
        /** Selects the first table row showing the region and scrolls it into view; nothing when none does. */
        virtual void selectRegion (const KQSampleRegion* region) = 0;
    };

    virtual ~KQEditorUpdateTarget() = default;

    virtual MainPanel* getMainPanel() = 0;
    virtual RiffPage* getRiffPage() = 0;
    virtual TabPage* getTabPage() = 0;
    virtual EffectPage* getEffectPage() = 0;
    virtual SettingsWindow* getSettingsWindow() = 0;
    virtual SampleEditorWindow* getSampleEditorWindow() = 0;
    /** Closes and destroys the sample-editor window when it is open. */
    virtual void closeSampleEditorWindow() = 0;

    /** String 0 to 3 of the main and riff pages' instrument views. */
    virtual void setStringPlayState (int string, bool playing) = 0;
    /** The riff page's instrument view when that page shows, else the main page's. */
    virtual void repaintInstrumentBody() = 0;
    /** The editor's 123 ms animation timers and those of its open windows. */
    virtual void setAnimationEnabled (bool enabled) = 0;

    /** applyEditorUpdateCode on this editor. */
    void applyUpdateCode (EditorUpdateCode code, const KQEditorUpdateFacts& facts) override;
};

/** The horizontal keyboard scroll that puts key 24 at the left edge. Any thread; no allocation. */
int keyboardScrollPositionFor (int lowestKey, float keyWidth) noexcept;

/** Applies one code to the editor. Codes below 0, above 24 or without a meaning do nothing; a missing page
    or window is skipped and the remaining steps of the code still run. Message thread. */
void applyEditorUpdateCode (EditorUpdateCode code, KQEditorUpdateTarget& editor, const KQEditorUpdateFacts& facts);
