#!/usr/bin/python3
"""Measures the acoustic bass (General MIDI program 33) of Debian's freely licensed sound sets for what a
bassist hears, so the default library is built from the best of them.

usage: measure_sources.py [--work DIR] [--json FILE] [SOURCE ...]

A SOURCE is a SoundFont (.sf2, .sf3) or a Gravis patch (.pat). Without any, every set of the four Debian
packages that is installed is measured. Per set:

  recordings   distinct samples the preset plays over the bass's range (E1 to G4 sounding), the most
               at any one key (different recordings per velocity), its velocity ranges, and the farthest a
               note is stretched from its sample's root (semitones)
  attack       rise time of the pluck (10 % to 90 % of the peak, ms) and its brightness: energy above
               1 kHz in the first 40 ms against the steady part (dB; a plucked string is bright first)
  noise        hiss: energy above 5 kHz in the steady part against the whole (dB)
  tuning       spread of the steady pitch against equal temperament (cents, largest and RMS), and how
               far the first 300 ms wander from it
  decay        seconds from the attack peak until the note has fallen 30 dB while held (the longest
               measured is the hold, 5 s)
  levels       attack peaks at one velocity: largest step between neighbouring notes, whole range (dB),
               and whether louder velocities are louder on every note

SoundFonts are rendered note by note with fluidsynth (reverb and chorus off); patches are read directly
and played at each note from their nearest sample (no envelope), which is what a patch player does.
"""

import argparse
import json
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

RATE = 44100
KEYS = list(range(28, 68))           # E1 .. G4, the sounding range of a four-string upright bass
VELOCITIES = (40, 64, 96, 127)
HOLD = 5.0
GAP = 1.5
PROGRAM = 32

DEBIAN_SETS = [
    ("fluid-soundfont-gm", "/usr/share/sounds/sf2/FluidR3_GM.sf2"),
    ("musescore-general-soundfont", "/usr/share/sounds/sf3/MuseScore_General_Full.sf3"),
    ("musescore-general-soundfont", "/usr/share/sounds/sf3/MuseScore_General.sf3"),
    ("timgm6mb-soundfont", "/usr/share/sounds/sf2/TimGM6mb.sf2"),
    ("freepats", "/usr/share/midi/freepats/Tone_000/032_Acoustic_Bass.pat"),
]


# ---------------------------------------------------------------------------------------------------------
# SoundFont structure (RIFF 'sfbk', hydra in LIST 'pdta'), read for preset 0:PROGRAM

def riff_chunks(data, start, end):
    at = start
    while at + 8 <= end:
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        yield kind, at + 8, size
        at += 8 + size + (size & 1)


