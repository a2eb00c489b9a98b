# Sourced by the Wine scripts: the settings of the project's private Wine prefix.
# KX_WINEPREFIX overrides the prefix (a test that needs one of its own, another user's).
kx_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kx_wine_dir=${KX_WINE_DIR:-$kx_root/build/wine}
export WINEPREFIX=${KX_WINEPREFIX:-$kx_wine_dir/prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No menu entries written into the Linux home; no Mono or Gecko installers at prefix creation.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
# Every prefix sees the win32 build folder (KX_BUILD: another one) as drive K:, so that the
# Windows paths of setup.exe, the test programs and the scenario folders are the same strings
# wherever the checkout lies (scripts/wine-prefix maps it; BUILD_DRIVE in tests/wine/kxwine.py).
kx_build_dir=${KX_BUILD:-$kx_root/build/win32}
kx_build_drive=k:
# The Windows form of a Linux path: below the build folder on its drive, elsewhere on Z:.
kx_winpath() {
  local path=$1
  case "$path" in
    "$kx_build_dir") path="${kx_build_drive^^}\\" ;;
    "$kx_build_dir"/*) path="${kx_build_drive^^}${path#"$kx_build_dir"}" ;;
    *) path="Z:$path" ;;
  esac
  echo "${path//\//\\}"
}
