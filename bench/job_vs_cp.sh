#!/usr/bin/env bash
# Compares one organising job (sorvane-cli --cli --json) with a plain baseline of
# the same work: `cp -p` of the batch into one folder, then `mv` of the originals
# into another. Rounds alternate job and baseline; medians and ratios are printed.
# Also measures the job's peak RSS on 256 MiB files and the scan of 100,000 files.
# Run by hand; nothing here passes or fails.
#
# Usage: bench/job_vs_cp.sh [RELEASE_SORVANE_CLI]
#   Without an argument it builds build/h-cli-release (Release, no sanitizers), or
#   BUILD_DIR. The scan benchmark (sorvane-scan-bench, bench/scan_bench.cpp) is built
#   in that tree, or in the build tree that holds the given binary.
#   ROUNDS (default 5) sets the rounds per case; BENCH_DIR (default /tmp) the disk;
#   DURABLE=1 times each run until its data is on the disk (a sync at the end).
#   KELM_VERIFY=off times the unchecked job, whose targets are lower: its two
#   threads against the baseline's one. The job runs without its report
#   (KELM_REPORT=off) unless KELM_REPORT is set, as in bench/checked_job.sh.
set -euo pipefail

rounds=${ROUNDS:-5}
export KELM_REPORT=${KELM_REPORT:-off}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$repo/build/h-cli-release}