def sf_structure(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"sfbk":
        raise ValueError("not a SoundFont: " + path)
    hydra = {}
    for kind, at, size in riff_chunks(data, 12, len(data)):
        if kind == b"LIST" and data[at:at + 4] == b"pdta":
            for sub, sat, ssize in riff_chunks(data, at + 4, at + size):
                hydra[sub.decode()] = data[sat:sat + ssize]

    def records(name, fmt):
        step = struct.calcsize(fmt)
        blob = hydra[name]
        return [struct.unpack(fmt, blob[i:i + step]) for i in range(0, len(blob) - step + 1, step)]

    phdr = records("phdr", "<20sHHHIII")
    pbag, pgen = records("pbag", "<HH"), records("pgen", "<HH")
    inst, ibag, igen = records("inst", "<20sH"), records("ibag", "<HH"), records("igen", "<HH")
    shdr = records("shdr", "<20sIIIIIBbHH")

    def zones(bags, gens, first, last):
        out = []
        for b in range(first, last):
            g0, g1 = bags[b][0], bags[b + 1][0]
            out.append({op: amount for op, amount in gens[g0:g1]})
        return out

    def span(amount):
        return amount & 0xFF, amount >> 8

    preset = next((i for i, p in enumerate(phdr[:-1]) if p[1] == PROGRAM and p[2] == 0), None)
    if preset is None:
        raise ValueError("no preset 0:%d in %s" % (PROGRAM, path))
    regions = []
    for pz in zones(pbag, pgen, phdr[preset][3], phdr[preset + 1][3]):
        if 41 not in pz:
            continue
        pk, pv = span(pz.get(43, 0x7F00)), span(pz.get(44, 0x7F00))
        i = pz[41]
        for iz in zones(ibag, igen, inst[i][1], inst[i + 1][1]):
            if 53 not in iz:
                continue
            k, v = span(iz.get(43, 0x7F00)), span(iz.get(44, 0x7F00))
            s = shdr[iz[53]]
            root = iz.get(58, 0xFFFF)
            root = s[6] if root == 0xFFFF or root > 127 else root
            regions.append({"keys": (max(k[0], pk[0]), min(k[1], pk[1])), "vels": (max(v[0], pv[0]), min(v[1], pv[1])),
                            "sample": s[0].split(b"\0")[0].decode(errors="replace"), "root": root,
                            "frames": s[2] - s[1], "rate": s[5]})
    return regions


def recordings(regions):
    used, ranges, per_key, stretch = set(), 0, 0, 0
    for key in KEYS:
        here = [r for r in regions if r["keys"][0] <= key <= r["keys"][1]]
        used.update(r["sample"] for r in here)
        ranges = max(ranges, len({r["vels"] for r in here}))
        per_key = max(per_key, len({r["sample"] for r in here}))
        stretch = max([stretch] + [abs(key - r["root"]) for r in here])
    return {"samples": len(used), "recordings_per_key": per_key, "velocity_ranges": ranges,
            "largest_stretch_semitones": stretch}


# ---------------------------------------------------------------------------------------------------------
# Gravis patches: header, instrument, layer, then 96-byte sample headers each followed by its data

def read_patch(path):
    data = open(path, "rb").read()
    if not data.startswith(b"GF1PATCH"):
        raise ValueError("not a Gravis patch: " + path)
    at = 129 + 63
    count = data[at + 6]
    at += 47
    samples = []
    for _ in range(count):
        h = data[at:at + 96]
        length, loop_start, loop_end = struct.unpack("<III", h[8:20])
        rate = struct.unpack("<H", h[20:22])[0]
        low, high, root = (v / 1000.0 for v in struct.unpack("<III", h[22:34]))
        modes = h[55]
        at += 96
        raw = data[at:at + length]
        at += length
        if modes & 1:
            x = np.frombuffer(raw[:len(raw) // 2 * 2], dtype=np.uint16 if modes & 2 else np.int16).astype(np.float64)
            x = x - 32768.0 if modes & 2 else x
            x /= 32768.0
            loop_start //= 2
            loop_end //= 2
        else:
            x = np.frombuffer(raw, dtype=np.uint8 if modes & 2 else np.int8).astype(np.float64)
            x = x - 128.0 if modes & 2 else x
            x /= 128.0
        samples.append({"x": x, "rate": rate, "low": low, "high": high, "root": root,
                        "loop": (loop_start, loop_end) if modes & 4 else None})
    return samples


def hz(midi):
    return 440.0 * 2.0 ** ((midi - 69) / 12.0)


def play_patch(samples, key, velocity, seconds):
    """The patch's sample for this key, resampled to its pitch and looped, scaled by velocity squared."""
    f = hz(key)
    s = next((s for s in samples if s["low"] <= f <= s["high"]), min(samples, key=lambda s: abs(np.log(f / s["root"]))))
    step = f / s["root"] * s["rate"] / RATE
    n = int(seconds * RATE)
    pos = np.arange(n) * step
    x = s["x"]
    if s["loop"] and s["loop"][1] > s["loop"][0] + 2:
        a, b = s["loop"]
        over = pos >= b
        pos[over] = a + np.mod(pos[over] - a, b - a)
    else:
        pos = pos[pos < len(x) - 1]
    i = pos.astype(np.int64)
    frac = pos - i
    y = np.zeros(n)
    y[:len(i)] = x[i] * (1 - frac) + x[np.minimum(i + 1, len(x) - 1)] * frac
    return y * (velocity / 127.0) ** 2


# ---------------------------------------------------------------------------------------------------------
# Rendering SoundFonts with fluidsynth

def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def write_midi(path, notes):
    """notes: (key, velocity, start seconds); 120 bpm, 480 ticks per quarter (960 ticks per second)."""
    events = [(0, bytes([0xC0, PROGRAM])), (0, bytes([0xB0, 7, 127])), (0, bytes([0xB0, 11, 127])),
              (0, bytes([0xB0, 91, 0])), (0, bytes([0xB0, 93, 0]))]
    for key, vel, start in notes:
        events.append((round(start * 960), bytes([0x90, key, vel])))
        events.append((round((start + HOLD) * 960), bytes([0x80, key, 0])))
    events.sort(key=lambda e: e[0])
    track, last = bytearray(), 0
    for t, msg in events:
        track += vlq(t - last) + msg
        last = t
    track += vlq(round(GAP * 960)) + b"\xFF\x2F\x00"
    head = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480)
    with open(path, "wb") as f:
        f.write(head + b"MTrk" + struct.pack(">I", len(track)) + bytes(track))


def read_wav_mono(path):
    data = open(path, "rb").read()
    at, channels, bits = 12, 2, 16
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if kind == b"fmt ":
            channels, bits = struct.unpack("<H", data[at + 10:at + 12])[0], struct.unpack("<H", data[at + 22:at + 24])[0]
        elif kind == b"data":
            x = np.frombuffer(data[at + 8:at + 8 + size], dtype=np.int16).astype(np.float64) / 32768.0
            return x.reshape(-1, channels).mean(axis=1)
        at += 8 + size + (size & 1)
    raise ValueError("no data in " + path)


def render_soundfont(path, work, velocity):
    notes, step = [], HOLD + GAP
    for i, key in enumerate(KEYS):
        notes.append((key, velocity, 0.5 + i * step))
    mid, wav = os.path.join(work, "v%d.mid" % velocity), os.path.join(work, "v%d.wav" % velocity)
    write_midi(mid, notes)
    subprocess.run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-r", str(RATE), "-g", "0.1", "-O", "s16",
                    "-F", wav, path, mid], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    x = read_wav_mono(wav)
    return {key: x[int((0.5 + i * step - 0.05) * RATE):int((0.5 + i * step + HOLD) * RATE)] for i, key in enumerate(KEYS)}


# ---------------------------------------------------------------------------------------------------------
# Measurements of one note (the note starts 50 ms into x)

def band_energy(x, lo, hi):
    if len(x) < 64:
        return 1e-20
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x)))) ** 2
    f = np.fft.rfftfreq(len(x), 1.0 / RATE)
    return float(spectrum[(f >= lo) & (f < hi)].sum()) + 1e-20


