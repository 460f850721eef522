#!/usr/bin/env bash
# Fixture of the packaging checks: builds the deb preset's tree into WORK/tree, installs it
# into WORK/destdir (prefix /usr) and makes the .deb in WORK/package.
# Usage: build_deb_tree.sh SOURCE_DIR WORK
set -euo pipefail
source_dir=$1
work=$2
mkdir -p "$work"
cd "$source_dir"
cmake --preset deb -B "$work/tree" >/dev/null
cmake --build "$work/tree" --parallel 2
rm -rf "$work/destdir" "$work/package"
DESTDIR="$work/destdir" cmake --install "$work/tree" --prefix /usr >/dev/null
cpack --config "$work/tree/CPackConfig.cmake" -B "$work/package" >/dev/null
ls "$work/package"/sorvane_*.deb
