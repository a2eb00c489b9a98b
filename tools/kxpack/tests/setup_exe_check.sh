#!/usr/bin/env bash
# Checks that a built setup.exe carries the payload folder exactly: kxpack lists its payload
# resource (every CRC must match) and unpacks it, and the result equals the folder byte for byte.
# usage: setup_exe_check.sh KXPACK SETUP_EXE CONTENT_DIR
# Exit 77 (skipped) only when SETUP_EXE does not exist.
set -uo pipefail
kxpack=$1 setup=$2 content=$3

if [ ! -e "$setup" ]; then
  echo "SKIPPED: $setup does not exist; build it with 'make win32' (make test does) to run this check"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if ! "$kxpack" list "$setup" >"$tmp/list.txt"; then
  cat "$tmp/list.txt"
  echo "FAILED: kxpack list $setup"
  exit 1
fi
tail -n 1 "$tmp/list.txt"
if ! "$kxpack" unpack "$setup" -C "$tmp/out" >/dev/null; then
  echo "FAILED: kxpack unpack $setup"
  exit 1
fi
# Empty folders are not carried, so compare the files: the same names, then the same bytes.
files() { (cd "$1" && find . -type f | LC_ALL=C sort); }
if ! diff <(files "$content") <(files "$tmp/out"); then
  echo "FAILED: the payload of $setup holds other files than $content (lines: < only in content, > only in setup.exe)"
  echo "(is setup.exe older than content/? make win32 rebuilds it)"
  exit 1
fi
differing=0
while IFS= read -r f; do
  cmp -s "$content/$f" "$tmp/out/$f" || { echo "differs: $f"; differing=$((differing + 1)); }
done < <(files "$content")
if [ "$differing" -ne 0 ]; then
  echo "FAILED: $differing files of $setup differ from $content (is setup.exe older than content/? make win32 rebuilds it)"
  exit 1
fi
echo "OK: $setup carries the $(files "$content" | wc -l) files of $content byte for byte"
