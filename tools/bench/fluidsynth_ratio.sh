#!/usr/bin/env bash
# Offline render speed of the plug-in in zevhost against fluidsynth -F on the same MIDI file, written as
# JSON for run_benchmarks.py (keys fluidsynth_x_realtime, zev_x_realtime, fluidsynth_ratio).
#
# fluidsynth's start-up (mostly loading the SoundFont) is taken out by timing one render and N renders
# of the file in a row and dividing the extra audio by the extra time. zevhost times only the plug-in's
# processBlock calls, so its start-up is left out by construction. Each side keeps its best of T trials.
set -euo pipefail

usage() {
    cat >&2 <<'EOF'
usage: fluidsynth_ratio.sh --midi FILE --plugin FILE --zevhost FILE --out FILE.json
                           [--sf2 FILE] [--renders N] [--trials T] [--rate HZ] [--block N]
                           [--program P|none] [--host-arg ARG]...
  --program P    General MIDI program fluidsynth plays every channel but 10 with, 0-127 (default 32,
                 Acoustic Bass, the default library's source); none: the file's own programs
  --renders N    files rendered in a row for fluidsynth's timing (default 20)
  --trials T     runs of each measurement; the fastest counts (default 3)
  --host-arg ARG passed on to zevhost (repeatable), e.g. --host-arg --state-in --host-arg FILE
EOF
    exit 2
}

die() { echo "fluidsynth_ratio: $*" >&2; exit 2; }

python=/usr/bin/python3
midi="" plugin="" zevhost="" out="" sf2=/usr/share/sounds/sf2/FluidR3_GM.sf2
renders=20 trials=3 rate=48000 block=512 program=32
host_args=()

while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || usage
    case "$1" in
        --midi) midi="$2" ;;
        --plugin) plugin="$2" ;;
        --zevhost) zevhost="$2" ;;
        --out) out="$2" ;;
        --sf2) sf2="$2" ;;
        --renders) renders="$2" ;;
        --trials) trials="$2" ;;
        --rate) rate="$2" ;;
        --block) block="$2" ;;
        --program) program="$2" ;;
        --host-arg) host_args+=("$2") ;;
        *) usage ;;
    esac
    shift 2
done

[ -n "$midi" ] && [ -n "$plugin" ] && [ -n "$zevhost" ] && [ -n "$out" ] || usage
for n in "$renders" "$trials" "$rate" "$block"; do
    [[ "$n" =~ ^[0-9]+$ ]] || die "not a whole number: $n"
done
if [ "$program" != none ]; then
    [[ "$program" =~ ^[0-9]+$ ]] && [ "$program" -le 127 ] || die "--program takes 0 to 127 or none"
fi
[ "$renders" -ge 2 ] && [ "$renders" -le 1000 ] || die "--renders takes 2 to 1000"
[ "$trials" -ge 1 ] && [ "$trials" -le 100 ] || die "--trials takes 1 to 100"
[ -f "$midi" ] || die "no such MIDI file: $midi"
[ -f "$sf2" ] || die "no such SoundFont: $sf2 (Debian package fluid-soundfont-gm)"
[ -e "$plugin" ] || die "no such plug-in: $plugin"
[ -x "$zevhost" ] || die "zevhost is not an executable: $zevhost"
command -v fluidsynth >/dev/null || die "fluidsynth is not installed (Debian package fluidsynth)"
[ -x "$python" ] || die "$python is missing"

tmp="$(mktemp -d "${TMPDIR:-/tmp}/zev-fluid-ratio.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

# Seconds of audio in a WAV file, from its header (any sample format).
wav_seconds() {
    "$python" - "$1" <<'EOF'
import struct, sys
with open(sys.argv[1], "rb") as f:
    head = f.read(12)
    if len(head) < 12 or head[:4] != b"RIFF" or head[8:12] != b"WAVE":
        sys.exit("not a WAV file: " + sys.argv[1])
    rate = align = None
    while True:
        chunk = f.read(8)
        if len(chunk) < 8:
            sys.exit("no data chunk in " + sys.argv[1])
        kind, size = chunk[:4], struct.unpack("<I", chunk[4:])[0]
        if kind == b"fmt ":
            fmt = f.read(size + (size & 1))
            rate, align = struct.unpack("<I", fmt[4:8])[0], struct.unpack("<H", fmt[12:14])[0]
        elif kind == b"data":
            if not rate or not align:
                sys.exit("data before fmt in " + sys.argv[1])
            print(size / align / rate)
            break
        else:
            f.seek(size + (size & 1), 1)
EOF
}

# Wall-clock seconds of the fastest of $trials runs of fluidsynth over the given MIDI files.
time_fluidsynth() {
    local wav="$1"; shift
    local best="" start end took
    for _ in $(seq "$trials"); do
        start=$EPOCHREALTIME
        fluidsynth -ni -q -F "$wav" -r "$rate" -R 0 -C 0 "$sf2" "$@" >/dev/null 2>"$tmp/fluidsynth.err" \
            || { cat "$tmp/fluidsynth.err" >&2; die "fluidsynth failed"; }
        end=$EPOCHREALTIME
        took=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
        if [ -z "$best" ] || awk -v a="$took" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$took; fi
    done
    echo "$best"
}

