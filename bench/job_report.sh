#!/usr/bin/env bash
# What the job report adds to a job: the checked job timed with its report and
# with KELM_REPORT=off, alternated round by round, on
#   50 clips      50 two-second 1280x720 H.264 QuickTime clips (every row read:
#                 facts and a thumbnail each)
#   5000 x 4 KiB  the small-file batch of bench/checked_job.sh (no media to read)
#   4 x 256 MiB   its large-file batch (random bytes named .mov: the reader gives
#                 up on each)
#   20000 DPX     a still sequence: 20,000 real 16x16 DPX frames of 2.4 KiB (the
#                 first 500 get a thumbnail, the rest their facts alone)
# Each run is timed until its data is on the disk; medians, the difference and the
# ratio are printed. Run by hand; nothing here passes or fails.
#
# Usage: bench/job_report.sh [RELEASE_SORVANE_CLI]
#   Without an argument it builds build/release. ROUNDS (default 5) sets the
#   rounds per case; BENCH_DIR (default /tmp) the disk; SETTLE (default 3) the
#   seconds each run waits after its staging.
set -euo pipefail

rounds=${ROUNDS:-5}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
command -v ffmpeg >/dev/null || { echo "needs ffmpeg: apt-get install ffmpeg" >&2; exit 2; }

source "$repo/bench/bench_lib.sh"
cli=$(release_cli "$repo" "$@")

work=$(mktemp -d "${BENCH_DIR:-/tmp}/sorvane-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

stage() { stage_ingest "$master" "$work"; }

# time_job on|off: milliseconds of one checked job with the report on or off.
time_job() {
  stage
  local start
  start=$(now_ns)
  KELM_RUNTIME="$work/rt" KELM_REPORT="$1" "$cli" --cli --json >"$work/job.json"
  sync
  echo $((($(now_ns) - start) / 1000000))
  grep -q '"fail":0' "$work/job.json" || { echo "job failed: $(cat "$work/job.json")" >&2; exit 1; }
  if [[ $1 == on ]]; then
    grep -q '"report":' "$work/job.json" || { echo "no report: $(cat "$work/job.json")" >&2; exit 1; }
  fi
}

compare() {
  local label=$1 on=() off=()
  time_job on >/dev/null
  time_job off >/dev/null
  for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then
      on+=("$(time_job on)"); off+=("$(time_job off)")
    else
      off+=("$(time_job off)"); on+=("$(time_job on)")
    fi
  done
  local a b
  a=$(printf '%s\n' "${on[@]}" | median)
  b=$(printf '%s\n' "${off[@]}" | median)
  printf '%-14s report on %6s ms  off %6s ms  added %6s ms  on/off %s\n' "$label" "$a" "$b" \
    "$(awk -v a="$a" -v b="$b" 'BEGIN {print a - b}')" \
    "$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.3f", (b > 0 ? a / b : 0)}')"
  echo "  rounds: on ${on[*]} | off ${off[*]}"
  local report
  report=$(sed -n 's/.*"report":"\([^"]*\)".*/\1/p' "$work/job.json")
  [[ -z $report ]] || echo "  report size: $(stat -c %s "$report") bytes"
}

echo "sorvane-cli: $cli  (KELM_HASH=${KELM_HASH:-xxh64})"
echo "batch folder: $work ($(df -T "$work" | awk 'NR==2 {print $2}')), rounds: $rounds"

master=$work/master-clips
mkdir -p "$master"
ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=1280x720:rate=25 -f lavfi \
  -i sine=sample_rate=48000 -t 2 -c:v libx264 -pix_fmt yuv420p -c:a aac \
  -timecode 01:00:00:00 "$master/clip_00.mov"
for i in $(seq -w 1 49); do cp "$master/clip_00.mov" "$master/clip_$i.mov"; done
compare "50 clips"
rm -rf "$master"

master=$work/master-small
mkdir -p "$master"
head -c $((5000 * 4096)) /dev/urandom >"$work/pool"
(cd "$master" && split -b 4096 -d -a 4 --additional-suffix=.dat "$work/pool" f_)
rm "$work/pool"
compare "5000 x 4 KiB"
rm -rf "$master"

master=$work/master-big
mkdir -p "$master"
for i in 1 2 3 4; do head -c $((256 << 20)) /dev/urandom >"$master/clip_$i.mov"; done
compare "4 x 256 MiB"
rm -rf "$master"

master=$work/master-frames
mkdir -p "$master"
ffmpeg -v error -nostdin -f lavfi -i testsrc=size=16x16:rate=24 -frames:v 20000 \
  "$master/frame_%05d.dpx"
compare "20000 DPX"
