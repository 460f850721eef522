#!/usr/bin/env bash
# Time of `sorvane-cli --verify` with a cold page cache against two baselines
# reading the same files, each with a cold page cache too:
#   verify   sorvane-cli --cli --verify PROJECT --json
#   xxh64sum xxh64sum --quiet -c over every file the history records
#   read     cat of the same files into /dev/null: the floor, reading alone
# The project is made once per case by the job (default settings), then the three
# alternate round by round in a rotating order, the page cache dropped before each
# run (sync; echo 3 > /proc/sys/vm/drop_caches, so it runs as root). Medians and
# ratios are printed. Run by hand; nothing here passes or fails.
#
# Usage: bench/verify_speed.sh [RELEASE_SORVANE_CLI]
#   Without an argument it builds build/release. ROUNDS (default 5) sets the
#   rounds per case; BENCH_DIR (default /tmp) the disk; CASES (default
#   "5000x64K 10001x64K 4x256M") the batches.
set -euo pipefail

rounds=${ROUNDS:-5}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
command -v xxh64sum >/dev/null || { echo "needs xxh64sum: apt-get install xxhash" >&2; exit 2; }
[[ -w /proc/sys/vm/drop_caches ]] || { echo "needs root to drop the page cache" >&2; exit 2; }

source "$repo/bench/bench_lib.sh"
cli=$(release_cli "$repo" "$@")

work=$(mktemp -d "${BENCH_DIR:-/tmp}/sorvane-verify-XXXXXX")
trap 'rm -rf "$work"' EXIT

cold() {
  sync
  echo 3 >/proc/sys/vm/drop_caches
}

# Files a batch, then lists every file the project holds outside ascmhl/ (all of
# them recorded by the job) with its xxh64 for the baselines.
stage() {
  local count=$1 size=$2 extension=$3
  rm -rf "$work/rt"
  mkdir -p "$work/rt/00_INGEST"
  if ((count > 100)); then
    head -c $((count * size)) /dev/urandom >"$work/pool"
    (cd "$work/rt/00_INGEST" && split -b "$size" -d -a 6 --additional-suffix=".$extension" "$work/pool" f_)
    rm "$work/pool"
  else
    for ((i = 0; i < count; i++)); do head -c "$size" /dev/urandom >"$work/rt/00_INGEST/clip_$i.$extension"; done
  fi
  KELM_RUNTIME="$work/rt" "$cli" --cli --json >"$work/job.json"
  grep -q '"fail":0' "$work/job.json" || { echo "job failed: $(cat "$work/job.json")" >&2; exit 1; }
  project=$(find "$work/rt/10_PROCESSED" -mindepth 1 -maxdepth 1 -type d | head -1)
  (cd "$project" && find . -path ./ascmhl -prune -o -type f -print0 | sort -z | xargs -0 xxh64sum >"$work/sums" 2>/dev/null)
  (cd "$project" && find . -path ./ascmhl -prune -o -type f -print0 | sort -z >"$work/list")
  sync
  sleep 3
}

time_verify() {
  cold
  local start status=0
  start=$(now_ns)
  "$cli" --cli --verify "$project" --json >"$work/verify.json" || status=$?
  elapsed_ms "$start"
  ((status == 0)) || { echo "verify failed: $(cat "$work/verify.json")" >&2; exit 1; }
}

time_xxh64sum() {
  cold
  local start
  start=$(now_ns)
  (cd "$project" && xxh64sum --quiet -c "$work/sums" 2>/dev/null)
  elapsed_ms "$start"
}

time_read() {
  cold
  local start
  start=$(now_ns)
  (cd "$project" && xargs -0 cat <"$work/list" >/dev/null)
  elapsed_ms "$start"
}

compare() {
  local label=$1 verify=() sum=() floor=()
  for ((i = 0; i < rounds; i++)); do
    case $((i % 3)) in
      0) verify+=("$(time_verify)"); sum+=("$(time_xxh64sum)"); floor+=("$(time_read)") ;;
      1) sum+=("$(time_xxh64sum)"); floor+=("$(time_read)"); verify+=("$(time_verify)") ;;
      2) floor+=("$(time_read)"); verify+=("$(time_verify)"); sum+=("$(time_xxh64sum)") ;;
    esac
  done
  local v s f
  v=$(printf '%s\n' "${verify[@]}" | median)
  s=$(printf '%s\n' "${sum[@]}" | median)
  f=$(printf '%s\n' "${floor[@]}" | median)
  printf '%-16s verify %6s ms  xxh64sum -c %6s ms  read %6s ms  verify/xxh64sum %s  verify/read %s\n' \
    "$label" "$v" "$s" "$f" "$(ratio "$v" "$s")" "$(ratio "$v" "$f")"
  echo "  rounds: verify ${verify[*]} | xxh64sum -c ${sum[*]} | read ${floor[*]}"
}

echo "sorvane-cli: $cli"
echo "folder: $work ($(df -T "$work" | awk 'NR==2 {print $2}')), rounds: $rounds, cold cache each run"
for case in ${CASES:-5000x64K 10001x64K 4x256M}; do
  count=${case%x*}
  unit=${case#*x}
  case $unit in
    *K) size=$((${unit%K} << 10)) extension=dat ;;
    *M) size=$((${unit%M} << 20)) extension=mov ;;
  esac
  stage "$count" "$size" "$extension"
  compare "$count x $unit ($(wc -l <"$work/sums") files)"
done
echo "(targets: verify/xxh64sum <= 0.7 on 5000 x 64K, <= 0.8 on 4 x 256M; verify/read <= 1.1)"
