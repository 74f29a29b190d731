/*
 * Turns raw MIDI notes, and notes that already carry a string and fret, into instrument events
 * with a string, fret, articulation and sample. Raw notes go through noteOn to assignString or
 * latchNote, placed ones through placeExternalNote; outside the harmonics mode both lead to
 * startNoteWithLegato, which picks the sample fret, decides on legato and ends the note being
 * replaced. Lists of held, per-string, latched and harmonic notes remember what was started, and
 * the release methods search them, so events are stored in their final form. Buzz and fret noise
 * go out as separate events, while release noises wait in short tasks that a new note can cancel.
 */
#include "engine/StringAssignment.h"

#include "core/base/MusicHelpers.h"
#include "engine/KQInstrument.h"
#include "engine/ZUNLocalCtrlModule.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace ZUNArticulation;

//==============================================================================
// Pure helpers

namespace
{
// Keys 40 to 74 of the harmonic mode: where the harmonic is played and the semitones from its sample.
constexpr int kHarmonicFrets[35] = { 12, 12, 12, 12, 12, 12, 7, 7, 7, 12, 12, 12, 7, 7, 12, 12, 9, 7,
                                     7,  3,  9,  9,  7,  7,  3, 9, 9, 5,  3,  3,  9, 9, 9,  3,  3 };
// The three tables are read with one index, key minus 40, so an entry changed in one has to fit
// the other two. Key 43 is index 3: string 1, fret 12, transposed by -2.
constexpr int kHarmonicStrings[35] = { 0, 0, 0, 1, 1, 1, 0, 0, 0, 2, 2, 2, 1, 1, 3, 3, 0, 2,
                                       2, 0, 1, 1, 3, 3, 1, 2, 2, 3, 2, 2, 3, 3, 3, 3, 3 };
constexpr int kHarmonicTransposes[35] = { 0, 1, 2, -2, -1, 0, -1, 0, 1, -1, 0, 1, 0, 1, -1, 0, 0, 0,
                                          1, 0, -1, 0, 0, 1, 0, -1, 0, 0, -1, 0, -1, 0, 1, -1, 0 };

// The next three arrays are parallel: the position of a fret found here selects the string offset
// and the sample fret below.
constexpr int kHarmonicSlotFrets[5] = { 3, 5, 7, 9, 12 };
constexpr int kLowerStringSampleOffset[5] = { 0, 1, 0, 0, 0 };
constexpr int kLowerStringSampleFrets[5] = { 3, 7, 7, 9, 12 };
} // namespace

// An index outside the table gives a default position; noteOn plays a harmonic only when the
// string is 0 or higher.
ZUNHarmonicPosition harmonicPositionForIndex (int index) noexcept
{
    if (index < 0 || index >= 35)
        return {};
    return { kHarmonicStrings[index], kHarmonicFrets[index], kHarmonicTransposes[index] };
}

// Finds the sample that stands for a harmonic at a given fret. String 3 uses its own fret, while
// the lower strings may borrow from the next one: fret 5 on string 1 becomes fret 7 on string 2.
// The largest offset is 1 and string 3 is handled apart, so the result stays within 0 to 3. When
// it returns false, both output references are left unchanged.
bool externalHarmonicSample (int string, int harmonicFret, int& sampleString, int& sampleFret) noexcept
{
    if (string < 0 || string > 3)
        return false;

    for (int k = 0; k < 5; ++k)
    {
        if (kHarmonicSlotFrets[k] != harmonicFret)
            continue;

        if (string == 3)
        {
            sampleString = 3;
            sampleFret = kHarmonicSlotFrets[k];
        }
        else
        {
            sampleString = string + kLowerStringSampleOffset[k];
            sampleFret = kLowerStringSampleFrets[k];
        }
        return true;
    }
    return false;
}

// The fret from which applyStringTuning may move to a lower sample fret. Slides and hammer-ons get
// a higher limit than plain notes, so the result depends on slideFrets and articulation being set
// beforehand.
int tuningLimitFor (const KQInstrumentEvent& e) noexcept
{
    if (e.slideFrets > 0 || isSlideIn (e.articulation))
        return 4;
    if (e.slideFrets < 0 || isHammerOn (e.articulation))
        return 3;
    return 2;
}

// Chooses the sample for a string tuned down by up to two semitones while keeping note +
// pitchOffset, the sounding pitch, the same. High frets use a sample t frets lower without a
// shift; low frets keep their fret and are shifted down instead. With tuner -2, a plain note 40 on
// fret 2 sits at the limit: voiceFret 1, pitchOffset -1, note 41, still sounding as 40. Palm mutes
// carry note 0 and leave early with their own string and fret.
void applyStringTuning (KQInstrumentEvent& e, int tunerValue) noexcept
{
    e.voiceString = e.string;
    e.voiceFret = e.fret;

    const int t = -std::clamp (tunerValue, -2, 0);
    if (t == 0 || e.note <= 0)
        return;

    const int sounding = e.note + e.pitchOffset;
    const int limit = tuningLimitFor (e);

    if (e.fret < limit)
        e.pitchOffset = -t;
    else if (e.fret == limit)
    {
        e.voiceFret = e.fret - 1;
        e.pitchOffset = t == 2 ? -1 : 0;
    }
    else
    {
        e.voiceFret = e.fret - t;
        e.pitchOffset = 0;
    }

    e.note = sounding - e.pitchOffset;
}

