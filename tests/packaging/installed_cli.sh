#!/usr/bin/env bash
# The installed sorvane-cli keeps its runtime tree in $HOME/Sorvane, and KELM_RUNTIME wins.
# Usage: installed_cli.sh WORK
set -euo pipefail
source "$(dirname "$0")/batch.sh"
bin=$1/destdir/usr/bin
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
home=$tmp/home
mkdir -p "$home"

# The first start creates the tree under HOME and finds nothing to file.
run_program HOME="$home" "$bin/sorvane-cli" --cli
[[ $status -eq 4 ]] || fail "first start: status $status, expected 4 (nothing to file): $err"
[[ -d $home/Sorvane/00_INGEST && -d $home/Sorvane/90_LOGS ]] || fail "no tree in $home/Sorvane"

make_batch "$home/Sorvane/00_INGEST"
run_program HOME="$home" "$bin/sorvane-cli" --cli --client acme --project spot30
[[ $status -eq 0 ]] || fail "run: status $status: $err"
expect_filed "$home/Sorvane" acme spot30
[[ $(ls -A "$bin") == $'sorvane\nsorvane-cli' ]] || fail "the program wrote beside itself: $(ls -A "$bin")"

# KELM_RUNTIME wins over the home folder, and then HOME is not needed.
make_batch "$tmp/elsewhere/00_INGEST"
run_program -u HOME KELM_RUNTIME="$tmp/elsewhere" "$bin/sorvane-cli" --cli --client acme --project p2
[[ $status -eq 0 ]] || fail "run with KELM_RUNTIME: status $status: $err"
expect_filed "$tmp/elsewhere" acme p2
compgen -G "$home/Sorvane/10_PROCESSED/acme_p2_*" >/dev/null && fail "KELM_RUNTIME run filed into HOME"

# Without a usable HOME the start fails with the runtime-tree status and says what to set.
for home_setting in "-u HOME" "HOME=" "HOME=relative/home"; do
  # shellcheck disable=SC2086 # the setting is two words for env on purpose
  run_program $home_setting "$bin/sorvane-cli" --cli
  [[ $status -eq 6 ]] || fail "$home_setting: status $status, expected 6: $err"
  grep -q "HOME" <<<"$err" && grep -q "KELM_RUNTIME" <<<"$err" ||
    fail "$home_setting: the message names neither HOME nor KELM_RUNTIME: $err"
done
echo "installed sorvane-cli files under \$HOME/Sorvane"
