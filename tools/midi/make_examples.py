#!/usr/bin/env python3
"""Writes the example MIDI files in examples/ (our own bass lines), deterministically."""
import os
import struct
import sys

TPQ = 480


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


def smf(tempo_bpm, notes):
    """notes: list of (start_tick, length_ticks, note, velocity)."""
    tempo = int(60_000_000 / tempo_bpm)
    meta = [(0, b"\xff\x51\x03" + tempo.to_bytes(3, "big")), (0, b"\xff\x58\x04\x04\x02\x18\x08")]
    ev = []
    for start, length, note, vel in notes:
        ev.append((start, bytes([0x90, note, vel])))
        ev.append((start + length, bytes([0x80, note, 64])))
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


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "examples")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "walking.mid"), "wb") as f:
        f.write(smf(120, walking_line()))


if __name__ == "__main__":
    main()
