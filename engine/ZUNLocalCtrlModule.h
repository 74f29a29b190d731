#pragma once

// The instrument's control module: it turns MIDI into the notes a bass player would play. Key switches
// choose play modes and articulations, force strings, arm the capo, trigger FX sounds and replay notes; every
// note is placed on a string and fret inside a movable hand position; overlapping notes on one string become
// hammer-ons, pull-offs or slides; buzz, fret, finger and string noises follow the notes; down-tuned strings
// play standard-tuned samples. It drives the riff and tab players that its owner binds to it.
//
// Everything runs on the thread that renders the instrument (the host's audio thread), inside the
// instrument's slice: no allocation, no lock, no waiting. The hand position and the tuning may also be set
// from the thread that changes a parameter (setRangeOffset, setOpenString): they and the state the editor
// reads are atomics. The note lists belong to the rendering thread alone.

#include "engine/ControlTasks.h"
#include "engine/KQControlModule.h"
#include "engine/KQPlayerLinks.h"
#include "engine/StringAssignment.h"
#include "engine/ZUNControlLinks.h"

#include <array>
#include <atomic>

class KQParameterList;

class ZUNLocalCtrlModule : public KQControlModule
{
public:
    /** Play modes (the articulation state), the key that selects each and what it means. */
    enum PlayMode
    {
        modeSustain = 62,       // key 24
        modeHarmonics = 63,     // key 25
        modePalmMute = 64,      // key 26
        modeSlideIn = 65,       // key 27
        modeSlideLatch = 66,    // key 28
        modeHammerLatch = 67    // key 29
    };

    /** Binds itself into its owner's links and into the instrument. Message thread; no allocation beyond the
        members. */
    ZUNLocalCtrlModule (KQInstrument& instrument, ZUNControlLinks& links);

    /** Takes its tasks out of the instrument's list and unbinds everything it bound. Message thread, while
        nothing renders. */
    ~ZUNLocalCtrlModule() override;

    /** The riff and tab players the module drives (either may be null); the riffer takes the module's
        tuning. Message thread, while nothing renders. */
    void setPlayers (KQRiffPlayback* riffer, KQTabTransport* tabPlayer) noexcept;

    //==============================================================================
    // What the instrument calls (rendering thread)

    /** Raw MIDI into an event: key switches, play modes, string choice, then MIDI learn. Rendering thread. */
    void translate (KQInstrumentEvent& out, const UiMidiMessage& message) noexcept override;

    /** An event built elsewhere (riff and tab players, the fretboard, release-all): external notes with string
        and fret are placed or refused (type none), their releases played here (type none), releases of
        everything release the module's notes as well. Rendering thread. */
    void translateEvent (KQInstrumentEvent& event) noexcept override;

    /** The riffer takes over newly built sequence data and its play request. Rendering thread. */
    void onSliceStart (int numSamples) noexcept override;

    /** Editor codes and displayed notes also go to the parameter list's plug-in controller, when it has one. */
    void notifyEditor (EditorUpdateCode code) noexcept override;
    void showNote (const KQInstrumentEvent& event) noexcept override;

    //==============================================================================
    // What the parameter dispatcher calls

    /** The hand position: the capo when `offset` is below it, else at most 18 frets with the capo logic switch
        on (a 4-fret window), else 0 (a 22-fret window). Editor code 17. Any thread; no allocation. */
    void setRangeOffset (int offset) noexcept;

    /** Open-string note of string 0 (lowest) to 3, then the hand position is recomputed. Any thread. */
    void setOpenString (int string, int note) noexcept;

    /** Play mode 62 to 67 (others are ignored). Editor code 16. Rendering thread (the mode keys). */
    void setPlayMode (int mode) noexcept;

    /** The next note plays on string 0 to 3 (-1 for none; never in harmonic mode). Editor codes 19, 18.
        Rendering thread. */
    void forceString (int string) noexcept;

    /** Arms the capo force: the next note in range sets the hand position. Editor code 19. Rendering thread. */
    void armCapoForce (bool armed) noexcept;

    /** Host stop: the tab and riff players stop (the tab returns to its start unless it follows the host).
        Rendering thread (the processor's block). */
    void stopPlayers() noexcept;