// Maps the age of the previous note to a gain for the legato note, through straight segments in
// decibels that meet at their ends: +1 dB up to 0.25 s, down to -4 dB from 2 s on. At 1.25 s the
// result is -1.5 dB, a factor of about 0.84.
float legatoLevelForSeconds (double T) noexcept
{
    double g;
    if (T < 0.25)
        g = 1.0;
    else if (T < 0.5)
        g = 1.0 - 4.0 * (T - 0.25);
    else if (T < 1.0)
        g = -2.0 * (T - 0.5);
    else if (T < 1.5)
        g = -1.0 - 2.0 * (T - 1.0);
    else if (T < 2.0)
        g = -2.0 - 4.0 * (T - 1.5);
    else
        g = -4.0;

    return (float) std::pow (10.0, g / 20.0);
}

// Works out the length of a slide and the change of ratio per sample. Wider intervals last longer
// and harder notes are faster: for 12 semitones, velocity 1 gives 1130 ms and velocity 127 about
// 257 ms. The clamp keeps velocity 0 from stretching the range, and a sample rate of zero or less
// is replaced by 44100.
ZUNSlideRamp computeSlideRamp (int interval, int velocity, double sampleRate) noexcept
{
    ZUNSlideRamp r;
    r.upRatio = semitonesToRatio ((float) interval);
    r.downRatio = semitonesToRatio ((float) -interval);

    const double g = std::abs (interval) / 12.0;
    const double base = 200.0 * g + 50.0;
    const double v = (double) std::clamp (velocity, 1, 127);
    r.seconds = ((128.0 - v) / 127.0 * (870.0 * g + 260.0 - base) + base) / 1000.0;

    const double samples = r.seconds * (sampleRate > 0.0 ? sampleRate : 44100.0);
    if (samples > 0.0)
    {
        r.upStep = ((double) r.upRatio - 1.0) / samples;
        r.downStep = (1.0 - (double) r.downRatio) / samples;
    }
    return r;
}

//==============================================================================
// Helpers of the module

int ZUNLocalCtrlModule::timingKey (const KQInstrumentEvent& e) noexcept
{
    return e.note > 0 ? e.note + e.pitchOffset : e.key;
}

// Works on a copy, so the stored event keeps its type. Only string and harmonic notes reach the
// display; callers that end a buzz clear both flags for that reason.
void ZUNLocalCtrlModule::sendNoteOff (const KQInstrumentEvent& body, int type) noexcept
{
    auto e = body;
    e.type = type;
    e.ready = true;
    deliver (e);
    if (e.stringNote || e.harmonicNote)
        showNote (e);
}

// Delivers an extra sound on the string and fret of a note. Everything tied to the note itself is
// cleared in the copy: the display flags, the slide, the attack and the legato level, where -1
// stands for not set.
void ZUNLocalCtrlModule::sendSound (const KQInstrumentEvent& body, int articulation) noexcept
{
    auto e = body;
    e.type = KQEventType::noteOn;
    e.articulation = articulation;
    e.stringNote = false;
    e.harmonicNote = false;
    e.buzzFollows = false;
    e.slideFrets = 0;
    e.attackMs = -1.0f;
    e.legatoLevel = -1.0f;
    e.holdA = e.holdB = ! isHoldExemptArticulation (articulation);
    e.ready = true;
    deliver (e);
}

void ZUNLocalCtrlModule::updateSlideRamp (int interval, int velocity) noexcept
{
    slideRamp = computeSlideRamp (interval, velocity, getSampleRate());
}

// Starts the slide scratch now and schedules its release for the end of the ramp, whose length
// comes from the same interval and velocity as the slide. The release slots are used in turn.
void ZUNLocalCtrlModule::sendScratchWithRelease (const KQInstrumentEvent& note, int interval) noexcept
{
    KQInstrumentEvent scratch;
    scratch.type = KQEventType::noteOn;
    scratch.articulation = kScratch;
    scratch.note = 0;
    scratch.velocity = note.velocity;
    scratch.string = note.string;
    scratch.fret = note.fret;
    scratch.ready = true;
    deliver (scratch);

    // A slot whose release is still pending is reused by playing that release now.
    auto& task = slideNoiseReleases[(size_t) nextSlideNoiseRelease];
    nextSlideNoiseRelease = (nextSlideNoiseRelease + 1) % kSlideNoiseTasks;
    if (instrument.hasTask (&task))
    {
        // Cancelling before delivering makes sure that the old release goes out once, and the copy
        // is taken before the slot is overwritten below.
        KQControlTasks::cancel (instrument, task);
        auto pending = task.event;
        deliver (pending);
    }

    task.event = scratch;
    task.event.type = KQEventType::groupedRelease;
    const auto ramp = computeSlideRamp (interval, note.velocity, getSampleRate());
    KQControlTasks::scheduleAfterSamples (instrument, task, (int) (ramp.seconds * getSampleRate()));
}

// Prepares the noise of a finger leaving the string, 10 ms after the release. The slot follows
// voiceString because startNoteWithLegato cancels by voiceString: a new note there within that
// time suppresses the noise. The noise itself is chosen by the played string.
void ZUNLocalCtrlModule::scheduleFingerNoise (const KQInstrumentEvent& released) noexcept
{
    const int s = released.voiceString >= 0 ? released.voiceString : released.string;
    if (s < 0 || s > 3)
        return;

    auto& task = stringDelays[(size_t) s];
    task.event = released;
    task.event.type = KQEventType::noteOn;
    task.event.articulation = fingerReleaseNoise (released.string >= 0 ? released.string : s);
    task.event.stringNote = task.event.harmonicNote = false;
    task.event.buzzFollows = false;
    task.event.slideFrets = 0;
    task.event.attackMs = task.event.legatoLevel = -1.0f;
    task.event.holdA = task.event.holdB = true;
    task.event.ready = true;
    KQControlTasks::scheduleAfterSamples (instrument, task, msToSamples (10.0));
}

