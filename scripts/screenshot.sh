#!/usr/bin/env bash
# Saves a PNG of the real window, started under a virtual X server on a sample
# runtime tree (three files waiting in 00_INGEST, terms notice already answered).
#
#   scripts/screenshot.sh SCREENSHOT_TOOL OUT.png
#
# SCREENSHOT_TOOL is the built sorvane-screenshot: the real window, which grabs
# itself into OUT.png and quits.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 SCREENSHOT_TOOL OUT.png" >&2
  exit 2
fi
binary=$(realpath "$1")
out=$(realpath -m "$2")

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
mkdir -p "$runtime/00_INGEST" "$runtime/system"
printf 'shown\n' > "$runtime/system/first_run.flag"
printf 'SRN-4F0A9C\n' > "$runtime/system/beta_id.txt"
for name in A001_C003.mov A001_C004.mov still_0001.jpg; do
  printf 'sample\n' > "$runtime/00_INGEST/$name"
done

mkdir -p "$(dirname "$out")"
KELM_RUNTIME="$runtime" KELM_CLIENT_TAG="Acme" KELM_PROJECT_TAG="Spot30" \
  timeout 60 xvfb-run -a -s "-screen 0 1024x768x24" "$binary" "$out"
test -s "$out"
echo "saved $out"
