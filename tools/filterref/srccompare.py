#!/usr/bin/python3
"""Compares the rate converter with `sox rate` on the same signals.

    /usr/bin/python3 tools/filterref/srccompare.py <path to srcrender> [host rates...]

srcrender is the tool target of this folder (cmake --build <build> --target srcrender). For each
host rate, both converters get the same engine-rate signals:

- SNR: a 1 kHz sine at -6 dBFS; signal is the best-fitting 1 kHz sine in the output, noise is
  everything else (distortion, imaging, aliasing), measured after the filters have settled.
- Image rejection: a 15 kHz sine at -6 dBFS (12 kHz for rates whose Nyquist frequency is below
  15 kHz). Up-conversion leaves an image at engine rate - f; down-conversion folds a tone above
  the host Nyquist frequency (engine rate * 0.45) back to host rate - f. Rejection is the level of
  the wanted tone minus the level of that image (an alias tone's input level when down-converting).
"""

import os
import subprocess
import sys
import tempfile

import numpy as np

DEFAULT_RATES = [32000, 64000, 88200, 96000, 176400, 192000, 22050, 50000, 100000, 384000]
SECONDS = 4.0


def engine_rate(tool, host):
    out = subprocess.run([tool, str(host), "--engine-rate"], capture_output=True, text=True, check=True).stdout
    return int(out.split()[0])


def ours(tool, host, x, tmp):
    src, dst = os.path.join(tmp, "in.f32"), os.path.join(tmp, "ours.f32")
    x.astype(np.float32).tofile(src)
    subprocess.run([tool, str(host), src, dst], capture_output=True, check=True)
    return np.fromfile(dst, dtype=np.float32).astype(np.float64)


def sox(engine, host, x, tmp, quality):
    src, dst = os.path.join(tmp, "in.f32"), os.path.join(tmp, "sox.f32")
    x.astype(np.float32).tofile(src)
    fmt = ["-t", "raw", "-e", "floating-point", "-b", "32", "-c", "1"]
    subprocess.run(["sox", "-D"] + fmt + ["-r", str(engine), src] + fmt + ["-r", str(host), dst, "rate", quality],
                   capture_output=True, check=True)
    return np.fromfile(dst, dtype=np.float32).astype(np.float64)


def tone(rate, f, seconds=SECONDS, amplitude=0.5):
    n = int(rate * seconds)
    return amplitude * np.sin(2 * np.pi * f * np.arange(n) / rate)


def settled(y, rate):
    a, b = int(0.5 * rate), len(y) - int(0.25 * rate)
    return y[a:b]


def fit_sine(y, rate, f):
    t = np.arange(len(y)) / rate
    basis = np.stack([np.sin(2 * np.pi * f * t), np.cos(2 * np.pi * f * t), np.ones_like(t)], axis=1)
    coef, *_ = np.linalg.lstsq(basis, y, rcond=None)
    return basis @ coef


def snr_db(y, rate, f):
    y = settled(y, rate)
    s = fit_sine(y, rate, f)
    noise = y - s
    return 10 * np.log10(np.sum(s * s) / max(np.sum(noise * noise), 1e-300))


def level_db(y, rate, f):
    y = settled(y, rate)
    s = fit_sine(y, rate, f)
    return 20 * np.log10(max(np.sqrt(2 * np.mean(s * s)), 1e-15))


def image_rejection_db(y, engine, host, f):
    if host > engine:
        image = engine - f
        return level_db(y, host, f) - level_db(y, host, image)
    alias = host - f
    return 20 * np.log10(0.5) - level_db(y, host, alias)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    rates = [int(r) for r in sys.argv[2:]] or DEFAULT_RATES
    print(f"{'host':>7} {'engine':>7} | {'SNR ours':>9} {'sox -h':>7} {'sox -v':>7} | "
          f"{'image ours':>10} {'sox -h':>7} {'sox -v':>7}  (dB)")
    with tempfile.TemporaryDirectory() as tmp:
        for host in rates:
            engine = engine_rate(tool, host)
            f_img = 15000.0 if min(host, engine) / 2 > 15000.0 else 12000.0
            if host < engine:
                f_img = 0.45 * engine                          # above the host's Nyquist frequency
            sine = tone(engine, 1000.0)
            hi = tone(engine, f_img)
            results = []
            for run in (lambda x: ours(tool, host, x, tmp), lambda x: sox(engine, host, x, tmp, "-h"),
                        lambda x: sox(engine, host, x, tmp, "-v")):
                results.append((snr_db(run(sine), host, 1000.0), image_rejection_db(run(hi), engine, host, f_img)))
            print(f"{host:>7} {engine:>7} | {results[0][0]:9.1f} {results[1][0]:7.1f} {results[2][0]:7.1f} | "
                  f"{results[0][1]:10.1f} {results[1][1]:7.1f} {results[2][1]:7.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
