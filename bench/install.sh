#!/usr/bin/env bash
# Install benchmark: the wall time of "setup.exe /quick" into a fresh folder, of "setup.exe
# /silent" for each example set beside an NSIS installer of the same files and shortcuts (/S), and
# of a whole interactive installation (the window robot answering the wizard, the four not-found notes and
# the closing message; Start-menu folder, shortcuts and batch files included), beside the start of
# a trivial Win32 program under the same warm Wine, a silent NSIS installer (makensis, solid LZMA)
# of the same content/, and the same NSIS installer that also makes a Start-menu folder with as
# many shortcuts as ours and the uninstall page; and the sizes of the installers. Best of $RUNS
# runs each.
# Figures are printed, never judged. Run under scripts/with-wine (make bench does).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/wine-env.sh"
runs=${RUNS:-7}
setup=$root/build/win32/setup.exe
robot=$root/build/win32/tests/robot/robot.exe
probe=$root/build/win32/testbin/kx_startmenu_probe.exe
work=$root/build/bench/install  # beside the payload benchmark's folder, which it leaves alone
for f in "$setup" "$robot"; do
  [ -f "$f" ] || { echo "bench/install: $f is missing; run make win32 first" >&2; exit 2; }
done
command -v makensis >/dev/null || { echo "bench/install: makensis is missing (Debian package nsis)" >&2; exit 2; }
rm -rf "$work"
mkdir -p "$work"

# The yardstick and the NSIS installer of the same files, both built here.
i686-w64-mingw32-gcc -Os -s -mwindows -o "$work/trivial.exe" "$root/bench/trivial.c"
source "$root/bench/nsis.sh"
all=ide,vc,bc,wat
nsis_script "$work/nsis-setup.exe" no "$all" no no > "$work/content.nsi"
makensis -V1 "$work/content.nsi" >/dev/null
# The same, with a Start-menu folder beside the target (not the prefix's own Start menu): the
# shortcuts of an interactive installation of ours and a written page.
nsis_script "$work/nsis-menu-setup.exe" yes "$all" no no > "$work/content-menu.nsi"
makensis -V1 "$work/content-menu.nsi" >/dev/null

