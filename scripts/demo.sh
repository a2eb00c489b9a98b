#!/usr/bin/env bash
# The demo: a whole interactive installation with build/win32/setup.exe under Wine, driven by the
# window robot from the welcome page to "Norvale Kestrix Installation Complete", into fresh folders
# (build/demo/install and build/demo/Programs/Norvale Kestrix); then what it made: the installed
# tree, the Start-menu folder with each shortcut's target, arguments and working directory (read
# back through IShellLinkA), the Internet shortcut and the batch files. Run under
# scripts/with-wine (make demo does). KX_DEMO_DIR: another folder than build/demo.
# The installed tree and the Start-menu folder are also saved, with the two folders written as
# <install> and <menu>, in listing.txt of that folder: the README shows that listing.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/wine-env.sh"
setup=$root/build/win32/setup.exe
robot=$root/build/win32/tests/robot/robot.exe
linktool=$root/build/win32/testbin/kx_linktool.exe
demo=${KX_DEMO_DIR:-$root/build/demo}
target=$demo/install
menu="$demo/Programs/Norvale Kestrix"
for f in "$setup" "$robot" "$linktool"; do
  [ -f "$f" ] || { echo "demo: $f is missing; run make win32 first" >&2; exit 2; }
done

rm -rf "$demo"
mkdir -p "$demo/Programs"
echo "== Norvale Kestrix setup demo"
echo "installer:         $setup ($(stat -c %s "$setup") bytes)"
echo "installation dir:  $target (fresh)"
echo "Start-menu folder: $menu (fresh)"
echo "running:           setup.exe, the robot answering the wizard: Next, both folders typed in,"
echo "                   all four example sets, each not-found warning acknowledged, Finish"

# No tool chain is installed in the demo prefix: each chosen set gets its "unable to locate" note.
warning() { printf 'box Norvale Kestrix Installation\nexpect 65535 ~ %s\npress 1\ngone\n' "$1"; }
script=$(cat <<ROBOT
timeout 60
start "$(kx_winpath "$setup")"
window Norvale Kestrix Installation
wizard next
window Norvale Kestrix Installation Directories
settext 104 $(kx_winpath "$target")
settext 105 $(kx_winpath "$menu")
wizard next
window Norvale Kestrix Example Projects
check 105 on
check 205 on
check 305 on
check 405 on
wizard next
$(warning "unable to locate the Visual Studio IDE")
$(warning "unable to locate the Visual C++ compiler")
$(warning "unable to locate the Borland C/C++ compiler")
$(warning "unable to locate the Watcom C/C++ compiler")
window Norvale Kestrix Installation
wizard finish
box Norvale Kestrix Installation
expect 65535 = Norvale Kestrix Installation Complete
press 1
exit 0
ROBOT
)
start=$(date +%s%N)
log=$(cd "$demo" && echo "$script" | timeout 120 wine "$robot" - 2>&1)
rc=$?
end=$(date +%s%N)
echo "robot exited with code $rc after $(((end - start) / 1000000)) ms (setup.exe's exit code checked: 0)"
if [ $rc -ne 0 ]; then
  echo "$log" | sed 's/^/  | /'
  exit 1
fi
echo "$log" | grep -E '^  65535 ' | sed 's/^  65535 Static /  message: /' | cut -c1-110

listing() {
echo "== the installation directory: each folder with its files (and their bytes; the files at the"
echo "   top are the installer's own, their sizes depend on the folders' paths)"
(cd "$target" && find . -type f -printf '%h\t%f\t%s\n' | sort | awk -F '\t' '
  { dir = $1 == "." ? "(top)" : substr($1, 3) "/"; if (dir != last) { if (last != "") print line; line = sprintf("  %-18s", dir); last = dir }
    line = line " " $2 (dir == "(top)" ? "" : " (" $3 ")") }
  END { print line }' | fold -s -w 118 | sed 's/^\([^ ]\)/                     \1/')
files=$(find "$target" -type f | wc -l)
echo "  $files files; the archive's files byte for byte as content/:" \
  "$(cd "$root/content" && find . -type f | while read -r f; do cmp -s "$f" "$target/$f" || echo "$f"; done | wc -l) differ"

echo
echo "== the Start-menu folder"
(cd "$menu" && find . -type f | sort | sed 's|^\./||' | tr / '\\' > "$demo/links.txt")
mapfile -t entries < "$demo/links.txt"
links=()
for e in "${entries[@]}"; do
  case "$e" in *.lnk|*.pif) links+=("$e") ;; *) echo "  $e (file)" ;; esac
done
(cd "$menu" && wine "$linktool" read "${links[@]}") 2>/dev/null | tr -d '\r' |
  while IFS=$'\t' read -r name path args dir icon _; do
    echo "  $name"
    echo "      target:    ${path#path=}"
    [ -n "${args#args=}" ] && echo "      arguments: ${args#args=}"
    [ -n "${dir#dir=}" ] && echo "      start in:  ${dir#dir=}"
    [ "${icon#icon=}" != ",0" ] && echo "      icon:      ${icon#icon=}"
  done
for f in "$menu"/*.url; do
  [ -f "$f" ] && { echo "  --- $(basename "$f")"; tr -d '\r' < "$f" | sed 's/^/      /'; }
done
}
echo
listing | tee "$demo/listing.raw"
sed -e "s|$(kx_winpath "$target" | sed 's/\\/\\\\/g')|<install>|g" \
    -e "s|$(kx_winpath "$menu" | sed 's/\\/\\\\/g')|<menu>|g" "$demo/listing.raw" > "$demo/listing.txt"
rm -f "$demo/listing.raw"

echo
echo "== the batch files"
for f in VarsVC.bat VarsBC.bat VarsWAT.bat; do
  [ -f "$target/$f" ] || continue
  echo "  --- $f"
  tr -d '\r' < "$target/$f" | sed 's/^/      /'
done
echo
echo "== Uninstall.html (the text between its tags)"
tr -d '\r' < "$target/Uninstall.html" | sed -e 's/<[^>]*>//g' -e '/^$/d' -e 's/^/      /'
exit 0
