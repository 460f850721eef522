#!/usr/bin/env bash
# Saves a PNG of the real window, started under a virtual X server on a sample
# runtime tree (three files waiting in 00_INGEST, terms notice already answered).
#
#   scripts/screenshot.sh SCREENSHOT_TOOL OUT.png
#   scripts/screenshot.sh --check SCREENSHOT_TOOL CLI OUT.png
#   scripts/screenshot.sh --mirrors SCREENSHOT_TOOL OUT.png
#
# SCREENSHOT_TOOL is the built sorvane-screenshot: the real window, which grabs
# itself into OUT.png and quits. With --check, the launcher CLI (sorvane-cli)
# first files the three files, one byte of a filed copy is changed, and the
# picture shows the window once it has checked the project folder, with its
# result box. With --mirrors, two mirror folders are remembered and the picture
# shows the window's preview naming their copies, with the mirrors menu open.
set -euo pipefail

check=false
mirrors=false
if [[ ${1:-} == --check ]]; then
  check=true
  shift
elif [[ ${1:-} == --mirrors ]]; then
  mirrors=true
  shift
fi
if { ! $check && [[ $# -ne 2 ]]; } || { $check && [[ $# -ne 3 ]]; }; then
  echo "usage: $0 SCREENSHOT_TOOL OUT.png | $0 --check SCREENSHOT_TOOL CLI OUT.png" \
    "| $0 --mirrors SCREENSHOT_TOOL OUT.png" >&2
  exit 2
fi
binary=$(realpath "$1")
if $check; then
  cli=$(realpath "$2")
  shift
fi
out=$(realpath -m "$2")

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
mkdir -p "$runtime/00_INGEST" "$runtime/system"
printf 'shown\n' > "$runtime/system/first_run.flag"
printf 'SRN-4F0A9C\n' > "$runtime/system/beta_id.txt"
for name in A001_C003.mov A001_C004.mov still_0001.jpg; do
  printf 'sample %s\n' "$name" > "$runtime/00_INGEST/$name"
done

args=("$out")
if $mirrors; then
  printf '/media/shuttle_A\n/mnt/nas/intake\n' > "$runtime/system/mirrors.txt"
  args+=(--mirrors)
fi
if $check; then
  KELM_RUNTIME="$runtime" KELM_REPORT=off "$cli" --cli --client Acme --project Spot30 >/dev/null
  project=$(find "$runtime/10_PROCESSED" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  clip=$(find "$project/_VIDEOS" -name 'A001_C004*' | head -n 1)
  printf 'sample A001_C004.moV\n' > "$clip"
  args+=("$project")
fi

mkdir -p "$(dirname "$out")"
KELM_RUNTIME="$runtime" KELM_CLIENT_TAG="Acme" KELM_PROJECT_TAG="Spot30" \
  timeout 60 xvfb-run -a -s "-screen 0 1024x768x24" "$binary" "${args[@]}"
test -s "$out"
echo "saved $out"