// The noise after the last note is released has one slot for all strings. It waits 50 ms, and
// startNoteWithLegato cancels it whichever string the new note uses.
void ZUNLocalCtrlModule::scheduleStringNoise (const KQInstrumentEvent& released) noexcept
{
    noiseDelay.event = released;
    noiseDelay.event.type = KQEventType::noteOn;
    noiseDelay.event.articulation = kStringReleaseNoise;
    noiseDelay.event.stringNote = noiseDelay.event.harmonicNote = false;
    noiseDelay.event.buzzFollows = false;
    noiseDelay.event.slideFrets = 0;
    noiseDelay.event.attackMs = noiseDelay.event.legatoLevel = -1.0f;
    noiseDelay.event.holdA = noiseDelay.event.holdB = false;
    noiseDelay.event.ready = true;
    KQControlTasks::scheduleAfterSamples (instrument, noiseDelay, msToSamples (50.0));
}

// Minimums start high and maximums low, so the first latched note replaces them. While nothing is
// latched the span is inverted and must not be read as a range.
void ZUNLocalCtrlModule::resetLatchSpan() noexcept
{
    latchMinFret = 22;
    latchMaxFret = -1;
    latchMinNote = 127;
    latchMaxNote = -1;
}

void ZUNLocalCtrlModule::recomputeLatchSpan() noexcept
{
    resetLatchSpan();
    for (const auto& l : latchedNotes)
    {
        latchMinFret = std::min (latchMinFret, l.fret);
        latchMaxFret = std::max (latchMaxFret, l.fret);
        const int pitch = timingKey (l);
        latchMinNote = std::min (latchMinNote, pitch);
        latchMaxNote = std::max (latchMaxNote, pitch);
    }
}

// Moves the hand window just far enough to include the fret. With offset 3 and top 7, fret 9 gives
// offset 5, while fret 2 moves the offset straight to 2.
void ZUNLocalCtrlModule::handFollowsFret (int fret) noexcept
{
    if (fret < rangeOffset)
        setRangeOffset (fret);
    else if (fret > windowTop)
        setRangeOffset (rangeOffset + fret - windowTop);
}

// When the list is full, the oldest note is released before the new one goes in; dropping it
// silently would leave it sounding with nothing left to end it. It is copied first because
// removeAt invalidates its place in the list.
void ZUNLocalCtrlModule::addHeld (const KQInstrumentEvent& note) noexcept
{
    if (heldNotes.isFull())
    {
        const auto oldest = heldNotes[0];
        heldNotes.removeAt (0);
        sendNoteOff (oldest, KQEventType::noteOff);
    }
    heldNotes.add (note);
}

void ZUNLocalCtrlModule::releaseRepeatNotes() noexcept
{
    for (const auto& r : repeatNotes)
        sendNoteOff (r, KQEventType::noteOff);
    repeatNotes.clear();
}

//==============================================================================
// Raw notes

void ZUNLocalCtrlModule::noteOn (KQInstrumentEvent& out, const UiMidiMessage& message) noexcept
{
    const int key = message.data1;

    if (midiGuitarMode() && ! (riffer != nullptr && riffer->isPlaying()))
        for (int s = 0; s < 4; ++s)
            if (stringChannel (s) == (int) message.channel)
            {
                // In MIDI guitar mode the channel tells the string. It is announced ahead of the
                // note by a made-up note-on with key 100 plus the string, so string 2 sends key
                // 102. This has to run before the string is assigned below, and the event it fills
                // is thrown away.
                KQInstrumentEvent scratch;
                handleNoteOnKey (scratch, UiMidiMessage::fromBytes ((std::uint8_t) (0x90 | message.channel),
                                                                    (std::uint8_t) (100 + s), 80,
                                                                    message.samplePosition, message.source));
                break;
            }

    const int c = capo();
    const int note = key + c;
    out.note = note;
    out.key = note;
    out.velocity = message.data2;
    stampNoteOn (note, now());

    if (playModeState == modeHarmonics)
    {
        // The table is indexed by the played key without the capo; the capo is added to the sample
        // fret and the pitch offset instead. With capo 0, key 42 has transpose 2, so note becomes
        // 40 with offset 2. Only an untransposed harmonic is marked as a string note.
        const auto h = harmonicPositionForIndex (key - 40);
        if (h.string >= 0)
        {
            out.string = out.voiceString = h.string;
            out.fret = h.fret;
            out.voiceFret = h.fret + c;
            out.pitchOffset = h.transpose + c;
            out.note = note - out.pitchOffset;
            out.stringNote = h.transpose == 0;
            out.harmonicNote = true;
            chooseArticulation (out, h.string);
            commitHarmonic (out);
            out.type = KQEventType::noteOn;
        }
        notifyEditor (EditorUpdateCode::stringPlayStatesChanged);
        return;
    }

    if (note <= openStrings[3] + 22)
    {
        if (inLatchMode())
            latchNote (out);
        else
            assignString (out);
        notifyEditor (EditorUpdateCode::stringPlayStatesChanged);
    }
}

