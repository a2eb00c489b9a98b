#!/usr/bin/env bash
# Signs the installer (Authenticode, osslsigncode) without changing it: writes the signed copy and
# its detached signature (PEM), both only after the checks below passed.
#   sign.sh UNSIGNED.exe SIGNED.exe SIGNATURE SOURCE
# The key comes from the environment, never from the tree:
#   SIGN_CERT and SIGN_KEY      the certificate (chain) and its private key, PEM files; or
#   SIGN_PKCS12                 a PKCS#12 file holding both,
#   SIGN_PASSFILE               a file whose first line is the password of the key (read by
#                               osslsigncode itself: it never stands on a command line);
#   SIGN_TIMESTAMP              optional: RFC 3161 time-stamp servers, separated by blanks, tried in
#                               order, the whole list a second time when all of them fail.
# The signing time is SOURCE_DATE_EPOCH when set, else the time of SOURCE's last commit: never the
# clock, so the same key and sources give the same signed bytes (a time stamp breaks that).
# Checks: a signature is there, it starts right where the unsigned bytes end, and taking it off
# gives UNSIGNED back byte for byte. Until then everything is made in a work folder beside
# SIGNED: a failed or interrupted run (Ctrl-C, SIGTERM) leaves an earlier SIGNED and SIGNATURE as
# they were and nothing of its own; a run that passed replaces both.
#
# The steps, in order: the arguments and the key; the work folder; signing (with the time-stamp
# servers); the checks of the signed file; the detached signature; the pair put in place.
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: sign.sh UNSIGNED.exe SIGNED.exe SIGNATURE SOURCE" >&2; exit 2; }
unsigned=$1 signed=$2 signature=$3 source=$4

fail() { echo "make sign: $*" >&2; exit 1; }

# What a path names on disk, whatever its spelling: its folder resolved (links, "." and "..", also
# where part of it does not exist yet) and its own name, the entry that a rename onto it replaces.
named_on_disk() {
  local name=${1##*/} folder
  case $name in "" | . | ..) realpath -m -- "$1"; return ;; esac
  folder=$(realpath -m -- "$(dirname -- "$1")")
  [ "$folder" = / ] && echo "/$name" || echo "$folder/$name"
}

[ -f "$unsigned" ] || fail "$unsigned is missing (make builds it)"
command -v osslsigncode >/dev/null || fail "osslsigncode is missing (scripts/install-deps.sh installs it)"
# An output replaces what it names: never the input (its entry, the file it leads to, or the same
# file by another link), and never the other output.
input_entry=$(named_on_disk "$unsigned") input_file=$(realpath -- "$unsigned")
for output in "$signed" "$signature"; do
  entry=$(named_on_disk "$output")
  if [ "$entry" = "$input_entry" ] || [ "$entry" = "$input_file" ] || [ "$output" -ef "$unsigned" ]; then
    fail "the output $output names the input $unsigned"
  fi
done
[ "$(named_on_disk "$signed")" != "$(named_on_disk "$signature")" ] ||
  fail "the signed file and the signature name the same file: $signed, $signature"
for output in "$signed" "$signature"; do
  [ ! -d "$output" ] || fail "a folder stands where $output goes"
done

key=()
if [ -n "${SIGN_PKCS12:-}" ]; then
  [ -z "${SIGN_CERT:-}${SIGN_KEY:-}" ] || fail "give SIGN_PKCS12 or SIGN_CERT and SIGN_KEY, not both"
  [ -f "$SIGN_PKCS12" ] || fail "SIGN_PKCS12: no file $SIGN_PKCS12"
  [ -n "${SIGN_PASSFILE:-}" ] || fail "SIGN_PKCS12 needs SIGN_PASSFILE, a file holding its password"
  key=(-pkcs12 "$SIGN_PKCS12")
