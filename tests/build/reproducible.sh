#!/usr/bin/env bash
# The same sources give the same installer: copies the tree (its tracked and untracked files, as a
# fresh clone of the work in progress would have them) into two folders of different depth, the
# second with every file time moved to another day, configures and builds setup.exe in each, and
# compares setup.exe, Uninstall.exe, the containers payload.bin and uninstall.bin and payload_info.h
# byte for byte with each other and with the build this test belongs to. The link time stamp must be 0 (the builds run seconds apart,
# and a stamp would also carry the day).
#   reproducible.sh SOURCE BUILD KXPACK
# BUILD is the win32 build directory to compare with; KXPACK the host payload builder.
set -euo pipefail
source=$1 build=$2 kxpack=$3
jobs=${JOBS:-4}
work=$(mktemp -d "$build/reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT

copies=("$work/a/src" "$work/bb/deeper/folder/kestrix-source")
for copy in "${copies[@]}"; do
  mkdir -p "$copy"
  if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
       xargs -0 cp --parents --no-dereference -t "$copy" 2>/dev/null || true)
  else  # not a git checkout: everything but the builds
    (cd "$source" && find . -path ./build -prune -o -type f -print0 |
       xargs -0 cp --parents --no-dereference -t "$copy")
  fi
  # Files the index still names but the work tree has removed are skipped by cp; the rest must be there.
  [ -f "$copy/CMakeLists.txt" ] && [ -d "$copy/content" ] || { echo "FAILED: copying the tree to $copy" >&2; exit 1; }
done
find "${copies[1]}" -exec touch -h -d "2003-07-14 21:45:10" {} +

for copy in "${copies[@]}"; do
  cmake -S "$copy" -B "$copy/build" -DCMAKE_TOOLCHAIN_FILE="$copy/cmake/mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=MinSizeRel -DKXPACK="$kxpack" >"$copy/configure.log" 2>&1 ||
    { cat "$copy/configure.log"; echo "FAILED: configuring $copy" >&2; exit 1; }
  cmake --build "$copy/build" --target setup -j "$jobs" >"$copy/build.log" 2>&1 ||
    { cat "$copy/build.log"; echo "FAILED: building $copy" >&2; exit 1; }
done

rc=0
for file in setup.exe Uninstall.exe generated/payload.bin generated/payload_info.h generated/uninstall.bin; do
  for other in "${copies[@]/%//build}"; do
    if cmp "$build/$file" "$other/$file"; then
      echo "same bytes: $file ($other)"
    else
      echo "FAILED: $file differs between $build and $other"
      rc=1
    fi
  done
done

# The PE header's TimeDateStamp (4 bytes at 8 past the "PE\0\0" signature) must be 0.
stamp=$(python3 -c 'import struct, sys
data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
assert data[pe:pe + 4] == b"PE\0\0", "not a PE file"
print(struct.unpack_from("<I", data, pe + 8)[0])' "$build/setup.exe")
if [ "$stamp" != 0 ]; then
  echo "FAILED: setup.exe carries the link time stamp $stamp"
  rc=1
fi
exit $rc
