#!/usr/bin/env bash
# The checked job on file systems that share extents (xfs, btrfs), each a fresh
# image on a loop device holding the whole runtime tree, against the same work
# done by hand, every run timed until its data is on the disk:
#   job    sorvane-cli --cli --json (copies checked, history written, one flush)
#   hand   cp -p into a folder (a clone there), xxh64sum of the sources, mv of
#          the originals, sync
#   plain  cp -p into a folder, mv of the originals, sync (for scale)
# on 4 x 256 MiB. Rounds alternate the three in a rotating order; medians and
# ratios are printed (target: job/hand <= 1.1). Run by hand, as root (losetup,
# mount); nothing here passes or fails. BEFORE_CLI, when set, is an earlier build
# whose job is timed in the same rounds (its column "before").
#
# The job runs without its report (KELM_REPORT=off) unless KELM_REPORT is set.
#
# Usage: bench/shared_extents.sh [RELEASE_SORVANE_CLI]
#   Without an argument it builds build/release. ROUNDS (default 5) sets the
#   rounds per file system; BENCH_DIR (default /tmp) holds the images; SETTLE
#   (default 1) the seconds each run waits after its staging; FILE_SYSTEMS
#   (default "xfs btrfs") the images made.
set -euo pipefail

rounds=${ROUNDS:-5}
file_systems=${FILE_SYSTEMS:-xfs btrfs}
export KELM_REPORT=${KELM_REPORT:-off}
export SETTLE=${SETTLE:-1}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
command -v xxh64sum >/dev/null || { echo "needs xxh64sum: apt-get install xxhash" >&2; exit 2; }
[[ $(id -u) -eq 0 ]] || { echo "needs root: it mounts loop images" >&2; exit 2; }

source "$repo/bench/bench_lib.sh"
cli=$(release_cli "$repo" "$@")

base=$(mktemp -d "${BENCH_DIR:-/tmp}/sorvane-bench-XXXXXX")
work=
cleanup() {
  if [[ -n $work ]] && mountpoint -q "$work"; then umount "$work" || umount -l "$work"; fi
  rm -rf "$base"
}
trap cleanup EXIT

# A fresh image of the file system, mounted on $base/mnt: the batch, its copies
# and the runtime tree all lie on it.
mount_image() {
  local fs=$1
  work=$base/mnt
  mkdir -p "$work"
  rm -f "$base/image"
  truncate -s 3G "$base/image"
  case $fs in
    xfs) mkfs.xfs -q -f "$base/image" >/dev/null ;;
    btrfs) mkfs.btrfs -q -f "$base/image" >/dev/null ;;
    *) echo "unknown file system: $fs" >&2; exit 2 ;;
  esac
  mount -o loop -t "$fs" "$base/image" "$work"
}

unmount_image() {
  umount "$work"
  work=
}

stage() {
  rm -rf "$work/copies" "$work/backup" "$work/sums"
  mkdir -p "$work/copies" "$work/backup"
  stage_ingest "$work/master" "$work"
}

time_job() {
  local program=${1:-$cli}
  stage
  local start
  start=$(now_ns)
  KELM_RUNTIME="$work/rt" "$program" --cli --json >"$base/job.json" 2>"$base/job.err" </dev/null
  sync
  elapsed_ms "$start"
  grep -q '"fail":0' "$base/job.json" || { echo "job failed: $(cat "$base/job.json")" >&2; exit 1; }
  if [[ $program == "$cli" ]]; then
    grep -h COPY_SHARED_EXTENTS "$work"/rt/90_LOGS/jobs/*.log >"$base/shared_line" ||
      echo none >"$base/shared_line"
  fi
}

copy_all() { (cd "$work/rt/00_INGEST" && find . -maxdepth 1 -type f -exec cp -p -t "$work/copies/" {} +); }
move_all() { (cd "$work/rt/00_INGEST" && find . -maxdepth 1 -type f -exec mv -t "$work/backup/" {} +); }

time_hand() {
  stage
  local start
  start=$(now_ns)
  copy_all
  (cd "$work/rt/00_INGEST" && find . -maxdepth 1 -type f -print0 | xargs -0 xxh64sum >"$work/sums")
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
  printf '%-24s job %6s ms  by hand %6s ms  plain %6s ms  job/hand %s (target <= 1.1)  job/plain %s\n' \
    "$label" "$j" "$h" "$p" "$(ratio "$j" "$h")" "$(ratio "$j" "$p")"
  echo "  rounds: job ${job[*]} | by hand ${hand[*]} | plain ${plain[*]}"
  if [[ -n ${BEFORE_CLI:-} ]]; then
    local b
    b=$(printf '%s\n' "${before[@]}" | median)
    printf '%-24s before %6s ms  before/hand %s  (rounds: %s)\n' "" "$b" "$(ratio "$b" "$h")" \
      "${before[*]}"
  fi
}

echo "sorvane-cli: $cli  (KELM_VERIFY=${KELM_VERIFY:-on} KELM_HASH=${KELM_HASH:-xxh64} KELM_REPORT=$KELM_REPORT)"
echo "images in: $base ($(df -T "$base" | awk 'NR==2 {print $2}')), rounds: $rounds"
for fs in $file_systems; do
  mount_image "$fs"
  mkdir -p "$work/master"
  for i in 1 2 3 4; do head -c $((256 << 20)) /dev/urandom >"$work/master/clip_$i.mov"; done
  compare "$fs 4 x 256 MiB"
  echo "  the last job's log: $(sed 's/^\[[^]]*\] //' "$base/shared_line")"
  unmount_image
done
