/*
 * Turns raw MIDI messages and ready-made instrument events into string-placed notes, mode changes
 * and parameter changes. A raw message goes through the key handlers, which either fill the
 * outgoing event or act at once through deliver, and then through the controller mapping. Events
 * built elsewhere are placed, refused or turned into releases instead. Both paths share the lists
 * of held, harmonic and per-string notes, the play mode and the hand position. The tuning has to
 * be known before the hand position is computed, because the playable limits come from both. Tasks
 * lent to the instrument have to be taken back before the module goes.
 */
#include "engine/ZUNLocalCtrlModule.h"

#include "core/base/KQParameterList.h"
#include "core/base/KQPluginController.h"
#include "engine/KQInstrument.h"

#include <algorithm>

using namespace ZUNArticulation;

namespace
{
// Neighbouring strings lie five semitones apart. The note generator's pitch steps depend on this
// spacing.
constexpr int kOpenStringBase[4] = { 40, 45, 50, 55 };

// A note on with velocity 0 counts as a note off, as MIDI defines it. Both tests compare the whole
// status byte, so a status with a nonzero channel nibble matches neither.
bool isNoteOn (const UiMidiMessage& m) noexcept { return m.status == 0x90 && m.data2 > 0; }
bool isNoteOff (const UiMidiMessage& m) noexcept { return m.status == 0x80 || (m.status == 0x90 && m.data2 == 0); }
} // namespace

ZUNLocalCtrlModule::ZUNLocalCtrlModule (KQInstrument& instrumentToUse, ZUNControlLinks& ownerLinks)
    : KQControlModule (instrumentToUse),
      links (ownerLinks),
      parameterList (ownerLinks.getControlParameters())
{
    for (auto& d : stringDelays)
        d.setOwner (this);
    noiseDelay.setOwner (this);
    for (auto& d : slideNoiseReleases)
        d.setOwner (this);
    // The toggle works directly on latchActive, so a toggle still scheduled can change the latch
    // state later; setPlayMode cancels it for that reason.
    latchToggle.setTarget (&latchActive);

    // Has to run before setRangeOffset, which derives the lowest and highest playable notes from
    // these values. A string 0 tuned down by 2 starts at 38.
    for (int s = 0; s < 4; ++s)
        openStrings[(size_t) s] = kOpenStringBase[s] + tunerOf (s);

    links.attachControlModule (this);

    playModeState = modeSustain;
    // Asks for the nut position; a capo above 0 wins, and the playable limits are filled in either
    // case.
    setRangeOffset (0);
    forcedString = -1;
    capoForce = false;

    // Comes last, so the instrument receives the module only once its tuning, mode and hand
    // position are set.
    instrument.setControlModule (this);
}

ZUNLocalCtrlModule::~ZUNLocalCtrlModule()
{
    // The tasks are members of this object, so the instrument must drop its pointers to them
    // before they are destroyed.
    for (auto& d : stringDelays)
        instrument.removeTask (&d);
    instrument.removeTask (&noiseDelay);
    for (auto& d : slideNoiseReleases)
        instrument.removeTask (&d);
    instrument.removeTask (&latchToggle);
    // Also takes the tab player's task out of the instrument and forgets the riffer.
    setPlayers (nullptr, nullptr);

    // Another module may have been bound in the meantime; only this module's own binding is
    // cleared.
    if (&instrument.getControlModule() == this)
        instrument.setControlModule (nullptr);

    links.detachControlModule (this);
}

void ZUNLocalCtrlModule::setPlayers (KQRiffPlayback* newRiffer, KQTabTransport* newTabPlayer) noexcept
{
    // The tab player is itself a task of the instrument. A replaced one is removed, while passing
    // the same player again leaves its task in place.
    if (tabPlayer != nullptr && tabPlayer != newTabPlayer)
        instrument.removeTask (tabPlayer);
    riffer = newRiffer;
    tabPlayer = newTabPlayer;
    // Later tuning changes reach the riffer one string at a time through setOpenString, so a new
    // riffer first needs the whole current tuning.
    if (riffer != nullptr)
        for (int s = 0; s < 4; ++s)
            riffer->setOpenStringPitch (s, openStrings[(size_t) s]);
}

//==============================================================================
int ZUNLocalCtrlModule::paramInt (ParamId id) const noexcept
{
    // The cast cuts the fraction off towards zero and does not round.
    return (int) parameterList.getParameterValue (id);
}