def period_cents(x, f0, centre, window=0.08):
    n = int(max(window, 4.0 / f0) * RATE)
    a = int(centre * RATE) - n // 2
    if a < 0 or a + n + int(RATE / f0 * 1.2) >= len(x):
        return None
    seg = x[a:a + n + int(RATE / f0 * 1.2) + 2]
    lo, hi = int(RATE / f0 / 1.06), int(RATE / f0 * 1.06) + 1
    best, best_r, rs = None, 0.0, {}
    for tau in range(lo - 1, hi + 2):
        u, v = seg[:n], seg[tau:tau + n]
        d = np.sqrt((u * u).sum() * (v * v).sum())
        rs[tau] = (u * v).sum() / d if d > 0 else 0.0
    for tau in range(lo, hi + 1):
        if rs[tau] > best_r:
            best, best_r = tau, rs[tau]
    if best is None or best_r < 0.7:
        return None
    c = rs[best - 1] - 2 * rs[best] + rs[best + 1]
    shift = 0.5 * (rs[best - 1] - rs[best + 1]) / c if c < 0 else 0.0
    period = best + max(-0.5, min(0.5, shift))
    return 1200.0 * np.log2((RATE / period) / f0)


def measure_note(x, key):
    onset = int(0.05 * RATE)
    env = np.sqrt(np.convolve(x * x, np.ones(441) / 441, mode="same"))
    peak_at = onset + int(np.argmax(np.abs(x[onset:onset + int(0.15 * RATE)])))
    peak = float(np.abs(x[onset:onset + int(0.15 * RATE)]).max()) + 1e-12
    a = np.abs(x[onset:peak_at + 1])
    rise_from = onset + int(np.argmax(a >= 0.1 * peak))
    rise_to = onset + int(np.argmax(a >= 0.9 * peak))
    early = x[onset:onset + int(0.04 * RATE)]
    steady = x[onset + int(0.3 * RATE):onset + int(0.6 * RATE)]
    bright = 10 * np.log10(band_energy(early, 1000, 20000) / band_energy(early, 0, 20000)) \
        - 10 * np.log10(band_energy(steady, 1000, 20000) / band_energy(steady, 0, 20000))
    hiss = 10 * np.log10(band_energy(steady, 5000, 20000) / band_energy(steady, 0, 20000))
    f0 = hz(key)
    from scipy.signal import butter, sosfiltfilt
    sos = butter(4, min(0.45 * RATE, 6 * f0), btype="low", fs=RATE, output="sos")
    lowpassed = sosfiltfilt(sos, x)
    steady_cents = [c for c in (period_cents(lowpassed, f0, t + 0.05) for t in np.arange(0.4, 1.0, 0.1)) if c is not None]
    cents = float(np.median(steady_cents)) if steady_cents else None
    wander = None
    if cents is not None:
        early_cents = [c for c in (period_cents(lowpassed, f0, t + 0.05, 0.05) for t in np.arange(0.06, 0.3, 0.02)) if c is not None]
        wander = max((abs(c - cents) for c in early_cents), default=None)
    env_peak = float(env[onset:onset + int(0.2 * RATE)].max()) + 1e-12
    below = np.nonzero(env[peak_at:] < env_peak * 10 ** (-30 / 20))[0]
    decay = (below[0] / RATE) if len(below) else HOLD
    return {"peak_db": 20 * np.log10(peak), "rise_ms": 1000.0 * (rise_to - rise_from) / RATE, "bright_db": bright,
            "hiss_db": hiss, "cents": cents, "wander_cents": wander, "decay_s": decay}


