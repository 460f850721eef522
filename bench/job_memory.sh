#!/usr/bin/env bash
# Peak memory and time of the checked job (the default settings: checked copies,
# history, report) on batches of many small files, against a baseline of the same
# work by hand: `cp -p` of the files into one folder, then `mv` of the originals
# into another, on the same file system. Then `--verify` of the project the job
# made. Peak RSS comes from /usr/bin/time. Job and baseline alternate, round by
# round, in a flipping order. Run by hand; nothing here passes or fails.
#
# Usage: bench/job_memory.sh [RELEASE_SORVANE_CLI]
#   Without an argument it builds build/release. FILES (default "100000 300000")
#   sets the batch sizes, ROUNDS (default 1) the rounds per size, BENCH_DIR
#   (default /tmp) the disk.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo/bench/bench_lib.sh"
rounds=${ROUNDS:-1}
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time: apt-get install time" >&2; exit 2; }
cli=$(release_cli "$repo" "$@")

work=$(mktemp -d "${BENCH_DIR:-/tmp}/sorvane-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Every run starts from hard links to the master files, nothing left by an earlier
# run, and nothing dirty waiting to be written.
stage() {
  rm -rf "$work/rt" "$work/copies" "$work/backup"
  mkdir -p "$work/rt/00_INGEST" "$work/copies" "$work/backup"
  (cd "$master" && find . -maxdepth 1 -type f -print0 | xargs -0 ln -t "$work/rt/00_INGEST/")
  sync
}

run_job() {
  stage
  KELM_RUNTIME="$work/rt" measured "$cli" --cli --json
  grep -q '"fail":0' "$work/out" || { echo "job failed: $(cat "$work/out")" >&2; exit 1; }
}

run_baseline() {
  stage
  local start
  start=$(now_ns)
  (cd "$work/rt/00_INGEST" && find . -maxdepth 1 -type f -print0 | xargs -0 cp -p -t "$work/copies")
  (cd "$work/rt/00_INGEST" && find . -maxdepth 1 -type f -print0 | xargs -0 mv -t "$work/backup")
  elapsed_ms "$start"
}

run_verify() {
  local project
  project=$(find "$work/rt/10_PROCESSED" -mindepth 1 -maxdepth 1 -type d | head -1)
  measured "$cli" --cli --verify "$project" --json
}

mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }

echo "sorvane-cli: $cli"
echo "batch folder: $work ($(df -T "$work" | awk 'NR==2 {print $2}')), rounds: $rounds"
printf '%-8s %12s %10s %12s %11s %7s %15s %11s\n' files "job RSS MiB" "job ms" "job us/file" \
  "cp+mv ms" ratio "verify RSS MiB" "verify ms"
declare -A job_rss
for n in ${FILES:-100000 300000}; do
  master=$work/master
  rm -rf "$master"
  mkdir -p "$master"
  head -c $((n * 512)) /dev/urandom >"$work/pool"
  (cd "$master" && split -b 512 -d -a 7 --additional-suffix=.dpx "$work/pool" frame_)
  rm "$work/pool"
  rss=() job=() base=()
  for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then
      read -r r t < <(run_job); rss+=("$r"); job+=("$t"); base+=("$(run_baseline)")
    else
      base+=("$(run_baseline)"); read -r r t < <(run_job); rss+=("$r"); job+=("$t")
    fi
  done
  # The project of the last job run.
  run_job >/dev/null
  read -r verify_rss verify_ms < <(run_verify)
  r=$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)
  j=$(printf '%s\n' "${job[@]}" | median)
  b=$(printf '%s\n' "${base[@]}" | median)
  job_rss[$n]=$r
  printf '%-8s %12s %10s %12s %11s %7s %15s %11s\n' "$n" "$(mib "$r")" "$j" \
    "$(awk -v t="$j" -v n="$n" 'BEGIN {printf "%.0f", t * 1000 / n}')" "$b" "$(ratio "$j" "$b")" \
    "$(mib "$verify_rss")" "$verify_ms"
  echo "  rounds: job ${job[*]} ms | cp+mv ${base[*]} ms | job RSS ${rss[*]} KiB"
done
sizes=(${FILES:-100000 300000})
if ((${#sizes[@]} >= 2)); then
  first=${sizes[0]} last=${sizes[-1]}
  echo "job RSS growth: $(awk -v a="${job_rss[$first]}" -v b="${job_rss[$last]}" -v m="$first" -v n="$last" \
    'BEGIN {printf "%.0f", (b - a) * 1024 / (n - m)}') bytes a file ($first to $last files)"
fi
echo "(targets: job < 64 MiB at 100,000 files, < 96 MiB at 300,000, growth < 150 bytes a file; --verify likewise)"
