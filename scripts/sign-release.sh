#!/usr/bin/env bash
# The signed release (make sign): the uninstall program signed first, setup.exe linked again around
# it (setup_signing.exe: the same installer but for that resource), and that installer signed, all
# with the same key and signing time, by sign.sh (whose checks, environment and failure rules hold
# for each step: a failed step keeps the earlier outputs of that step and ends the run).
#   sign-release.sh BUILD SIGNED.exe SIGNATURE SOURCE
# Outputs: SIGNED and SIGNATURE (the installer), BUILD/signing/Uninstall.exe and its detached
# signature BUILD/signing/Uninstall.sig.
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: sign-release.sh BUILD SIGNED.exe SIGNATURE SOURCE" >&2; exit 2; }
build=$1 signed=$2 signature=$3 source=$4
here=$(dirname "$0")
KX_SIGN_DESCRIPTION="Norvale Kestrix Uninstall" \
  "$here/sign.sh" "$build/Uninstall.exe" "$build/signing/Uninstall.exe" "$build/signing/Uninstall.sig" "$source"
cmake --build "$build" --target setup_signing >"$build/signing/build.log" 2>&1 ||
  { cat "$build/signing/build.log" >&2; echo "make sign: could not build the installer around the signed uninstall program" >&2; exit 1; }
"$here/sign.sh" "$build/setup_signing.exe" "$signed" "$signature" "$source"
