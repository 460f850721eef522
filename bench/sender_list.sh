#!/usr/bin/env bash
# What a sender's hash list costs the job: the same batch of 5,000 files filed
# with a list of all 5,000 (in 00_INGEST beside them) and without one, rounds
# alternating, each run timed until its data is on the disk. The list is written
# by xxhsum (the job's own default hash: the read is hashed once) and, for
# comparison, by md5sum (a second hash of every byte read). Run by hand; nothing
# here passes or fails. Each run's wall time (until its data is on the disk) and
# CPU time are kept; medians and ratios of both are printed.
#
# Usage: bench/sender_list.sh [RELEASE_SORVANE_CLI]
#   Without an argument it builds build/release. ROUNDS (default 15) sets the
#   rounds; BENCH_DIR (default /tmp) the disk; SIZE (default 4096) each file's
#   bytes; LISTS (default "xxh64 md5") the lists timed.
set -euo pipefail

rounds=${ROUNDS:-15}
size=${SIZE:-4096}
lists=${LISTS:-xxh64 md5}
export KELM_REPORT=${KELM_REPORT:-off}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
command -v xxhsum >/dev/null || { echo "needs xxhsum: apt-get install xxhash" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time: apt-get install time" >&2; exit 2; }

source "$repo/bench/bench_lib.sh"
cli=$(release_cli "$repo" "$@")

work=$(mktemp -d "${BENCH_DIR:-/tmp}/sorvane-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

make_master() {
  master=$work/master
  mkdir -p "$master"
  head -c $((5000 * size)) /dev/urandom >"$work/pool"
  (cd "$master" && split -b "$size" -d -a 6 --additional-suffix=.mov "$work/pool" A_)
  rm "$work/pool"
}

# One run: the masters linked into 00_INGEST, with the list given (or none).
time_job() {
  local list=$1
  stage_ingest "$master" "$work"
  if [[ -n $list ]]; then ln "$work/$list" "$work/rt/00_INGEST/$list"; fi
  local start wall
  start=$(now_ns)
  KELM_RUNTIME="$work/rt" /usr/bin/time -o "$work/cpu" -f '%U %S' "$cli" --cli --json \
    >"$work/job.json" 2>/dev/null
  sync
  wall=$(elapsed_ms "$start")
  # Wall time until the data is on the disk, and the job's own CPU time (user and
  # system), which the other work on a shared machine disturbs less.
  echo "$wall $(awk '{printf "%d", ($1 + $2) * 1000}' "$work/cpu")"
  grep -q '"fail":0' "$work/job.json" || { echo "job failed: $(cat "$work/job.json")" >&2; exit 1; }
  if [[ -n $list ]] && ! grep -q '"matched":5000' "$work/job.json"; then
    echo "list not checked: $(cat "$work/job.json")" >&2
    exit 1
  fi
}

echo "sorvane-cli: $cli  (KELM_HASH=${KELM_HASH:-xxh64} KELM_REPORT=$KELM_REPORT)"
echo "batch folder: $work ($(df -T "$work" | awk 'NR==2 {print $2}')), rounds: $rounds, 5000 x $size B"
make_master
(cd "$master" && xxhsum -- *.mov >"$work/checksums.xxh64")
(cd "$master" && md5sum -- *.mov >"$work/checksums.md5")

# The work the list adds before the first copy, timed in-process: the lists
# found, read, parsed and matched to the batch's files (sorvane-sender-list-bench
# of the release tree, BUILD_DIR, default the tree the program is in).
build=${BUILD_DIR:-$(cd "$(dirname "$cli")/.." && pwd)}
cmake --build "$build" --target sorvane-sender-list-bench -j2 >/dev/null
mkdir -p "$work/parts"
(cd "$master" && find . -maxdepth 1 -type f -exec ln -t "$work/parts/" {} +)
ln "$work/checksums.xxh64" "$work/parts/"
"$build/bench/sorvane-sender-list-bench" "$work/parts" 15

for algorithm in $lists; do
  list=checksums.$algorithm
  time_job "" >/dev/null
  time_job "$list" >/dev/null
  without=()
  with=()
  for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then
      without+=("$(time_job "")")
      with+=("$(time_job "$list")")
    else
      with+=("$(time_job "$list")")
      without+=("$(time_job "")")
    fi
  done
  wall_with=$(printf '%s\n' "${with[@]}" | awk '{print $1}' | median)
  wall_without=$(printf '%s\n' "${without[@]}" | awk '{print $1}' | median)
  cpu_with=$(printf '%s\n' "${with[@]}" | awk '{print $2}' | median)
  cpu_without=$(printf '%s\n' "${without[@]}" | awk '{print $2}' | median)
  printf '%-20s wall: with %6s ms  without %6s ms  ratio %s | cpu: with %6s ms  without %6s ms  ratio %s (target <= 1.02)\n' \
    "$list" "$wall_with" "$wall_without" "$(ratio "$wall_with" "$wall_without")" \
    "$cpu_with" "$cpu_without" "$(ratio "$cpu_with" "$cpu_without")"
  echo "  rounds (wall cpu): with ${with[*]} | without ${without[*]}"
done
