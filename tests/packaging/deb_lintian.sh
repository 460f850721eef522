#!/usr/bin/env bash
# lintian finds neither an error nor a warning in the .deb.
# Usage: deb_lintian.sh WORK
set -euo pipefail
debs=("$1"/package/sorvane_*_amd64.deb)
lintian --fail-on error,warning "${debs[0]}"
echo "lintian: no errors or warnings"
