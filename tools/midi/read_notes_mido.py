#!/usr/bin/python3
"""Prints the notes of a standard MIDI file as read by mido: one line "pitch start length velocity" a note,
start and length in ticks, sorted by start then pitch. Used by the tests to check our MIDI export."""
import sys

import mido


def main(path):
    midi = mido.MidiFile(path)
    notes = []
    tempos = [m.tempo for t in midi.tracks for m in t if m.type == 'set_tempo']
    if tempos:
        print('bpm %.3f' % (60000000.0 / tempos[0]))
    for track in midi.tracks:
        tick = 0
        held = {}
        for message in track:
            tick += message.time
            if message.type == 'note_on' and message.velocity > 0:
                held.setdefault((message.channel, message.note), []).append((tick, message.velocity))
            elif message.type in ('note_off', 'note_on'):
                starts = held.get((message.channel, message.note))
                if starts:
                    start, velocity = starts.pop(0)
                    notes.append((start, message.note, tick - start, velocity))
    for start, pitch, length, velocity in sorted(notes):
        print(pitch, start, length, velocity)


if __name__ == '__main__':
    main(sys.argv[1])
