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
#   noise .mov    5,000 x 4 KiB of random bytes named .mov, checked and unchecked
#                 (KELM_VERIFY=off): media names no decoder reads
#   photos        300 6000x4000 JPEGs (as ffmpeg writes them: no EXIF picture, so a
#                 reduced decode each) and 20 two-second 1920x1080 H.264 clips
#   camera photos the same 300 JPEGs, each carrying a 160x120 EXIF thumbnail as a
#                 camera writes it (added with exiftool), and the 20 clips
#   100000 files  peak memory (RSS) of one job with its report, 100,000 x 1 KiB .mov
#                 named files (the reader passes each over fast)
# Each run is timed until its data is on the disk; medians, the difference and the
# ratio are printed. With BASELINE_CLI (another build, such as main's), each round
# runs that build too, with its report on and off, alternating with this one, and
# the ratios before and after are printed. Run by hand; nothing here passes or fails.
#
# Usage: bench/job_report.sh [RELEASE_SORVANE_CLI]
#   Without an argument it builds build/release. ROUNDS (default 5) sets the
#   rounds per case; BENCH_DIR (default /tmp) the disk; SETTLE (default 3) the
#   seconds each run waits after its staging; CASES (default "clips small big dpx
#   noise photos camera memory") the cases to run.
set -euo pipefail

rounds=${ROUNDS:-5}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
command -v ffmpeg >/dev/null || { echo "needs ffmpeg: apt-get install ffmpeg" >&2; exit 2; }

source "$repo/bench/bench_lib.sh"
cli=$(release_cli "$repo" "$@")

work=$(mktemp -d "${BENCH_DIR:-/tmp}/sorvane-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

stage() { stage_ingest "$master" "$work"; }
baseline=${BASELINE_CLI:+$(realpath "$BASELINE_CLI")}
cases=${CASES:-clips small big dpx noise photos camera memory}
wanted() { [[ " $cases " == *" $1 "* ]]; }

# time_job CLI on|off: milliseconds of one job (checked unless KELM_VERIFY says
# otherwise) with the report on (the default) or off.
time_job() {
  local cli=$1 report=$2
  stage
  local start
  start=$(now_ns)
  if [[ $report == on ]]; then
    KELM_RUNTIME="$work/rt" "$cli" --cli --json >"$work/job.json"
  else
    KELM_RUNTIME="$work/rt" KELM_REPORT=off "$cli" --cli --json >"$work/job.json"
  fi
  sync
  echo $((($(now_ns) - start) / 1000000))
  grep -q '"fail":0' "$work/job.json" || { echo "job failed: $(cat "$work/job.json")" >&2; exit 1; }
  if [[ $report == on ]]; then
    grep -q '"report":' "$work/job.json" || { echo "no report: $(cat "$work/job.json")" >&2; exit 1; }
  fi
}

# compare LABEL: this build's job with its report on and off (and the baseline's
# the same), alternated round by round in a flipping order.
compare() {
  local label=$1 on=() off=() base_on=() base_off=()
  local variants=("$cli on" "$cli off")
  [[ -z $baseline ]] || variants+=("$baseline on" "$baseline off")
  for v in "${variants[@]}"; do time_job $v >/dev/null; done
  for ((i = 0; i < rounds; i++)); do
    local order=("${variants[@]}")
    if ((i % 2 == 1)); then
      order=()
      for ((j = ${#variants[@]} - 1; j >= 0; j--)); do order+=("${variants[j]}"); done
    fi
    for v in "${order[@]}"; do
      local ms
      ms=$(time_job $v)
      case $v in
        "$cli on") on+=("$ms") ;;
        "$cli off") off+=("$ms") ;;
        "$baseline on") base_on+=("$ms") ;;
        "$baseline off") base_off+=("$ms") ;;
      esac
    done
  done
  local a b
  a=$(printf '%s\n' "${on[@]}" | median)
  b=$(printf '%s\n' "${off[@]}" | median)
  printf '%-16s report on %6s ms  off %6s ms  added %6s ms  on/off %s\n' "$label" "$a" "$b" \
    "$(awk -v a="$a" -v b="$b" 'BEGIN {print a - b}')" \
    "$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.3f", (b > 0 ? a / b : 0)}')"
  echo "  rounds: on ${on[*]} | off ${off[*]}"
  if [[ -n $baseline ]]; then
    local c d
    c=$(printf '%s\n' "${base_on[@]}" | median)
    d=$(printf '%s\n' "${base_off[@]}" | median)
    printf '  baseline        report on %6s ms  off %6s ms  on/off %s   this on / baseline on %s\n' \
      "$c" "$d" "$(awk -v a="$c" -v b="$d" 'BEGIN {printf "%.3f", (b > 0 ? a / b : 0)}')" \
      "$(awk -v a="$a" -v b="$c" 'BEGIN {printf "%.3f", (b > 0 ? a / b : 0)}')"
    echo "  baseline rounds: on ${base_on[*]} | off ${base_off[*]}"
  fi
  local report
  report=$(sed -n 's/.*"report":"\([^"]*\)".*/\1/p' "$work/job.json")
  [[ -z $report || ! -f $report ]] || echo "  report size: $(stat -c %s "$report") bytes"
}

