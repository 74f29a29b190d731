#!/usr/bin/python3
"""Reference spectra for the reverb page's impulse-response view, computed independently with NumPy/SciPy.

Writes tests/fixtures/fx/ir_spectra.csv. Run with Debian's interpreter:

    /usr/bin/python3 tools/filterref/irspectrum.py

Each case is a synthetic response (two decaying sines, the same formula as the test builds) of a given length
and rate. Nine windows of 2048 samples start at 5 %, 10 % ... 45 % of the length (a window that runs past the
end is padded with silence), each multiplied by SciPy's symmetric four-term Blackman-Harris window scaled to a
mean of 1, transformed with numpy.fft.rfft; a bin's level is 20 log10(|X| / 2048) with a floor of -130 dB.
All levels are then shifted so that the loudest of all (never taken below -80 dB) reads -25 dB.
"""

import csv
import math
import os

import numpy as np
from scipy.signal import windows

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "tests", "fixtures", "fx", "ir_spectra.csv")
N = 2048

CASES = [
    # name, length, rate
    ("long48k", 30000, 48000.0),
    ("short44k", 3000, 44100.0),
]


def response(length, rate):
    n = np.arange(length, dtype=np.float64)
    x = np.exp(-n / (0.1 * rate)) * (np.sin(2 * math.pi * 1000.0 * n / rate) + 0.5 * np.sin(2 * math.pi * 5000.0 * n / rate))
    return x.astype(np.float32)


def spectra(x):
    w = windows.blackmanharris(N, sym=True)
    w = w * (N / w.sum())
    d = int(len(x) * 0.05)
    out = []
    for j in range(9):
        start = d * (j + 1)
        frame = np.zeros(N)
        piece = x[start:start + N].astype(np.float64)
        frame[:len(piece)] = piece
        m = np.abs(np.fft.rfft(frame * w)) / N
        with np.errstate(divide="ignore"):
            db = np.where(m > 0, np.maximum(20 * np.log10(m), -130.0), -130.0)
        out.append(db)
    loudest = max(-80.0, max(s.max() for s in out))
    return [s - (loudest + 25.0) for s in out]


def main():
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w", newline="") as f:
        out = csv.writer(f)
        out.writerow(["case", "length", "rate", "slice", "bin", "db"])
        for name, length, rate in CASES:
            s = spectra(response(length, rate))
            for j, spectrum in enumerate(s):
                for k in list(range(0, 1025, 8)) + [int(round(1000 * N / rate)), int(round(5000 * N / rate))]:
                    out.writerow([name, length, rate, j, k, "%.5f" % spectrum[k]])


if __name__ == "__main__":
    main()
