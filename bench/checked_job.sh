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
# The job runs without its report (KELM_REPORT=off) unless KELM_REPORT is set:
# what is measured here is the cost of the copy guarantees; the report's own
# cost is bench/job_report.sh's.
#
# Usage: bench/checked_job.sh [RELEASE_SORVANE_CLI]
#   Without an argument it builds build/release. ROUNDS (default 5) sets the
#   rounds per case; BENCH_DIR (default /tmp) the disk; SETTLE (default 3) the
#   seconds each run waits after its staging; CASES (default "small big many")
#   the batches: 5,000 x 4 KiB, 4 x 256 MiB, 100,000 x 512 B. BEFORE_CLI, when
#   set, is an earlier build whose job is timed in the same rounds (its column
#   "before"), so that a change is measured against the same noise.
set -euo pipefail

rounds=${ROUNDS:-5}
cases=${CASES:-small big many}
export KELM_REPORT=${KELM_REPORT:-off}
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
# (default 3) let that end first, so no run pays for the one before it.
stage() {
  rm -rf "$work/copies" "$work/backup" "$work/sums"
  mkdir -p "$work/copies" "$work/backup"
  stage_ingest "$master" "$work"
}

time_job() {
  local program=${1:-$cli}
  stage
  local start
  start=$(now_ns)
  KELM_RUNTIME="$work/rt" "$program" --cli --json >"$work/job.json"
  sync
  elapsed_ms "$start"
  grep -q '"fail":0' "$work/job.json" || { echo "job failed: $(cat "$work/job.json")" >&2; exit 1; }
}

# cp -p and mv of every file, in as few runs as the argument limit allows.
copy_all() { (cd "$work/rt/00_INGEST" && find . -maxdepth 1 -type f -exec cp -p -t "$work/copies/" {} +); }
move_all() { (cd "$work/rt/00_INGEST" && find . -maxdepth 1 -type f -exec mv -t "$work/backup/" {} +); }

time_hand() {
  stage
  local start
  start=$(now_ns)
  copy_all
  (cd "$work/rt/00_INGEST" && find . -maxdepth 1 -type f -print0 | xargs -0 xxh64sum >"$work/sums")
  (cd "$work/copies" && xxh64sum --quiet -c "$work/sums")
  move_all
  sync
  elapsed_ms "$start"
}

time_plain() {
  stage
  local start
  start=$(now_ns)
  copy_all
  move_all
  sync
  elapsed_ms "$start"
}

compare() {
  local label=$1 job=() hand=() plain=() before=()
  time_job >/dev/null
  time_hand >/dev/null
  time_plain >/dev/null
  for ((i = 0; i < rounds; i++)); do
    case $((i % 3)) in
      0) job+=("$(time_job)"); hand+=("$(time_hand)"); plain+=("$(time_plain)") ;;
      1) hand+=("$(time_hand)"); plain+=("$(time_plain)"); job+=("$(time_job)") ;;
      2) plain+=("$(time_plain)"); job+=("$(time_job)"); hand+=("$(time_hand)") ;;
    esac
    if [[ -n ${BEFORE_CLI:-} ]]; then before+=("$(time_job "$BEFORE_CLI")"); fi
  done
  local j h p
  j=$(printf '%s\n' "${job[@]}" | median)
  h=$(printf '%s\n' "${hand[@]}" | median)
  p=$(printf '%s\n' "${plain[@]}" | median)
  printf '%-16s job %6s ms  by hand %6s ms  plain %6s ms  job/hand %s  job/plain %s (target %s)\n' \
    "$label" "$j" "$h" "$p" "$(ratio "$j" "$h")" "$(ratio "$j" "$p")" "$2"
  echo "  rounds: job ${job[*]} | by hand ${hand[*]} | plain ${plain[*]}"
  if [[ -n ${BEFORE_CLI:-} ]]; then
    local b
    b=$(printf '%s\n' "${before[@]}" | median)
    printf '%-16s before %6s ms  before/plain %s  (rounds: %s)\n' "" "$b" "$(ratio "$b" "$p")" \
      "${before[*]}"
  fi
}

peak_rss_kib() {
  stage
  KELM_RUNTIME="$work/rt" /usr/bin/time -f 'max_rss_kib=%M' "$cli" --cli --json 2>&1 >/dev/null |
    sed -n 's/^max_rss_kib=//p'
}

echo "sorvane-cli: $cli  (KELM_VERIFY=${KELM_VERIFY:-on} KELM_HASH=${KELM_HASH:-xxh64} KELM_REPORT=$KELM_REPORT)"
echo "batch folder: $work ($(df -T "$work" | awk 'NR==2 {print $2}')), rounds: $rounds"

# Files of one size from one pool of random bytes: count, size, name suffix.
make_master() {
  master=$work/master
  rm -rf "$master"
  mkdir -p "$master"
  head -c $(($1 * $2)) /dev/urandom >"$work/pool"
  (cd "$master" && split -b "$2" -d -a 6 --additional-suffix="$3" "$work/pool" f_)
  rm "$work/pool"
}

for case in $cases; do
  case $case in
    small)
      make_master 5000 4096 .dat
      compare "5000 x 4 KiB" "<= 1.05"
      ;;
    big)
      master=$work/master
      rm -rf "$master"
      mkdir -p "$master"
      for i in 1 2 3 4; do head -c $((256 << 20)) /dev/urandom >"$master/clip_$i.mov"; done
      compare "4 x 256 MiB" "<= 1.02"
      if [[ -x /usr/bin/time ]]; then
        rss=$(peak_rss_kib)
        printf '%-16s %s KiB (target < 32 MiB)\n' "peak RSS" "$rss"
      fi
      ;;
    many)
      make_master 100000 512 .dat
      compare "100000 x 512 B" "<= 1.05"
      ;;
    *) echo "unknown case: $case" >&2; exit 2 ;;
  esac
  rm -rf "$work/master"
done