def summarise(per_velocity):
    mf = per_velocity[96] if 96 in per_velocity else per_velocity[max(per_velocity)]
    peaks = [mf[k]["peak_db"] for k in KEYS]
    cents = [mf[k]["cents"] for k in KEYS if mf[k]["cents"] is not None]
    wander = [mf[k]["wander_cents"] for k in KEYS if mf[k]["wander_cents"] is not None]
    velocities = sorted(per_velocity)
    monotonic = sum(all(per_velocity[a][k]["peak_db"] < per_velocity[b][k]["peak_db"] for a, b in zip(velocities, velocities[1:]))
                    for k in KEYS)
    med = lambda key: float(np.median([mf[k][key] for k in KEYS]))
    return {
        "attack_rise_ms": med("rise_ms"), "attack_brightness_db": med("bright_db"), "hiss_db": med("hiss_db"),
        "tuning_largest_cents": float(max(abs(c) for c in cents)) if cents else None,
        "tuning_rms_cents": float(np.sqrt(np.mean(np.square(cents)))) if cents else None,
        "pitched_notes": len(cents),
        "attack_wander_cents_median": float(np.median(wander)) if wander else None,
        "attack_wander_cents_largest": float(max(wander)) if wander else None,
        "decay_30db_s_low": float(np.median([mf[k]["decay_s"] for k in KEYS[:12]])),
        "decay_30db_s_high": float(np.median([mf[k]["decay_s"] for k in KEYS[-12:]])),
        "neighbour_step_db": float(max(abs(a - b) for a, b in zip(peaks, peaks[1:]))),
        "range_db": float(max(peaks) - min(peaks)),
        "velocity_monotonic_notes": "%d of %d" % (monotonic, len(KEYS)),
    }


def main():
    parser = argparse.ArgumentParser(description="Measures the acoustic bass of free sound sets.")
    parser.add_argument("sources", nargs="*")
    parser.add_argument("--work")
    parser.add_argument("--json")
    args = parser.parse_args()
    sources = args.sources or [p for _, p in DEBIAN_SETS if os.path.exists(p)]
    packages = {p: name for name, p in DEBIAN_SETS}
    results = {}
    with tempfile.TemporaryDirectory(prefix="zev-sources-") as tmp:
        work = args.work or tmp
        for path in sources:
            real = os.path.realpath(path)
            if any(os.path.realpath(p) == real for p in results):
                continue
            print("measuring " + path, file=sys.stderr, flush=True)
            if path.endswith(".pat"):
                samples = read_patch(path)
                structure = {"samples": len(samples), "recordings_per_key": 1, "velocity_ranges": 1,
                             "largest_stretch_semitones": int(round(max(
                                 min(abs(12 * np.log2(hz(k) / s["root"])) for s in samples) for k in KEYS)))}
                renders = {v: {k: np.concatenate([np.zeros(int(0.05 * RATE)), play_patch(samples, k, v, HOLD)])
                               for k in KEYS} for v in VELOCITIES}
            else:
                structure = recordings(sf_structure(path))
                renders = {v: render_soundfont(path, work, v) for v in VELOCITIES}
            per_velocity = {v: {k: measure_note(renders[v][k], k) for k in KEYS} for v in VELOCITIES}
            results[path] = {"package": packages.get(path, ""), **structure, **summarise(per_velocity)}
    for path, r in results.items():
        print("%s (%s)" % (path, r["package"]))
        for k, v in r.items():
            if k != "package":
                print("  %-28s %s" % (k, ("%.1f" % v) if isinstance(v, float) else v))
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(results, f, indent=2)
            f.write("\n")


if __name__ == "__main__":
    main()
