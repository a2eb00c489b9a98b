#!/usr/bin/env bash
# Screenshots of setup.exe: the robot drives a real interactive installation and saves each
# window as the screen shows it (robot step "shot"); the pictures land in build/screenshots/ as
# PNG files:
#   welcome, directories, browser (the folder browser), examples, warning (the Visual C++ warning
#   of the examples page), ready, replace (the replace question), progress (the progress window
#   while the replace question is up; the question is moved aside first) and closing.
# With parameters such as 120 144 192 the four pages are saved once more at each of these dots
# per inch, as NAME-120dpi.png and so on.
# Each pass runs in a Wine prefix of its own (build/wine/shots-DPI, copied from the template and
# removed at the end), so that the DPI setting stays out of the prefix the tests share; the
# installation goes to build/screenshots/work-DPI/install, the robot's log beside it.
# Run under scripts/with-wine with a display of its own (make screenshots does).
#   scripts/screenshots.sh [DPI...]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/wine-env.sh"
setup=$root/build/win32/setup.exe
robot=$root/build/win32/tests/robot/robot.exe
out=$root/build/screenshots
[ -f "$setup" ] && [ -f "$robot" ] || { echo "screenshots: run make win32 first" >&2; exit 2; }
command -v convert >/dev/null || { echo "screenshots: imagemagick's convert is missing" >&2; exit 2; }

TITLE="Norvale Kestrix Installation"
DIRECTORIES="Norvale Kestrix Installation Directories"
EXAMPLES="Norvale Kestrix Example Projects"

# The four pages; the examples page with only the Visual C++ command-line set chosen, so that
# leaving it shows that set's warning (nothing is detected in a fresh prefix). $1: the file
# suffix; $2: the steps after the directories page's shot, before the examples page.
pages() {
  cat <<EOF
timeout 20
start "$(kx_winpath "$setup")"
window $TITLE
page $TITLE
shot welcome$1.bmp
wizard next
page $DIRECTORIES
shot directories$1.bmp
$2
wizard next
page $EXAMPLES
check 105 off
check 205 on
check 305 off
check 405 off
shot examples$1.bmp
wizard next
box $TITLE
expect 65535 ~ VCVARS32.BAT
EOF
}

# The whole run at the prefix's DPI: the pages, the browser, the warning, then the installation
# into a folder where one file differs from the payload's, so that the replace question comes
# up while the progress window is shown; Yes to All, and the closing message.
whole_run() {
  local install=$1
  pages "" "press 106
window Browse for Folder
browse C:\\Program Files
shot browser.bmp
press 2
gone
window $DIRECTORIES
settext 104 $(kx_winpath "$install")"
  cat <<EOF
shot warning.bmp
press 1
gone
window $TITLE
page $TITLE
shot ready.bmp
wizard finish
window Norvale Kestrix Replace File
expect 106 ~ Overview.txt
shot replace.bmp
# Both dialogs are centred on the screen, the question over the progress window: move it below.
move 460 700
window $TITLE
expect 102 = Copying Files...
shot progress.bmp
window Norvale Kestrix Replace File
press 103
gone
box $TITLE
expect 65535 = Norvale Kestrix Installation Complete
shot closing.bmp
press 1
exit 0
EOF
}

# Only the pages, at the prefix's DPI, then Cancel.
pages_only() {
  pages "-$1dpi" ""
  cat <<EOF
press 1
gone
window $TITLE
page $TITLE
shot ready-$1dpi.bmp
wizard cancel
exit 0
EOF
}

rc=0
servers=()
stop_servers() {
  for prefix in "${servers[@]}"; do
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    rm -rf "$prefix"
  done
}
trap stop_servers EXIT

# pass DPI SCRIPT-FUNCTION: runs the robot in a fresh prefix at that DPI, in a fresh folder.
pass() {
  local dpi=$1 make_script=$2
  local prefix=$kx_wine_dir/shots-$dpi work=$out/work-$dpi
  rm -rf "$prefix" "$work"
  servers+=("$prefix")
  mkdir -p "$work/install/Docs"
  # One file of the payload, already there with other content.
  echo "An older overview." >"$work/install/Docs/Overview.txt"
  (
    export KX_WINEPREFIX=$prefix WINEPREFIX=$prefix
    "$root/scripts/wine-prefix" || exit 2
    wineserver -p
    wine cmd /c exit </dev/null >/dev/null 2>&1
    if [ "$dpi" != 96 ]; then
      wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    fi
    if [ "$make_script" = whole_run ]; then
      whole_run "$work/install" >"$work/script.txt"
    else
      pages_only "$dpi" >"$work/script.txt"
    fi
    cd "$work" && timeout 180 wine "$robot" script.txt >"$work/robot.log" 2>&1
  )
  local code=$?
  if [ $code -ne 0 ]; then
    echo "screenshots: the robot failed at $dpi dpi (exit $code); its log:" >&2
    cat "$work/robot.log" >&2
    rc=1
  fi
  for bmp in "$work"/*.bmp; do
    [ -f "$bmp" ] || continue
    convert "$bmp" -strip "$out/$(basename "${bmp%.bmp}").png" || rc=1
  done
}

mkdir -p "$out"
rm -f "$out"/*.png
pass 96 whole_run
for dpi in "$@"; do
  pass "$dpi" pages_only
done
echo "== screenshots in $out"
for png in "$out"/*.png; do
  [ -f "$png" ] && echo "  $(basename "$png")  $(identify -format '%w x %h' "$png")"
done
exit $rc