bool ZUNLocalCtrlModule::paramOn (ParamId id) const noexcept
{
    return parameterList.getParameterValue (id) > 0.5f;
}

void ZUNLocalCtrlModule::setParameter (int index, float value) noexcept
{
    parameterList.setParameter (index, value);
    if (auto* p = parameterList.getParameter (index))
        p->markListenersDirty (nullptr);
}

int ZUNLocalCtrlModule::tunerOf (int string) const noexcept
{
    if (string < 0 || string > 3)
        return 0;
    // The four tuner parameters are reached by index from str4Tuner, which belongs to string 0.
    // The clamp allows tuning down by at most two semitones and never up.
    return std::clamp (paramInt (paramIdAt (ParamId::str4Tuner, string)), -2, 0);
}

int ZUNLocalCtrlModule::stringChannel (int string) const noexcept
{
    if (string < 0 || string > 3)
        return -1;
    return links.getStringChannel (string);
}

bool ZUNLocalCtrlModule::midiGuitarMode() const noexcept
{
    return links.isMidiGuitarMode();
}

int ZUNLocalCtrlModule::getOpenString (int string) const noexcept
{
    return string >= 0 && string < 4 ? openStrings[(size_t) string].load() : -1;
}

//==============================================================================
void ZUNLocalCtrlModule::translate (KQInstrumentEvent& out, const UiMidiMessage& message) noexcept
{
    // Data bytes never carry the top bit; a message that does is not MIDI.
    if (message.data1 > 127 || message.data2 > 127)
        return;

    if (isNoteOn (message))
        handleNoteOnKey (out, message);
    else if (isNoteOff (message))
        handleNoteOffKey (out, message);

    // Runs for every message with valid data bytes, so a note can play and also feed a parameter
    // mapped to its velocity. Controllers, pressure and pitch bend have an effect only here.
    applyMidiLearn (message);
    reportEvent (out);
}

void ZUNLocalCtrlModule::translateEvent (KQInstrumentEvent& event) noexcept
{
    switch (event.type)
    {
        // A refused note becomes type none. An accepted one is time-stamped only when its note is
        // above 0, since 0 is used for sounds without a pitch, such as scratches and dead notes.
        case KQEventType::noteOn:
            if (! placeExternalNote (event))
                event.type = KQEventType::none;
            else if (event.note > 0)
                stampNoteOn (timingKey (event), now());
            break;

        // The release is carried out from the module's own note lists, so the event is emptied to
        // keep it from being played a second time.
        case KQEventType::noteOff:
        case KQEventType::groupedRelease:
            releaseExternalNote (event, event.type == KQEventType::groupedRelease);
            event.type = KQEventType::none;
            break;

        // The type stays as it is: the module empties its own lists, and the event still goes on
        // to release the voices.
        case KQEventType::releaseAll:
        case KQEventType::releaseSustained:
            releaseAllNotes (event.type == KQEventType::releaseSustained);
            break;

        default:
            break;
    }

    notifyEditor (EditorUpdateCode::stringPlayStatesChanged);
    reportEvent (event);
}

void ZUNLocalCtrlModule::onSliceStart (int numSamples) noexcept
{
    juce::ignoreUnused (numSamples);
    if (riffer != nullptr)
        riffer->resync();
}

void ZUNLocalCtrlModule::notifyEditor (EditorUpdateCode code) noexcept
{
    KQControlModule::notifyEditor (code);
    if (auto* c = links.getControlController())
        c->postUpdate (code);
}

void ZUNLocalCtrlModule::showNote (const KQInstrumentEvent& event) noexcept
{
    KQControlModule::showNote (event);
    if (auto* c = links.getControlController())
        c->postNoteDisplayEvent (event);
}

//==============================================================================
void ZUNLocalCtrlModule::setRangeOffset (int a) noexcept
{
    // With the capo at 0 and the capo logic on, a request for 20 gives 18; with the logic off, 5
    // gives 0.
    const int c = capo();
    const bool capoLogic = paramInt (ParamId::mCapoLogicSwitch) != 0;
    rangeOffset = a < c ? c : std::min (a, capoLogic ? 18 : 0);

    // Offset 5 in standard tuning with the capo logic on gives a lowest note of 45, a highest of
    // 55 + 5 + 4 = 64 and a window top at fret 9.
    const int w = capoLogic ? 4 : 22;
    lowestPlayable = openStrings[0] + rangeOffset;
    highestPlayable = openStrings[3] + rangeOffset + w;
    windowTop = rangeOffset + w;
    notifyEditor (EditorUpdateCode::instrumentViewChanged);
}