    /** Releases every note the module holds (grouped for a sustained release) and the FX slides.
        Rendering thread. */
    void releaseAllNotes (bool sustained) noexcept;

    //==============================================================================
    // State, read by the editor through the processor (any thread) and by tests. The note lists and the
    // last note are the rendering thread's: read them only while nothing renders.

    int getPlayMode() const noexcept { return playModeState; }
    int getRangeOffset() const noexcept { return rangeOffset; }
    int getForcedString() const noexcept { return forcedString; }
    bool isCapoForceArmed() const noexcept { return capoForce; }
    int getOpenString (int string) const noexcept;
    int getLowestPlayable() const noexcept { return lowestPlayable; }
    int getHighestPlayable() const noexcept { return highestPlayable; }
    int getWindowTop() const noexcept { return windowTop; }
    bool isLatchWindowOpen() const noexcept { return latchActive; }
    bool isManualBuzzOn() const noexcept { return manualBuzz; }
    bool followsHand() const noexcept { return followHand; }

    static constexpr int kMaxHeldNotes = 32;
    static constexpr int kMaxStringNotes = 16;
    static constexpr int kMaxLatchedNotes = 16;
    static constexpr int kMaxRepeatNotes = 2 * kMaxHeldNotes;
    static constexpr int kSlideNoiseTasks = 16;

    const KQNoteList<kMaxHeldNotes>& getHeldNotes() const noexcept { return heldNotes; }
    const KQNoteList<kMaxHeldNotes>& getHarmonicNotes() const noexcept { return harmonicNotes; }
    const KQNoteList<kMaxStringNotes>& getStringNotes (int string) const noexcept { return stringNotes[(size_t) (string & 3)]; }
    const KQNoteList<kMaxLatchedNotes>& getLatchedNotes() const noexcept { return latchedNotes; }
    const KQInstrumentEvent& getLastNote() const noexcept { return lastNote; }

    /** The pitch ramp of the last slide (the voices' pitch slide reads it). */
    const ZUNSlideRamp& getSlideRamp() const noexcept { return slideRamp; }

    KQParameterList& getParameterList() noexcept { return parameterList; }

private:
    //==============================================================================
    // Key switches (ZUNLocalCtrlModule.cpp)
    void handleNoteOnKey (KQInstrumentEvent& out, const UiMidiMessage& message) noexcept;
    void handleNoteOffKey (KQInstrumentEvent& out, const UiMidiMessage& message) noexcept;
    void applyMidiLearn (const UiMidiMessage& message) noexcept;
    void pressSlideKey (int velocity) noexcept;
    void playFxKey (KQInstrumentEvent& out, int key, int velocity) noexcept;
    void playNoteGenerator (KQInstrumentEvent& out, int key, int velocity) noexcept;
    void playRepeatKey (int key, int velocity) noexcept;
    void pressBuzzKey() noexcept;
    void releaseBuzzKey() noexcept;
    void restoreMode() noexcept;

    //==============================================================================
    // Playing (StringAssignment.cpp)
    void noteOn (KQInstrumentEvent& out, const UiMidiMessage& message) noexcept;
    void noteOff (const UiMidiMessage& message) noexcept;
    bool assignString (KQInstrumentEvent& event) noexcept;
    void commitNote (KQInstrumentEvent& event) noexcept;
    void chooseArticulation (KQInstrumentEvent& event, int string) noexcept;
    void markBendable (KQInstrumentEvent& event) noexcept;
    void startNoteWithLegato (KQInstrumentEvent& event) noexcept;
    void latchNote (KQInstrumentEvent& event) noexcept;
    void moveLatchedShape (const KQInstrumentEvent& trigger, int shift) noexcept;
    void makeLatchedContinuation (KQInstrumentEvent& event, const KQInstrumentEvent& from, int shift) noexcept;
    void releaseMatchedHeld (const KQInstrumentEvent& note, bool grouped, bool onlyHeld, int offVelocity) noexcept;
    void addHeld (const KQInstrumentEvent& note) noexcept;
    void commitHarmonic (KQInstrumentEvent& event) noexcept;
    bool placeExternalNote (KQInstrumentEvent& event) noexcept;
    void releaseExternalNote (const KQInstrumentEvent& event, bool grouped) noexcept;
    void releaseHeldNote (const KQInstrumentEvent& body, bool grouped, bool slideOff) noexcept;
    void releaseRepeatNotes() noexcept;
    void handFollowsFret (int fret) noexcept;

