#!/usr/bin/env bash
# Compares the checked organising job with the same guarantee made by hand and
# with a plain unchecked copy, every run timed until its data is on the disk:
#   job    sorvane-cli --cli --json (copies checked, history written, one flush)
#   hand   cp -p into a folder, xxh64sum of the sources, xxh64sum -c on the
#          copies, mv of the originals, sync
#   plain  cp -p into a folder, mv of the originals, sync
# Rounds alternate the three in a rotating order; medians and ratios are printed,
# with the job's peak RSS on 256 MiB files. Run by hand; nothing here passes or
# fails. KELM_VERIFY=off in the environment times the unchecked job instead.
#
# Usage: bench/checked_job.sh [RELEASE_SORVANE_CLI]
#   Without an argument it builds build/release. ROUNDS (default 5) sets the
#   rounds per case; BENCH_DIR (default /tmp) the disk; SETTLE (default 2) the
#   seconds each run waits after its staging.
set -euo pipefail

rounds=${ROUNDS:-5}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
command -v xxh64sum >/dev/null || { echo "needs xxh64sum: apt-get install xxhash" >&2; exit 2; }

source "$repo/bench/bench_lib.sh"
cli=$(release_cli "$repo" "$@")

work=$(mktemp -d "${BENCH_DIR:-/tmp}/sorvane-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Every run starts from the same state: hard links to the master files (the moves
# leave the masters in place), nothing left by an earlier run, a warm page cache,
# and nothing dirty waiting to be written. The blocks an earlier run freed are
# given back to the disk in the background (online discard): SETTLE seconds
# (default 2) let that end first, so no run pays for the one before it.
stage() {
  rm -rf "$work/rt" "$work/copies" "$work/backup" "$work/sums"
  mkdir -p "$work/rt/00_INGEST" "$work/copies" "$work/backup"
  ln "$master"/* "$work/rt/00_INGEST/"
  cat "$master"/* >/dev/null
  sync
  sleep "${SETTLE:-2}"
}

time_job() {
  stage
  local start
  start=$(now_ns)
  KELM_RUNTIME="$work/rt" "$cli" --cli --json >"$work/job.json"
  sync
  elapsed_ms "$start"
  grep -q '"fail":0' "$work/job.json" || { echo "job failed: $(cat "$work/job.json")" >&2; exit 1; }
}

time_hand() {
  stage
  local start
  start=$(now_ns)
  cp -p "$work/rt/00_INGEST"/* "$work/copies/"
  (cd "$work/rt/00_INGEST" && find . -maxdepth 1 -type f -print0 | xargs -0 xxh64sum >"$work/sums")
  (cd "$work/copies" && xxh64sum --quiet -c "$work/sums")
  mv "$work/rt/00_INGEST"/* "$work/backup/"
  sync
  elapsed_ms "$start"
}

time_plain() {
  stage
  local start
  start=$(now_ns)
  cp -p "$work/rt/00_INGEST"/* "$work/copies/"
  mv "$work/rt/00_INGEST"/* "$work/backup/"
  sync
  elapsed_ms "$start"
}

compare() {
  local label=$1 job=() hand=() plain=()
  time_job >/dev/null
  time_hand >/dev/null
  time_plain >/dev/null
  for ((i = 0; i < rounds; i++)); do
    case $((i % 3)) in
      0) job+=("$(time_job)"); hand+=("$(time_hand)"); plain+=("$(time_plain)") ;;
      1) hand+=("$(time_hand)"); plain+=("$(time_plain)"); job+=("$(time_job)") ;;
      2) plain+=("$(time_plain)"); job+=("$(time_job)"); hand+=("$(time_hand)") ;;
    esac
  done
  local j h p
  j=$(printf '%s\n' "${job[@]}" | median)
  h=$(printf '%s\n' "${hand[@]}" | median)
  p=$(printf '%s\n' "${plain[@]}" | median)
  printf '%-14s job %6s ms  by hand %6s ms  plain %6s ms  job/hand %s (<= 0.85)  job/plain %s (<= 1.25)\n' \
    "$label" "$j" "$h" "$p" "$(ratio "$j" "$h")" "$(ratio "$j" "$p")"
  echo "  rounds: job ${job[*]} | by hand ${hand[*]} | plain ${plain[*]}"
}

peak_rss_kib() {
  stage
  KELM_RUNTIME="$work/rt" /usr/bin/time -f 'max_rss_kib=%M' "$cli" --cli --json 2>&1 >/dev/null |
    sed -n 's/^max_rss_kib=//p'
}

echo "sorvane-cli: $cli  (KELM_VERIFY=${KELM_VERIFY:-on} KELM_HASH=${KELM_HASH:-xxh64})"
echo "batch folder: $work ($(df -T "$work" | awk 'NR==2 {print $2}')), rounds: $rounds"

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
if [[ -x /usr/bin/time ]]; then
  rss=$(peak_rss_kib)
  printf '%-14s %s KiB (target < 32 MiB)\n' "peak RSS" "$rss"
fi
