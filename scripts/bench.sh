#!/usr/bin/env bash
# The benchmarks: each section prints its own figures (never judged). Run under scripts/with-wine
# (make bench does).
set -uo pipefail
cd "$(dirname "$0")/.."

bench/install.sh  # setup.exe /quick beside a trivial Win32 program and an NSIS installer
bench/uninstall.sh  # the whole uninstallation beside an NSIS uninstaller of the same files
bench/payload.sh  # -lh5- sizes beside jlha and gzip -9, encode speed, decode speed beside bsdtar, 7zz, lhasa
