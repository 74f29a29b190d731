#!/usr/bin/python3
"""Reference responses for the DSP filter tests, computed independently with SciPy.

Writes tests/fixtures/dsp/butterworth_responses.csv and tests/fixtures/dsp/rbj_biquads.csv.
Run with Debian's interpreter (python3-scipy lives there):

    /usr/bin/python3 tools/filterref/filterref.py

Butterworth designs: the resonant analog prototype (first pole pair placed by the resonance,
further pairs on radius sqrt(2) at the Butterworth angles, a real pole at -1 for odd orders) is
scaled with scipy.signal.lp2lp_zpk / lp2hp_zpk / lp2bp_zpk at the prewarped edges, mapped with
scipy.signal.bilinear_zpk, normalised to unity gain at DC, Nyquist or the band's geometric centre,
and evaluated with scipy.signal.freqz_zpk.

RBJ biquads: the cookbook formulas in the program's variant (Q scaled by 0.7071 in single
precision, peaking bandwidth 1/Q octaves), evaluated with scipy.signal.freqz in double precision.
"""

import csv
import math
import os
import sys

import numpy as np
from scipy import signal

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT_DIR = os.path.join(ROOT, "tests", "fixtures", "dsp")


def prototype(order, x):
    """Poles of the analog prototype (zeros all at infinity), gain 1 at DC."""
    if order == 1:
        return [complex(-1.0, 0.0)]
    x = min(max(x, 0.02), 40.0)
    span = 0.225 * math.pi
    if x >= 1.0:
        t = (x - 1.0) / 39.0 * span
        d = math.tan(math.pi - (0.75 * math.pi - t))
        first = complex(-1.0 / d, 1.0)
    else:
        t = (1.0 / x - 1.0) / 49.0 * span
        b = math.tan(math.pi - (t + 0.75 * math.pi))
        first = complex(-1.0, b)
    poles = [first, first.conjugate()]
    for i in range(1, order // 2):
        angle = (2 * i + 1) * math.pi / (2 * order) + math.pi / 2
        p = math.sqrt(2.0) * complex(math.cos(angle), math.sin(angle))
        poles += [p, p.conjugate()]
    if order % 2:
        poles.append(complex(-1.0, 0.0))
    return poles


def normalise(z, p, k, w_norm):
    _, h = signal.freqz_zpk(z, p, k, worN=[w_norm])
    return k / abs(h[0])


def butterworth_zpk(kind, order, rate, f, param):
    p = np.array(prototype(order, param if kind != "bp" else 0.7071))
    z = np.array([])
    fs = float(rate)
    if kind == "lp":
        wo = 2 * fs * math.tan(math.pi * f / fs)
        z2, p2, k2 = signal.lp2lp_zpk(z, p, 1.0, wo)
        zd, pd, kd = signal.bilinear_zpk(z2, p2, k2, fs)
        return zd, pd, normalise(zd, pd, kd, 0.0)
    if kind == "hp":
        wo = 2 * fs * math.tan(math.pi * f / fs)
        z2, p2, k2 = signal.lp2hp_zpk(z, p, 1.0, wo)
        zd, pd, kd = signal.bilinear_zpk(z2, p2, k2, fs)
        return zd, pd, normalise(zd, pd, kd, math.pi)
    # Band-pass: edges in radians per sample, clamped into (0, pi).
    ww = 2 * math.pi * param / fs
    wl = 2 * math.pi * f / fs - ww / 2
    wh = wl + ww
    wl = max(wl, 1e-8)
    wh = min(wh, math.pi - 1e-8)
    ol = 2 * fs * math.tan(wl / 2)
    oh = 2 * fs * math.tan(wh / 2)
    z2, p2, k2 = signal.lp2bp_zpk(z, p, 1.0, math.sqrt(ol * oh), oh - ol)
    zd, pd, kd = signal.bilinear_zpk(z2, p2, k2, fs)
    w0 = 2 * math.atan(math.sqrt(math.tan(wh / 2) * math.tan(wl / 2)))
    return zd, pd, normalise(zd, pd, kd, w0)


def write_butterworth(path):
    rates = [44100, 48000, 96000, 192000]
    lp_cases = [(100.0, 0.1), (1000.0, 1.0), (5000.0, 0.7071), (12000.0, 4.0), (18000.0, 40.0), (300.0, 20.0)]
    bp_cases = [(1000.0, 500.0), (550.0, 900.0), (8000.0, 6000.0), (60.0, 200.0), (15000.0, 4000.0)]
    rows = []
    case = 0
    for kind in ("lp", "hp", "bp"):
        cases = bp_cases if kind == "bp" else lp_cases
        for order in range(1, 7):
            for rate in rates:
                # Three of the cases per (kind, order, rate), cycling so every case meets every rate.
                for j in range(3):
                    f, param = cases[(case + j) % len(cases)]
                    zd, pd, kd = butterworth_zpk(kind, order, rate, f, param)
                    freqs = sorted({20.0, 0.5 * f, f, 1.5 * f, 2.0 * f, 0.25 * rate, 0.45 * rate, 3.0 * f})
                    freqs = [x for x in freqs if 0 < x < 0.5 * rate]
                    w = [2 * math.pi * x / rate for x in freqs]
                    _, h = signal.freqz_zpk(zd, pd, kd, worN=w)
                    for x, hv in zip(freqs, h):
                        rows.append([kind, order, rate, repr(f), repr(param), repr(x), repr(hv.real), repr(hv.imag)])
                case += 1
    with open(path, "w", newline="") as fh:
        out = csv.writer(fh, lineterminator="\n")
        out.writerow(["kind", "order", "rate", "frequency", "param", "eval_hz", "re", "im"])
        out.writerows(rows)
    return len(rows)


def rbj(kind, f, fs, q, gain_db):
    w0 = f * 2 * math.pi / fs
    sn, cs = math.sin(w0), math.cos(w0)
    if kind in (0, 4):  # high-pass, low-pass
        alpha = sn / (2 * q)
        a = [1 + alpha, -2 * cs, 1 - alpha]
        if kind == 4:
            b = [(1 - cs) / 2, 1 - cs, (1 - cs) / 2]
        else:
            b = [(1 + cs) / 2, -(1 + cs), (1 + cs) / 2]
    elif kind == 2:  # peaking, bandwidth 1/q octaves
        A = 10 ** (gain_db / 40)
        alpha = sn * math.sinh(math.log(2) / (2 * q) * w0 / sn)
        b = [1 + alpha * A, -2 * cs, 1 - alpha * A]
        a = [1 + alpha / A, -2 * cs, 1 - alpha / A]
    else:
        A = 10 ** (gain_db / 40)
        beta = math.sqrt(A) * sn / q
        if kind == 1:  # low shelf
            b = [A * ((A + 1) - (A - 1) * cs + beta), 2 * A * ((A - 1) - (A + 1) * cs), A * ((A + 1) - (A - 1) * cs - beta)]
            a = [(A + 1) + (A - 1) * cs + beta, -2 * ((A - 1) + (A + 1) * cs), (A + 1) + (A - 1) * cs - beta]
        else:  # high shelf
            b = [A * ((A + 1) + (A - 1) * cs + beta), -2 * A * ((A - 1) + (A + 1) * cs), A * ((A + 1) + (A - 1) * cs - beta)]
            a = [(A + 1) - (A - 1) * cs + beta, 2 * ((A - 1) - (A + 1) * cs), (A + 1) - (A - 1) * cs - beta]
    return [x / a[0] for x in b], [x / a[0] for x in a]


def write_rbj(path):
    f32 = np.float32
    rates = [44100.0, 48000.0, 96000.0]
    freqs = [30.0, 160.0, 1000.0, 5000.0, 12000.0]
    qs = [0.5, 1.0, 2.5, 8.0]
    gains = [-12.0, 6.0, 0.0, 15.0]
    rows = []
    case = 0
    for kind in range(5):
        for rate in rates:
            for j in range(4):
                f = freqs[(case + j) % len(freqs)]
                q = qs[(case + 2 * j) % len(qs)]
                g = gains[(case + j) % len(gains)]
                qd = float(f32(q) * f32(0.7071))          # the filter's Q mapping, single precision
                b, a = rbj(kind, float(f32(f)), float(f32(rate)), qd, float(f32(g)))
                evals = sorted({20.0, 0.5 * f, f, 2.0 * f, 0.2 * rate, 0.4 * rate})
                evals = [x for x in evals if 0 < x < 0.5 * rate]
                w = [float(f32(f32(x) / f32(rate) * f32(6.2831855))) for x in evals]
                _, h = signal.freqz(b, a, worN=w)
                mags = [20 * math.log10(max(abs(v), 1e-300)) for v in h]
                for x, ww, m in zip(evals, w, mags):
                    rows.append([kind, repr(rate), repr(f), repr(q), repr(g), repr(ww), repr(max(m, -100.0)),
                                 repr(b[0]), repr(b[1]), repr(b[2]), repr(a[1]), repr(a[2])])
            case += 1
    with open(path, "w", newline="") as fh:
        out = csv.writer(fh, lineterminator="\n")
        out.writerow(["type", "rate", "frequency", "q", "gain_db", "omega", "magnitude_db", "b0", "b1", "b2", "a1", "a2"])
        out.writerows(rows)
    return len(rows)


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    n1 = write_butterworth(os.path.join(OUT_DIR, "butterworth_responses.csv"))
    n2 = write_rbj(os.path.join(OUT_DIR, "rbj_biquads.csv"))
    print(f"butterworth_responses.csv: {n1} rows, rbj_biquads.csv: {n2} rows", file=sys.stderr)


if __name__ == "__main__":
    main()
