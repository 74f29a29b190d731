#!/usr/bin/env python3
"""Compares WAV renders pairwise: whether the samples are identical, else the largest difference in dBFS.

usage: compare_wavs.py OLD.wav NEW.wav [OLD.wav NEW.wav ...] [--limit-db DB]

Exits 1 when a pair differs in length or channel count, or by more than --limit-db (default: any
difference fails only when a limit is given). Integer files are scaled to full scale 1.0.
"""
import sys

import numpy as np
import scipy.io.wavfile as wavfile


def read(path):
    rate, data = wavfile.read(path)
    if data.dtype.kind == "i":
        data = data.astype(np.float64) / float(np.iinfo(data.dtype).max)
    elif data.dtype.kind == "u":
        data = (data.astype(np.float64) - 128.0) / 128.0
    else:
        data = data.astype(np.float64)
    return rate, data.reshape(len(data), -1)


def main(argv):
    limit = None
    if "--limit-db" in argv:
        at = argv.index("--limit-db")
        limit = float(argv[at + 1])
        argv = argv[:at] + argv[at + 2:]
    if len(argv) < 2 or len(argv) % 2:
        print(__doc__, file=sys.stderr)
        return 2
    failed = False
    for old_path, new_path in zip(argv[0::2], argv[1::2]):
        (old_rate, old), (new_rate, new) = read(old_path), read(new_path)
        if old_rate != new_rate or old.shape != new.shape:
            print("%s: differs in shape or rate: %s at %d Hz against %s at %d Hz"
                  % (new_path, old.shape, old_rate, new.shape, new_rate))
            failed = True
            continue
        diff = np.abs(old - new)
        worst = float(diff.max()) if diff.size else 0.0
        if worst == 0.0:
            print("%s: identical (%d frames)" % (new_path, len(old)))
            continue
        db = 20.0 * np.log10(worst)
        changed = int(np.count_nonzero(diff.max(axis=1)))
        print("%s: largest difference %.1f dBFS, %d of %d frames differ" % (new_path, db, changed, len(old)))
        if limit is not None and db > limit:
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