// Finds a string and fret for a pitch and commits the note. Without a forced string, the hand
// window first moves by as many frets as the note lies outside it. A forced string holds for one
// note only and is cleared even when the note does not fit on it. On false nothing was committed
// and the type is left as it was.
bool ZUNLocalCtrlModule::assignString (KQInstrumentEvent& e) noexcept
{
    if (forcedString < 0)
    {
        if (e.note < lowestPlayable)
            setRangeOffset (e.note - lowestPlayable + rangeOffset);
        else if (e.note > highestPlayable)
            setRangeOffset (e.note - highestPlayable + rangeOffset);

        // Takes the highest string whose first fret in the window is not above the note. If the
        // open strings were 28, 33, 38 and 43 with offset 5, note 45 would fail on string 3 (48)
        // and land on string 2 (43) at fret 7.
        int s = 3;
        while (s >= 0 && openStrings[(size_t) s] + rangeOffset > e.note)
            --s;
        if (s < 0)
            return false;

        e.string = s;
        e.fret = e.note - openStrings[(size_t) s];
        chooseArticulation (e, s);
        commitNote (e);
    }
    else
    {
        const int f = forcedString;
        const int open = openStrings[(size_t) f];
        if (e.note < open + capo() || e.note > open + 22)
        {
            forcedString = -1;
            return false;
        }

        e.string = f;
        e.fret = e.note - open;
        if (followHand)
        {
            if (e.fret < rangeOffset)
                setRangeOffset (e.fret);
            else if (e.fret >= windowTop)
                setRangeOffset (rangeOffset + (e.fret - windowTop) + (f == 3 ? 1 : 0));
        }
        chooseArticulation (e, f);
        commitNote (e);
        forcedString = -1;
    }

    rangeOffsetCopy = rangeOffset;
    e.type = KQEventType::noteOn;
    return true;
}

// The note is added to its string's list after startNoteWithLegato, which may change its sample
// fret, pitch offset and articulation. The list needs that final form for noteOff to find and
// resume the note.
void ZUNLocalCtrlModule::commitNote (KQInstrumentEvent& e) noexcept
{
    startNoteWithLegato (e);
    if (e.string >= 0 && e.string < 4)
        addDroppingOldest (stringNotes[(size_t) e.string], e);
}

// An articulation already chosen is kept for keys up to 77. In a latch mode the mode to return to
// decides the sound, since the latch modes name no articulation here.
void ZUNLocalCtrlModule::chooseArticulation (KQInstrumentEvent& e, int s) noexcept
{
    if (e.articulation != -1 && e.key <= 77)
        return;

    const int mode = inLatchMode() ? latchReturnMode : playModeState.load();
    switch (mode)
    {
        case modeHarmonics:
            e.articulation = harmonic (s);
            break;
        case modePalmMute:
            e.articulation = palmMute (s);
            // The pitch moves to key and note becomes 0, which marks a palm mute for timingKey and
            // makes applyStringTuning skip it. Code that turns the mute into another articulation
            // has to set note from key again.
            e.key = e.note;
            e.note = 0;
            break;
        case modeSlideIn:
            e.articulation = e.fret >= 2 ? slideIn (s) : sustain (s);
            break;
        default:
            e.articulation = sustain (s);
            break;
    }

    if (isSustain (e.articulation) && e.velocity >= 126)
        e.articulation = accent (s);

    if (e.keepRange || e.recomputeFlags != 0)
        e.holdA = e.holdB = ! isHoldExemptArticulation (e.articulation);
}

// Clears holdA for a note at or below the capo, or one on a higher string than a note already
// held; holdB stays. With the poly bender on, both flags depend on the articulation alone.
void ZUNLocalCtrlModule::markBendable (KQInstrumentEvent& e) noexcept
{
    e.holdA = e.holdB = ! isHoldExemptArticulation (e.articulation);
    if (paramOn (ParamId::polyBenderTog))
        return;

    if (e.fret <= capo())
        e.holdA = false;
    else
        for (const auto& h : heldNotes)
            if (e.string > h.string)
            {
                e.holdA = false;
                break;
            }
}

