#!/usr/bin/env bash
# Uninstall benchmark: the whole uninstallation of an interactive installation (the window robot
# answers the wizard), "Uninstall.exe /quick", timed from its start until everything is gone (the
# installation folder, the Start-menu folder and the copy in the temporary folder that removes the
# program's own file after the program's end); beside the uninstaller of an NSIS installer of the
# same content/ and the same shortcuts, run in place with "/S _?=" (so that it waits, and leaves
# itself behind). Best of $RUNS runs each; each run on a fresh installation.
# Figures are printed, never judged. Run under scripts/with-wine (make bench does).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/wine-env.sh"
runs=${RUNS:-7}
setup=$root/build/win32/setup.exe
robot=$root/build/win32/tests/robot/robot.exe
work=$root/build/bench/uninstall
for f in "$setup" "$robot"; do
  [ -f "$f" ] || { echo "bench/uninstall: $f is missing; run make win32 first" >&2; exit 2; }
done
command -v makensis >/dev/null || { echo "bench/uninstall: makensis is missing (Debian package nsis)" >&2; exit 2; }
rm -rf "$work"
mkdir -p "$work"
temp=$WINEPREFIX/drive_c/users/$(id -un)/Temp

# NSIS: the files, the page, the same shortcuts in a Start-menu folder beside the target, and an
# uninstaller that removes both folders as NSIS installers usually do (RMDir /r).
source "$root/bench/nsis.sh"
nsis_script "$work/nsis-setup.exe" yes ide,vc,bc,wat no yes > "$work/content.nsi"
makensis -V1 "$work/content.nsi" >/dev/null
cp "$setup" "$work/setup.exe"

now() { date +%s%N; }
ms() { printf '%d.%03d' $(($1 / 1000000)) $(($1 / 1000 % 1000)); }

# A whole interactive installation of ours into $1/install and $1/menu.
install_ours() {
  local here note
  here=Z:$(echo "$1" | tr / '\\')
  note=$'box Norvale Kestrix Installation\npress 1\ngone\n'
  printf '%s\n' "timeout 60" "start \"Z:$(echo "$work/setup.exe" | tr / '\\')\"" "window Norvale Kestrix Installation" \
    "wizard next" "window Norvale Kestrix Installation Directories" "settext 104 $here\\install" \
    "settext 105 $here\\menu" "wizard next" "window Norvale Kestrix Example Projects" "check 105 on" \
    "check 205 on" "check 305 on" "check 405 on" "wizard next" "$note$note$note$note" \
    "window Norvale Kestrix Installation" "wizard finish" "box Norvale Kestrix Installation" "press 1" "exit 0" |
    (cd "$1" && wine "$robot" - > robot.log 2>&1) || { echo "bench/uninstall: installation failed ($1)" >&2; exit 1; }
}

# Everything of ours gone: both folders and any copy in the temporary folder.
ours_gone() { [ ! -e "$1/install" ] && [ ! -e "$1/menu" ] && ! compgen -G "$temp/kxu*.tmp" >/dev/null; }

wine cmd /c exit 0 >/dev/null 2>&1 || true  # warm the server and its DLL cache

best_ours="" best_exit="" best_residue="" best_nsis=""
files="" links="" nsis_left=""
for i in $(seq "$runs"); do
  dir=$work/ours-$i
  mkdir -p "$dir"
  install_ours "$dir"
  files=$(find "$dir/install" -type f | wc -l) links=$(find "$dir/menu" -name '*.lnk' | wc -l)
  start=$(now)
  (cd "$dir" && timeout 60 wine "$(echo "Z:$dir/install/Uninstall.exe" | tr / '\\')" /quick) ||
    { echo "bench/uninstall: our uninstallation exited $?" >&2; exit 1; }
  ended=$(now)
  deadline=$((ended + 10000000000))
  until ours_gone "$dir"; do
    [ "$(now)" -lt "$deadline" ] || { echo "bench/uninstall: something of ours is left ($dir)" >&2; exit 1; }
  done
  gone=$(now)
  total=$((gone - start)) exited=$((ended - start)) residue=$((gone - ended))
  if [ -z "$best_ours" ] || [ "$total" -lt "$best_ours" ]; then best_ours=$total; fi
  if [ -z "$best_exit" ] || [ "$exited" -lt "$best_exit" ]; then best_exit=$exited; fi
  if [ -z "$best_residue" ] || [ "$residue" -gt "$best_residue" ]; then best_residue=$residue; fi

  dir=$work/nsis-$i
  mkdir -p "$dir"
  here=Z:$(echo "$dir" | tr / '\\')
  (cd "$dir" && timeout 60 wine "$work/nsis-setup.exe" /S "/D=$here\\out") >/dev/null 2>&1
  start=$(now)
  (cd "$dir" && timeout 60 wine "$dir/out/uninst.exe" /S "_?=$here\\out") >/dev/null 2>&1 || true
  ended=$(now)
  total=$((ended - start))
  if [ -z "$best_nsis" ] || [ "$total" -lt "$best_nsis" ]; then best_nsis=$total; fi
  nsis_left=$( (find "$dir/out" "$dir/menu" 2>/dev/null || true) | sed "s|^$dir/||" | tr '\n' ' ')
done

echo "== uninstall benchmark (best of $runs, warm Wine, wall time in ms)"
printf '  %-46s %10s ms  (%s files, %s shortcuts)\n' "Uninstall.exe /quick, start until all is gone" \
  "$(ms "$best_ours")" "$files" "$links"
printf '  %-46s %10s ms\n' "Uninstall.exe /quick, start to its exit" "$(ms "$best_exit")"
printf '  %-46s %10s ms  (the copy in the temporary folder, worst run)\n' "  its exit until all is gone" \
  "$(ms "$best_residue")"
printf '  %-46s %10s ms  (left behind: %s)\n' "NSIS uninstaller /S _?= in place" "$(ms "$best_nsis")" "${nsis_left:-nothing}"
printf '  %-46s %10s bytes\n' "Uninstall.exe" "$(stat -c %s "$root/build/win32/Uninstall.exe")"
