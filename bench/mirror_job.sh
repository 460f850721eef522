#!/usr/bin/env bash
# Times the checked job with one mirror against the same job to each of its two
# destinations alone, every run until its data is on the disk:
#   mirrored     the runtime tree on drive A, KELM_MIRRORS naming a folder on B
#   alone on A   the runtime tree on A, no mirror
#   alone on B   the runtime tree on B, no mirror
# and prints mirrored / the slower of the two alone. Rounds alternate the three
# in a rotating order. Then, from a cold page cache, the bytes the mirrored job
# read from the source's drive (a loop device's own count) against the batch's
# bytes: one read serves both copies. Run by hand, as root (it mounts); nothing
# here passes or fails.
#
# Usage: bench/mirror_job.sh [RELEASE_SORVANE_CLI]
#   PAIRS (default "tmpfs images"): tmpfs = A is BENCH_DIR's disk (default
#   /tmp), B a tmpfs; images = A and B two ext4 images on loop devices. CASES
#   (default "small big"): 5,000 x 4 KiB, 4 x 256 MiB. ROUNDS (default 5).
#   MEMORY=1 adds the peak RSS of a mirrored job of 100,000 x 512 B (B a tmpfs).
set -euo pipefail

rounds=${ROUNDS:-5}
pairs=${PAIRS:-tmpfs images}
cases=${CASES:-small big}
export KELM_REPORT=${KELM_REPORT:-off}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo/bench/bench_lib.sh"
cli=$(release_cli "$repo" "$@")
[[ $(id -u) -eq 0 ]] || { echo "mounts drives: run as root" >&2; exit 2; }

work=$(mktemp -d "${BENCH_DIR:-/tmp}/sorvane-mirror-bench-XXXXXX")
mounts=()
cleanup() {
  for point in "${mounts[@]}"; do umount "$point" 2>/dev/null || umount -l "$point"; done
  rm -rf "$work"
}
trap cleanup EXIT

mount_tmpfs() {  # mount_tmpfs DIR
  mkdir -p "$1"
  mount -t tmpfs -o size=4g tmpfs "$1"
  mounts+=("$1")
}

mount_image() {  # mount_image DIR
  mkdir -p "$1"
  truncate -s 4G "$1.img"
  mkfs.ext4 -q -F "$1.img"
  mount -o loop "$1.img" "$1"
  mounts+=("$1")
}

# Files of one size from one pool of random bytes, on drive DIR: count, size.
make_master() {  # make_master DIR COUNT SIZE
  rm -rf "$1/master"
  mkdir -p "$1/master"
  head -c $(($2 * $3)) /dev/urandom >"$1/pool"
  (cd "$1/master" && split -b "$3" -d -a 6 --additional-suffix=.mov "$1/pool" f_)
  rm "$1/pool"
}

# A fresh runtime tree on drive DIR whose 00_INGEST holds hard links to its master.
stage_on() {  # stage_on DIR
  rm -rf "$1/rt"
  mkdir -p "$1/rt/00_INGEST"
  (cd "$1/master" && find . -maxdepth 1 -type f -exec ln -t "$1/rt/00_INGEST/" {} +)
  find "$1/master" -maxdepth 1 -type f -exec cat {} + >/dev/null
}

# One job on the tree of drive ROOT, mirrored into MIRROR when given; prints ms.
time_job() {  # time_job ROOT [MIRROR]
  local root=$1 mirror=${2:-} start
  stage_on "$root"
  if [[ -n $mirror ]]; then rm -rf "$mirror" && mkdir -p "$mirror"; fi
  sync
  sleep "${SETTLE:-2}"
  start=$(now_ns)
  KELM_RUNTIME="$root/rt" KELM_MIRRORS="$mirror" "$cli" --cli --json >"$work/job.json"
  sync
  elapsed_ms "$start"
  grep -q '"fail":0' "$work/job.json" || { echo "job failed: $(cat "$work/job.json")" >&2; exit 1; }
}

