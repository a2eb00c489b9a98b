#!/usr/bin/env bash
# Payload benchmark: our -lh5- encoder and the installer's decoder against other tools, on the
# same data. Figures are printed, never judged.
#
# Data sets (all built here, the same on every run on one machine):
#   content   the payload image of content/ (kxpack pack, then kxpack decode)
#   sdk224    224,000 bytes of SDK-like text: the top-level C headers of /usr/include, then text
#             files of /usr/share/doc, in sorted path order
#   big       8,000,000 bytes the same way, from all of /usr/include and /usr/share/doc
# Figures:
#   size      stream bytes and percent of the original: ours (lh5tool), jlha at -lh5- (its
#             member without the LHA header), gzip -9 (the whole .gz file)
#   encode    MB/s (10^6 input bytes per second), best of $ENCODE_RUNS
#   decode    MB/s of output, best of $RUNS, each a whole process: kxpack decode (the installer's
#             decoder) on our container, and bsdtar -xOf, 7zz t and lhasa t on the same stream
#             wrapped in an LHA header; ratio = the tool's time / kxpack's time. Also the
#             installer's decoder in a loop inside one process (bench_decode), when built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
host=${KX_HOST_BUILD:-$root/build/host}
work=$root/build/bench/payload
runs=${RUNS:-7}
encode_runs=${ENCODE_RUNS:-3}
lh5tool=$host/lh5tool
kxpack=$host/kxpack
for tool in "$lh5tool" "$kxpack"; do
  [ -x "$tool" ] || { echo "bench/payload: $tool is missing; run make host first" >&2; exit 2; }
