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