// Prepares a note against what is already sounding: tuning, sample alternation, legato, release of
// the note it replaces, then the extra sounds. It delivers the side sounds but not the note
// itself, which is left to the caller. The order matters, because the legato decision compares the
// sample frets chosen earlier.
void ZUNLocalCtrlModule::startNoteWithLegato (KQInstrumentEvent& e) noexcept
{
    markBendable (e);
    releaseRepeatNotes();
    const int tuner = tunerOf (e.string);
    applyStringTuning (e, tuner);

    const int playStyle = paramInt (ParamId::playMode); // 0 normal, 1 keyboard, 2 solo
    const bool holdPedal = paramOn (ParamId::holdPedalTog);
    const int s = e.string;

    if (lastReleased.note != -1
        && ((e.string == lastReleased.string && holdPedal && playStyle == 0) || playStyle == 2))
        sendNoteOff (lastReleased, KQEventType::groupedRelease);

    // Repeated notes alternate between neighbouring frets so that the same sample is not heard twice.
    if (paramOn (ParamId::cyclePlusTog) && e.fret > 0 && e.fret <= 22 && e.note > 0 && s >= 0 && s < 4)
    {
        // Each kind of articulation has its own four rows of counters, one per string, so
        // alternating plain notes does not disturb hammer-ons or accents.
        const int family = isSlideIn (e.articulation) ? 4
                         : isHammerOn (e.articulation) ? 8
                         : isPullOff (e.articulation) ? 12
                         : isAccent (e.articulation) ? 16 : 0;
        const int low = isSlideIn (e.articulation) ? 2 : 1;
        const int high = fret22 && ! isPullOff (e.articulation) ? 22 : 21;
        // Away from the ends there are three choices: with standard tuning, fret 5 plays samples
        // 5, 4, 6 and then 5 again. At the ends only one neighbour is usable, so fret 1 alternates
        // 1 and 2, and fret 22 alternates 22 and 21. The pitch offset makes up for the step, so
        // the sounding pitch stays the same.
        const int cycle = e.fret > low && e.fret < high ? 3 : 2;
        auto& counter = alternationCounters[(size_t) (family + s)][(size_t) e.fret];

        if (counter != 0)
        {
            if (e.fret >= high || (counter == 1 && cycle == 3))
            {
                e.voiceFret -= 1;
                e.pitchOffset += 1;
                e.note -= 1;
            }
            else
            {
                e.voiceFret += 1;
                e.pitchOffset -= 1;
                e.note += 1;
            }
        }
        counter = (counter + 1) % cycle;
    }

    if (e.voiceString >= 0 && e.voiceString < 4)
        KQControlTasks::cancel (instrument, stringDelays[(size_t) e.voiceString]);
    KQControlTasks::cancel (instrument, noiseDelay);

    // The note sounding on the same string (in solo mode: the one note held) gives way to this one.
    int k = -1;
    if (playStyle != 1)
    {
        if (playStyle == 2)
            k = heldNotes.isEmpty() ? -1 : 0;
        else
            for (int i = 0; i < heldNotes.size(); ++i)
                if (heldNotes[i].voiceString == e.voiceString)
                {
                    k = i;
                    break;
                }
    }

    // A copy is needed because the entry is removed from heldNotes below, while its fret, pitch
    // and buzz flag are still used.
    KQInstrumentEvent previous;
    const bool hasPrevious = k >= 0;
    if (hasPrevious)
        previous = heldNotes[k];

    bool legato = false;
    const int autoLegato = paramInt (ParamId::autoLegato);
    if (hasPrevious && previous.voiceFret != e.voiceFret && ! e.keepRange && playStyle == 0 && autoLegato != 0
        && ! isHammerOrPull (e.articulation) && e.slideFrets == 0)
    {
        // Value 2 slides from the previous note and other non-zero values hammer on or pull off. A
        // slide needs a fretted start, so after an open string the note is played normally.
        if (autoLegato == 2)
        {
            if (previous.voiceFret > 0)
            {
                if (isPalmMute (e.articulation))
                {
                    e.articulation = sustain (s);
                    e.note = e.key;
                }
                // The scratch and the ramp take the new note's velocity, so both calls must come
                // before the velocity is replaced by the previous one. Going from fret 5 to 7
                // gives interval 2 and moves the hand window by 2 as well.
                const int interval = e.voiceFret - previous.voiceFret;
                sendScratchWithRelease (e, interval);
                e.slideFrets = interval;
                updateSlideRamp (interval, e.velocity);
                e.velocity = previous.velocity;
                setRangeOffset (rangeOffset + interval);
                legato = true;
            }
        }
        else
        {
            if (isPalmMute (e.articulation))
                e.note = e.key;
            e.articulation = e.voiceFret > previous.voiceFret ? hammerOn (s) : pullOff (s);
            legato = true;
        }

        if (legato)
        {
            // Back to the sounding pitch on the string's own fret, then the sample for the legato's limit.
            e.note += e.pitchOffset;
            // The tuning limit depends on the legato, so the sample is chosen again from the
            // played fret, which also undoes the alternation. With tuner -2, fret 3 is sample fret
            // 1 as a plain note but, as a hammer-on, sample fret 2 with offset -1.
            e.pitchOffset = 0;
            applyStringTuning (e, tuner);
        }
    }

    if (hasPrevious && isHammerOrPull (e.articulation))
    {
        e.attackMs = 10.0f;
        instrument.updateActiveVoices (1, 25.0f, previous.note, 6, -1.0f);
        int started = 0;
        // If no start time is found for the previous note, its age counts as zero and the legato
        // note gets the highest level.
        double seconds = 0.0;
        if (getNoteOnTime (timingKey (previous), started))
            seconds = (double) (now() - started) / getSampleRate();
        e.legatoLevel = legatoLevelForSeconds (seconds);
    }

    if (hasPrevious)
    {
        // A slide only marks the old note as off, while hammer-ons, pull-offs and the hold pedal
        // use the grouped release. The old note's buzz ends with the same type, so the two stay
        // together.
        const int type = e.slideFrets != 0 ? KQEventType::noteOffMarkOnly
                       : (holdPedal || isHammerOrPull (e.articulation)) ? KQEventType::groupedRelease
                                                                        : KQEventType::noteOff;
        heldNotes.removeAt (k);
        sendNoteOff (previous, type);
        if (previous.buzzFollows)
        {
            auto buzzBody = previous;
            buzzBody.articulation = buzz (previous.string);
            buzzBody.stringNote = buzzBody.harmonicNote = false;
            sendNoteOff (buzzBody, type);
        }
    }

    // Fret noise belongs to a freshly fretted sustained note. A legato note, a slide or a repeat
    // of the last pitch goes without it.
    if (isSustain (e.articulation) && ! e.keepRange && e.fret > 0 && paramOn (ParamId::mFretDariv)
        && e.note != lastReleased.note && (! hasPrevious || e.note != previous.note) && ! legato && e.slideFrets == 0)
        sendSound (e, fretNoise (s));

    if (! isPalmMute (e.articulation) && e.velocity > 63)
    {
        // The setting is divided by ten as an integer: 30 lets the random digits 0 to 2 through,
        // three notes in ten, and 35 gives the same. Below 10 only the manual buzz is left.
        const bool buzzes = manualBuzz
                         || (paramOn (ParamId::mBuzzToggle)
                             && (int) (nextRandom() % 10u) < paramInt (ParamId::mBuzzFreq) / 10);
        if (buzzes)
        {
            sendSound (e, buzz (s));
            // Set so that whoever ends this note also ends its buzz, which was delivered as a
            // separate event.
            e.buzzFollows = true;
        }
    }

    e.stringNote = true;
    if (e.key < 77)
        lastNote = e;
    addHeld (e);
    auto shown = e;
    shown.type = KQEventType::noteOn;
    showNote (shown);
}

