#!/usr/bin/env bash
# Times a run from the window against the launcher on the same batch, alternated
# round by round, and follows the window's memory from run to run:
#   window    the real window under a virtual X server (sorvane-window-bench):
#             press of Run to the closing box
#   launcher  sorvane-cli --cli --json, start to exit
# Two batches: 20,000 files of 1 KiB and 4 files of 256 MiB. Each round stages the
# launcher's batch, pauses, times the launcher, stages the window's batch, pauses,
# and the window files it; the window stays open for every round of a batch, so
# its memory before, at its peak and after each run shows whether it grows. Medians
# and the ratio are printed. Run by hand; nothing here passes or fails.
#
# Usage: bench/window_vs_launcher.sh [BUILD_DIR]
#   BUILD_DIR (default build/release, built here) holds src/sorvane-cli and
#   src/sorvane-window-bench. ROUNDS (default 3) sets the rounds per batch,
#   BENCH_DIR (default /tmp) the disk, SETTLE (default 3) the pause after staging,
#   BATCHES (default "small large") the batches to run.
set -euo pipefail

rounds=${ROUNDS:-3}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [[ $# -ge 1 ]]; then
  build=$(realpath "$1")
else
  build=$repo/build/release
  cmake --preset release -S "$repo" >/dev/null
  cmake --build "$build" --target sorvane-cli sorvane-window-bench >/dev/null
fi
cli=$build/src/sorvane-cli
window=$build/src/sorvane-window-bench
command -v xvfb-run >/dev/null || { echo "needs xvfb-run: apt-get install xvfb xauth" >&2; exit 2; }

work=$(mktemp -d "${BENCH_DIR:-/tmp}/sorvane-window-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export SETTLE=${SETTLE:-3}

source "$repo/bench/bench_lib.sh"

# A runtime tree with the batch as hard links to the master files (the job moves
# the originals away, the masters stay), the terms notice already answered. The
# logs stay: the window keeps its runtime tree open.
cat >"$work/stage" <<'STAGE'
#!/usr/bin/env bash
set -euo pipefail
rt=$1 master=$2
rm -rf "$rt/00_INGEST" "$rt/10_PROCESSED"
mkdir -p "$rt/00_INGEST" "$rt/system"
printf 'shown\n' >"$rt/system/first_run.flag"
find "$master" -maxdepth 1 -type f -exec ln -t "$rt/00_INGEST" {} +
find "$master" -maxdepth 1 -type f -exec cat {} + >/dev/null
sync
sleep "$SETTLE"
STAGE
# What the window runs before each of its rounds: a launcher round, then its own batch.
cat >"$work/round" <<'ROUND'
#!/usr/bin/env bash
set -euo pipefail
"$WORK/stage" "$WORK/cli-rt" "$MASTER"
start=$(date +%s%N)
KELM_RUNTIME="$WORK/cli-rt" "$CLI" --cli --json >"$WORK/cli.json"
echo $((($(date +%s%N) - start) / 1000000)) >>"$WORK/cli.ms"
grep -q '"fail":0' "$WORK/cli.json" || { echo "launcher run failed" >&2; exit 1; }
"$WORK/stage" "$KELM_RUNTIME" "$MASTER"
ROUND
chmod +x "$work/stage" "$work/round"

bench_batch() {  # LABEL COUNT SIZE_KIB
  local label=$1 count=$2 size_kib=$3
  local master=$work/master-$label
  mkdir -p "$master"
  if [[ $count -eq 1 || $size_kib -gt 1024 ]]; then
    for i in $(seq 1 "$count"); do head -c $((size_kib * 1024)) /dev/urandom >"$master/F$i.mov"; done
  else
    head -c $((count * size_kib * 1024)) /dev/urandom | split -a 6 -d -b $((size_kib * 1024)) - "$master/F"
  fi
  rm -f "$work/cli.ms"
  mkdir -p "$work/window-rt/system"
  printf 'shown\n' >"$work/window-rt/system/first_run.flag"
  WORK=$work MASTER=$master CLI=$cli KELM_RUNTIME=$work/window-rt \
    timeout 3600 xvfb-run -a -s "-screen 0 1024x768x24" "$window" "$rounds" "$work/round" |
    tee "$work/window.out"
  local window_med cli_med
  window_med=$(grep -o 'seconds=[0-9.]*' "$work/window.out" | cut -d= -f2 | median)
  cli_med=$(awk '{print $1 / 1000}' "$work/cli.ms" | median)
  echo "$label: window median ${window_med} s, launcher median ${cli_med} s, ratio $(
    awk -v w="$window_med" -v c="$cli_med" 'BEGIN {printf "%.2f", w / c}')"
  echo "$label: launcher rounds (s): $(awk '{printf "%.3f ", $1 / 1000}' "$work/cli.ms")"
  rm -rf "$master" "$work/cli-rt" "$work/window-rt"
}

echo "rounds=$rounds settle=${SETTLE}s dir=$work"
for batch in ${BATCHES:-small large}; do
  case $batch in
    small) bench_batch small 20000 1 ;;
    large) bench_batch large 4 262144 ;;
  esac
done
