#!/usr/bin/env python3
"""Writes the example MIDI files in examples/ (our own bass lines), deterministically.

walking.mid        two choruses of a walking line, detached quarter notes.
articulations.mid  hammer-ons, pull-offs, legato slides and slide-outs, all made by the instrument from how
                   the notes overlap and from two of its keys (see `articulations_line`).
keyswitch.mid      sustain, accents, palm mute, slide-ins and natural harmonics, chosen by the play-mode keys
                   just before the notes they affect (see `keyswitch_line`).
dense.mid          sixteenth-note arpeggios with double stops, four-string chords and hammer-ons under the hold
                   pedal: as many sounding voices and streamed samples as a bass line can ask for.

Every file holds one track of tempo and metre and one of notes (channel 1). The instrument plays keys 40 to 77
as notes of the line (40 is its low E); the keys below and above it switch modes or play effect sounds.

How the instrument plays a note (engine/ZUNLocalCtrlModule.cpp, engine/StringAssignment.cpp), which the lines
below rely on and `Hand` models so that the script refuses a line that would not play as written:
- The hand covers five frets, from `offset` to `offset` + 4, on the strings E A D G (open keys 40 45 50 55).
  A note below or above what the hand reaches moves the hand just far enough (offset 0 to 18); the note then
  takes the highest string whose first fret in the hand is at or below it.
- A note that starts while the previous note on its string is still held, at another fret, is a legato:
  with "Auto Legato" 1 (the default) a hammer-on when it goes up and a pull-off when it goes down; with 2 a
  slide, but only from a fretted note (from an open string it is plucked), and the hand then moves on by the
  slide's frets. Key 99 sets "Auto Legato": velocity 64 and above 2 (slides), below 64 1 (hammer-on/pull-off).
- Play-mode keys: 24 sustain, 25 natural harmonics (keys 40 to 74, each an octave above the note the key plays
  in the other modes), 26 palm mute, 27 slide-in (the next notes from the second fret up slide into their
  fret; the mode ends when every note is released, and it moves a hand below the second fret up to it).
  Key 27 pressed while a note from the third fret up is held slides that note out instead.
  Palm mute plays each string's muted open note, whatever the fret.
- A sustained note of velocity 126 or 127 plays the accented sample.
- CC 64 is bound to the hold pedal: released notes ring on until the pedal lifts, except that a new note on a
  string ends the one ringing on it.
"""
import os
import struct
import sys

TPQ = 480

LOWEST_KEY, HIGHEST_KEY = 40, 77
OPEN_STRINGS = (40, 45, 50, 55)
STRING_NAMES = "EADG"
SUSTAIN, HARMONICS, PALM_MUTE, SLIDE = 24, 25, 26, 27
AUTO_LEGATO = 99
SLIDES_ON, SLIDES_OFF = 100, 30          # key 99 velocities
HOLD_PEDAL = 64

KEY_LEAD = 48        # a switch starts this many ticks before the note it affects...
KEY_TICKS = 24       # ...and lasts this long (well under 50 ms at these tempi), ending before the note
LEGATO_OVERLAP = 40  # ticks a note is held into the next one to make a legato
DETACHED = 0.85      # a plucked note sounds this part of its value


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)