//==============================================================================
// Latch modes

void ZUNLocalCtrlModule::makeLatchedContinuation (KQInstrumentEvent& e, const KQInstrumentEvent& from, int shift) noexcept
{
    const int s = from.string;
    e.string = s;
    e.fret = from.fret + shift;
    e.note = openStrings[(size_t) s] + e.fret;
    e.pitchOffset = 0;
    e.voiceString = s;
    e.voiceFret = e.fret;
    e.slideFrets = 0;
    e.buzzFollows = false;
    e.attackMs = -1.0f;
    e.legatoLevel = -1.0f;

    if (playModeState == modeHammerLatch)
    {
        e.articulation = shift > 0 ? hammerOn (s) : pullOff (s);
        return;
    }

    sendScratchWithRelease (e, shift);
    const int a = from.articulation;
    if (isHammerOrPull (a) || isAccent (a))
        e.articulation = a;
    else if (isPalmMute (a))
    {
        e.articulation = a;
        e.key = e.note;
        e.note = 0;
    }
    else
        e.articulation = sustain (s);
    e.slideFrets = shift;
    updateSlideRamp (shift, e.velocity);
}

// Either collects notes into a latched shape or moves the existing shape. Notes are collected
// while the latch is active, or when a string is forced and nothing is latched. With no latch and
// no shape, the note simply plays.
void ZUNLocalCtrlModule::latchNote (KQInstrumentEvent& e) noexcept
{
    if (latchActive || (forcedString >= 0 && latchedNotes.isEmpty()))
    {
        const bool first = latchedNotes.isEmpty();
        if (! assignString (e))
            return;

        // In the slide latch a note at or below the capo still sounds but is not latched, so an
        // open string does not become part of the moving shape.
        if (! (playModeState == modeSlideLatch && e.fret <= capo()))
        {
            addDroppingOldest (latchedNotes, e);
            recomputeLatchSpan();
        }
        // Only the first latched note starts the 45 ms task, so further notes of the same shape do
        // not push it back.
        if (first && ! latchedNotes.isEmpty() && latchActive)
            KQControlTasks::scheduleAfterSamples (instrument, latchToggle, msToSamples (45.0));
        return;
    }

    if (latchedNotes.isEmpty())
    {
        assignString (e);
        return;
    }

    int shift = 0;
    bool byForcedString = false;
    if (forcedString >= 0)
    {
        // With a forced string, the move is measured from the note latched on that string instead
        // of from the edges of the shape.
        for (const auto& l : latchedNotes)
            if (l.string == forcedString)
            {
                shift = e.note - (openStrings[(size_t) forcedString] + l.fret);
                byForcedString = true;
                break;
            }
        forcedString = -1;
    }
    if (! byForcedString)
    {
        // A note outside the latched span moves the nearest edge onto it. With pitches 40 to 47
        // latched, note 49 gives shift 2 and note 38 gives -2, while note 44 gives 0 and moves
        // nothing.
        if (e.note > latchMaxNote)
            shift = e.note - latchMaxNote;
        else if (e.note < latchMinNote)
            shift = e.note - latchMinNote;
    }

    // The shape moves as a whole or not at all: a shift that would take one of its frets below 0
    // or above 22 is ignored.
    if (shift != 0 && latchMinFret + shift >= 0 && latchMaxFret + shift <= 22)
        moveLatchedShape (e, shift);
}

// Plays every latched note again at its new fret with the trigger's velocity. These events are
// delivered here, since one key starts several notes and the caller's event can carry only one.
void ZUNLocalCtrlModule::moveLatchedShape (const KQInstrumentEvent& trigger, int shift) noexcept
{
    for (int i = 0; i < latchedNotes.size(); ++i)
    {
        const auto from = latchedNotes[i];
        auto e = from;
        e.velocity = trigger.velocity;
        e.voiceVelocity = e.outVelocity = -1;
        // Releasing the key that moved the shape lets the latched notes fall back (in the hammer-on latch).
        e.key = trigger.key;
        makeLatchedContinuation (e, from, shift);
        e.type = KQEventType::noteOn;
        startNoteWithLegato (e);
        e.type = KQEventType::noteOn;
        e.ready = true;
        deliver (e);
        if (e.string >= 0 && e.string < 4)
            addDroppingOldest (stringNotes[(size_t) e.string], e);
        // The final event replaces the old one, so the next move starts from the frets reached
        // now.
        latchedNotes[i] = e;
    }

    if (followHand)
        setRangeOffset (rangeOffset + shift);
    recomputeLatchSpan();
}

//==============================================================================
// Harmonics and notes from the players

void ZUNLocalCtrlModule::commitHarmonic (KQInstrumentEvent& e) noexcept
{
    markBendable (e);
    releaseRepeatNotes();

    for (int i = 0; i < harmonicNotes.size(); ++i)
    {
        const auto& h = harmonicNotes[i];
        if (h.voiceString == e.voiceString && h.voiceFret == e.voiceFret && h.pitchOffset == e.pitchOffset)
        {
            // h refers into the list, so the note has to be copied before removeAt.
            const auto old = h;
            harmonicNotes.removeAt (i);
            sendNoteOff (old, KQEventType::groupedRelease);
            break;
        }
    }

    lastNote = e;
    if (harmonicNotes.isFull())
    {
        const auto oldest = harmonicNotes[0];
        harmonicNotes.removeAt (0);
        sendNoteOff (oldest, KQEventType::noteOff);
    }
    harmonicNotes.add (e);

    auto shown = e;
    shown.type = KQEventType::noteOn;
    if (shown.stringNote || shown.harmonicNote)
        showNote (shown);
}

