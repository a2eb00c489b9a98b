#!/usr/bin/env bash
# Payload benchmark: kxpack pack (our -lh5- encoder and block order) and the installer's decoder
# against other tools, on the same data. Figures are printed, never judged.
#
# Data sets (all built here, the same on every run on one machine), each a folder of files that
# kxpack pack turns into an archive image:
#   content   content/, the installer's payload
#   sdk224    224,000 bytes of SDK-like text: the top-level C headers of /usr/include, then text
#             files of /usr/share/doc, in sorted path order, one file each (the last one cut),
#             named by their number and base name so that the directory keeps that order
#   big       8,000,000 bytes the same way, from all of /usr/include and /usr/share/doc
# Figures:
#   size      stream bytes (container less its 5-byte header) and percent of the image:
#             kxpack pack by default and with --smallest (both choosing the block order), and
#             --smallest with the blocks in directory order; jlha at -lh5- on the same image as
#             ours (its member without the LHA header) and on the directory-order image; gzip -9
#             on the same image as ours (the whole .gz file)
#   encode    MB/s (10^6 bytes of image per second), best of $ENCODE_RUNS, whole processes:
#             kxpack pack (reading the files, the order trial, packing, the check decode) in
#             both modes; jlha and gzip -9 on the image
#   decode    MB/s of image, best of $RUNS, each a whole process: kxpack decode (the installer's
#             decoder and the CRC check of every entry; on an image of a megabyte or more the
#             CRCs run on a second thread behind the decoder) on our container, and bsdtar -xOf, 7zz t
#             and lhasa t (each checks the member's CRC) on the same stream wrapped in an LHA
#             header; ratio = the tool's time / kxpack's time. Also the installer's decoder in a
#             loop inside one process (bench_decode, no CRC check), when built.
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

# copy_files DIR LIMIT: the files named on stdin, in that order, as DIR/NNNNN-NAME, until LIMIT
# bytes are copied (the last file cut there); empty files are left out.
copy_files() {
  local dir=$1 left=$2 n=0 f size name
  mkdir -p "$dir"
  while [ "$left" -gt 0 ] && IFS= read -r f; do
    size=$(stat -L -c %s -- "$f" 2>/dev/null) || continue
    [ "$size" -gt 0 ] || continue
    n=$((n + 1))
    name=$(basename -- "$f" | LC_ALL=C tr -c 'A-Za-z0-9._\n-' '_')
    head -c "$left" -- "$f" > "$dir/$(printf '%05d' "$n")-$name"
    left=$((left - $(stat -c %s "$dir/$(printf '%05d' "$n")-$name")))
  done
}
doc_texts() {
  find /usr/share/doc -type f \( -name '*.txt' -o -name '*.md' -o -name '*.html' -o -name '*.rst' \
    -o -name 'README*' -o -name 'NEWS' -o -name 'TODO' \) ! -name '*.gz' 2>/dev/null | LC_ALL=C sort
}

cp -r "$root/content" "$work/content"
{ find /usr/include -maxdepth 1 -name '*.h' -type f | LC_ALL=C sort; doc_texts; } | copy_files "$work/sdk224" 224000 || true
{ find /usr/include -name '*.h' -type f | LC_ALL=C sort; doc_texts; } | copy_files "$work/big" 8000000 || true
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
ratio3() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# "4.44 % smaller" or "6.61 % larger": our size $1 against another's $2
compare() {
  awk -v o="$1" -v t="$2" 'BEGIN { d = 100 * (t - o) / t; printf "%.2f %% %s", d < 0 ? -d : d, d < 0 ? "larger" : "smaller" }'
}

# --- figures -----------------------------------------------------------------------------------