    // Sounds
    void sendNoteOff (const KQInstrumentEvent& body, int type) noexcept;
    void sendSound (const KQInstrumentEvent& body, int articulation) noexcept;
    void sendScratchWithRelease (const KQInstrumentEvent& note, int interval) noexcept;
    void scheduleFingerNoise (const KQInstrumentEvent& released) noexcept;
    void scheduleStringNoise (const KQInstrumentEvent& released) noexcept;
    void updateSlideRamp (int interval, int velocity) noexcept;
    void resetLatchSpan() noexcept;
    void recomputeLatchSpan() noexcept;

    //==============================================================================
    int paramInt (ParamId id) const noexcept;
    bool paramOn (ParamId id) const noexcept;
    /** Sets a parameter as the host would see it changed by the instrument (bound controls refresh). */
    void setParameter (int index, float value) noexcept;
    void setParameter (ParamId id, float value) noexcept { setParameter (paramIndex (id), value); }
    int capo() const noexcept { return paramInt (ParamId::mCapo); }
    int tunerOf (int string) const noexcept;
    int stringChannel (int string) const noexcept;
    bool midiGuitarMode() const noexcept;
    bool inLatchMode() const noexcept { return playModeState == modeSlideLatch || playModeState == modeHammerLatch; }
    /** The pitch a note was time-stamped with. */
    static int timingKey (const KQInstrumentEvent& e) noexcept;
    static int soundingPitch (const KQInstrumentEvent& e) noexcept { return e.note + e.pitchOffset; }

    template <int N>
    static void addDroppingOldest (KQNoteList<N>& list, const KQInstrumentEvent& e) noexcept
    {
        if (list.isFull())
            list.removeAt (0);
        list.add (e);
    }

    //==============================================================================
    ZUNControlLinks& links;
    KQParameterList& parameterList;
    KQRiffPlayback* riffer = nullptr;
    KQTabTransport* tabPlayer = nullptr;

    // State the editor reads on the message thread and the parameter dispatcher may change from the thread
    // that sets a parameter: the articulation state, the hand position, the string assignment, the capo
    // force and the tuning. Everything below them belongs to the rendering thread.
    std::atomic<int> playModeState { modeSustain };
    std::atomic<int> rangeOffset { 0 };
    std::atomic<int> forcedString { -1 };
    std::atomic<bool> capoForce { false };
    std::array<std::atomic<int>, 4> openStrings { 40, 45, 50, 55 };
    std::atomic<int> lowestPlayable { 40 }, highestPlayable { 77 }, windowTop { 22 };

    bool fret22 = true;
    int rangeOffsetCopy = 0;
    bool followHand = false;
    int latchMinFret = 22, latchMaxFret = -1, latchMinNote = 127, latchMaxNote = -1;
    bool latchActive = false;
    int latchReturnMode = modeSustain;
    int rangeKeyNote = -1;
    bool manualBuzz = false;

    KQInstrumentEvent lastNote;
    KQInstrumentEvent lastReleased;
    KQInstrumentEvent pendingRelease;

    KQNoteList<kMaxHeldNotes> heldNotes;
    KQNoteList<kMaxHeldNotes> harmonicNotes;
    std::array<KQNoteList<kMaxStringNotes>, 4> stringNotes;
    KQNoteList<kMaxLatchedNotes> latchedNotes;
    KQNoteList<kMaxRepeatNotes> repeatNotes;

    /** Counters of the alternation of repeated notes: 20 rows (articulation family + string) by 23 frets. */
    std::array<std::array<int, 23>, 20> alternationCounters {};

    std::array<KQCtrlMsgDelay, 4> stringDelays;
    KQCtrlMsgDelay noiseDelay;
    std::array<KQCtrlMsgDelay, kSlideNoiseTasks> slideNoiseReleases;
    int nextSlideNoiseRelease = 0;
    KQStateToggle latchToggle;

    ZUNSlideRamp slideRamp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZUNLocalCtrlModule)
};