void ZUNLocalCtrlModule::setOpenString (int string, int note) noexcept
{
    if (string < 0 || string > 3)
        return;
    openStrings[(size_t) string] = note;
    if (riffer != nullptr)
        riffer->setOpenStringPitch (string, note);
    // The offset is unchanged, but the playable limits contain the open strings and have to be
    // computed again.
    setRangeOffset (rangeOffset);
}

void ZUNLocalCtrlModule::setPlayMode (int m) noexcept
{
    // The range test works because the mode values run without gaps from modeSustain to
    // modeHammerLatch.
    if (m < modeSustain || m > modeHammerLatch)
        return;

    // A slide into a note needs frets below it, so the hand is asked to move up to fret 2;
    // setRangeOffset still applies its own limits.
    if (m == modeSlideIn && rangeOffset < 2)
        setRangeOffset (2);
    if (m == modeHarmonics)
        forcedString = -1;

    // Switching between the two latch modes is not an entry, so the latched notes and their span
    // survive it. This has to be evaluated before playModeState changes.
    const bool entersLatch = (m == modeSlideLatch || m == modeHammerLatch) && ! inLatchMode();
    if (entersLatch)
    {
        // Harmonic mode is not remembered: entering a latch from it keeps the return mode stored
        // earlier.
        if (playModeState == modeSustain || playModeState == modePalmMute || playModeState == modeSlideIn)
            latchReturnMode = playModeState;
        // A toggle still scheduled from an earlier latch could otherwise flip latchActive after it
        // is set here.
        KQControlTasks::cancel (instrument, latchToggle);
        latchActive = true;
        latchedNotes.clear();
        resetLatchSpan();
    }

    playModeState = m;
    notifyEditor (EditorUpdateCode::articulationChanged);
}

void ZUNLocalCtrlModule::forceString (int string) noexcept
{
    forcedString = playModeState == modeHarmonics || string < 0 || string > 3 ? -1 : string;
    // A forced string and an armed capo exclude each other; armCapoForce clears the string in the
    // same way.
    if (forcedString >= 0)
    {
        capoForce = false;
        notifyEditor (EditorUpdateCode::keyboardDisplayChanged);
    }
    notifyEditor (EditorUpdateCode::stringAssignmentChanged);
}

void ZUNLocalCtrlModule::armCapoForce (bool armed) noexcept
{
    capoForce = armed;
    if (armed)
        forcedString = -1;
    notifyEditor (EditorUpdateCode::keyboardDisplayChanged);
}

void ZUNLocalCtrlModule::stopPlayers() noexcept
{
    // Forgets the capo range key, so its later note off is treated like that of an ordinary key.
    rangeKeyNote = -1;
    if (paramOn (ParamId::tPlayToggle))
    {
        setParameter (ParamId::tPlayToggle, 0.0f);
        // Only a tab that does not follow the host is rewound; one that does takes its position
        // from the host.
        if (! paramOn (ParamId::tPlaybackToggle) && tabPlayer != nullptr)
            tabPlayer->seekTo (0, 0);
    }
    if (paramOn (ParamId::rPlayToggle))
        setParameter (ParamId::rPlayToggle, 0.0f);
}

void ZUNLocalCtrlModule::restoreMode() noexcept
{
    // A latch mode is left only once its window has closed. Slide-in is never returned to, because
    // it is a passing mode that ends here as well.
    if (inLatchMode() && ! latchActive)
        setPlayMode (latchReturnMode == modeSlideIn ? modeSustain : latchReturnMode);
    else if (playModeState == modeSlideIn)
    {
        playModeState = modeSustain;
        notifyEditor (EditorUpdateCode::articulationChanged);
    }
}

