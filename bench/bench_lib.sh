# Helpers the benchmark scripts share; sourced, not run.

now_ns() { date +%s%N; }
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }
elapsed_ms() { echo $((($(now_ns) - $1) / 1000000)); }

# The release sorvane-cli: the one given, else build/release built now.
release_cli() {
  local repo=$1
  if [[ $# -ge 2 ]]; then
    realpath "$2"
    return
  fi
  cmake --preset release -S "$repo" >/dev/null
  cmake --build "$repo/build/release" --target sorvane-cli >/dev/null
  find "$repo/build/release/src" -name sorvane-cli -type f | head -1
}

# A program of bench/CMakeLists.txt, built in the build tree that holds the given
# sorvane-cli (build/PRESET/src/sorvane-cli), else in build/release; prints its path.
bench_program() {  # bench_program REPO SORVANE_CLI TARGET
  local repo=$1 cli=$2 target=$3 tree
  tree=$(dirname "$(dirname "$cli")")
  if [[ ! -f $tree/CMakeCache.txt ]]; then
    cmake --preset release -S "$repo" >/dev/null
    tree=$repo/build/release
  fi
  cmake --build "$tree" --target "$target" >/dev/null
  echo "$tree/bench/$target"
}

# A runtime tree in WORK/rt whose 00_INGEST holds hard links to the files of
# MASTER: every run starts the same, the files in the page cache, nothing dirty,
# then SETTLE seconds (default 3) for the discards the run before left to the disk.
stage_ingest() {
  local master=$1 work=$2
  rm -rf "$work/rt"
  mkdir -p "$work/rt/00_INGEST"
  (cd "$master" && find . -maxdepth 1 -type f -exec ln -t "$work/rt/00_INGEST/" {} +)
  find "$master" -maxdepth 1 -type f -exec cat {} + >/dev/null
  sync
  sleep "${SETTLE:-3}"
}

# Prints "<peak RSS KiB> <wall ms>" of one command; its output goes to $work/out.
measured() {
  local start
  start=$(now_ns)
  /usr/bin/time -o "$work/time" -f '%M' "$@" >"$work/out"
  echo "$(cat "$work/time") $(elapsed_ms "$start")"
}
