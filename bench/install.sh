#!/usr/bin/env bash
# Install benchmark: the wall time of "setup.exe /quick" into a fresh folder, beside the start of a
# trivial Win32 program under the same warm Wine and beside a silent NSIS installer (makensis,
# solid LZMA) of the same content/, and the sizes of both installers. Best of $RUNS runs each.
# Figures are printed, never judged. Run under scripts/with-wine (make bench does).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/wine-env.sh"
runs=${RUNS:-7}
setup=$root/build/win32/setup.exe
work=$root/build/bench
[ -f "$setup" ] || { echo "bench/install: $setup is missing; run make win32 first" >&2; exit 2; }
command -v makensis >/dev/null || { echo "bench/install: makensis is missing (Debian package nsis)" >&2; exit 2; }
rm -rf "$work"
mkdir -p "$work"

# The yardstick and the NSIS installer of the same files, both built here.
i686-w64-mingw32-gcc -Os -s -mwindows -o "$work/trivial.exe" "$root/bench/trivial.c"
cat > "$work/content.nsi" <<NSI
Unicode false
SetCompressor /SOLID lzma
Name "content"
OutFile "$work/nsis-setup.exe"
InstallDir "\$EXEDIR\\out"
RequestExecutionLevel user
Section
  SetOutPath "\$INSTDIR"
  File /r "$root/content/*.*"
SectionEnd
NSI
makensis -V1 "$work/content.nsi" >/dev/null

now() { date +%s%N; }

# best_of LABEL COMMAND...: runs the command $runs times, each in a fresh empty folder that becomes
# its current directory, and prints the best wall time in milliseconds.
best_of() {
  local label=$1
  shift
  local best=""
  for i in $(seq "$runs"); do
    local dir=$work/run-$label-$i
    rm -rf "$dir"
    mkdir -p "$dir"
    local start end rc=0
    start=$(now)
    (cd "$dir" && timeout 120 "$@" >/dev/null 2>&1) || rc=$?
    end=$(now)
    [ "$rc" -eq 0 ] || { echo "bench/install: $label run $i exited $rc" >&2; exit 1; }
    local us=$(((end - start) / 1000))
    if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
  done
  printf '%d.%03d' $((best / 1000)) $((best % 1000))
}

count_files() { find "$1" -type f | wc -l; }

# Warm the Wine server and its DLL cache before anything is measured.
wine "$work/trivial.exe" >/dev/null 2>&1 || true

cp "$setup" "$work/setup.exe"
trivial=$(best_of trivial wine "$work/trivial.exe")
quick=$(best_of quick wine "$work/setup.exe" /quick)
# NSIS takes the target folder from /D=, which must come last and unquoted.
nsis=$(best_of nsis sh -c 'wine "$0" /S "/D=Z:$(pwd | tr / \\\\)\\out"' "$work/nsis-setup.exe")

content_files=$(count_files "$root/content")
quick_files=$(count_files "$work/run-quick-1")
nsis_files=$(count_files "$work/run-nsis-1/out")
setup_size=$(stat -c %s "$setup")
nsis_size=$(stat -c %s "$work/nsis-setup.exe")
content_size=$(find "$root/content" -type f -printf '%s\n' | awk '{s+=$1} END {print s}')

echo "== install benchmark (best of $runs, warm Wine, wall time in ms)"
printf '  %-46s %10s ms\n' "trivial Win32 program, start to exit" "$trivial"
printf '  %-46s %10s ms  (%s files)\n' "setup.exe /quick into a fresh folder" "$quick" "$quick_files"
printf '  %-46s %10s ms  (%s files)\n' "NSIS installer /S into a fresh folder" "$nsis" "$nsis_files"
printf '  %-46s %10s bytes\n' "content/ ($content_files files)" "$content_size"
printf '  %-46s %10s bytes\n' "setup.exe" "$setup_size"
printf '  %-46s %10s bytes\n' "NSIS installer (solid LZMA)" "$nsis_size"

# Sizes: setup.exe, the same installer linked without its payload resource (setup_nopayload.exe of
# the Wine tests: the stub), and the payload resource (the container payload.bin).
stub=$root/build/win32/setup_nopayload.exe
payload=$root/build/win32/generated/payload.bin
echo "== sizes (bytes)"
printf '  %-46s %10s bytes\n' "setup.exe" "$(stat -c %s "$setup")"
if [ -f "$stub" ]; then
  printf '  %-46s %10s bytes\n' "stub: setup.exe without the payload resource" "$(stat -c %s "$stub")"
else
  echo "  stub: $stub is missing (make win32 builds it)"
fi
printf '  %-46s %10s bytes\n' "payload resource" "$(stat -c %s "$payload")"
