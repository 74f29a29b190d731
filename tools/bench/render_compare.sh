#!/usr/bin/env bash
# Renders a MIDI file through a plug-in at several block sizes, effect rack on and off, as 32-bit float
# WAVs, and compares them with the renders of another build: a speed change must leave the output as it was.
#
#   render_compare.sh render --zevhost FILE --plugin FILE --dir DIR [--midi FILE] [--host-arg ARG]...
#   render_compare.sh compare DIR_A DIR_B
#
# render writes DIR/block<N>-<rack>.wav for blocks 64, 333 and 2048 and the rack "on" (the factory effects)
# and "off"; the host gets --param-file tools/zevsetup/factory_default.params, as ./zev bench plays. The
# sample library must be installed for the user (HOME). compare prints each pair's largest difference and
# exits 1 when any pair differs at all, 2 when one differs by more than -120 dBFS.
set -euo pipefail

python=/usr/bin/python3
here="$(cd "$(dirname "$0")/../.." && pwd)"

usage() {
    sed -n '2,11p' "$0" >&2
    exit 2
}

[ $# -ge 1 ] || usage
mode="$1"; shift

if [ "$mode" = compare ]; then
    [ $# -eq 2 ] || usage
    exec "$python" - "$1" "$2" <<'EOF'
import glob, math, os, sys
import numpy as np
from scipy.io import wavfile

a_dir, b_dir = sys.argv[1:]
names = sorted(os.path.basename(p) for p in glob.glob(os.path.join(a_dir, "*.wav")))
if not names:
    sys.exit("no renders in " + a_dir)
status = 0
for name in names:
    other = os.path.join(b_dir, name)
    if not os.path.exists(other):
        print("%-22s missing in %s" % (name, b_dir))
        status = max(status, 2)
        continue
    _, a = wavfile.read(os.path.join(a_dir, name))
    _, b = wavfile.read(other)
    if a.shape != b.shape:
        print("%-22s lengths differ: %s against %s" % (name, a.shape, b.shape))
        status = max(status, 2)
        continue
    diff = np.abs(a.astype(np.float64) - b.astype(np.float64))
    worst = float(diff.max()) if diff.size else 0.0
    if worst == 0.0:
        print("%-22s identical" % name)
        continue
    db = 20.0 * math.log10(worst)
    print("%-22s differs: %d samples, largest %.3g (%.1f dBFS)" % (name, int((diff > 0).sum()), worst, db))
    status = max(status, 2 if db > -120.0 else 1)
sys.exit(status)
EOF
fi

[ "$mode" = render ] || usage
zevhost="" plugin="" dir="" midi="$here/examples/dense.mid"
host_args=()
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || usage
    case "$1" in
        --zevhost) zevhost="$2" ;;
        --plugin) plugin="$2" ;;
        --dir) dir="$2" ;;
        --midi) midi="$2" ;;
        --host-arg) host_args+=("$2") ;;
        *) usage ;;
    esac
    shift 2
done
[ -n "$zevhost" ] && [ -n "$plugin" ] && [ -n "$dir" ] || usage
mkdir -p "$dir"
for block in 64 333 2048; do
    for rack in on off; do
        extra=()
        [ "$rack" = off ] && extra=(--param FX-Bypassed=Off)
        "$zevhost" --plugin "$plugin" --midi "$midi" --rate 48000 --block "$block" \
            --param-file "$here/tools/zevsetup/factory_default.params" ${extra[@]+"${extra[@]}"} \
            ${host_args[@]+"${host_args[@]}"} --out "$dir/block$block-$rack.wav" --float-wav > "$dir/block$block-$rack.log" 2>&1 \
            || { cat "$dir/block$block-$rack.log" >&2; exit 1; }
        grep -q '^peak: 0 ' "$dir/block$block-$rack.log" && { echo "render_compare: silent render (library not installed for HOME?)" >&2; exit 1; }
    done
done
echo "render_compare: renders in $dir"
