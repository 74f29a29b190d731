#!/usr/bin/env bash
# Makes the default sample library of Zev in FOLDER: acoustic-bass tones of the FluidR3 General MIDI
# SoundFont (Debian package fluid-soundfont-gm, MIT licence) rendered note by note with fluidsynth, shaped per
# articulation and take, with our own synthesised noises and effects, packed and tuned by libbuilder.
#
#   tools/libgen/make_default_library.sh FOLDER [--bin DIR] [--work DIR] [--jobs N] [--keep-work]
#
# --bin   folder holding zevlibgen and libbuilder (default: build/release/bin of this repository)
# --work  scratch folder for the renders (default: a new temporary folder, removed afterwards)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2

out="" bin="$repo/build/release/bin" work="" jobs="$(nproc 2>/dev/null || echo 2)" keep=0
while [ $# -gt 0 ]; do
    case "$1" in
        --bin) bin="$2"; shift 2 ;;
        --work) work="$2"; shift 2 ;;
        --jobs) jobs="$2"; shift 2 ;;
        --keep-work) keep=1; shift ;;
        -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
        -*) echo "make_default_library: unknown option $1" >&2; exit 2 ;;
        *) if [ -z "$out" ]; then out="$1"; shift; else echo "make_default_library: one folder only" >&2; exit 2; fi ;;
    esac
done
[ -n "$out" ] || { echo "usage: make_default_library.sh FOLDER [--bin DIR] [--work DIR] [--jobs N] [--keep-work]" >&2; exit 2; }

say() { printf '\033[1m[library] %s\033[0m\n' "$*"; }
die() { echo "make_default_library: $*" >&2; exit 1; }

command -v fluidsynth >/dev/null || die "fluidsynth is not installed (apt-get install fluidsynth)"
[ -f "$soundfont" ] || die "$soundfont is missing (apt-get install fluid-soundfont-gm)"
[ -x "$bin/zevlibgen" ] && [ -x "$bin/libbuilder" ] || die "zevlibgen and libbuilder are not built in $bin"

if [ -z "$work" ]; then
    work="$(mktemp -d "${TMPDIR:-/tmp}/zev-library.XXXXXX")"
    [ "$keep" -eq 1 ] || trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work" "$out"
out="$(cd "$out" && pwd)"

say "planning the renders in $work"
"$bin/zevlibgen" default-midi "$work"

mids=("$work"/render/*.mid)
say "rendering ${#mids[@]} MIDI files with fluidsynth ($jobs at a time)"
render_one() {
    local mid="$1" wav="${1%.mid}.wav"
    fluidsynth -ni -q -R 0 -C 0 -r 44100 -g 0.8 -O s16 -F "$wav" "$2" "$mid" >/dev/null 2>&1 \
        || { echo "fluidsynth failed on $mid" >&2; return 1; }
    printf '  rendered %s\n' "$(basename "$wav")"
}
export -f render_one
printf '%s\n' "${mids[@]}" | xargs -P "$jobs" -I{} bash -c 'render_one "$1" "$2"' _ {} "$soundfont"

say "cutting and shaping the samples, synthesising the noises"
"$bin/zevlibgen" default-slice "$work"
rm -f "$work"/render/*.wav

say "packing and tuning the library into $out"
"$bin/libbuilder" --manifest "$work/manifest.json" --out "$out"

size_mb=$(du -sm "$out" | cut -f1)
say "done: $out holds ${size_mb} MB"
