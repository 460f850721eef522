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