echo "sorvane-cli: $cli  (KELM_HASH=${KELM_HASH:-xxh64})"
[[ -z $baseline ]] || echo "baseline: $baseline"
echo "batch folder: $work ($(df -T "$work" | awk 'NR==2 {print $2}')), rounds: $rounds"

if wanted clips; then
  master=$work/master-clips
  mkdir -p "$master"
  ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=1280x720:rate=25 -f lavfi \
    -i sine=sample_rate=48000 -t 2 -c:v libx264 -pix_fmt yuv420p -c:a aac \
    -timecode 01:00:00:00 "$master/clip_00.mov"
  for i in $(seq -w 1 49); do cp "$master/clip_00.mov" "$master/clip_$i.mov"; done
  compare "50 clips"
  rm -rf "$master"
fi

if wanted small; then
  master=$work/master-small
  mkdir -p "$master"
  head -c $((5000 * 4096)) /dev/urandom >"$work/pool"
  (cd "$master" && split -b 4096 -d -a 4 --additional-suffix=.dat "$work/pool" f_)
  rm "$work/pool"
  compare "5000 x 4 KiB"
  rm -rf "$master"
fi

if wanted big; then
  master=$work/master-big
  mkdir -p "$master"
  for i in 1 2 3 4; do head -c $((256 << 20)) /dev/urandom >"$master/clip_$i.mov"; done
  compare "4 x 256 MiB"
  rm -rf "$master"
fi

if wanted dpx; then
  master=$work/master-frames
  mkdir -p "$master"
  ffmpeg -v error -nostdin -f lavfi -i testsrc=size=16x16:rate=24 -frames:v 20000 \
    "$master/frame_%05d.dpx"
  compare "20000 DPX"
  rm -rf "$master"
fi

if wanted noise; then
  master=$work/master-noise
  mkdir -p "$master"
  head -c $((5000 * 4096)) /dev/urandom >"$work/pool"
  (cd "$master" && split -b 4096 -d -a 4 --additional-suffix=.mov "$work/pool" A001_)
  rm "$work/pool"
  compare "noise .mov"
  KELM_VERIFY=off compare "noise .mov, unchecked"
  rm -rf "$master"
fi

if wanted photos; then
  master=$work/master-photos
  mkdir -p "$master"
  ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=6000x4000 -frames:v 1 -q:v 3 \
    "$master/IMG_0000.JPG"
  for i in $(seq -w 1 299); do cp "$master/IMG_0000.JPG" "$master/IMG_0$i.JPG"; done
  ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 2 -c:v libx264 \
    -pix_fmt yuv420p "$master/C0000.MP4"
  for i in $(seq -w 1 19); do cp "$master/C0000.MP4" "$master/C00$i.MP4"; done
  echo "  (one JPEG: $(stat -c %s "$master/IMG_0000.JPG") bytes)"
  compare "photos + clips"
  rm -rf "$master"
fi

if wanted camera; then
  command -v exiftool >/dev/null || { echo "needs exiftool: apt-get install libimage-exiftool-perl" >&2; exit 2; }
  master=$work/master-camera
  mkdir -p "$master"
  ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=6000x4000 -frames:v 1 -q:v 3 \
    "$master/IMG_0000.JPG"
  ffmpeg -v error -nostdin -i "$master/IMG_0000.JPG" -vf scale=160:120 "$work/thumb.jpg"
  exiftool -q -overwrite_original "-ThumbnailImage<=$work/thumb.jpg" "$master/IMG_0000.JPG"
  for i in $(seq -w 1 299); do cp "$master/IMG_0000.JPG" "$master/IMG_0$i.JPG"; done
  ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 2 -c:v libx264 \
    -pix_fmt yuv420p "$master/C0000.MP4"
  for i in $(seq -w 1 19); do cp "$master/C0000.MP4" "$master/C00$i.MP4"; done
  compare "camera photos"
  rm -rf "$master"
fi

# peak KiB of one job on master with CLI, its report on.
peak_kib() {
  stage
  KELM_RUNTIME="$work/rt" /usr/bin/time -o "$work/time" -f '%M' "$1" --cli --json >"$work/job.json"
  grep -q '"fail":0' "$work/job.json" || { echo "job failed: $(head -c 300 "$work/job.json")" >&2; exit 1; }
  cat "$work/time"
}

if wanted memory; then
  master=$work/master-many
  mkdir -p "$master"
  head -c $((100000 * 1024)) /dev/urandom >"$work/pool"
  (cd "$master" && split -b 1024 -d -a 6 --additional-suffix=.mov "$work/pool" t_)
  rm "$work/pool"
  echo "100000 files    peak RSS with the report: $(peak_kib "$cli") KiB"
  [[ -z $baseline ]] || echo "  baseline       peak RSS with the report: $(peak_kib "$baseline") KiB"
  rm -rf "$master"
fi