echo "== payload benchmark: kxpack pack and -lh5- sizes, encode and decode speed (best of $runs; encode best of $encode_runs)"
for set in "${sets[@]}"; do
  files=$work/$set
  out=$work/$set.out
  mkdir -p "$out"
  size=$(find "$files" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
  count=$(find "$files" -type f | wc -l)
  [ "$size" -gt 0 ] || { echo "  $set: no data" >&2; continue; }

  # Our payloads, and the images they carry.
  "$kxpack" pack "$files" -o "$out/fast.kxc" > "$out/fast.txt"
  "$kxpack" pack "$files" -o "$out/small.kxc" --smallest > "$out/small.txt"
  "$kxpack" pack "$files" -o "$out/dir.kxc" --smallest --directory-order >/dev/null
  "$kxpack" decode "$out/small.kxc" -o "$out/image"
  "$kxpack" decode "$out/dir.kxc" -o "$out/dir-image"
  fast=$(($(stat -c %s "$out/fast.kxc") - 5))
  small=$(($(stat -c %s "$out/small.kxc") - 5))
  dir=$(($(stat -c %s "$out/dir.kxc") - 5))
  image=$(stat -c %s "$out/image")
  order=$(sed -n 's/.*distinct blocks (\([^)]*\)).*/\1/p' "$out/small.txt")

  # jlha archives the file under its own name, in a folder of its own.
  mkdir -p "$out/jlha"
  cp "$out/image" "$out/jlha/image"
  cp "$out/dir-image" "$out/jlha/dir-image"
  (cd "$out/jlha" && jlha c0o5q j.lzh image >/dev/null && jlha c0o5q d.lzh dir-image >/dev/null)
  "$lh5tool" unwrap "$out/jlha/j.lzh" "$out/jlha.kxc"
  "$lh5tool" unwrap "$out/jlha/d.lzh" "$out/jlha-dir.kxc"
  jlha_size=$(($(stat -c %s "$out/jlha.kxc") - 5))
  jlha_dir=$(($(stat -c %s "$out/jlha-dir.kxc") - 5))
  gzip_size=$(gzip -9 -c "$out/image" | wc -c)

  # Encode speed.
  fast_enc=$(best_ns "$encode_runs" "$kxpack" pack "$files" -o "$out/t.kxc")
  small_enc=$(best_ns "$encode_runs" "$kxpack" pack "$files" -o "$out/t.kxc" --smallest)
  jlha_enc=$(best_ns "$encode_runs" sh -c "cd '$out/jlha' && rm -f t.lzh && jlha c0o5q t.lzh image")
  gzip_enc=$(best_ns "$encode_runs" sh -c "gzip -9 -c '$out/image' > '$out/t.gz'")

  # Decode speed, all on our smallest stream; every decoder's output is checked once. The LHA
  # archive is our encoder's at the same effort, whose stream is the container's.
  "$lh5tool" encode --smallest --as lzh0 --name image "$out/image" "$out/image.lzh" >/dev/null
  "$lh5tool" unwrap "$out/image.lzh" "$out/wrapped.kxc"
  same "the LHA member" "$out/wrapped.kxc" "$out/small.kxc"
  "$kxpack" decode "$out/small.kxc" -o "$out/check"
  same "kxpack decode" "$out/check" "$out/image"
  bsdtar -xOf "$out/image.lzh" > "$out/check"
  same "bsdtar" "$out/check" "$out/image"
  lhasa pq "$out/image.lzh" > "$out/check"
  same "lhasa" "$out/check" "$out/image"
  7zz e -so "$out/image.lzh" > "$out/check" 2>/dev/null
  same "7zz" "$out/check" "$out/image"
  "$lh5tool" decode "$out/jlha.kxc" "$out/check"
  same "the installer's decoder on jlha's stream" "$out/check" "$out/image"
  kx_dec=$(best_ns "$runs" "$kxpack" decode "$out/small.kxc" -o /dev/null)
  bsdtar_dec=$(best_ns "$runs" sh -c "bsdtar -xOf '$out/image.lzh' > /dev/null")
  sz_dec=$(best_ns "$runs" 7zz t "$out/image.lzh")
  lhasa_dec=$(best_ns "$runs" lhasa tq "$out/image.lzh")

  echo "-- $set: $count files, $size bytes; image $image bytes"
  size=$image  # the base of every figure below: the bytes every encoder and decoder sees
  printf '  %-40s %10s bytes  %6s %%\n' "size, kxpack pack --smallest" "$small" "$(percent "$small" "$size")"
  printf '  %-40s %10s bytes  %6s %%   %s %% over --smallest\n' "size, kxpack pack (default)" "$fast" \
    "$(percent "$fast" "$size")" "$(awk -v f="$fast" -v s="$small" 'BEGIN { printf "%+.2f", 100 * (f - s) / s }')"
  printf '  %-40s %10s bytes  %6s %%   (--smallest kept the blocks %s)\n' "size, --smallest --directory-order" \
    "$dir" "$(percent "$dir" "$size")" "$order"
  printf '  %-40s %10s bytes  %6s %%   ours/jlha %s: ours is %s\n' "size, jlha -lh5- (the same image)" \
    "$jlha_size" "$(percent "$jlha_size" "$size")" "$(ratio3 "$small" "$jlha_size")" "$(compare "$small" "$jlha_size")"
  printf '  %-40s %10s bytes  %6s %%   ours/jlha %s: ours is %s\n' "size, jlha -lh5- (directory order)" \
    "$jlha_dir" "$(percent "$jlha_dir" "$size")" "$(ratio3 "$small" "$jlha_dir")" "$(compare "$small" "$jlha_dir")"
  printf '  %-40s %10s bytes  %6s %%   ours is %s\n' "size, gzip -9 (the same image)" "$gzip_size" \
    "$(percent "$gzip_size" "$size")" "$(compare "$small" "$gzip_size")"
  printf '  %-40s %10s MB/s\n' "encode, kxpack pack (default)" "$(mbps "$size" "$fast_enc")"
  printf '  %-40s %10s MB/s\n' "encode, kxpack pack --smallest" "$(mbps "$size" "$small_enc")"
  printf '  %-40s %10s MB/s  (with Java start-up)\n' "encode, jlha -lh5-" "$(mbps "$size" "$jlha_enc")"
  printf '  %-40s %10s MB/s\n' "encode, gzip -9" "$(mbps "$size" "$gzip_enc")"
  printf '  %-40s %10s MB/s\n' "decode, kxpack decode (CRC of every entry)" "$(mbps "$image" "$kx_dec")"
  if [ -x "$host/bench_decode" ]; then  # the same decoder in a loop, without process and file costs
    printf '  %-40s %10s MB/s\n' "decode, DecodeStream in-process" \
      "$("$host/bench_decode" "$out/small.kxc" 20 | sed -n 's/.*best \([0-9.]*\) MB\/s.*/\1/p')"
  fi
  printf '  %-40s %10s MB/s  ratio %s\n' "decode, bsdtar -xOf" "$(mbps "$image" "$bsdtar_dec")" "$(ratio "$bsdtar_dec" "$kx_dec")"
  printf '  %-40s %10s MB/s  ratio %s\n' "decode, 7zz t" "$(mbps "$image" "$sz_dec")" "$(ratio "$sz_dec" "$kx_dec")"
  printf '  %-40s %10s MB/s  ratio %s\n' "decode, lhasa t" "$(mbps "$image" "$lhasa_dec")" "$(ratio "$lhasa_dec" "$kx_dec")"
done
echo "  (decode and encode times are whole processes; on the small sets start-up dominates; kxpack pack"
echo "   packs up to four block orders at once, on up to four threads, and on up to 64 blocks also"
echo "   packs every pair of blocks; --smallest then tries block moves on up to 16 threads and"
echo "   restarts each block's parse on up to 8)"