# fluidsynth gets a copy that selects the program on every channel first; the plug-in gets the file itself.
fluid_midi="$midi"
if [ "$program" != none ]; then
    fluid_midi="$tmp/program.mid"
    "$python" - "$midi" "$fluid_midi" "$program" <<'EOF' || die "cannot read $midi as a Standard MIDI File"
import struct, sys
src, dst, program = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(src, "rb").read()
if len(data) < 14 or data[:4] != b"MThd":
    sys.exit(1)
at = 8 + struct.unpack(">I", data[4:8])[0]
if at > len(data):
    sys.exit(1)
changes = b"".join(bytes([0, 0xC0 | c, program]) for c in range(16) if c != 9)
out, done = bytearray(data[:at]), False
while at + 8 <= len(data):
    kind, size = data[at:at + 4], struct.unpack(">I", data[at + 4:at + 8])[0]
    body = data[at + 8:at + 8 + size]
    if len(body) < size:
        sys.exit(1)
    if kind == b"MTrk" and not done:
        body, done = changes + body, True
    out += kind + struct.pack(">I", len(body)) + body
    at += 8 + size
if not done:
    sys.exit(1)
open(dst, "wb").write(out)
EOF
fi

echo "fluidsynth_ratio: fluidsynth, 1 and $renders renders of $(basename "$midi") ($trials trials each)" >&2
t_one=$(time_fluidsynth "$tmp/one.wav" "$fluid_midi")
many=()
for _ in $(seq "$renders"); do many+=("$fluid_midi"); done
t_many=$(time_fluidsynth "$tmp/many.wav" "${many[@]}")
len_one=$(wav_seconds "$tmp/one.wav")
len_many=$(wav_seconds "$tmp/many.wav")

echo "fluidsynth_ratio: zevhost, $trials renders" >&2
zev_best=""
for _ in $(seq "$trials"); do
    log="$("$zevhost" --plugin "$plugin" --midi "$midi" --rate "$rate" --block "$block" --warm-up --out "$tmp/zev.wav" \
               ${host_args[@]+"${host_args[@]}"} 2>&1)" || { echo "$log" >&2; die "zevhost failed"; }
    x=$(printf '%s\n' "$log" | sed -n 's/^rendered: .*, \([0-9.eE+-]*\)x real time$/\1/p' | head -1)
    [ -n "$x" ] || { echo "$log" >&2; die "zevhost printed no render speed"; }
    if [ -z "$zev_best" ] || awk -v a="$x" -v b="$zev_best" 'BEGIN { exit !(a > b) }'; then zev_best=$x; fi
done
zev_len=$(wav_seconds "$tmp/zev.wav")

"$python" - "$out" "$midi" "$sf2" "$plugin" "$rate" "$block" "$renders" "$trials" "$program" \
    "$t_one" "$t_many" "$len_one" "$len_many" "$zev_best" "$zev_len" <<'EOF'
import json, sys
(out, midi, sf2, plugin, rate, block, renders, trials, program,
 t_one, t_many, len_one, len_many, zev_x, zev_len) = sys.argv[1:]
t_one, t_many, len_one, len_many, zev_x, zev_len = map(float, (t_one, t_many, len_one, len_many, zev_x, zev_len))
extra_audio, extra_time = len_many - len_one, t_many - t_one
note = None
if extra_time > 0 and extra_audio > 0:
    fluid_x = extra_audio / extra_time
else:
    fluid_x = None
    note = "fluidsynth's extra renders took no measurable time; raise --renders"
zev = zev_x if zev_x > 0 else None
ratio = zev / fluid_x if zev and fluid_x else None
result = {
    "midi": midi, "soundfont": sf2, "plugin": plugin, "sample_rate": int(rate), "block_size": int(block),
    "fluidsynth_program": None if program == "none" else int(program),
    "renders": int(renders), "trials": int(trials),
    "fluidsynth_seconds_one_render": t_one, "fluidsynth_seconds_all_renders": t_many,
    "fluidsynth_audio_seconds_per_render": len_one, "zev_audio_seconds": zev_len,
    "fluidsynth_x_realtime": fluid_x, "zev_x_realtime": zev, "fluidsynth_ratio": ratio,
    "zev_timing": "processBlock calls only, after the samples loaded", "fluidsynth_timing": "wall clock, start-up subtracted",
}
if note:
    result["note"] = note
with open(out, "w", encoding="utf-8") as f:
    json.dump(result, f, indent=2)
    f.write("\n")
show = lambda v: "-" if v is None else "%.4g" % v
print("fluidsynth: %sx real time, zev: %sx real time, ratio %s" % (show(fluid_x), show(zev), show(ratio)))
if note:
    print("fluidsynth_ratio: " + note, file=sys.stderr)
EOF
