#!/usr/bin/python3
"""Prints the demo's closing table: one row a render, with what a listener would ask of it.

usage: summary.py ROW [ROW ...]   where ROW is LABEL|WAV|MIDI|HOST_LOG|PITCH

LABEL names the row, WAV is the render, MIDI the file it played (its notes are counted), HOST_LOG what
zevhost printed for it (its "rendered:" line gives the speed; empty for a render made inside the plug-in) and
PITCH the line pitchcheck --summary printed. Length, peak and RMS are measured on the WAV itself, so every row
is measured alike.
"""
import re
import sys

import mido
import numpy as np
from scipy.io import wavfile


def wav_figures(path):
    rate, data = wavfile.read(path)
    # Integer samples come left-justified (24-bit ones as int32), 8-bit ones unsigned.
    if data.dtype.kind == "u":
        samples = (data.astype(np.float64) - 128.0) / 128.0
    elif data.dtype.kind == "i":
        samples = data.astype(np.float64) / float(2 ** (8 * data.dtype.itemsize - 1))
    else:
        samples = data.astype(np.float64)
    if samples.ndim == 1:
        samples = samples[:, None]
    length = samples.shape[0] / rate if rate else 0.0
    peak = float(np.abs(samples).max(initial=0.0))
    # RMS of each channel, then their power mean, as zevhost reports it.
    rms = float(np.sqrt(np.mean(np.mean(samples ** 2, axis=0)))) if samples.size else 0.0
    return length, peak, rms


def decibels(x):
    return "-inf" if x <= 0.0 else "%.1f" % (20.0 * np.log10(x))


def note_count(path):
    return sum(1 for m in mido.MidiFile(path) if m.type == "note_on" and m.velocity > 0)


def speed(log_path):
    if not log_path:
        return "-"
    with open(log_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"rendered: .*?, ([0-9.]+)x real time", line)
            if m:
                return "%.0fx" % float(m.group(1))
    return "?"


def main(argv):
    if not argv:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    rows = []
    for arg in argv:
        parts = arg.split("|")
        if len(parts) != 5:
            print("summary.py: a row is LABEL|WAV|MIDI|HOST_LOG|PITCH, not " + arg, file=sys.stderr)
            return 2
        label, wav, midi, log, pitch = parts
        length, peak, rms = wav_figures(wav)
        rows.append([label, str(note_count(midi)), "%.1f s" % length, decibels(peak), decibels(rms), speed(log),
                     pitch.strip()])

    head = ["file", "notes", "length", "peak dBFS", "RMS dBFS", "speed", "pitch (10 cents) and onset (10 ms)"]
    right = [False, True, True, True, True, True, False]
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]

    def line(cells):
        out = []
        for cell, width, r in zip(cells, widths, right):
            out.append(cell.rjust(width) if r else cell.ljust(width))
        return "  " + "  ".join(out).rstrip()

    print(line(head))
    for r in rows:
        print(line(r))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
