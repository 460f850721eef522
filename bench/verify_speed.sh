#!/usr/bin/env bash
# Time of `sorvane-cli --verify` with a cold page cache against baselines reading
# the same files, each with a cold page cache too:
#   verify   sorvane-cli --cli --verify PROJECT --json
#   before   the same with BEFORE_CLI, when it is set (an earlier build)
#   xxh64sum xxh64sum --quiet -c over every file the history records
#   read     sorvane-read-files (bench/read_files.cpp): the same files read on 16 threads (as --verify
#            reads them) in 1 MiB reads and nothing else: the floor
#   read4    the same on 4 threads, the floor these figures were first held to
#   cat      cat of the same files into /dev/null, one after another
# The project is made once per case by the job (default settings), verified
# GENERATIONS - 1 times more (default GENERATIONS=1), and its history put back as
# it was then before each --verify, so every round reads the same generations. The commands alternate round by round in a rotating order, the page
# cache dropped before each run (sync; echo 3 > /proc/sys/vm/drop_caches, so it
# runs as root). Medians and ratios are printed. Run by hand; nothing here passes
# or fails.
#
# Usage: bench/verify_speed.sh [RELEASE_SORVANE_CLI]
#   Without an argument it builds build/release. ROUNDS (default 5) sets the
#   rounds per case; BENCH_DIR (default /tmp) the disk; CASES (default
#   "5000x64K 10001x64K 4x256M") the batches; GENERATIONS (default 1) the
#   generations of the history read; BEFORE_CLI a build to alternate with.
set -euo pipefail

rounds=${ROUNDS:-5}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
command -v xxh64sum >/dev/null || { echo "needs xxh64sum: apt-get install xxhash" >&2; exit 2; }
[[ -w /proc/sys/vm/drop_caches ]] || { echo "needs root to drop the page cache" >&2; exit 2; }

source "$repo/bench/bench_lib.sh"
cli=$(release_cli "$repo" "$@")

work=$(mktemp -d "${BENCH_DIR:-/tmp}/sorvane-verify-XXXXXX")
trap 'rm -rf "$work"' EXIT
read_files=$(bench_program "$repo" "$cli" sorvane-read-files)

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
  for ((g = 1; g < ${GENERATIONS:-1}; g++)); do "$cli" --cli --verify "$project" --json >/dev/null; done
  (cd "$project" && find . -path ./ascmhl -prune -o -type f -print0 | sort -z | xargs -0 xxh64sum >"$work/sums" 2>/dev/null)
  (cd "$project" && find . -path ./ascmhl -prune -o -type f -print0 | sort -z >"$work/list")
  rm -rf "$work/history"
  cp -a "$project/ascmhl" "$work/history"
  sync
  sleep 3
}

# Times one --verify of the project, its history as the job left it.
time_verify() {
  local cli=$1 start status=0
  rm -rf "$project/ascmhl"
  cp -a "$work/history" "$project/ascmhl"
  cold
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
  local threads=$1 start
  cold
  start=$(now_ns)
  (cd "$project" && "$read_files" "$threads" <"$work/list")
  elapsed_ms "$start"
}

time_cat() {
  cold
  local start
  start=$(now_ns)
  (cd "$project" && xargs -0 cat <"$work/list" >/dev/null)
  elapsed_ms "$start"
}

compare() {
  local label=$1 runs=(verify xxh64sum read read4 cat)
  [[ -n ${BEFORE_CLI:-} ]] && runs=(verify before xxh64sum read read4 cat)
  local -A times=()
  for ((i = 0; i < rounds; i++)); do
    for ((k = 0; k < ${#runs[@]}; k++)); do
      local run=${runs[$(((i + k) % ${#runs[@]}))]} ms
      case $run in
        verify) ms=$(time_verify "$cli") ;;
        before) ms=$(time_verify "$BEFORE_CLI") ;;
        xxh64sum) ms=$(time_xxh64sum) ;;
        read) ms=$(time_read 16) ;;
        read4) ms=$(time_read 4) ;;
        cat) ms=$(time_cat) ;;
      esac
      times[$run]+="$ms "
    done
  done
  local -A mid=()
  for run in "${runs[@]}"; do mid[$run]=$(printf '%s\n' ${times[$run]} | median); done
  printf '%-16s verify %6s ms  xxh64sum -c %6s ms  read %6s ms  read4 %6s ms  cat %6s ms  verify/xxh64sum %s  verify/read %s  verify/read4 %s  verify/cat %s\n' \
    "$label" "${mid[verify]}" "${mid[xxh64sum]}" "${mid[read]}" "${mid[read4]}" "${mid[cat]}" \
    "$(ratio "${mid[verify]}" "${mid[xxh64sum]}")" "$(ratio "${mid[verify]}" "${mid[read]}")" \
    "$(ratio "${mid[verify]}" "${mid[read4]}")" "$(ratio "${mid[verify]}" "${mid[cat]}")"
  if [[ -n ${BEFORE_CLI:-} ]]; then
    printf '%-16s before %6s ms  before/xxh64sum %s  before/read %s  before/read4 %s  verify/before %s\n' "" "${mid[before]}" \
      "$(ratio "${mid[before]}" "${mid[xxh64sum]}")" "$(ratio "${mid[before]}" "${mid[read]}")" \
      "$(ratio "${mid[before]}" "${mid[read4]}")" "$(ratio "${mid[verify]}" "${mid[before]}")"
  fi
  for run in "${runs[@]}"; do echo "  $run: ${times[$run]}"; done
}

echo "sorvane-cli: $cli${BEFORE_CLI:+ (before: $BEFORE_CLI)}"
echo "folder: $work ($(df -T "$work" | awk 'NR==2 {print $2}')), rounds: $rounds, generations: ${GENERATIONS:-1}, cold cache each run"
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