// Starts a note whose string and fret are already given, counted from the capo. The fret is raised
// by the capo before the remaining checks, so the event may be changed even when the result is
// false.
bool ZUNLocalCtrlModule::placeExternalNote (KQInstrumentEvent& e) noexcept
{
    if (e.string < 0 || e.string > 3 || e.fret < -2 || e.fret > 48)
        return false;

    const int c = capo();
    const int s = e.string;
    e.fret += c;

    if (playModeState == modeHarmonics)
    {
        int sampleString = -1, sampleFret = -1;
        // The harmonic tables know frets without the capo, so it is taken off for the lookup and
        // put into the pitch offset instead.
        if (! externalHarmonicSample (s, e.fret - c, sampleString, sampleFret))
            return false;

        e.voiceString = sampleString;
        e.voiceFret = sampleFret;
        e.pitchOffset += c;
        e.note = getNaturalHarmonicNote (sampleString, sampleFret) - 12;
        e.stringNote = true;
        chooseArticulation (e, sampleString);
        commitHarmonic (e);
        e.type = KQEventType::noteOn;
        return true;
    }

    e.pitchOffset = 0;

    if (inLatchMode())
    {
        for (const auto& h : heldNotes)
            if (h.string == s && h.fret != e.fret)
            {
                // startNoteWithLegato changes heldNotes, so the source is copied first and the
                // loop ends with the return instead of going on over a changed list.
                const auto from = h;
                makeLatchedContinuation (e, from, e.fret - from.fret);
                handFollowsFret (e.fret);
                e.note = openStrings[(size_t) s] + e.fret;
                if (isPalmMute (e.articulation))
                {
                    e.key = e.note;
                    e.note = 0;
                }
                startNoteWithLegato (e);
                e.type = KQEventType::noteOn;
                return true;
            }
    }

    // The limit applies to the fret including the capo: with capo 2, fret 20 becomes 22 and needs
    // fret22 to be set.
    if (e.fret > 21 && ! (e.fret == 22 && fret22))
        return false;

    if (! e.keepRange)
        handFollowsFret (e.fret);

    e.note = openStrings[(size_t) s] + e.fret;
    chooseArticulation (e, s);
    startNoteWithLegato (e);
    e.type = KQEventType::noteOn;
    return true;
}

// Ends a note already taken off heldNotes. A slide-out released as the only held note gets a
// closing noise; its velocity is lowered to the release velocity unless that is automatic or zero.
// A note of 90 released with 40 sounds the noise at 40.
void ZUNLocalCtrlModule::releaseMatchedHeld (const KQInstrumentEvent& n, bool grouped, bool onlyHeld, int offVelocity) noexcept
{
    releaseHeldNote (n, grouped, false);

    if (isSlideOut (n.articulation) && onlyHeld)
    {
        int v = n.velocity;
        if (! paramOn (ParamId::autoOffVelocity) && offVelocity >= 1)
            v = std::min (v, offVelocity);
        auto noise = n;
        noise.velocity = v;
        noise.voiceVelocity = noise.outVelocity = -1;
        sendSound (noise, kStringReleaseNoise);
    }
}

// Looks for the note by string and fret, with the capo added as placeExternalNote stored it.
// Harmonics are searched first, and only the first match is released.
void ZUNLocalCtrlModule::releaseExternalNote (const KQInstrumentEvent& event, bool grouped) noexcept
{
    const int fret = event.fret + capo();

    for (int i = 0; i < harmonicNotes.size(); ++i)
        if (harmonicNotes[i].string == event.string && harmonicNotes[i].fret == fret)
        {
            const auto h = harmonicNotes[i];
            harmonicNotes.removeAt (i);
            sendNoteOff (h, grouped ? KQEventType::groupedRelease : KQEventType::noteOff);
            return;
        }

    for (int i = 0; i < heldNotes.size(); ++i)
        if (heldNotes[i].string == event.string && heldNotes[i].fret == fret)
        {
            const auto n = heldNotes[i];
            // Counted before the removal, because the closing noise depends on this having been
            // the only held note.
            const bool only = heldNotes.size() == 1;
            heldNotes.removeAt (i);
            releaseMatchedHeld (n, grouped, only, event.velocity);

            if (heldNotes.isEmpty())
                restoreMode();

            // keepRange on either event suppresses the release noises. The string noise also waits
            // until no held note or harmonic is left.
            if (! n.keepRange && ! event.keepRange)
            {
                scheduleFingerNoise (n);
                if (heldNotes.isEmpty() && harmonicNotes.isEmpty())
                    scheduleStringNoise (n);
            }
            return;
        }
}

void ZUNLocalCtrlModule::releaseHeldNote (const KQInstrumentEvent& body, bool grouped, bool slideOff) noexcept
{
    if (slideOff)
    {
        // The ramp must be in place before the event that uses it goes out. Four semitones down at
        // velocity 25 take about 0.47 s.
        updateSlideRamp (-4, 25);
        auto slide = body;
        slide.slideFrets = -4;
        sendNoteOff (slide, KQEventType::noteOffMarkOnly);
    }

    sendNoteOff (body, grouped ? KQEventType::groupedRelease : KQEventType::noteOff);
    // Remembered so that the next note can still end this one with a grouped release, in solo mode
    // or on the same string with the hold pedal.
    lastReleased = body;

    if (isSustain (body.articulation) && body.fret > 0 && paramOn (ParamId::mFretDariv))
        sendSound (body, fretNoise (body.string));

    if (body.buzzFollows)
    {
        auto buzzBody = body;
        buzzBody.articulation = buzz (body.string);
        buzzBody.stringNote = buzzBody.harmonicNote = false;
        sendNoteOff (buzzBody, grouped ? KQEventType::groupedRelease : KQEventType::noteOff);
    }
}

