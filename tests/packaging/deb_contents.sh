#!/usr/bin/env bash
# The .deb holds the installed files and depends on what the binaries load.
# Usage: deb_contents.sh WORK APP_ID
set -euo pipefail
source "$(dirname "$0")/batch.sh"
debs=("$1"/package/sorvane_*_amd64.deb)
deb=${debs[0]}
app_id=$2

files=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for expected in ./usr/bin/sorvane ./usr/bin/sorvane-cli ./usr/libexec/sorvane/sorvane-media-reader \
  "./usr/share/applications/$app_id.desktop" "./usr/share/metainfo/$app_id.metainfo.xml" \
  "./usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
  "./usr/share/icons/hicolor/48x48/apps/$app_id.png" \
  "./usr/share/icons/hicolor/128x128/apps/$app_id.png" \
  "./usr/share/icons/hicolor/256x256/apps/$app_id.png" \
  ./usr/share/man/man1/sorvane.1.gz ./usr/share/man/man1/sorvane-cli.1.gz \
  ./usr/share/doc/sorvane/copyright ./usr/share/doc/sorvane/changelog.gz; do
  grep -qxF "$expected" <<<"$files" || fail "$deb lacks $expected"
done

[[ $(dpkg-deb --field "$deb" Package) == sorvane ]] || fail "package name"
[[ $(dpkg-deb --field "$deb" Section) == video ]] || fail "section"
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for library in libqt6widgets6 libqt6gui6 libqt6core6 'libicu[0-9]+' libssl3 libstdc\\+\\+6 libc6 \
  qt6-qpa-plugins qt6-translations-l10n; do
  grep -qE "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends names no $library"
done
! grep -qE "libasan|libubsan|libtsan" <<<"$depends" || fail "Depends names a sanitizer library"
echo "the .deb holds every file and names its libraries"