elif [ -n "${SIGN_CERT:-}" ] || [ -n "${SIGN_KEY:-}" ]; then
  [ -n "${SIGN_CERT:-}" ] && [ -n "${SIGN_KEY:-}" ] || fail "SIGN_CERT and SIGN_KEY go together"
  [ -f "$SIGN_CERT" ] || fail "SIGN_CERT: no file $SIGN_CERT"
  [ -f "$SIGN_KEY" ] || fail "SIGN_KEY: no file $SIGN_KEY"
  key=(-certs "$SIGN_CERT" -key "$SIGN_KEY")
else
  fail "no signing key: set SIGN_CERT and SIGN_KEY (PEM files), or SIGN_PKCS12 and SIGN_PASSFILE"
fi
if [ -n "${SIGN_PASSFILE:-}" ]; then
  [ -f "$SIGN_PASSFILE" ] || fail "SIGN_PASSFILE: no file $SIGN_PASSFILE"
  key+=(-readpass "$SIGN_PASSFILE")
fi

if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  [[ $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]] || fail "SOURCE_DATE_EPOCH is not a number of seconds: $SOURCE_DATE_EPOCH"
  signing_time=$SOURCE_DATE_EPOCH
else
  signing_time=$(git -C "$source" log -1 --format=%ct 2>/dev/null) ||
    fail "no signing time: $source is no git checkout; set SOURCE_DATE_EPOCH"
fi

work=""                              # the work folder, beside the signed file
signature_new="" signature_old=""  # beside the signature: the new one, and the old one kept meanwhile
child=""                             # the command running in the background (run)
cleanup() {
  [ -z "$work" ] || rm -rf "$work"
  rm -f ${signature_new:+"$signature_new"} ${signature_old:+"$signature_old"}
}
# A signal ends the run at once: the running command is ended (with everything it started), then
# nothing of the run is left, and the script ends by the same signal, so that make and the shell
# see the interruption.
interrupted() {  # interrupted SIGNAL
  trap '' INT TERM  # a second Ctrl-C does not cut the cleaning short
  if [ -n "$child" ]; then
    kill -TERM "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
  cleanup
  trap - EXIT INT TERM
  kill -s "$1" $$
  exit $((128 + $(kill -l "$1")))
}
trap cleanup EXIT
trap 'interrupted INT' INT
trap 'interrupted TERM' TERM
mkdir -p "$(dirname "$signed")" "$(dirname "$signature")"
work=$(mktemp -d "$(dirname "$signed")/.sign.XXXXXX")

# Runs a command bounded in time (timeout sends TERM, and KILL 5 seconds later). timeout puts the
# command in a process group of its own, which the terminal's Ctrl-C does not reach, and the shell
# runs a trap only once the command in the foreground has ended: so the command runs in the
# background, and the shell waits for it, which a signal interrupts at once.
run() {  # run SECONDS COMMAND [ARGS...]
  local rc=0
  timeout -k 5 "$1" "${@:2}" </dev/null &
  child=$!
  wait "$child" || rc=$?
  child=""
  return $rc
}

# Signed from a copy, so that setup.exe is only ever read.
cp "$unsigned" "$work/unsigned.exe"

