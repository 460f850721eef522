#!/usr/bin/env bash
# Peak memory and time per file of `sorvane-cli --verify` on projects of many small
# files, against `xxh64sum -c` over the same files. The project is made once per
# size by the job (checked copies and history, no report); before each --verify
# its history is put back as the job left it, so every round reads the same one
# generation. --verify and xxh64sum alternate round by round in a flipping order;
# peak RSS comes from /usr/bin/time. Run by hand; nothing here passes or fails.
#
# Usage: bench/verify_memory.sh [RELEASE_SORVANE_CLI]
#   Without an argument it builds build/release. FILES (default "100000 300000")
#   sets the project sizes (files filed; the project holds twice as many with their
#   originals), ROUNDS (default 2) the rounds per size, BENCH_DIR (default /tmp)
#   the disk.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo/bench/bench_lib.sh"
rounds=${ROUNDS:-2}
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time: apt-get install time" >&2; exit 2; }
command -v xxh64sum >/dev/null || { echo "needs xxh64sum: apt-get install xxhash" >&2; exit 2; }
cli=$(release_cli "$repo" "$@")

work=$(mktemp -d "${BENCH_DIR:-/tmp}/sorvane-verify-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT

stage() {
  local n=$1
  rm -rf "$work/rt" "$work/history"
  mkdir -p "$work/rt/00_INGEST"
  head -c $((n * 512)) /dev/urandom >"$work/pool"
  (cd "$work/rt/00_INGEST" && split -b 512 -d -a 7 --additional-suffix=.dpx "$work/pool" frame_)
  rm "$work/pool"
  KELM_RUNTIME="$work/rt" KELM_REPORT=off "$cli" --cli --json >"$work/job.json"
  grep -q '"fail":0' "$work/job.json" || { echo "job failed: $(cat "$work/job.json")" >&2; exit 1; }
  project=$(find "$work/rt/10_PROCESSED" -mindepth 1 -maxdepth 1 -type d | head -1)
  cp -a "$project/ascmhl" "$work/history"
  (cd "$project" && find . -path ./ascmhl -prune -o -type f -print0 | xargs -0 xxh64sum >"$work/sums" 2>/dev/null)
  sync
  sleep 3
}

run_verify() {
  rm -rf "$project/ascmhl"
  cp -a "$work/history" "$project/ascmhl"
  sync
  measured "$cli" --cli --verify "$project" --json
  grep -q '"exit":0' "$work/out" || { echo "verify failed: $(head -c 500 "$work/out")" >&2; exit 1; }
}

run_xxh64sum() {
  (cd "$project" && measured xxh64sum --quiet -c "$work/sums" 2>/dev/null)
}

mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
per_file() { awk -v t="$1" -v n="$2" 'BEGIN {printf "%.0f", t * 1000 / n}'; }

echo "sorvane-cli: $cli"
echo "folder: $work ($(df -T "$work" | awk 'NR==2 {print $2}')), rounds: $rounds"
printf '%-8s %8s %15s %10s %11s %14s %12s %7s\n' filed files "verify RSS MiB" "verify ms" \
  "verify us/f" "xxh64sum MiB" "xxh64sum ms" ratio
declare -A peak
for n in ${FILES:-100000 300000}; do
  stage "$n"
  files=$(wc -l <"$work/sums")
  rss=() verify=() sum=() sum_rss=()
  for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then
      read -r r t < <(run_verify); rss+=("$r"); verify+=("$t")
      read -r r t < <(run_xxh64sum); sum_rss+=("$r"); sum+=("$t")
    else
      read -r r t < <(run_xxh64sum); sum_rss+=("$r"); sum+=("$t")
      read -r r t < <(run_verify); rss+=("$r"); verify+=("$t")
    fi
  done
  r=$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)
  v=$(printf '%s\n' "${verify[@]}" | median)
  s=$(printf '%s\n' "${sum[@]}" | median)
  peak[$n]=$r
  printf '%-8s %8s %15s %10s %11s %14s %12s %7s\n' "$n" "$files" "$(mib "$r")" "$v" \
    "$(per_file "$v" "$files")" "$(mib "$(printf '%s\n' "${sum_rss[@]}" | sort -n | tail -1)")" "$s" \
    "$(ratio "$v" "$s")"
  echo "  rounds: verify ${verify[*]} ms, RSS ${rss[*]} KiB | xxh64sum -c ${sum[*]} ms"
done
sizes=(${FILES:-100000 300000})
if ((${#sizes[@]} >= 2)); then
  first=${sizes[0]} last=${sizes[-1]}
  echo "verify RSS growth: $(awk -v a="${peak[$first]}" -v b="${peak[$last]}" -v m="$first" -v n="$last" \
    'BEGIN {printf "%.0f", (b - a) * 1024 / (n - m)}') bytes a file filed ($first to $last; the project holds each and its original)"
fi
echo "(targets: < 64 MiB at 100,000 files filed, < 96 MiB at 300,000, growth < 150 bytes a file)"