void ZUNLocalCtrlModule::releaseAllNotes (bool sustained) noexcept
{
    const int type = sustained ? KQEventType::groupedRelease : KQEventType::noteOff;

    for (const auto& h : heldNotes)
    {
        sendNoteOff (h, type);
        // The buzz sounds as a separate articulation beside the note, so it needs its own note
        // off. The copy drops the string and harmonic flags because it stands for the noise and
        // not for the note.
        if (h.buzzFollows)
        {
            auto buzzBody = h;
            buzzBody.articulation = buzz (h.string);
            buzzBody.stringNote = buzzBody.harmonicNote = false;
            sendNoteOff (buzzBody, type);
        }
    }
    for (const auto& h : harmonicNotes)
        sendNoteOff (h, type);
    // A note of -1 marks the slot as empty. A release still waiting there is sent now, since its
    // note is in neither list any more.
    if (pendingRelease.note != -1)
    {
        sendNoteOff (pendingRelease, type);
        pendingRelease.reset();
    }

    // The lists are emptied only after the loops above have sent a note off for each entry.
    heldNotes.clear();
    harmonicNotes.clear();
    for (auto& list : stringNotes)
        list.clear();

    KQInstrumentEvent everything;
    everything.type = sustained ? KQEventType::releaseSustained : KQEventType::releaseAll;
    showNote (everything);

    latchedNotes.clear();
    resetLatchSpan();
    restoreMode();
    manualBuzz = false;

    // These are the FX slides of keys 94 to 97. They are played without being added to the held
    // notes, so the loops above cannot release them.
    for (const int a : { 41, 40, 43, 42 })
    {
        KQInstrumentEvent off;
        off.type = KQEventType::noteOff;
        off.articulation = a;
        off.note = 0;
        off.ready = true;
        deliver (off);
    }
}

//==============================================================================
// Key switches

void ZUNLocalCtrlModule::handleNoteOnKey (KQInstrumentEvent& out, const UiMidiMessage& message) noexcept
{
    // Key switches return early and mostly leave `out` untouched; only notes, FX sounds, generated
    // notes and the capo scratch fill it.
    const int key = message.data1;
    const int velocity = message.data2;

    switch (key)
    {
        case 24: setPlayMode (modeSustain); return;
        case 25:
            forcedString = -1;
            setPlayMode (modeHarmonics);
            return;
        case 26: setPlayMode (modePalmMute); return;
        case 27: pressSlideKey (velocity); return;
        case 28:
        case 29:
            followHand = velocity > 63;
            setPlayMode (key == 28 ? modeSlideLatch : modeHammerLatch);
            return;
        case 107: setParameter (ParamId::mCapoLogicSwitch, velocity > 63 ? 1.0f : 0.0f); return;
        case 34: armCapoForce (true); return;
        case 85:
        case 87: playRepeatKey (key, velocity); return;
        case 83:
        case 84:
        case 86:
        case 88: playNoteGenerator (out, key, velocity); return;
        case 98: pressBuzzKey(); return;
        case 99: setParameter (ParamId::autoLegato, velocity > 63 ? 2.0f : 1.0f); return;
        case 100:
        case 101:
        case 102:
        case 103:
            followHand = velocity > 63;
            forceString (key - 100);
            return;
        default: break;
    }

    // The keys between the two ranges, 83 to 88, have already been handled in the switch above.
    if ((key >= 78 && key <= 82) || (key >= 89 && key <= 97))
    {
        playFxKey (out, key, velocity);
        return;
    }

    // The top key is fret 22 of the highest string: 55 + 22 = 77, or 75 when that string is tuned
    // down by 2. Keys outside the range are ignored.
    if (key < openStrings[0] || key > 77 + tunerOf (3))
        return;

    if (! capoForce)
    {
        noteOn (out, message);
        return;
    }

    // The armed capo: a key in the capo range sets the hand position and plays only a scratch.
    const bool capoLogic = paramInt (ParamId::mCapoLogicSwitch) != 0;
    // With the capo logic on, keys 40 to 58 stand for offsets 0 to 18, counted from the capo: key
    // 45 with the capo at 2 gives 7. Any other key stays silent and leaves the capo armed.
    if (capoLogic ? (key >= 40 && key <= 58) : key == 40)
    {
        capoForce = false;
        notifyEditor (EditorUpdateCode::keyboardDisplayChanged);
        setRangeOffset (key - 40 + capo());
        rangeKeyNote = key;
        out.type = KQEventType::noteOn;
        out.articulation = kScratch;
        out.note = 0;
        out.velocity = velocity;
        out.oneShot = true;   // the key's note off only ends the capo range key
    }
}

