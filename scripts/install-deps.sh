#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only those that are missing.
# Quiet and quick when everything is there; says what it installs otherwise.
set -euo pipefail

# package name → a file that proves it is installed (checked before asking dpkg, which is slower)
packages=(
  cmake:/usr/bin/cmake
  g++:/usr/bin/g++
  make:/usr/bin/make
  libgtest-dev:/usr/include/gtest/gtest.h
  googletest:/usr/src/googletest/googletest/src/gtest-all.cc
  g++-multilib:/usr/share/doc/g++-multilib
  clang:/usr/bin/clang
  g++-mingw-w64-i686:/usr/bin/i686-w64-mingw32-g++
  binutils-mingw-w64-i686:/usr/bin/i686-w64-mingw32-windres
  wine:/usr/bin/wine
  wine32:i386:/usr/lib/wine/wine
  fonts-wine:/usr/share/wine/fonts
  xvfb:/usr/bin/Xvfb
  xauth:/usr/bin/xauth
  lhasa:/usr/bin/lhasa
  jlha-utils:/usr/bin/jlha
  libarchive-tools:/usr/bin/bsdtar
  7zip:/usr/bin/7zz
  osslsigncode:/usr/bin/osslsigncode
  openssl:/usr/bin/openssl
  nsis:/usr/bin/makensis
  imagemagick:/usr/bin/import
  x11-utils:/usr/bin/xwininfo
  xdotool:/usr/bin/xdotool
  python3:/usr/bin/python3
)

missing=()
for entry in "${packages[@]}"; do
  pkg=${entry%:/*}
  probe=/${entry#*:/}
  [ -e "$probe" ] && continue
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

# The fuzzer runtime of clang (the package libclang-rt-N-dev): clang says where its runtimes lie,
# a folder that moves with its version and runtime layout, and which version it is. Before clang
# is installed: the runtime of Debian 12's clang, 14.
fuzzer_pkg=libclang-rt-14-dev
if command -v clang >/dev/null; then
  fuzzer_pkg=libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev
  runtime_dir=$(clang --print-runtime-dir 2>/dev/null || true)
  if [ -n "$runtime_dir" ] &&
     { [ -e "$runtime_dir/libclang_rt.fuzzer-x86_64.a" ] || [ -e "$runtime_dir/libclang_rt.fuzzer.a" ]; }; then
    fuzzer_pkg=""
  fi
fi
if [ -n "$fuzzer_pkg" ] && ! dpkg-query -W -f='${Status}' "$fuzzer_pkg" 2>/dev/null | grep -q 'install ok installed'; then
  missing+=("$fuzzer_pkg")
fi

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

echo "install-deps: installing missing packages: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "install-deps: enabling the i386 architecture (32-bit Wine)"
  $sudo dpkg --add-architecture i386
fi
echo "install-deps: apt-get update"
$sudo apt-get update -qq
echo "install-deps: apt-get install"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
