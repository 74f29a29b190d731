#!/usr/bin/env bash
# A real-time render of a MIDI file in zevhost (blocks paced at the audio rate), written as JSON for
# run_benchmarks.py: the stream blocks the plug-in reached before the disk thread had read them
# (zev_realtime_late_stream_blocks) and the host's blocks that came late (zev_realtime_late_blocks).
set -euo pipefail

usage() {
    cat >&2 <<'USAGE'
usage: realtime_late.sh --midi FILE --plugin FILE --zevhost FILE --out FILE.json [--block N] [--rate HZ]
                        [--host-arg ARG]...
USAGE
    exit 2
}

die() { echo "realtime_late: $*" >&2; exit 2; }

midi="" plugin="" zevhost="" out="" block=64 rate=48000
host_args=()
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || usage
    case "$1" in
        --midi) midi="$2" ;;
        --plugin) plugin="$2" ;;
        --zevhost) zevhost="$2" ;;
        --out) out="$2" ;;
        --block) block="$2" ;;
        --rate) rate="$2" ;;
        --host-arg) host_args+=("$2") ;;
        *) usage ;;
    esac
    shift 2
done
[ -n "$midi" ] && [ -n "$plugin" ] && [ -n "$zevhost" ] && [ -n "$out" ] || usage
for n in "$block" "$rate"; do
    [[ "$n" =~ ^[0-9]+$ ]] || die "not a whole number: $n"
done
[ -f "$midi" ] || die "no such MIDI file: $midi"
[ -e "$plugin" ] || die "no such plug-in: $plugin"
[ -x "$zevhost" ] || die "zevhost is not an executable: $zevhost"

tmp="$(mktemp -d "${TMPDIR:-/tmp}/zev-realtime-late.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

log="$("$zevhost" --plugin "$plugin" --midi "$midi" --rate "$rate" --block "$block" --realtime --out "$tmp/out.wav" \
           ${host_args[@]+"${host_args[@]}"} 2>&1)" || { echo "$log" >&2; die "zevhost failed"; }
stream=$(printf '%s\n' "$log" | sed -n 's/^engine: \([0-9]*\) late stream blocks.*$/\1/p' | head -1)
blocks=$(printf '%s\n' "$log" | sed -n 's/^late blocks: \([0-9]*\) of \([0-9]*\),.*$/\1 \2/p' | head -1)
[ -n "$stream" ] || { echo "$log" >&2; die "zevhost printed no late stream block count"; }
[ -n "$blocks" ] || { echo "$log" >&2; die "zevhost printed no late block count"; }
read -r late total <<< "$blocks"

cat > "$out" <<JSON
{
  "midi": "$midi",
  "block_size": $block,
  "sample_rate": $rate,
  "zev_realtime_late_stream_blocks": $stream,
  "zev_realtime_late_blocks": $late,
  "zev_realtime_blocks": $total
}
JSON
echo "real time, $block-sample blocks: $stream late stream blocks, $late of $total blocks late"