# Per example set (and all four, and none): an NSIS installer of the files that "/silent
# /examples=SETS" writes (the product's files and those of the chosen sets' folders) with as many
# shortcuts in a Start-menu folder beside the target, the page and the chosen command-line sets'
# batch files.
silent_sets="none ide vc bc wat ide,vc,bc,wat"
for sets in $silent_sets; do
  name=${sets//,/-}
  nsis_script "$work/nsis-$name-setup.exe" yes "$sets" yes no > "$work/content-$name.nsi"
  makensis -V1 "$work/content-$name.nsi" >/dev/null
done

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

# A whole interactive installation into the current folder (install/ and menu/), driven by the
# robot; the robot polls every 20 ms, so each of its waits may add up to that much. Its log goes
# to robot.log there, with the robot's clock at the press of Finish and when the closing message
# has appeared (what the user waits for).
interactive() {
  local here
  here=Z:$(pwd | tr / '\\')
  local note
  note=$'box Norvale Kestrix Installation\npress 1\ngone\n'
  printf '%s\n' "timeout 60" "start \"$KX_BENCH_SETUP\"" "window Norvale Kestrix Installation" "wizard next" \
    "window Norvale Kestrix Installation Directories" "settext 104 $here\\install" "settext 105 $here\\menu" \
    "wizard next" "window Norvale Kestrix Example Projects" "check 105 on" "check 205 on" "check 305 on" \
    "check 405 on" "wizard next" "$note$note$note$note" "window Norvale Kestrix Installation" "wizard finish" \
    "clock finish" "box Norvale Kestrix Installation" "clock closing" \
    "expect 65535 = Norvale Kestrix Installation Complete" "press 1" "exit 0" |
    wine "$KX_BENCH_ROBOT" - > robot.log
}
export -f interactive
export KX_BENCH_SETUP="Z:$(echo "$work/setup.exe" | tr / '\\')" KX_BENCH_ROBOT=$robot

# Warm the Wine server and its DLL cache before anything is measured.
wine "$work/trivial.exe" >/dev/null 2>&1 || true

cp "$setup" "$work/setup.exe"
trivial=$(best_of trivial wine "$work/trivial.exe")
quick=$(best_of quick wine "$work/setup.exe" /quick)
whole=$(best_of interactive bash -c interactive)
# The Start-menu phase alone (the subsystem's probe: its start, the payload unpacked for the
# directory walk, the page, the Start-menu folder, the example shortcuts of all four sets and the
# three batch files).
phase=$(best_of startmenu sh -c 'mkdir inst && here=Z:$(pwd | tr / \\\\) && wine "$0" "InstallDir=$here\\inst" \
  "MenuDir=$here\\menu" "ComSpec=C:\\windows\\system32\\cmd.exe" menu ide batch=vc cmdline=vc batch=bc cmdline=bc \
  batch=wat cmdline=wat' "$probe")
# The same probe without an operation: its start, COM and the payload, which the phase's figure
# per shortcut leaves out (the installer has them behind it when the phase begins).
probe_start=$(best_of probe-start sh -c 'mkdir inst && here=Z:$(pwd | tr / \\\\) && wine "$0" "InstallDir=$here\\inst" \
  "MenuDir=$here\\menu" "ComSpec=C:\\windows\\system32\\cmd.exe"' "$probe")
# NSIS takes the target folder from /D=, which must come last and unquoted.
nsis=$(best_of nsis sh -c 'wine "$0" /S "/D=Z:$(pwd | tr / \\\\)\\out"' "$work/nsis-setup.exe")
nsis_menu=$(best_of nsis-menu sh -c 'wine "$0" /S "/D=Z:$(pwd | tr / \\\\)\\out"' "$work/nsis-menu-setup.exe")

# /silent beside NSIS's /S, set by set: the same files, shortcuts and batch files (the folders in
# the run's folder, as the NSIS installer makes them beside its target).
silent_rows=()
for sets in $silent_sets; do
  name=${sets//,/-}
  ours=$(best_of "silent-$name" sh -c 'here=Z:$(pwd | tr / \\\\) && wine "$0" /silent "/dir=$here\\out" \
    "/menu=$here\\menu" "/examples=$1"' "$work/setup.exe" "$sets")
  theirs=$(best_of "nsis-$name" sh -c 'wine "$0" /S "/D=Z:$(pwd | tr / \\\\)\\out"' "$work/nsis-$name-setup.exe")
  silent_rows+=("$sets|$ours|$theirs|$(count_files "$work/run-silent-$name-1/out")|$(count_files "$work/run-silent-$name-1/menu")|$(count_files "$work/run-nsis-$name-1/out")|$(count_files "$work/run-nsis-$name-1/menu")")
done

content_files=$(count_files "$root/content")
quick_files=$(count_files "$work/run-quick-1")
nsis_files=$(count_files "$work/run-nsis-1/out")
whole_files=$(count_files "$work/run-interactive-1/install")
whole_links=$(count_files "$work/run-interactive-1/menu")
nsis_menu_files=$(count_files "$work/run-nsis-menu-1/out")
nsis_menu_links=$(count_files "$work/run-nsis-menu-1/menu")
nsis_menu_size=$(stat -c %s "$work/nsis-menu-setup.exe")
setup_size=$(stat -c %s "$setup")
nsis_size=$(stat -c %s "$work/nsis-setup.exe")
content_size=$(find "$root/content" -type f -printf '%s\n' | awk '{s+=$1} END {print s}')

phase_links=$(find "$work/run-startmenu-1/menu" -name '*.lnk' | wc -l)
nsis_links=$(find "$work/run-nsis-menu-1/menu" -name '*.lnk' | wc -l)
# From the press of Finish to the closing message, best of the interactive runs (robot clock).
waited=$(for log in "$work"/run-interactive-*/robot.log; do
  awk '$1 == "clock" { t[$2] = $3 } END { if ("finish" in t && "closing" in t) printf "%.1f\n", t["closing"] - t["finish"] }' "$log"
done | sort -n | head -1)
per_link() { awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { printf "%.1f", (a - b) / n }'; }

echo "== install benchmark (best of $runs, warm Wine, wall time in ms)"
printf '  %-46s %10s ms\n' "trivial Win32 program, start to exit" "$trivial"
printf '  %-46s %10s ms  (%s files)\n' "setup.exe /quick into a fresh folder" "$quick" "$quick_files"
printf '  %-46s %10s ms  (%s files, %s shortcuts)\n' "setup.exe, whole interactive run (robot)" "$whole" \
  "$whole_files" "$whole_links"
printf '  %-46s %10s ms  (from the robot clock: Finish pressed to the box shown)\n' \
  "setup.exe, Finish to the closing message" "${waited:-?}"
printf '  %-46s %10s ms  (%s shortcuts)\n' "Start-menu phase alone (probe, its own start)" "$phase" \
  "$(count_files "$work/run-startmenu-1/menu")"
printf '  %-46s %10s ms\n' "the probe's start alone (COM, payload, no phase)" "$probe_start"
printf '  %-46s %10s ms  (%s files)\n' "NSIS installer /S into a fresh folder" "$nsis" "$nsis_files"
printf '  %-46s %10s ms  (%s files, %s shortcuts)\n' "NSIS installer /S with a Start-menu folder" "$nsis_menu" \
  "$nsis_menu_files" "$nsis_menu_links"
# Per shortcut: each Start-menu folder's whole cost (its page, folders and, for ours, the batch
# files too) over the run without it, divided by its shortcuts.
printf '  %-46s %10s ms  (phase %s - probe start %s, over %s)\n' "Start-menu cost per shortcut, setup.exe" \
  "$(per_link "$phase" "$probe_start" "$phase_links")" "$phase" "$probe_start" "$phase_links"
printf '  %-46s %10s ms  (%s - %s, over %s)\n' "Start-menu cost per shortcut, NSIS" \
  "$(per_link "$nsis_menu" "$nsis" "$nsis_links")" "$nsis_menu" "$nsis" "$nsis_links"
echo "== setup.exe /silent beside NSIS /S, per example set (best of $runs, wall time in ms; files and shortcuts made)"
printf '  %-16s %12s %12s %8s   %s\n' "/examples=" "/silent" "NSIS /S" "ratio" "files+links: ours / NSIS"
for row in "${silent_rows[@]}"; do
  IFS='|' read -r sets ours theirs of om nf nm <<<"$row"
  printf '  %-16s %9s ms %9s ms %8s   %s+%s / %s+%s\n' "$sets" "$ours" "$theirs" \
    "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')" "$of" "$om" "$nf" "$nm"
done
printf '  %-46s %10s bytes\n' "content/ ($content_files files)" "$content_size"
printf '  %-46s %10s bytes\n' "setup.exe" "$setup_size"
printf '  %-46s %10s bytes\n' "NSIS installer (solid LZMA)" "$nsis_size"
printf '  %-46s %10s bytes\n' "NSIS installer with the Start-menu folder" "$nsis_menu_size"

# Sizes: setup.exe, the same installer linked without its payload and uninstall resources
# (setup_nopayload.exe of the Wine tests: the stub), and the payload resource (the container
# payload.bin).
stub=$root/build/win32/setup_nopayload.exe
payload=$root/build/win32/generated/payload.bin
echo "== sizes (bytes)"
printf '  %-46s %10s bytes\n' "setup.exe" "$(stat -c %s "$setup")"
if [ -f "$stub" ]; then
  printf '  %-46s %10s bytes\n' "stub: setup.exe without payload and uninstaller" "$(stat -c %s "$stub")"
else
  echo "  stub: $stub is missing (make win32 builds it)"
fi
printf '  %-46s %10s bytes\n' "payload resource" "$(stat -c %s "$payload")"
# The manifest and the version resource, as the resource directory of setup.exe gives them.
printf '  %-46s %10s bytes\n' "manifest and version resource" "$(PYTHONPATH=$root/tests/wine python3 -c '
import sys, check_resources
found = check_resources.pe_resources(open(sys.argv[1], "rb").read())
print(sum(len(data) for key, data in found.items() if key[0] in (check_resources.RT_VERSION, check_resources.RT_MANIFEST)))
' "$setup")"
# The watermark resources are the .bmp files without their 14-byte file header.
watermark=$root/build/win32/generated/watermark.bmp
printf '  %-46s %10s bytes\n' "watermark resource (RLE8)" "$(($(stat -c %s "$watermark") - 14))"
watermark2x=$root/build/win32/generated/watermark2x.bmp
printf '  %-46s %10s bytes\n' "watermark resource at twice the pixels (RLE8)" "$(($(stat -c %s "$watermark2x") - 14))"
# The stub in two parts: what Windows shows of the installer (its pictures, icon, manifest and
# version resource, read from the resource directory) and the rest (code, data, dialogs, headers).
if [ -f "$stub" ]; then
  PYTHONPATH=$root/tests/wine python3 -c '
import os, sys, check_watermark
data = open(sys.argv[1], "rb").read()
# bitmaps 2, icons 3, icon group 14, version 16, manifest 24
shown = sum(len(d) for key, d in check_watermark.resources(data).items() if key[0] in (2, 3, 14, 16, 24))
print("  %-46s %10s bytes" % ("stub: pictures, icon, manifest and version", shown))
print("  %-46s %10s bytes" % ("stub: the rest", len(data) - shown))
' "$stub"
fi
