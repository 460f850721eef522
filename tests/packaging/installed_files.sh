#!/usr/bin/env bash
# The files that put the installed program in the menu, the software centre and man are
# valid and complete.
# Usage: installed_files.sh WORK APP_ID VERSION
set -euo pipefail
source "$(dirname "$0")/batch.sh"
share=$1/destdir/usr/share
app_id=$2
version=$3

desktop-file-validate "$share/applications/$app_id.desktop"
appstreamcli validate --no-net "$share/metainfo/$app_id.metainfo.xml"

# The newest release in the metainfo and in the changelog is this version.
grep -q "<release version=\"$version\"" "$share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo's releases do not name version $version"
[[ $(zcat "$share/doc/sorvane/changelog.gz" | head -1) == "sorvane ($version) "* ]] ||
  fail "the changelog's first entry is not version $version"

# The desktop entry starts an installed program.
exec_name=$(sed -n 's/^Exec=//p' "$share/applications/$app_id.desktop")
[[ -x $share/../bin/$exec_name ]] || fail "the desktop entry runs $exec_name, which is not installed"

# The desktop entry's icon exists in every size, each PNG as large as its folder says.
icon=$(sed -n 's/^Icon=//p' "$share/applications/$app_id.desktop")
[[ -f $share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "no scalable icon $icon.svg"
for size in 48 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/$icon.png
  file "$png" | grep -q "PNG image data, $size x $size," || fail "$png is not a $size px PNG"
done

# The manual pages render without a warning and tell where the installed program keeps
# its tree and what each variable and exit status means.
for page in sorvane sorvane-cli; do
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [[ -z $text ]] || fail "man $page warns: $text"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$share/man/man1/$page.1.gz" 2>/dev/null)
  for word in KELM_RUNTIME KELM_ENV KELM_CLIENT_TAG KELM_PROJECT_TAG KELM_COMMUNITY_TAG \
    "~/Sorvane, in the home folder named by HOME" "EXIT STATUS"; do
    grep -qF -- "$word" <<<"$text" || fail "man $page does not mention $word"
  done
done
text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$share/man/man1/sorvane-cli.1.gz" 2>/dev/null)
for status in 0 1 2 3 4 5 6 130; do
  grep -qE "^ {7}$status( |$)" <<<"$text" || fail "man sorvane-cli lists no exit status $status"
done
echo "installed files are valid"
