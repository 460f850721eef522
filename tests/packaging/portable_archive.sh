#!/usr/bin/env bash
# The portable archive of this build, unpacked anywhere, files a batch into the runtime tree
# beside its executable.
# Usage: portable_archive.sh BUILD_DIR VERSION
set -euo pipefail
source "$(dirname "$0")/batch.sh"
build=$1
version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$tmp/package" >/dev/null
archives=("$tmp/package/sorvane-$version-linux-"*.tar.gz)
[[ -f ${archives[0]} ]] || fail "no portable archive in $tmp/package: $(ls "$tmp/package")"
mkdir "$tmp/unpacked" "$tmp/home"
tar -xzf "${archives[0]}" -C "$tmp/unpacked"
tops=("$tmp/unpacked"/*)
[[ ${#tops[@]} -eq 1 ]] || fail "the archive holds more than one top folder"
top=${tops[0]}
[[ $(ls -A "$top") == $'README.md\nsorvane\nsorvane-cli\nsorvane-media-reader' ]] ||
  fail "archive holds: $(ls -A "$top")"

# The first start creates the tree beside the executable, not in the home folder.
run_program HOME="$tmp/home" "$top/sorvane-cli" --cli
[[ $status -eq 4 ]] || fail "first start: status $status, expected 4 (nothing to file): $err"
make_batch "$top/00_INGEST"
run_program HOME="$tmp/home" "$top/sorvane-cli" --cli --client acme --project spot30
[[ $status -eq 0 ]] || fail "run: status $status: $err"
expect_filed "$top" acme spot30
[[ -z $(ls -A "$tmp/home") ]] || fail "the portable program wrote into HOME: $(ls -A "$tmp/home")"
echo "the portable archive files a batch beside its executable"
