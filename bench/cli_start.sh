#!/usr/bin/env bash
# What a program's start costs every run: two builds of sorvane-cli compared on
#   --version     `perf stat -r 10` of the bare start (task-clock, page faults)
#   5000 x 4 KiB  the checked job with KELM_REPORT=off (no media, no report),
#                 alternated round by round, each run timed until its data is on
#                 the disk; medians and the ratio are printed.
# Run by hand; nothing here passes or fails.
#
# Usage: bench/cli_start.sh BEFORE_SORVANE_CLI AFTER_SORVANE_CLI
#   ROUNDS (default 5) sets the job's rounds; BENCH_DIR (default /tmp) the disk;
#   SETTLE (default 3) the seconds each run waits after its staging.
set -euo pipefail

rounds=${ROUNDS:-5}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[[ $# -eq 2 ]] || { echo "usage: $0 BEFORE_SORVANE_CLI AFTER_SORVANE_CLI" >&2; exit 2; }
command -v perf >/dev/null || { echo "needs perf: apt-get install linux-perf" >&2; exit 2; }
source "$repo/bench/bench_lib.sh"
before=$(realpath "$1")
after=$(realpath "$2")

work=$(mktemp -d "${BENCH_DIR:-/tmp}/sorvane-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

for cli in "$before" "$after"; do
  echo "== $cli --version"
  perf stat -r 10 -e task-clock,page-faults "$cli" --version 2>&1 >/dev/null |
    grep -E 'task-clock|page-faults|elapsed'
done

master=$work/master-small
mkdir -p "$master"
head -c $((5000 * 4096)) /dev/urandom >"$work/pool"
(cd "$master" && split -b 4096 -d -a 4 --additional-suffix=.dat "$work/pool" f_)
rm "$work/pool"

stage() { stage_ingest "$master" "$work"; }

# time_job CLI: milliseconds of one checked job without its report.
time_job() {
  stage
  local start
  start=$(now_ns)
  KELM_RUNTIME="$work/rt" KELM_REPORT=off "$1" --cli --json >"$work/job.json"
  sync
  elapsed_ms "$start"
  grep -q '"fail":0' "$work/job.json" || { echo "job failed: $(cat "$work/job.json")" >&2; exit 1; }
}

time_job "$before" >/dev/null
time_job "$after" >/dev/null
b=() a=()
for ((i = 0; i < rounds; i++)); do
  if ((i % 2 == 0)); then
    b+=("$(time_job "$before")"); a+=("$(time_job "$after")")
  else
    a+=("$(time_job "$after")"); b+=("$(time_job "$before")")
  fi
done
mb=$(printf '%s\n' "${b[@]}" | median)
ma=$(printf '%s\n' "${a[@]}" | median)
echo "== 5000 x 4 KiB, KELM_REPORT=off, $rounds rounds ($(df -T "$work" | awk 'NR==2 {print $2}'))"
echo "before $mb ms (${b[*]})  after $ma ms (${a[*]})  after/before $(ratio "$ma" "$mb")"
