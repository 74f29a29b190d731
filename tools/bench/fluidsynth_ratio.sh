#!/usr/bin/env bash
# Offline render speed of the plug-in in zevhost against fluidsynth -F on the same MIDI file, by CPU time,
# written as JSON for run_benchmarks.py. Two comparisons:
#   dry:     the plug-in's effect rack off against fluidsynth with reverb and chorus off (-R 0 -C 0)
#            (keys fluidsynth_x_realtime, zev_x_realtime, fluidsynth_ratio);
#   effects: the plug-in's factory effects against fluidsynth with reverb and chorus on (-R 1 -C 1)
#            (keys fluidsynth_fx_x_realtime, zev_fx_x_realtime, fluidsynth_fx_ratio).
# zev_late_stream_blocks: the late stream blocks the plug-in counted over all of zevhost's renders.
# zev_[fx_]render_thread_ms, _disk_thread_ms, _effects_thread_ms, _other_threads_ms and _outside_render_percent:
# the fastest zevhost run's CPU time by thread (zevhost --thread-cpu).
#
# Both sides count the CPU time of every thread of their process and leave start-up out. fluidsynth's
# start-up (mostly loading the SoundFont) is taken out by timing one render and N renders of the file in a
# row and dividing the extra audio by the extra CPU time. zevhost counts its CPU time from after a warm-up
# block (the samples are loaded by then) to the end of the render. Each side keeps its best of T trials.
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
  --host-arg ARG passed on to zevhost in both runs (repeatable), e.g. --host-arg --param-file --host-arg FILE;
                 the dry run adds --param FX-Bypassed=Off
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

# CPU seconds (user and system, every thread) of the fastest of $trials runs of fluidsynth: reverb and
# chorus as $1 (0 or 1), then the output file and the MIDI files.
time_fluidsynth() {
    local effects="$1" wav="$2"; shift 2
    "$python" - "$trials" "$tmp/fluidsynth.err" fluidsynth -ni -q -F "$wav" -r "$rate" -R "$effects" -C "$effects" \
        "$sf2" "$@" <<'EOF' || die "fluidsynth failed"
import os, subprocess, sys
trials, err, command = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
best = None
for _ in range(trials):
    with open(err, "wb") as e:
        child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=e)
        _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.stderr.write(open(err, errors="replace").read())
        sys.exit(1)
    cpu = usage.ru_utime + usage.ru_stime
    best = cpu if best is None or cpu < best else best
print("%.6f" % best)
EOF
}

# fluidsynth's CPU seconds for 1 and for $renders renders of the file in a row, and their audio seconds.
fluid_speed() {
    local effects="$1" t_one t_many
    t_one=$(time_fluidsynth "$effects" "$tmp/one.wav" "$fluid_midi")
    t_many=$(time_fluidsynth "$effects" "$tmp/many.wav" "${many[@]}")
    echo "$t_one $t_many $(wav_seconds "$tmp/one.wav") $(wav_seconds "$tmp/many.wav")"
}

# zevhost's best speed by CPU time over $trials renders; extra arguments follow the common ones. The late
# stream blocks the plug-in counted (off-line a voice waits for the disk, so any is a fault) are added to the
# file $tmp/late.
echo 0 > "$tmp/late"
zev_speed() {
    local best="" log x peak late
    for _ in $(seq "$trials"); do
        log="$("$zevhost" --plugin "$plugin" --midi "$midi" --rate "$rate" --block "$block" --warm-up --thread-cpu --out "$tmp/zev.wav" \
                   ${host_args[@]+"${host_args[@]}"} "$@" 2>&1)" || { echo "$log" >&2; die "zevhost failed"; }
        x=$(printf '%s\n' "$log" | sed -n 's/^cpu: .*, \([0-9.eE+-]*\)x real time$/\1/p' | head -1)
        [ -n "$x" ] || { echo "$log" >&2; die "zevhost printed no CPU speed"; }
        # A render without the library (no installed home for this user) is silent and many times faster:
        # such a figure says nothing about the engine.
        peak=$(printf '%s\n' "$log" | sed -n 's/^peak: \([0-9.eE+-]*\) .*$/\1/p' | head -1)
        if [ -z "$peak" ] || awk -v p="$peak" 'BEGIN { exit !(p == 0) }'; then
            echo "$log" >&2
            die "zevhost rendered silence: is the sample library installed for this user (HOME=$HOME)?"
        fi
        late=$(printf '%s\n' "$log" | sed -n 's/^engine: \([0-9]*\) late stream blocks.*$/\1/p' | head -1)
        [ -n "$late" ] && echo $(( $(cat "$tmp/late") + late )) > "$tmp/late"
        if [ -z "$best" ] || awk -v a="$x" -v b="$best" 'BEGIN { exit !(a > b) }'; then
            best=$x
            # The best run's CPU time by thread: render, disk, effects, other (milliseconds).
            printf '%s\n' "$log" | sed -n 's/^split: render \([0-9.eE+-]*\) ms, disk \([0-9.eE+-]*\) ms, effects \([0-9.eE+-]*\) ms, other \([0-9.eE+-]*\) ms$/\1 \2 \3 \4/p' \
                | head -1 > "$tmp/split"
        fi
    done
    echo "$best"
}

many=()
for _ in $(seq "$renders"); do many+=("$fluid_midi"); done
echo "fluidsynth_ratio: fluidsynth -R 0 -C 0 and -R 1 -C 1, 1 and $renders renders of $(basename "$midi") ($trials trials each)" >&2
read -r dry_one dry_many len_one len_many <<< "$(fluid_speed 0)"
read -r fx_one fx_many _ _ <<< "$(fluid_speed 1)"