sectors_read() { awk '{print $3}' "/sys/block/$(basename "$1")/stat"; }

# The bytes read from drive A's loop device by a mirrored job from a cold cache.
source_bytes_read() {  # source_bytes_read A B
  local device before after
  device=$(findmnt -no SOURCE "$1")
  stage_on "$1"
  rm -rf "$2/mirror" && mkdir -p "$2/mirror"
  sync
  echo 3 >/proc/sys/vm/drop_caches
  before=$(sectors_read "$device")
  KELM_RUNTIME="$1/rt" KELM_MIRRORS="$2/mirror" "$cli" --cli --json >"$work/job.json"
  sync
  after=$(sectors_read "$device")
  echo $(((after - before) * 512))
}

compare() {  # compare LABEL A B
  local label=$1 a=$2 b=$3 mirrored=() on_a=() on_b=()
  time_job "$a" "$b/mirror" >/dev/null
  for ((i = 0; i < rounds; i++)); do
    case $((i % 3)) in
      0) mirrored+=("$(time_job "$a" "$b/mirror")"); on_a+=("$(time_job "$a")"); on_b+=("$(time_job "$b")") ;;
      1) on_a+=("$(time_job "$a")"); on_b+=("$(time_job "$b")"); mirrored+=("$(time_job "$a" "$b/mirror")") ;;
      2) on_b+=("$(time_job "$b")"); mirrored+=("$(time_job "$a" "$b/mirror")"); on_a+=("$(time_job "$a")") ;;
    esac
  done
  local m x y slower
  m=$(printf '%s\n' "${mirrored[@]}" | median)
  x=$(printf '%s\n' "${on_a[@]}" | median)
  y=$(printf '%s\n' "${on_b[@]}" | median)
  slower=$((x > y ? x : y))
  printf '%-22s mirrored %6s ms  alone on A %6s ms  alone on B %6s ms  mirrored/slower %s (target 1.10)\n' \
    "$label" "$m" "$x" "$y" "$(ratio "$m" "$slower")"
  echo "  rounds: mirrored ${mirrored[*]} | A ${on_a[*]} | B ${on_b[*]}"
}

echo "sorvane-cli: $cli  (KELM_VERIFY=${KELM_VERIFY:-on} KELM_REPORT=$KELM_REPORT), rounds: $rounds"
for pair in $pairs; do
  case $pair in
    tmpfs) a=$work/disk; mkdir -p "$a"; b=$work/ram; mount_tmpfs "$b" ;;
    images) a=$work/image_a; b=$work/image_b; mount_image "$a"; mount_image "$b" ;;
    *) echo "unknown pair $pair" >&2; exit 2 ;;
  esac
  echo "pair $pair: A $(df -T "$a" | awk 'NR==2 {print $2}'), B $(df -T "$b" | awk 'NR==2 {print $2}')"
  for case_name in $cases; do
    case $case_name in
      small) count=5000 size=4096 ;;
      big) count=4 size=$((256 << 20)) ;;
      *) echo "unknown case $case_name" >&2; exit 2 ;;
    esac
    make_master "$a" "$count" "$size"
    make_master "$b" "$count" "$size"
    compare "$pair $case_name" "$a" "$b"
    if [[ $pair == images ]]; then
      echo "  read from A's device (cold cache): $(source_bytes_read "$a" "$b") bytes for a batch of $((count * size)) bytes"
    fi
  done
done

if [[ -n ${MEMORY:-} ]]; then
  ram=$work/memory_ram
  mount_tmpfs "$ram"
  mkdir -p "$work/disk"
  make_master "$work/disk" 100000 512
  stage_on "$work/disk"
  KELM_RUNTIME="$work/disk/rt" KELM_MIRRORS="$ram" /usr/bin/time -f 'max_rss_kib=%M' \
    "$cli" --cli --json 2>&1 >/dev/null | sed -n 's/^max_rss_kib=/100,000 x 512 B, one mirror: peak RSS KiB /p'
fi