void ZUNLocalCtrlModule::handleNoteOffKey (KQInstrumentEvent& out, const UiMidiMessage& message) noexcept
{
    const int key = message.data1;

    // Tested first, because the capo key lies in the playing range and would otherwise be released
    // as a note that never sounded.
    if (key == rangeKeyNote)
    {
        rangeKeyNote = -1;
        return;
    }

    // The upper limit ignores the tuning, so a key that started a note before the top string was
    // tuned down can still end it. The four single keys are those of the note generator.
    if ((key >= openStrings[0] && key <= 77) || key == 83 || key == 84 || key == 86 || key == 88)
    {
        noteOff (message);
        return;
    }

    if (key == 85 || key == 87)
    {
        releaseRepeatNotes();
        notifyEditor (EditorUpdateCode::stringPlayStatesChanged);
        return;
    }

    if (key >= 94 && key <= 97)
    {
        // Has to match the articulations playFxKey starts for keys 94 to 97, or the slide would
        // not end with its key.
        constexpr int slides[4] = { 41, 40, 43, 42 };
        out.type = KQEventType::noteOff;
        out.articulation = slides[key - 94];
        out.note = 0;
        return;
    }

    if (key == 98)
        releaseBuzzKey();
}

void ZUNLocalCtrlModule::pressSlideKey (int velocity) noexcept
{
    bool anyHigh = false;
    for (const auto& h : heldNotes)
        anyHigh = anyHigh || h.voiceFret >= 3;

    // With nothing held at fret 3 or above there is no note to slide out of, so the key prepares a
    // slide into the next note instead.
    if (! anyHigh)
    {
        setPlayMode (modeSlideIn);
        return;
    }

    // Works on a copy, because heldNotes is emptied here and filled again below with the slides.
    // The hold pedal parameter chooses grouped releases; without it the notes are released as
    // slide-offs.
    const bool holdPedal = paramOn (ParamId::holdPedalTog);
    const auto held = heldNotes;
    heldNotes.clear();

    for (const auto& h : held)
        releaseHeldNote (h, holdPedal, ! holdPedal);

    // Every note from the third fret up slides out of its fret and stays held as that slide.
    for (const auto& h : held)
    {
        if (h.voiceFret < 3)
            continue;

        const int s = h.string;
        const int tuner = tunerOf (s);
        const int sounding = h.note + h.pitchOffset;
        // A black key is played from the sample one semitone lower and raised by the offset.
        // Sounding 46 on an untuned string gives note 45 with offset 1. On a string tuned down by
        // 2, 46 + 2 = 48 is white, giving note 48 with offset -2. The sounding pitch stays 46 in
        // both cases.
        const int b = isBlackKey (sounding - tuner) ? 1 : 0;

        auto e = h;
        e.type = KQEventType::noteOn;
        e.articulation = slideOut (s);
        e.velocity = velocity;
        e.voiceVelocity = e.outVelocity = -1;
        e.fret = e.voiceFret = h.voiceFret - b;
        e.pitchOffset = tuner + b;
        e.note = sounding - e.pitchOffset;
        e.slideFrets = 0;
        e.buzzFollows = false;
        e.holdA = e.holdB = ! isHoldExemptArticulation (e.articulation);
        e.ready = true;
        deliver (e);
        showNote (e);
        heldNotes.add (e);
    }

    // The notes listed per string have been replaced by slides, so later notes must not continue
    // from them.
    for (auto& list : stringNotes)
        list.clear();
    notifyEditor (EditorUpdateCode::stringPlayStatesChanged);
    playModeState = modeSustain;
    notifyEditor (EditorUpdateCode::articulationChanged);
}

void ZUNLocalCtrlModule::playFxKey (KQInstrumentEvent& out, int key, int velocity) noexcept
{
    int articulation = -1;
    switch (key)
    {
        case 78: articulation = 18; break;
        case 79: articulation = 21; break;
        case 80: articulation = 20; break;
        case 81: articulation = 22; break;
        case 82: articulation = 19; break;
        case 89: articulation = kScratch; break;
        case 90: articulation = kBreath; break;
        case 91: articulation = 50; break;
        case 92: articulation = 48; break;
        case 93: articulation = 49; break;
        case 94: articulation = 41; break;
        case 95: articulation = 40; break;
        case 96: articulation = 43; break;
        case 97: articulation = 42; break;
        default: return;
    }

    // The string slap stops everything; an FX slide first ends the sustained voices (and the other slides).
    if (key == 91 || key >= 94)
    {
        // Handed to deliver before `out` is filled, so the release goes ahead of the new sound.
        KQInstrumentEvent release;
        release.type = key == 91 ? KQEventType::releaseAll : KQEventType::releaseSustained;
        deliver (release);
    }

    out.type = KQEventType::noteOn;
    out.articulation = articulation;
    out.note = 0;
    out.velocity = velocity;
    out.sustainable = false;
    // Only the FX slides (94 to 97) end with their key's note off; the other FX sounds play once.
    out.oneShot = key < 94;
    out.holdA = out.holdB = ! isHoldExemptArticulation (articulation);
}