echo "fluidsynth_ratio: zevhost, effect rack off and factory effects, $trials renders each" >&2
zev_dry=$(zev_speed --param FX-Bypassed=Off)
split_dry=$(cat "$tmp/split" 2>/dev/null || true)
zev_fx=$(zev_speed)
split_fx=$(cat "$tmp/split" 2>/dev/null || true)
zev_len=$(wav_seconds "$tmp/zev.wav")
zev_late=$(cat "$tmp/late")

"$python" - "$out" "$midi" "$sf2" "$plugin" "$rate" "$block" "$renders" "$trials" "$program" \
    "$dry_one" "$dry_many" "$fx_one" "$fx_many" "$len_one" "$len_many" "$zev_dry" "$zev_fx" "$zev_len" "$zev_late" "$split_dry" "$split_fx" <<'EOF'
import json, sys
(out, midi, sf2, plugin, rate, block, renders, trials, program,
 dry_one, dry_many, fx_one, fx_many, len_one, len_many, zev_dry, zev_fx, zev_len, zev_late, split_dry, split_fx) = sys.argv[1:]
dry_one, dry_many, fx_one, fx_many, len_one, len_many, zev_dry, zev_fx, zev_len = map(
    float, (dry_one, dry_many, fx_one, fx_many, len_one, len_many, zev_dry, zev_fx, zev_len))
notes = []

def split_figures(prefix, text):
    """The best run's CPU milliseconds by thread, and the share outside the render thread in percent."""
    parts = [float(v) for v in text.split()] if len(text.split()) == 4 else None
    if not parts or sum(parts) <= 0:
        return {}
    render, disk, effects, other = parts
    return {"zev_%srender_thread_ms" % prefix: render, "zev_%sdisk_thread_ms" % prefix: disk,
            "zev_%seffects_thread_ms" % prefix: effects, "zev_%sother_threads_ms" % prefix: other,
            "zev_%soutside_render_percent" % prefix: 100.0 * (disk + effects + other) / sum(parts)}

def speed(one, many, label):
    extra_audio, extra_time = len_many - len_one, many - one
    if extra_time > 0 and extra_audio > 0:
        return extra_audio / extra_time
    notes.append("fluidsynth's extra renders (%s) took no measurable CPU time; raise --renders" % label)
    return None

fluid_dry, fluid_fx = speed(dry_one, dry_many, "-R 0 -C 0"), speed(fx_one, fx_many, "-R 1 -C 1")
zev_dry = zev_dry if zev_dry > 0 else None
zev_fx = zev_fx if zev_fx > 0 else None
ratio = lambda z, f: z / f if z and f else None
result = {
    "midi": midi, "soundfont": sf2, "plugin": plugin, "sample_rate": int(rate), "block_size": int(block),
    "fluidsynth_program": None if program == "none" else int(program),
    "renders": int(renders), "trials": int(trials),
    "fluidsynth_cpu_seconds_one_render": dry_one, "fluidsynth_cpu_seconds_all_renders": dry_many,
    "fluidsynth_fx_cpu_seconds_one_render": fx_one, "fluidsynth_fx_cpu_seconds_all_renders": fx_many,
    "fluidsynth_audio_seconds_per_render": len_one, "zev_audio_seconds": zev_len,
    "fluidsynth_x_realtime": fluid_dry, "zev_x_realtime": zev_dry, "fluidsynth_ratio": ratio(zev_dry, fluid_dry),
    "fluidsynth_fx_x_realtime": fluid_fx, "zev_fx_x_realtime": zev_fx, "fluidsynth_fx_ratio": ratio(zev_fx, fluid_fx),
    "zev_late_stream_blocks": int(zev_late),
    **split_figures("", split_dry), **split_figures("fx_", split_fx),
    "zev_timing": "CPU time of every thread from after the warm-up block (samples loaded) to the end of the render",
    "fluidsynth_timing": "CPU time of every thread, start-up subtracted",
}
if notes:
    result["note"] = "; ".join(notes)
with open(out, "w", encoding="utf-8") as f:
    json.dump(result, f, indent=2)
    f.write("\n")
show = lambda v: "-" if v is None else "%.4g" % v
print("rack off:        fluidsynth -R 0 -C 0 %sx real time, zev %sx, ratio %s"
      % (show(fluid_dry), show(zev_dry), show(result["fluidsynth_ratio"])))
print("factory effects: fluidsynth -R 1 -C 1 %sx real time, zev %sx, ratio %s"
      % (show(fluid_fx), show(zev_fx), show(result["fluidsynth_fx_ratio"])))
for prefix, label in (("", "rack off"), ("fx_", "factory effects")):
    if "zev_%srender_thread_ms" % prefix in result:
        print("%s, zev's CPU by thread: render %.1f ms, disk %.1f ms, effects %.1f ms, other %.1f ms (%.1f%% outside the render)"
              % (label, result["zev_%srender_thread_ms" % prefix], result["zev_%sdisk_thread_ms" % prefix],
                 result["zev_%seffects_thread_ms" % prefix], result["zev_%sother_threads_ms" % prefix],
                 result["zev_%soutside_render_percent" % prefix]))
print("late stream blocks in zevhost's %d off-line renders: %d" % (2 * int(trials), int(zev_late)))
for n in notes:
    print("fluidsynth_ratio: " + n, file=sys.stderr)
EOF