//==============================================================================
// Releases of raw notes

void ZUNLocalCtrlModule::noteOff (const UiMidiMessage& message) noexcept
{
    const int p = message.data1 + capo();
    const int offVelocity = message.data2;
    stampNoteOff (p, now());

    for (int i = 0; i < harmonicNotes.size(); ++i)
        if (soundingPitch (harmonicNotes[i]) == p)
        {
            const auto h = harmonicNotes[i];
            harmonicNotes.removeAt (i);
            sendNoteOff (h, KQEventType::noteOff);
            notifyEditor (EditorUpdateCode::stringPlayStatesChanged);
            return;
        }

    if (pendingRelease.note != -1 && soundingPitch (pendingRelease) == p)
    {
        sendNoteOff (pendingRelease, KQEventType::noteOff);
        pendingRelease.reset();
        notifyEditor (EditorUpdateCode::stringPlayStatesChanged);
        return;
    }

    const bool byChannel = midiGuitarMode() && ! (riffer != nullptr && riffer->isPlaying());
    bool matched = false;
    KQInstrumentEvent reference;

    // The index advances only when nothing was removed, because removeAt moves the next note into
    // the current place. All matches are taken, since one key may have moved several latched notes
    // that share its key.
    for (int i = 0; i < heldNotes.size();)
    {
        const auto n = heldNotes[i];
        const bool pitchMatch = timingKey (n) == p && (! byChannel || stringChannel (n.string) == (int) message.channel);
        if (pitchMatch || n.key == p)
        {
            const bool only = heldNotes.size() == 1;
            heldNotes.removeAt (i);
            releaseMatchedHeld (n, false, only, offVelocity);
            matched = true;
            reference = n;
            continue;
        }
        ++i;
    }

    const bool holdPedal = paramOn (ParamId::holdPedalTog);
    for (int s = 0; s < 4; ++s)
    {
        auto& list = stringNotes[(size_t) s];
        for (int i = 0; i < list.size(); ++i)
        {
            if (timingKey (list[i]) != p && list[i].key != p)
                continue;

            const auto removed = list[i];
            // Position and size are read before the removal. A list with at least two notes still
            // has one afterwards, which makes list.back() valid below.
            const bool newest = i == list.size() - 1;
            const bool several = list.size() >= 2;
            list.removeAt (i);
            matched = true;
            reference = removed;

            if (newest && several && playModeState == modeHammerLatch && ! latchActive)
            {
                // The finger lifts: the note below sounds again, a hammer-on turning into a pull-off.
                auto back = list.back();
                // With frets 5 and 7 down on a string, lifting 7 leaves 5, which is lower and
                // sounds as a pull-off. The articulation is set before applyStringTuning because
                // the tuning limit depends on it.
                back.articulation = back.fret < removed.fret ? pullOff (s) : hammerOn (s);
                // The stored note may carry a shift from tuning or alternation, so the pitch is
                // worked out again from the fret and the offset starts at 0.
                back.note = openStrings[(size_t) s] + back.fret;
                back.pitchOffset = 0;
                back.slideFrets = 0;
                back.buzzFollows = false;
                back.attackMs = -1.0f;
                back.legatoLevel = -1.0f;
                markBendable (back);
                applyStringTuning (back, tunerOf (s));
                back.stringNote = true;
                back.type = KQEventType::noteOn;
                back.ready = true;
                deliver (back);
                // The resumed note replaces its older form in the string list and in the latched
                // shape, and joins heldNotes, so a later release finds what is really sounding.
                list.back() = back;
                lastNote = back;
                bool replaced = false;
                for (auto& l : latchedNotes)
                    if (l.string == s)
                    {
                        l = back;
                        replaced = true;
                        break;
                    }
                if (! replaced)
                    addDroppingOldest (latchedNotes, back);
                addHeld (back);
                showNote (back);
                if (followHand)
                    handFollowsFret (back.fret);
            }
            else if (list.isEmpty() && ! holdPedal && removed.fret > capo() && ! isPalmMute (removed.articulation)
                     && ! isSlideOut (removed.articulation))
            {
                scheduleFingerNoise (removed);
            }
            break;
        }
    }

    if (matched)
    {
        bool allEmpty = true;
        for (const auto& list : stringNotes)
            allEmpty = allEmpty && list.isEmpty();

        // Only when the last string list has emptied does the mode return. The string noise takes
        // its string and velocity from the last note removed from those lists.
        if (allEmpty)
        {
            restoreMode();
            if (paramOn (ParamId::mFretDariv) && ! holdPedal && ! isPalmMute (reference.articulation))
                scheduleStringNoise (reference);
        }
    }

    for (int i = 0; i < latchedNotes.size();)
    {
        if (timingKey (latchedNotes[i]) == p || latchedNotes[i].key == p)
            latchedNotes.removeAt (i);
        else
            ++i;
    }
    // The span was built from the notes just removed, so it has to be rebuilt before the next
    // latched note is measured against it.
    recomputeLatchSpan();
    notifyEditor (EditorUpdateCode::stringPlayStatesChanged);
}