done
for tool in jlha gzip bsdtar 7zz lhasa; do
  command -v "$tool" >/dev/null || { echo "bench/payload: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done
rm -rf "$work"
mkdir -p "$work"

# --- data sets ---------------------------------------------------------------------------------

# concat_files LIMIT: the files named on stdin, in that order, cut at LIMIT bytes.
concat_files() {
  local limit=$1
  while IFS= read -r f; do cat -- "$f"; done | head -c "$limit"
}
doc_texts() {
  find /usr/share/doc -type f \( -name '*.txt' -o -name '*.md' -o -name '*.html' -o -name '*.rst' \
    -o -name 'README*' -o -name 'NEWS' -o -name 'TODO' \) ! -name '*.gz' 2>/dev/null | LC_ALL=C sort
}

"$kxpack" pack "$root/content" -o "$work/content.kxp" >/dev/null
"$kxpack" decode "$work/content.kxp" -o "$work/content"
{ find /usr/include -maxdepth 1 -name '*.h' -type f | LC_ALL=C sort; doc_texts; } |
  concat_files 224000 > "$work/sdk224" || true
{ find /usr/include -name '*.h' -type f | LC_ALL=C sort; doc_texts; } |
  concat_files 8000000 > "$work/big" || true
sets=(content sdk224 big)

# --- helpers -----------------------------------------------------------------------------------

now() { date +%s%N; }

# best_ns N COMMAND...: the shortest wall time of N runs, in nanoseconds.
best_ns() {
  local n=$1 best="" start end
  shift
  for _ in $(seq "$n"); do
    start=$(now)
    "$@" >/dev/null 2>&1 || { echo "bench/payload: failed: $*" >&2; exit 1; }
    end=$(now)
    if [ -z "$best" ] || [ $((end - start)) -lt "$best" ]; then best=$((end - start)); fi
  done
  echo "$best"
}

same() { cmp -s "$2" "$3" || { echo "bench/payload: $1 does not give back $3" >&2; exit 1; }; }
mbps() { awk -v b="$1" -v ns="$2" 'BEGIN { printf "%.2f", b / (ns / 1e9) / 1e6 }'; }
percent() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", 100 * a / b }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# "4.44 % smaller" or "6.61 % larger": our size $1 against another's $2
compare() {
  awk -v o="$1" -v t="$2" 'BEGIN { d = 100 * (t - o) / t; printf "%.2f %% %s", d < 0 ? -d : d, d < 0 ? "larger" : "smaller" }'
}

# --- figures -----------------------------------------------------------------------------------

echo "== payload benchmark: -lh5- sizes, encode and decode speed (best of $runs; encode best of $encode_runs)"
for set in "${sets[@]}"; do
  data=$work/$set
  size=$(stat -c %s "$data")
  [ "$size" -gt 0 ] || { echo "  $set: no data" >&2; continue; }

  # Sizes. jlha archives the file under its own name, in a folder of its own.
  "$lh5tool" encode --as stream "$data" "$work/$set.lh5" >/dev/null
  "$lh5tool" encode --as container "$data" "$work/$set.kxc" >/dev/null
  "$lh5tool" encode --as lzh0 --name "$set" "$data" "$work/$set.lzh" >/dev/null
  ours=$(stat -c %s "$work/$set.lh5")
  mkdir -p "$work/jlha-$set"
  cp "$data" "$work/jlha-$set/$set"
  (cd "$work/jlha-$set" && rm -f j.lzh && jlha c0o5q j.lzh "$set" >/dev/null)
  "$lh5tool" unwrap "$work/jlha-$set/j.lzh" "$work/$set.jlha.kxc"
  jlha_size=$(($(stat -c %s "$work/$set.jlha.kxc") - 5))
  gzip_size=$(gzip -9 -c "$data" | wc -c)

  # Encode speed.
  ours_enc=$(best_ns "$encode_runs" "$lh5tool" encode --as stream "$data" "$work/$set.tmp")
  jlha_enc=$(best_ns "$encode_runs" sh -c "cd '$work/jlha-$set' && rm -f t.lzh && jlha c0o5q t.lzh '$set'")
  gzip_enc=$(best_ns "$encode_runs" sh -c "gzip -9 -c '$data' > '$work/$set.tmp'")

  # Decode speed, all on our stream; every decoder's output is checked once.
  "$kxpack" decode "$work/$set.kxc" -o "$work/$set.out"
  same "kxpack decode" "$work/$set.out" "$data"
  bsdtar -xOf "$work/$set.lzh" > "$work/$set.out"
  same "bsdtar" "$work/$set.out" "$data"
  lhasa pq "$work/$set.lzh" > "$work/$set.out"
  same "lhasa" "$work/$set.out" "$data"
  7zz e -so "$work/$set.lzh" > "$work/$set.out" 2>/dev/null
  same "7zz" "$work/$set.out" "$data"
  "$lh5tool" decode "$work/$set.jlha.kxc" "$work/$set.out"
  same "the installer's decoder on jlha's stream" "$work/$set.out" "$data"
  kx_dec=$(best_ns "$runs" "$kxpack" decode "$work/$set.kxc" -o /dev/null)
  bsdtar_dec=$(best_ns "$runs" sh -c "bsdtar -xOf '$work/$set.lzh' > /dev/null")
  sz_dec=$(best_ns "$runs" 7zz t "$work/$set.lzh")
  lhasa_dec=$(best_ns "$runs" lhasa tq "$work/$set.lzh")

  echo "-- $set: $size bytes"
  printf '  %-34s %10s bytes  %6s %%\n' "size, ours (-lh5-)" "$ours" "$(percent "$ours" "$size")"
  printf '  %-34s %10s bytes  %6s %%   ours is %s\n' "size, jlha -lh5-" "$jlha_size" \
    "$(percent "$jlha_size" "$size")" "$(compare "$ours" "$jlha_size")"
  printf '  %-34s %10s bytes  %6s %%   ours is %s\n' "size, gzip -9" "$gzip_size" \
    "$(percent "$gzip_size" "$size")" "$(compare "$ours" "$gzip_size")"
  printf '  %-34s %10s MB/s\n' "encode, ours (lh5tool)" "$(mbps "$size" "$ours_enc")"
  printf '  %-34s %10s MB/s  (with Java start-up)\n' "encode, jlha -lh5-" "$(mbps "$size" "$jlha_enc")"
  printf '  %-34s %10s MB/s\n' "encode, gzip -9" "$(mbps "$size" "$gzip_enc")"
  printf '  %-34s %10s MB/s\n' "decode, kxpack decode" "$(mbps "$size" "$kx_dec")"
  if [ -x "$host/bench_decode" ]; then  # the same decoder in a loop, without process and file costs
    printf '  %-34s %10s MB/s\n' "decode, DecodeStream in-process" \
      "$("$host/bench_decode" "$work/$set.kxc" 20 | sed -n 's/.*best \([0-9.]*\) MB\/s.*/\1/p')"
  fi
  printf '  %-34s %10s MB/s  ratio %s\n' "decode, bsdtar -xOf" "$(mbps "$size" "$bsdtar_dec")" "$(ratio "$bsdtar_dec" "$kx_dec")"
  printf '  %-34s %10s MB/s  ratio %s\n' "decode, 7zz t" "$(mbps "$size" "$sz_dec")" "$(ratio "$sz_dec" "$kx_dec")"
  printf '  %-34s %10s MB/s  ratio %s\n' "decode, lhasa t" "$(mbps "$size" "$lhasa_dec")" "$(ratio "$lhasa_dec" "$kx_dec")"
done
echo "  (decode and encode times are whole processes; on the small sets start-up dominates)"