void ZUNLocalCtrlModule::playNoteGenerator (KQInstrumentEvent& out, int key, int velocity) noexcept
{
    // Nothing has been played yet, so there is no note to derive another from.
    if (lastNote.note == -1)
        return;

    auto e = lastNote;
    int s = e.string;
    int fret = e.fret;
    int pitch = timingKey (lastNote);
    if (s < 0 || s > 3)
        return;

    switch (key)
    {
        // One string down at the same fret is a fourth lower: string 2, fret 5 (55) becomes string
        // 1, fret 5 (50). The lowest string has none below it, so the note goes up a fifth
        // instead, which is the same tone an octave higher. The limit of 20 keeps fret + 2 within
        // 22.
        case 83:
            if (s > 0)
            {
                s -= 1;
                pitch -= 5;
            }
            else if (fret <= 20)
            {
                s += 1;
                fret += 2;
                pitch += 7;
            }
            else
                return;
            break;

        case 84:
            break;

        // Prefers the fifth above, one string and two frets up (5 + 2 = 7), and falls back to the
        // fourth below when there is no higher string or the fret is above 20.
        case 86:
            if (s < 3 && fret <= 20)
            {
                // Moves the hand to the last note's fret, so that the fret two higher falls inside
                // the four-fret window of the capo logic.
                setRangeOffset (lastNote.voiceFret);
                s += 1;
                fret += 2;
                pitch += 7;
            }
            else if (s > 0)
            {
                s -= 1;
                pitch -= 5;
            }
            else
                return;
            break;

        // The octave lies two strings and two frets up: 10 + 2 = 12. It has no fallback, so on the
        // two highest strings or above fret 20 the key does nothing.
        case 88:
            if (s < 2 && fret <= 20)
            {
                setRangeOffset (lastNote.voiceFret);
                s += 2;
                fret += 2;
                pitch += 12;
            }
            else
                return;
            break;

        default:
            return;
    }

    e.type = KQEventType::noteOn;
    e.string = s;
    e.fret = fret;
    e.note = pitch;
    // The pitch taken from timingKey goes into the note whole, so the offset copied from the last
    // note must not be added again.
    e.pitchOffset = 0;
    e.voiceString = e.voiceFret = -1;
    e.velocity = velocity;
    e.voiceVelocity = e.outVelocity = -1;
    e.key = key + capo();
    e.slideFrets = 0;
    e.buzzFollows = false;
    e.attackMs = e.legatoLevel = -1.0f;
    e.stringNote = e.harmonicNote = false;
    e.ready = false;

    // String and fret are already decided, so the usual string assignment is skipped and only the
    // articulation is chosen before the note is committed.
    chooseArticulation (e, s);
    commitNote (e);
    e.type = KQEventType::noteOn;
    out = e;
    notifyEditor (EditorUpdateCode::stringPlayStatesChanged);
}

void ZUNLocalCtrlModule::playRepeatKey (int key, int velocity) noexcept
{
    // Collected only while the list is empty: a repeat key pressed before the list is cleared
    // replays the same notes, even if the held notes have changed. With nothing held, the last
    // note is used. The list has room for both source lists at their fullest.
    if (repeatNotes.isEmpty())
    {
        for (const auto& h : heldNotes)
            repeatNotes.add (h);
        for (const auto& h : harmonicNotes)
            repeatNotes.add (h);
        if (repeatNotes.isEmpty() && lastNote.note != -1)
            repeatNotes.add (lastNote);
    }

    // Works on the stored entries themselves, so the list keeps describing what was really
    // sounded, including a change to a dead note.
    for (auto& r : repeatNotes)
    {
        r.velocity = velocity;
        r.voiceVelocity = r.outVelocity = -1;
        if (key == 85 && ! isHarmonic (r.articulation))
        {
            // A dead note: the palm-muted sample of the string.
            r.articulation = palmMute (r.string);
            r.note = 0;
        }
        r.buzzFollows = false;
        r.slideFrets = 0;

        auto e = r;
        e.type = KQEventType::noteOn;
        e.ready = true;
        deliver (e);
        if (e.stringNote || e.harmonicNote)
            showNote (e);
    }
    notifyEditor (EditorUpdateCode::stringPlayStatesChanged);
}

