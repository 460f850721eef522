#!/usr/bin/env bash
# Checks the layering of docs/architecture.md on the sources and the built launcher:
# each folder of src/ includes only from itself and the layers below it, only
# src/app/ (and its tests) includes Qt, sorvane-cli needs no Qt library, and neither
# program loads a decoder (those live in the media reader's own process).
#
#   tests/layers/check_layers.sh SOURCE_DIR SORVANE_CLI [SORVANE]
set -euo pipefail
src=$1/src
tests=$1/tests
cli=$2
window=${3:-}  # none in a build without the window
failed=0

fail() {
  echo "$1" >&2
  failed=1
}

# The folders each layer may include from ("folder/..." includes).
declare -A allowed=(
  [core]="core"
  [fileops]="fileops"
  [mhl]="core fileops mhl"
  [media]="media"
  [media_reader]="fileops media media_reader"
  [report]="core media media_reader report"
  [folders]="core fileops mhl media media_reader report folders"
  [front]="core fileops mhl media media_reader report folders front"
  [app]="core fileops mhl media media_reader report folders front app"
  [cli]="core fileops mhl media media_reader report folders front cli"
)

for layer in "${!allowed[@]}"; do
  [[ -d $src/$layer ]] || fail "src/$layer is missing: update this check with the layout"
  while IFS=: read -r file line include; do
    target=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$include")
    [[ " ${allowed[$layer]} " == *" $target "* ]] ||
      fail "${file#"$1"/}:$line includes from $target/, which src/$layer may not use"
  done < <(grep -rnE '^\s*#\s*include "[a-z_]+/' "$src/$layer" || true)
done

for folder in "$src"/*/; do
  name=$(basename "$folder")
  [[ -n ${allowed[$name]+set} ]] || fail "src/$name is not in this check's layer table"
done

# Qt headers: <QWidget>, <QtCore/...>, <qglobal.h> and the like.
qt_include='^\s*#\s*include\s*<(Q[A-Za-z]+|Qt[A-Za-z]*/[^>]*|q[a-z]+\.h)>'
while IFS= read -r hit; do
  fail "${hit#"$1"/}: a Qt header outside src/app"
done < <(grep -rnE "$qt_include" "$src" "$tests" --exclude-dir=app || true)

while IFS= read -r hit; do
  fail "${hit#"$1"/}: includes the window's folder from outside it"
done < <(grep -rnE '^\s*#\s*include "app/' "$src" "$tests" --exclude-dir=app || true)

needed=$(readelf -d "$cli" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[[ -n $needed ]] || fail "readelf found no libraries in $cli"
if grep -i '^libQt' <<<"$needed" >/dev/null; then
  fail "sorvane-cli links Qt: $(grep -i '^libQt' <<<"$needed" | tr '\n' ' ')"
fi

# The decoders' libraries (FFmpeg's, LibRaw) are the media reader's alone.
for program in "$cli" ${window:+"$window"}; do
  decoders=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
    grep -E '^lib(avcodec|avformat|avutil|swscale|raw)' || true)
  [[ -z $decoders ]] || fail "$(basename "$program") links decoders: $(tr '\n' ' ' <<<"$decoders")"
done

if [[ $failed -eq 0 ]]; then echo "layers: ok"; fi
exit "$failed"
