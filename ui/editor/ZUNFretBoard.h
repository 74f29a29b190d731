#pragma once

// The playable neck of the instrument picture: a press on a string at a fret plays that note through the
// controller's control queue, a drag plays the notes passed over, a release ends the note. An overlay draws
// the hand-position window, the capo and a mark on every sounding note, and keeps the note label on the last
// sounding note. The four strings are pictures that vibrate while a note sounds on them.
//
// Message thread only. What the audio thread decides (hand position, articulation state, capo logic) is read
// through the view's sources when painting; the sounding notes are the controller's message-thread list.

#include "core/base/InstrumentEvent.h"
#include "ui/kit/ComponentSlot.h"
#include "ui/kit/KQImageControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

class KQPluginController;

/** Neck geometry in the coordinates of the instrument body, which places the fretboard at (210, 140). */
namespace KQFretGeometry
{
inline constexpr int kColumns = 23;
inline constexpr int kStrings = 4;
extern const int kFretColumnLeftEdges[kColumns];
extern const int kFretColumnRightEdges[kColumns];
/** Five rows of kColumns: boundary j separates the zones of strings 3 - j + 1 and 3 - j (top to bottom). */
extern const int kStringZoneBoundaries[5][kColumns];
/** Per column, the y of strings 3, 2, 1, 0 (the top string first). */
extern const int kStringCentreLines[kColumns][kStrings];
} // namespace KQFretGeometry

/** What the instrument views read of the playing state; each source may be empty (reads as 0, or -1 for the
    string assignment). Message thread. */
struct KQPerformanceSources
{
    std::function<int()> handPosition;
    std::function<int()> articulationState;
    std::function<int()> stringAssignment;
    std::function<int()> capoLogic;
    /** The lit notes in the order they started (the controller's list); may be null. */
    const std::vector<KQInstrumentEvent>* soundingNotes = nullptr;

    int readHandPosition() const { return handPosition ? handPosition() : 0; }
    int readArticulationState() const { return articulationState ? articulationState() : 0; }
    int readStringAssignment() const { return stringAssignment ? stringAssignment() : -1; }
    int readCapoLogic() const { return capoLogic ? capoLogic() : 0; }
};

/** The note label of the instrument picture: the string, fret and pitch of the last sounding note, or an
    explicit text (a retuned string) until the shown note changes. */
class NoteLabel : public juce::Component
{
public:
    NoteLabel();

    void setText (const juce::String& newText);
    /** Ignored when any value is negative or all three equal the shown ones; else shows the note. */
    void setNote (int string, int fret, int note);
    void setOutlineThickness (float thickness);

    /** What the label draws: the text, "--", or the note in the interface language. */
    juce::String getDisplayText() const;
    const juce::String& getText() const noexcept { return text; }
    int getString() const noexcept { return stringIndex; }
    int getFret() const noexcept { return fretIndex; }
    int getNote() const noexcept { return noteNumber; }

    void paint (juce::Graphics&) override;

private:
    void rebuildOutline();

    int stringIndex = -1, fretIndex = -1, noteNumber = -1;
    juce::Path outline;
    float outlineThickness = 1.0f;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteLabel)
};

/** One string picture: a three-frame strip that cycles every 31 ms while the string is active. Its timer runs
    only while the string moves (active, or on its way back to the resting frame), so still strings cost
    nothing. */
class KQString : public juce::Component,
                 public KQImageControl,
                 private juce::Timer
{
public:
    KQString (const void* imageData, int imageSize);
    ~KQString() override;

    /** Set by the instrument body from the editor's string states. */
    void setActive (bool shouldVibrate);
    bool isActive() const noexcept { return active; }
    int getFrame() const noexcept { return frame; }
    bool isAnimating() const { return isTimerRunning(); }

    /** One animation step (the timer's work; tests call it directly). */
    void step();

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override { step(); }
    int frame = 0;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQString)
};

/** The generic fretboard: geometry tables, hit tests and playing with the mouse. */
class KQFretBoardV4 : public juce::Component,
                      public juce::ActionBroadcaster
{
public:
    struct Cell
    {
        int string = -1, fret = -1;
        bool operator== (const Cell&) const = default;
    };

    KQFretBoardV4 (int columns, const int* leftEdges, const int* rightEdges, std::vector<const int*> stringRows,
                   KQPluginController* controller, const KQPerformanceSources& sources, int capoFret,
                   const void* capoImageData, int capoImageSize);
    ~KQFretBoardV4() override;

    /** The cell under a point in fretboard coordinates: fret -1 off every column, string -1 outside every
        zone of the column. */
    Cell stringAndFretAt (int x, int y) const noexcept;
    int fretAt (int x) const noexcept;
    int stringAt (int column, int y) const noexcept;

    int getRelativeFret() const noexcept { return pressedFret - capoFret; }
    int getCapoFret() const noexcept { return capoFret; }
    void setCapoFret (int fret);
    Cell getPressedCell() const noexcept { return { pressedString, pressedFret }; }

    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override {}

    /** The playing that the mouse handlers do, at a point in fretboard coordinates. */
    void pressAt (juce::Point<int> p);
    void dragTo (juce::Point<int> p);
    void release();

    void drawPositionHalo (juce::Graphics& g, int x, int y) const;
    void drawPositionDot (juce::Graphics& g, int x, int y) const;

    const int* const columnLeft;
    const int* const columnRight;

protected:
    virtual void fretboardHook() = 0;
    void postNote (int type, int string, int offset);

    juce::Image capoImage;
    int pressedFret = -1, pressedString = -1;
    const int columnCount;
    const int stringCount = 4;
    std::vector<const int*> stringRows;
    KQPluginController* controller = nullptr;
    const KQPerformanceSources& sources;
    int capoFret = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KQFretBoardV4)
};

/** This instrument's fretboard: string pictures, articulation overlay and the natural-harmonic strip. */
class ZUNFretBoard : public KQFretBoardV4
{
public:
    class ArticulationComponent : public juce::Component
    {
    public:
        explicit ArticulationComponent (ZUNFretBoard& owner);
        void paint (juce::Graphics&) override;
        void drawArticulationMark (juce::Graphics& g, const KQInstrumentEvent& entry) const;

    private:
        ZUNFretBoard& owner;
    };

    /** The mark picture an articulation group and slide direction show, or null for none. */
    const juce::Image* markFor (int articulationGroup, int slideDirection) const noexcept;

    ZUNFretBoard (const juce::Image& background, KQPluginController* controller, const KQPerformanceSources& sources,
                  int capoFret);
    ~ZUNFretBoard() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    KQString* getString (int index) noexcept { return strings[index]; }
    ArticulationComponent* getOverlay() noexcept { return overlay.get(); }
    const KQPerformanceSources& getSources() const noexcept { return sources; }

    /** Set by the owner: the label the overlay keeps on the last sounding note. */
    NoteLabel* noteLabel = nullptr;

private:
    void fretboardHook() override {}

    ComponentArray<KQString, 4> strings;
    juce::Image backgroundImage;
    juce::Image naturalHarmonicStrip;
    enum Mark
    {
        markSus,
        markNH,
        markPM,
        markSliIB,
        markSliOD,
        markSliU,
        markSliD,
        markHO,
        markPO,
        markSlap,
        markPop,
        numMarks
    };
    std::array<juce::Image, numMarks> marks;
    ComponentSlot<ArticulationComponent> overlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZUNFretBoard)
};