# Bounded: a time-stamp server that accepts the connection and never answers fails the attempt.
sign() {  # sign [TIME-STAMP SERVER]
  run 120 osslsigncode sign "${key[@]}" -h sha256 -n "Norvale Kestrix Setup" -time "$signing_time" \
    ${1:+-ts "$1"} -in "$work/unsigned.exe" -out "$work/signed.exe" >"$work/sign.log" 2>&1
}
read -r -a servers <<<"${SIGN_TIMESTAMP:-}"
if [ ${#servers[@]} -eq 0 ]; then
  sign || { cat "$work/sign.log" >&2; fail "osslsigncode could not sign $unsigned"; }
else
  stamped=""
  for round in 1 2; do
    for server in "${servers[@]}"; do
      if sign "$server"; then stamped=$server; break 2; fi
      echo "make sign: time-stamp server $server failed (round $round)" >&2
      rm -f "$work/signed.exe"
    done
    [ "$round" = 2 ] || run 10 sleep 5
  done
  [ -n "$stamped" ] || { cat "$work/sign.log" >&2; fail "no time-stamp server answered: ${servers[*]}"; }
  echo "make sign: time stamp from $stamped"
fi

# The certificate table: one PKCS#7 signed-data entry right at the end of the unsigned bytes and
# running to the end of the file; before it, only the checksum and the table's directory entry
# changed.
python3 - "$work/unsigned.exe" "$work/signed.exe" <<'EOF' || fail "the signed file is not setup.exe plus its signature"
import struct, sys
unsigned, signed = (open(path, "rb").read() for path in sys.argv[1:3])
pe = struct.unpack_from("<I", unsigned, 0x3C)[0]
checksum, security = pe + 24 + 64, pe + 24 + 128  # PE32: CheckSum, data directory 4
offset, size = struct.unpack_from("<II", signed, security)
length, revision, kind = struct.unpack_from("<IHH", signed, offset) if offset + 8 <= len(signed) else (0, 0, 0)
problems = []
if struct.unpack_from("<II", unsigned, security) != (0, 0):
    problems.append("the unsigned file carries a certificate table already")
if offset != len(unsigned):
    problems.append("the signature starts at %d, the unsigned bytes end at %d" % (offset, len(unsigned)))
if offset + size != len(signed):
    problems.append("the certificate table (%d bytes at %d) does not end the file (%d)" % (size, offset, len(signed)))
if (revision, kind) != (0x200, 2) or not 8 < length <= size:
    problems.append("no PKCS#7 signature in the certificate table")
def unchanged(data):
    return data[:checksum] + data[checksum + 4:security] + data[security + 8:len(unsigned)]
if unchanged(signed) != unchanged(unsigned):
    problems.append("the signed file changed the unsigned bytes")
for problem in problems:
    print("make sign: " + problem, file=sys.stderr)
sys.exit(1 if problems else 0)
EOF
osslsigncode extract-signature -pem -in "$work/signed.exe" -out "$work/signature" >"$work/extract.log" 2>&1 &&
  grep -q -- "-----BEGIN PKCS7-----" "$work/signature" ||
  { cat "$work/extract.log" >&2; fail "no signature could be read from the signed file"; }
osslsigncode remove-signature -in "$work/signed.exe" -out "$work/removed.exe" >"$work/remove.log" 2>&1 ||
  { cat "$work/remove.log" >&2; fail "osslsigncode could not take the signature off again"; }
cmp -s "$work/removed.exe" "$unsigned" || fail "taking the signature off does not give $unsigned back"
cmp -s "$work/unsigned.exe" "$unsigned" || fail "$unsigned changed while it was signed"

# The new pair, complete, replaces the old one: the signature first (copied beside its place, then
# renamed there), then the signed file; should that second rename fail, the old signature goes back.
# The two renames are not interrupted, so that no signal leaves a signature of another file.
chmod 755 "$work/signed.exe"
chmod 644 "$work/signature"
signature_new=$(mktemp "$(dirname "$signature")/.sign.XXXXXX")
cp -p "$work/signature" "$signature_new" || fail "could not write $signature"
if [ -e "$signature" ]; then
  signature_old=$(mktemp "$(dirname "$signature")/.sign.XXXXXX")
  ln -f "$signature" "$signature_old" 2>/dev/null || cp -p "$signature" "$signature_old" ||
    fail "could not keep $signature"
fi
trap '' INT TERM
mv -fT "$signature_new" "$signature" || fail "could not write $signature"
signature_new=""
if ! mv -fT "$work/signed.exe" "$signed"; then
  if [ -n "$signature_old" ]; then mv -fT "$signature_old" "$signature"; else rm -f "$signature"; fi
  signature_old=""
  fail "could not write $signed"
fi
echo "make sign: $signed (signing time $(date -u -d "@$signing_time" '+%Y-%m-%d %H:%M:%S UTC')), signature $signature"
