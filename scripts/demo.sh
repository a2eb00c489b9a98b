#!/usr/bin/env bash
# The demo: a real quick installation with build/win32/setup.exe under Wine into a fresh folder
# (build/demo/install), then what it wrote: the tree, sizes, time stamps, and a byte comparison
# with content/. Run under scripts/with-wine (make demo does).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/wine-env.sh"
setup=$root/build/win32/setup.exe
target=$root/build/demo/install
[ -f "$setup" ] || { echo "demo: $setup is missing; run make win32 first" >&2; exit 2; }

rm -rf "$target"
mkdir -p "$target"
echo "== Norvale Kestrix setup demo"
echo "installer: $setup ($(stat -c %s "$setup") bytes)"
echo "target:    $target (empty, fresh)"
echo "running:   setup.exe /quick   (current directory = the target; TZ=${TZ:-UTC})"
start=$(date +%s%N)
(cd "$target" && TZ=${TZ:-UTC} timeout 120 wine "$setup" /quick)
rc=$?
end=$(date +%s%N)
echo "setup.exe exited with code $rc after $(((end - start) / 1000000)) ms"
[ $rc -eq 124 ] && echo "demo: setup.exe did not finish within 120 s (a message box waiting?)"

echo
echo "== what it wrote (size in bytes, last-write time shown in UTC)"
(cd "$target" && find . -mindepth 1 | sort | while read -r p; do
  if [ -d "$p" ]; then
    printf '  %-48s %10s\n' "${p#./}/" "folder"
  else
    printf '  %-48s %10s  %s\n' "${p#./}" "$(stat -c %s "$p")" \
      "$(TZ=UTC date -r "$p" '+%Y-%m-%d %H:%M:%S UTC')"
  fi
done)

files=$(find "$target" -type f | wc -l)
folders=$(find "$target" -mindepth 1 -type d | wc -l)
bytes=$(find "$target" -type f -printf '%s\n' | awk '{s+=$1} END {print s+0}')
expected=$(find "$root/content" -type f | wc -l)
echo
echo "== summary"
echo "  $files files in $folders folders, $bytes bytes written (content/ has $expected files)"
if diff -r -q "$root/content" "$target" >/dev/null; then
  echo "  every file is byte for byte identical to content/, and nothing else was written"
else
  echo "  DIFFERENCES from content/:"
  diff -r -q "$root/content" "$target" | sed 's/^/    /'
  rc=1
fi
stamps=$(find "$target" -type f -exec env TZ="${TZ:-UTC}" date -r {} '+%Y-%m-%d %H:%M:%S' \; | sort -u)
echo "  last-write times in the run's time zone: $(echo "$stamps" | tr '\n' ' ')"
echo "  (every file gets the release stamp 2000-01-01 03:07:00, local time)"
exit $rc