def track(events):
    """events: list of (tick, bytes). Returns an MTrk chunk."""
    events = sorted(events, key=lambda e: (e[0], e[1][0] & 0xF0 != 0x80))
    data, last = b"", 0
    for tick, msg in events:
        data += vlq(tick - last) + msg
        last = tick
    data += vlq(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + data


def smf(tempo_bpm, notes, controls=()):
    """notes: list of (start_tick, length_ticks, note, velocity); controls: (tick, controller, value)."""
    tempo = int(60_000_000 / tempo_bpm)
    meta = [(0, b"\xff\x51\x03" + tempo.to_bytes(3, "big")), (0, b"\xff\x58\x04\x04\x02\x18\x08")]
    ev = []
    for start, length, note, vel in notes:
        ev.append((start, bytes([0x90, note, vel])))
        ev.append((start + length, bytes([0x80, note, 64])))
    for tick, controller, value in controls:
        ev.append((tick, bytes([0xB0, controller, value])))
    header = b"MThd" + struct.pack(">IHHH", 6, 1, 2, TPQ)
    return header + track(meta) + track(ev)


def walking_line():
    # Two choruses of a ii-V-I walk in F, quarter notes, slightly detached.
    bars = [
        [43, 47, 50, 52], [48, 47, 45, 43], [41, 45, 48, 50], [53, 52, 50, 48],
        [46, 50, 53, 55], [45, 48, 50, 52], [43, 45, 47, 48], [41, 43, 45, 40],
    ]
    notes, t = [], 0
    for bar in bars:
        for n in bar:
            notes.append((t, int(TPQ * 0.85), n, 96))
            t += TPQ
    return notes


class Hand:
    """Where the instrument puts each note: its hand position and the string and fret it picks."""

    def __init__(self):
        self.offset = 0

    def move_to(self, offset):
        self.offset = max(0, min(18, offset))

    def place(self, key):
        lowest = OPEN_STRINGS[0] + self.offset
        highest = OPEN_STRINGS[3] + self.offset + 4
        if key < lowest:
            self.move_to(self.offset + key - lowest)
        elif key > highest:
            self.move_to(self.offset + key - highest)
        string = max(s for s in range(4) if OPEN_STRINGS[s] + self.offset <= key)
        return string, key - OPEN_STRINGS[string]


def fretted(string, fret):
    return STRING_NAMES[string] + str(fret)


class Line:
    """One melodic line played in time, one note after the other, with what the instrument makes of it.

    play() plucks a note, or with legato=True holds the previous one into it; switch() presses a play-mode or
    legato key just before the next note (the note before is released first, so a switch never meets a held
    note it was not meant for); slide_out() presses the slide key while the last note is still held."""

    def __init__(self, start, velocity=96):
        self.now = start
        self.velocity = velocity
        self.notes, self.switches = [], []
        self.last = None              # [start, value, key, velocity, string, fret], length not yet known
        self.hand = Hand()
        self.mode = SUSTAIN
        self.slides = False
        self.counts = {}

    def _count(self, what):
        self.counts[what] = self.counts.get(what, 0) + 1

    def _release_last(self, end_before=None, legato=False):
        if self.last is None:
            return
        start, value, key, vel, _, _ = self.last
        length = self.now - start + LEGATO_OVERLAP if legato else int(value * DETACHED)
        if end_before is not None:
            length = min(length, end_before - 12 - start)
        assert length > 0
        self.notes.append((start, length, key, vel))
        self.last = None

    def play(self, beats, key, legato=False, velocity=None):
        assert LOWEST_KEY <= key <= HIGHEST_KEY, key
        vel = velocity or self.velocity
        previous = self.last
        self._release_last(legato=legato)
        if self.mode == HARMONICS:
            assert key <= 74 and not legato, "a natural harmonic is placed by its key alone"
            string, fret = -1, -1
            self._count("harmonics")
        else:
            string, fret = self.hand.place(key)
            if legato:
                assert self.mode == SUSTAIN, "legato only from sustained notes"
                assert previous is not None and previous[4] == string and previous[5] != fret, \
                    "a legato needs the note before on its string at another fret: %s then %s" % (
                        previous and fretted(previous[4], previous[5]), fretted(string, fret))
                if self.slides:
                    assert previous[5] > 0, "a slide starts from a fretted note"
                    self.hand.move_to(self.hand.offset + fret - previous[5])
                    self._count("slides")
                else:
                    self._count("hammer-ons" if fret > previous[5] else "pull-offs")
            elif self.mode == SLIDE:
                assert fret >= 2, "a slide-in needs a fret to slide into"
                self._count("slide-ins")
                self.mode = SUSTAIN       # the mode ends with this note's release, before the next note
            elif self.mode == PALM_MUTE:
                # The mode plays the string's muted sample without a pitch of its own (sample note 0), which
                # sounds the open string whatever the fret: palm-muted notes here are open strings.
                assert fret == 0, "a palm-muted note sounds its open string"
                self._count("palm mutes")
            elif vel >= 126:
                self._count("accents")
        self.last = [self.now, int(beats * TPQ), key, vel, string, fret]
        self.now += int(beats * TPQ)

    def switch(self, key, velocity=100):
        at = self.now - KEY_LEAD
        self._release_last(end_before=at)
        self.switches.append((at, KEY_TICKS, key, velocity))
        if key == AUTO_LEGATO:
            self.slides = velocity >= 64
        else:
            self.mode = key
            if key == SLIDE and self.hand.offset < 2:
                self.hand.move_to(2)

    def slide_out(self, beats_in, velocity=90):
        start, value, _, _, _, fret = self.last
        at = start + int(beats_in * TPQ)
        assert fret >= 3 and at + KEY_TICKS < start + int(value * DETACHED), "only a held note from fret 3 slides out"
        self.switches.append((at, KEY_TICKS, SLIDE, velocity))
        self._count("slide-outs")

    def finish(self):
        self._release_last()
        return self.notes + self.switches


def articulations_line():
    """D minor at 96 bpm, 12 bars after a beat of count-in.

    Bars 1-4, hammer-ons and pull-offs: each tied note (legato=True) starts while the note before it on the
    same string is still held (40 ticks of overlap), so with "Auto Legato" 1 the instrument plays it as a
    hammer-on (higher fret) or a pull-off (lower fret) instead of plucking it.
    Bars 5-8, legato slides: key 99 at velocity 100 sets "Auto Legato" 2, and the same overlaps now slide
    from fret to fret (only from fretted notes; the hand follows each slide up the neck). Key 99 at velocity 30
    sets it back to 1.
    Bars 9-12, hammer-ons again, and slide-outs: key 27 pressed while a note from the third fret up is held
    makes that note slide out of its fret and away."""
    line = Line(TPQ)
    line.switch(AUTO_LEGATO, SLIDES_OFF)
    # 1: D string up and back, then the A string
    line.play(.5, 50); line.play(.5, 52, True); line.play(.5, 53, True); line.play(.5, 52, True)
    line.play(1, 45); line.play(.5, 48); line.play(.5, 47, True)
    # 2
    line.play(.5, 45); line.play(.5, 47, True); line.play(.5, 48, True); line.play(.5, 47, True)
    line.play(.5, 45, True); line.play(.5, 52); line.play(.5, 53, True); line.play(.5, 55)
    # 3: the G string from its open note
    line.play(.5, 55); line.play(.5, 57, True); line.play(.5, 59, True); line.play(.5, 57, True)
    line.play(.5, 55, True); line.play(.5, 57, True); line.play(1, 59, True)
    # 4: the E string
    line.play(.5, 40); line.play(.5, 41, True); line.play(.5, 43, True); line.play(.5, 41, True)
    line.play(1, 40, True); line.play(.5, 45); line.play(.5, 48)

    line.switch(AUTO_LEGATO, SLIDES_ON)
    # 5: a fret up the D string, three up the G string; the hand follows each slide
    line.play(1, 52); line.play(1, 53, True); line.play(1, 57); line.play(1, 60, True)
    # 6: up and back down the G string
    line.play(1, 62); line.play(1, 64, True); line.play(1, 62, True); line.play(1, 60, True)
    # 7: down the D string into first position
    line.play(.5, 57); line.play(1.5, 55, True); line.play(1, 53); line.play(1, 52, True)
    # 8
    line.play(1, 57); line.play(1, 59, True); line.play(1, 57, True); line.play(.5, 45); line.play(.5, 48)

    line.switch(AUTO_LEGATO, SLIDES_OFF)
    # 9
    line.play(.5, 45); line.play(.5, 47, True); line.play(1, 48, True); line.play(2, 53)
    line.slide_out(1.25)
    # 10
    line.play(.5, 50); line.play(.5, 52, True); line.play(.5, 53, True); line.play(.5, 52, True)
    line.play(2, 58)
    line.slide_out(1.25)
    # 11
    line.play(1, 55); line.play(.5, 57, True); line.play(.5, 59, True); line.play(.5, 57, True)
    line.play(.5, 55, True); line.play(1, 57, True)
    # 12
    line.play(1, 45); line.play(.5, 47, True); line.play(.5, 48, True); line.play(2, 54)
    line.slide_out(1.5)
    return line


def keyswitch_line():
    """A minor at 96 bpm, 12 bars after a beat of count-in. Each play-mode key sounds 48 ticks before the
    first note it affects and ends before that note starts.

    Bars 1-2 sustain (key 24), the downbeats at velocity 127 for the accented sample; bars 3-4 palm mute
    (key 26) on open strings; bar 5 sustain again; bar 6 slide-ins (key 27 before each note: the mode lasts only until the
    note is released); bars 7-9 natural harmonics (key 25), on keys whose harmonic needs no transposition;
    bar 10 sustain, bar 11 palm mute, bar 12 sustain ending on a slide-in."""
    line = Line(TPQ)
    line.switch(SUSTAIN)
    # 1-2
    line.play(1, 45, velocity=127); line.play(1, 52); line.play(1, 50); line.play(.5, 48); line.play(.5, 47)
    line.play(1, 43, velocity=127); line.play(1, 50); line.play(1, 47); line.play(1, 40)
    line.switch(PALM_MUTE)
    # 3-4
    for key in (45, 45, 50, 45, 55, 45, 50, 45, 40, 40, 45, 40, 50, 45, 40, 45):
        line.play(.5, key)
    line.switch(SUSTAIN)
    # 5
    line.play(1, 41); line.play(1, 48); line.play(1, 53); line.play(.5, 52); line.play(.5, 50)
    # 6
    line.switch(SLIDE); line.play(1, 57)
    line.switch(SLIDE); line.play(1, 59)
    line.play(1, 52)
    line.switch(SLIDE); line.play(1, 54)
    line.switch(HARMONICS)
    # 7-9
    line.play(2, 64); line.play(2, 62)
    line.play(1, 59); line.play(1, 57); line.play(2, 52)
    line.play(2, 55); line.play(1, 57); line.play(1, 59)
    line.switch(SUSTAIN)
    # 10
    line.play(.5, 45, velocity=127); line.play(.5, 47); line.play(1, 48); line.play(1, 52); line.play(1, 55)
    line.switch(PALM_MUTE)
    # 11
    for key in (40, 40, 45, 40, 50, 40, 45, 40):
        line.play(.5, key)
    line.switch(SUSTAIN)
    # 12
    line.play(1, 50); line.play(1, 45)
    line.switch(SLIDE); line.play(2, 57)
    return line


# One voicing a bar, a note for each string (E, A, D, G), all inside the first five frets.
DENSE_CHORDS = [
    (41, 45, 50, 57),  # Dm
    (41, 46, 50, 58),  # Bb
    (41, 48, 53, 57),  # F
    (43, 48, 52, 55),  # C
    (41, 45, 50, 57),  # Dm
    (43, 46, 50, 55),  # Gm
    (40, 45, 52, 56),  # A (E A E G#)
    (41, 45, 50, 57),  # Dm
    (41, 46, 50, 58),  # Bb
    (43, 48, 52, 55),  # C
    (41, 48, 53, 57),  # F
    (40, 45, 52, 56),  # A
    (41, 45, 50, 57),  # Dm, held to the end
]

# (sixteenth, what, sixteenths held): what is a string, a tuple of strings struck together, or ("o", string),
# the string's neighbouring note (two frets up, or down when up would leave the string). A note held up to
# the next note on its string overlaps it slightly, so a different note there is a hammer-on or pull-off.
DENSE_ARPEGGIO_UP = [
    (0, (0, 2), 4), (2, 1, 3), (3, 3, 2), (5, ("o", 3), 1), (6, 3, 2), (7, 1, 2),
    (8, (0, 1, 2, 3), 2), (10, ("o", 2), 1), (11, 2, 2), (12, 3, 2), (13, 1, 2), (14, ("o", 3), 1), (15, 3, 1),
]
DENSE_ARPEGGIO_DOWN = [
    (0, (1, 3), 3), (1, 2, 2), (2, 0, 2), (3, ("o", 3), 1), (4, 3, 2), (5, 2, 2), (6, 1, 2), (7, 0, 1),
    (8, (0, 2), 3), (9, 1, 2), (10, 3, 1), (11, ("o", 2), 1), (12, 2, 1), (13, ("o", 2), 1), (14, 2, 1),
    (15, 1, 1),
]
DENSE_OVERLAP = 20


FIRST_POSITION_TOP = OPEN_STRINGS[3] + 4   # the highest key the hand reaches without moving from fret 0


def neighbour(key):
    string = max(s for s in range(4) if OPEN_STRINGS[s] <= key)
    top = OPEN_STRINGS[string + 1] - 1 if string < 3 else FIRST_POSITION_TOP
    return key + 2 if key + 2 <= top else key - 2


def dense_part():
    """104 bpm, 13 bars after a beat of count-in (30 s): sixteenths on every string, struck again before
    the last note on a string has ended, double stops and full chords, and the hold pedal down through each
    bar (lifted just before the next and pressed again after its first notes)."""
    sixteenth = TPQ // 4
    bar = 16 * sixteenth
    notes, controls = [], [(0, HOLD_PEDAL, 0)]
    for b, chord in enumerate(DENSE_CHORDS):
        at = TPQ + b * bar
        last_bar = b == len(DENSE_CHORDS) - 1
        pattern = [(0, (0, 1, 2, 3), 16)] if last_bar else DENSE_ARPEGGIO_UP if b % 2 == 0 else DENSE_ARPEGGIO_DOWN
        for pos, what, held in pattern:
            if isinstance(what, int):
                keys = [chord[what]]
            elif what[0] == "o":
                keys = [neighbour(chord[what[1]])]
            else:
                keys = [chord[s] for s in what]
            accent = pos in (0, 8)
            velocity = (112 if accent else 92 if pos % 2 == 0 else 80) + (b * 7 + pos * 5) % 9 - 4
            if last_bar:
                velocity = 110
            for key in keys:
                notes.append([at + pos * sixteenth, held * sixteenth + DENSE_OVERLAP, key, velocity])
        controls.append((at + 10, HOLD_PEDAL, 127))
        controls.append((at + bar - 30, HOLD_PEDAL, 0))

    # The hand never moves, so every key keeps its string.
    assert all(LOWEST_KEY <= n[2] <= FIRST_POSITION_TOP for n in notes)
    # A key struck again ends where it starts over (MIDI cannot hold one key twice).
    notes.sort()
    next_start = {}
    for n in reversed(notes):
        if n[2] in next_start:
            n[1] = min(n[1], next_start[n[2]] - n[0])
        next_start[n[2]] = n[0]
    return [tuple(n) for n in notes], controls


def legato_counts(notes):
    """Hammer-ons and pull-offs the instrument makes of overlapping notes (Auto Legato 1, first position)."""
    counts = {"hammer-ons": 0, "pull-offs": 0}
    held = {}
    for start, length, key, _ in sorted(notes):
        string, fret = Hand().place(key)
        before = held.get(string)
        if before is not None and before[0] > start and before[1] != fret:
            counts["hammer-ons" if fret > before[1] else "pull-offs"] += 1
        held[string] = (start + length, fret)
    return counts


def most_held(notes):
    edges = sorted([(s, 1) for s, _, _, _ in notes] + [(s + n, -1) for s, n, _, _ in notes])
    most = now = 0
    for _, step in edges:
        now += step
        most = max(most, now)
    return most


def summary(name, tempo, notes, switches, counts):
    end = max(s + n for s, n, _, _ in notes + switches)
    what = ", ".join("%d %s" % (v, k) for k, v in counts.items() if v)
    print("%s: %.1f s, %d notes, %d switches; %s" % (name, end * 60.0 / (tempo * TPQ), len(notes), len(switches), what))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "examples")
    os.makedirs(out, exist_ok=True)
    files = {"walking.mid": smf(120, walking_line())}

    for name, make in (("articulations.mid", articulations_line), ("keyswitch.mid", keyswitch_line)):
        line = make()
        events = line.finish()
        files[name] = smf(96, events)
        summary(name, 96, line.notes, line.switches, line.counts)

    notes, controls = dense_part()
    files["dense.mid"] = smf(104, notes, controls)
    counts = legato_counts(notes)
    counts["keys held at most at once (before the pedal)"] = most_held(notes)
    summary("dense.mid", 104, notes, [], counts)

    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