if [[ $# -ge 1 ]]; then
  cli=$(realpath "$1")
  given_tree=$(dirname "$(dirname "$cli")")
  if [[ -z ${BUILD_DIR:-} && -f $given_tree/CMakeCache.txt ]]; then build=$given_tree; fi
else
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DSORVANE_GUI=OFF >/dev/null
  cmake --build "$build" --target sorvane-cli -j2 >/dev/null
  cli=$build/src/sorvane-cli
fi

work=$(mktemp -d "${BENCH_DIR:-/tmp}/sorvane-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

source "$repo/bench/bench_lib.sh"
cmake --build "$build" --target sorvane-scan-bench sorvane-max-rss -j2 >/dev/null

# Fills $1 with hard links to the master files: instant, and the job's move (a
# rename) and the baseline's mv leave the master copies in place.
# Every run starts from the same state: what any earlier run wrote is deleted
# first. (A run that starts beside the 1 GiB another left behind was measured up
# to 40% slower here, whichever program it was.)
stage() {
  rm -rf "$1" "$work/copies" "$work/backup"
  mkdir -p "$1/00_INGEST"
  ln "$master"/* "$1/00_INGEST/"
  # Both sides start from a warm page cache: the machine's memory reclaim may have
  # evicted the master files since the last round.
  cat "$master"/* >/dev/null
  # The blocks the deleted run freed go back to the disk in the background (online
  # discard); SETTLE seconds (default 3) let that end before the next run starts.
  sync
  sleep "${SETTLE:-3}"
}

# With DURABLE=1 each timed run ends with a sync, so that it counts the time until
# the data is on the disk and the write-back of one round cannot spill into the
# next one's time.
settle() {
  if [[ ${DURABLE:-0} == 1 ]]; then sync; fi
}

time_job() {
  stage "$work/rt"
  sync
  local start end
  start=$(now_ns)
  KELM_RUNTIME="$work/rt" "$cli" --cli --json >"$work/job.json"
  settle
  end=$(now_ns)
  grep -q '"fail":0' "$work/job.json" || { echo "job failed: $(cat "$work/job.json")" >&2; exit 1; }
  echo $(((end - start) / 1000000))
}

time_baseline() {
  stage "$work/rt"
  mkdir -p "$work/copies" "$work/backup"
  sync
  local start end
  start=$(now_ns)
  cp -p "$work/rt/00_INGEST"/* "$work/copies/"
  mv "$work/rt/00_INGEST"/* "$work/backup/"
  settle
  end=$(now_ns)
  echo $(((end - start) / 1000000))
}

compare() {
  local label=$1 target=$2 job_times=() base_times=()
  # One untimed run of each warms the page cache for both alike.
  time_job >/dev/null
  time_baseline >/dev/null
  # The order flips every round, so that neither side always runs first.
  for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then
      job_times+=("$(time_job)")
      base_times+=("$(time_baseline)")
    else
      base_times+=("$(time_baseline)")
      job_times+=("$(time_job)")
    fi
  done
  local job base
  job=$(printf '%s\n' "${job_times[@]}" | median)
  base=$(printf '%s\n' "${base_times[@]}" | median)
  printf '%-22s job %7s ms  baseline %7s ms  ratio %5s  (target <= %s)\n' "$label" "$job" "$base" \
    "$(awk -v j="$job" -v b="$base" 'BEGIN {printf "%.2f", (b > 0 ? j / b : 0)}')" "$target"
  echo "  job rounds: ${job_times[*]}  baseline rounds: ${base_times[*]}"
}

peak_rss_kib() {
  stage "$work/rt"
  if [[ -x /usr/bin/time ]]; then
    KELM_RUNTIME="$work/rt" /usr/bin/time -f 'max_rss_kib=%M' "$cli" --cli --json 2>&1 >/dev/null |
      sed -n 's/^max_rss_kib=//p'
  else
    KELM_RUNTIME="$work/rt" "$build/bench/sorvane-max-rss" "$cli" --cli --json 2>&1 >/dev/null |
      sed -n 's/^max_rss_kib=//p'
  fi
}

echo "sorvane-cli: $cli  (KELM_VERIFY=${KELM_VERIFY:-on} KELM_REPORT=$KELM_REPORT)"
echo "batch folder: $work ($(df -T "$work" | awk 'NR==2 {print $2}')), rounds: $rounds"

# 5,000 files of 4 KiB.
master=$work/master-small
mkdir -p "$master"
head -c $((5000 * 4096)) /dev/urandom >"$work/pool"
(cd "$master" && split -b 4096 -d -a 4 --additional-suffix=.dat "$work/pool" f_)
rm "$work/pool"
if [[ ${KELM_VERIFY:-on} == off ]]; then
  small_target=0.9 big_target=1.0
else
  small_target=1.3 big_target=1.05
fi
compare "5000 x 4 KiB" "$small_target"
rm -rf "$master"

# 4 files of 256 MiB.
master=$work/master-big
mkdir -p "$master"
for i in 1 2 3 4; do head -c $((256 << 20)) /dev/urandom >"$master/clip_$i.mov"; done
compare "4 x 256 MiB" "$big_target"
rss=$(peak_rss_kib)
printf '%-22s %s KiB (%s MiB)  (target < 32 MiB)\n' "peak RSS, 256 MiB" "$rss" \
  "$(awk -v k="$rss" 'BEGIN {printf "%.1f", k / 1024}')"
rm -rf "$master" "$work/rt" "$work/copies" "$work/backup"

# Scan of 100,000 files: scan_ingest() timed in-process, and a dry run end to end.
mkdir -p "$work/scan/00_INGEST"
(cd "$work/scan/00_INGEST" && seq -f 'f_%06g.dat' 1 100000 | xargs touch)
KELM_RUNTIME="$work/scan" "$build/bench/sorvane-scan-bench" 7 | sed 's/^/100k files: /'
echo "  (target < 100 ms)"
dry=()
for ((i = 0; i < rounds; i++)); do
  start=$(now_ns)
  KELM_RUNTIME="$work/scan" "$cli" --cli --dry-run --json >/dev/null
  end=$(now_ns)
  dry+=($(((end - start) / 1000000)))
done
mkdir -p "$work/empty"
empty=()
for ((i = 0; i < rounds; i++)); do
  start=$(now_ns)
  KELM_RUNTIME="$work/empty" "$cli" --cli --dry-run --json >/dev/null || true
  end=$(now_ns)
  empty+=($(((end - start) / 1000000)))
done
printf 'dry run, 100k files: median %s ms; empty ingest: median %s ms (process start and set-up)\n' \
  "$(printf '%s\n' "${dry[@]}" | median)" "$(printf '%s\n' "${empty[@]}" | median)"