void ZUNLocalCtrlModule::pressBuzzKey() noexcept
{
    // The flag keeps a note that already buzzes from getting a second buzz when the key is pressed
    // again.
    for (auto& h : heldNotes)
        if (! h.buzzFollows)
        {
            sendSound (h, buzz (h.string));
            h.buzzFollows = true;
        }
    manualBuzz = true;
}

void ZUNLocalCtrlModule::releaseBuzzKey() noexcept
{
    // Ends the buzz of every held note that has one, whatever started it, while the notes
    // themselves keep sounding.
    for (auto& h : heldNotes)
        if (h.buzzFollows)
        {
            auto buzzBody = h;
            buzzBody.articulation = buzz (h.string);
            buzzBody.stringNote = buzzBody.harmonicNote = false;
            sendNoteOff (buzzBody, KQEventType::noteOff);
            h.buzzFollows = false;
        }
    manualBuzz = false;
}

//==============================================================================
void ZUNLocalCtrlModule::applyMidiLearn (const UiMidiMessage& m) noexcept
{
    int source = -1;
    float ratio = 0.0f;

    switch (m.status)
    {
        case 0xB0:
        {
            const int cc = m.data1;
            // Data entry and the registered and non-registered parameter numbers belong to
            // multi-message sequences and are not controller positions, so they are neither
            // learned nor mapped.
            if (cc == 6 || (cc >= 98 && cc <= 101))
                return;
            if (cc == 119)
            {
                // The round-robin reset is not a parameter: never learned, never mapped.
                if (m.data2 == 127)
                    instrument.resetCycleCounters();
                return;
            }
            source = KQParameterList::sourceOfController (cc & 0x7F);
            ratio = (float) m.data2 / 127.0f;
            break;
        }
        case 0xD0:
            source = KQParameterList::kSourceChannelPressure;
            ratio = (float) m.data1 / 127.0f;
            break;
        case 0xE0:
            source = KQParameterList::kSourcePitchBend;
            // Joins the low seven bits in data1 and the high seven in data2 to a value from 0 to
            // 16383. The centre, 8192, gives just over 0.5.
            ratio = (float) ((m.data1 & 0x7F) | ((m.data2 & 0x7F) << 7)) / 16383.0f;
            break;
        case 0x90:
            // Only the playing and FX keys count; the mode keys below and the switches above would
            // otherwise move a mapped parameter. Velocity 0 is a note off and carries no strike.
            if (m.data1 < 40 || m.data1 > 97 || m.data2 == 0)
                return;
            source = KQParameterList::kSourceNoteOnVelocity;
            ratio = (float) m.data2 / 127.0f;
            break;
        case 0x80:
            if (m.data1 < 40 || m.data1 > 97)
                return;
            source = KQParameterList::kSourceNoteOffVelocity;
            ratio = (float) m.data2 / 127.0f;
            break;
        default:
            return;
    }

    // The source is used as an index into ccMap below, so it has to be within the table.
    if (source < 0 || source >= KQParameterList::kNumControllerSources)
        return;

    int target = parameterList.learnTarget.load();
    // Controller 118 strums the riffer; the automation window shows it so and never assigns it, so a learn
    // does not take it either and stays armed for the next message.
    if (target != -1 && source == KQParameterList::sourceOfController (118))
        return;
    if (target != -1)
    {
        // The learn may be cancelled or retargeted from another thread. The mapping is stored only
        // if the target is still the one read above, and the exchange disarms the learn in the
        // same step.
        if (parameterList.learnTarget.compare_exchange_strong (target, -1))
            parameterList.ccMap[(size_t) source].store (target);
        // The message that teaches a mapping does not move the parameter as well.
        return;
    }

    const int index = parameterList.ccMap[(size_t) source].load();
    if (index < 0)
        return;
    // The ratio runs from 0 to 1 and is converted to the parameter's own range; controller value
    // 64 gives 64 / 127, about 0.504.
    if (auto* p = parameterList.getParameter (index))
        setParameter (index, p->normalisedToValue (ratio));
}
