#!/usr/bin/env bash
# The content and structure hashes of every folder of a tree, by the format's rule,
# computed with the system's own hash tools (xxhsum, md5sum, sha1sum, sha512sum)
# and bc, apart from the code the tests check:
#
#   tests/mhl/folder_hashes.sh FORMAT ROOT
#
# prints one line per folder, "CONTENT STRUCTURE PATH" (PATH "." for ROOT, then
# relative paths), files and folders named ".DS_Store" or "ascmhl" left out.
set -euo pipefail
format=$1
root=$2
export LC_ALL=C BC_LINE_LENGTH=0
alphabet=123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz

# Hex of a big-endian number of 64 bytes as its C4 ID.
c4_of_hex() {
  local digits id="" d
  digits=$(echo "obase=58; ibase=16; ${1^^}" | bc)
  [[ $1 =~ ^0+$ ]] && digits=""
  for d in $digits; do id+=${alphabet:$((10#$d)):1}; done
  while ((${#id} < 88)); do id="1$id"; done
  echo "c4$id"
}

# A C4 ID's number as 128 hex digits.
hex_of_c4() {
  local id=${1#c4} i expression="0"
  for ((i = 0; i < ${#id}; i++)); do
    local prefix=${alphabet%%"${id:i:1}"*}
    expression="($expression)*58+${#prefix}"
  done
  local hex
  hex=$(echo "obase=16; $expression" | bc)
  printf '%0128s' "$hex" | tr ' ' 0
}

# The hash of stdin as the format writes it.
hash_stdin() {
  case $format in
    xxh64) xxhsum -H1 - | cut -d' ' -f1 ;;
    xxh128) xxhsum -H2 - | cut -d' ' -f1 ;;
    xxh3) xxhsum -H3 - | sed 's/.* = //' ;;
    md5) md5sum | cut -d' ' -f1 ;;
    sha1) sha1sum | cut -d' ' -f1 ;;
    c4) c4_of_hex "$(sha512sum | cut -d' ' -f1)" ;;
    *) echo "unknown format $format" >&2; exit 2 ;;
  esac
}

raw() {
  if [[ $format == c4 ]]; then hex_of_c4 "$1" | xxd -r -p; else printf '%s' "$1" | xxd -r -p; fi
}

# Hashes the texts given on stdin (one a line) by the list rule.
list_hash() {
  local text
  sort | while IFS= read -r text; do [[ -n $text ]] && raw "$text"; done | hash_stdin
}

# Prints "CONTENT STRUCTURE" of folder $1 (relative path $2), after the lines of
# every folder below it and its own.
folder() {
  local dir=$1 rel=$2 contents="" structures="" entry name own content structure
  for entry in "$dir"/* "$dir"/.*; do
    name=${entry##*/}
    [[ $name == . || $name == .. || $name == .DS_Store || $name == ascmhl ]] && continue
    [[ -L $entry || ! -e $entry ]] && continue
    if [[ -d $entry ]]; then
      own=$(folder "$entry" "${rel:+$rel/}$name" | tail -n1)
      content=${own% *}
      structure=${own#* }
    else
      content=$(hash_stdin <"$entry")
      structure=$content
    fi
    contents+="$content"$'\n'
    structures+="$({ printf '%s' "$name"; raw "$structure"; } | hash_stdin)"$'\n'
  done
  content=$(printf '%s' "$contents" | list_hash)
  structure=$(printf '%s' "$structures" | list_hash)
  echo "$content $structure ${rel:-.}" >&2
  echo "$content $structure"
}

folder "$root" "" 2>&1 >/dev/null
