#!/usr/bin/env bash
# The README's listing of a finished installation is the demo's own: this runs scripts/demo.sh in
# a scratch folder and puts its listing.txt between the README's two listing markers, or with
# --check, fails with the difference when the README no longer shows what the demo makes.
# Run under scripts/with-wine (make readme-listing does; the readme.listing test uses --check).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
readme=$root/README.md
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kx-readme-listing.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
KX_DEMO_DIR=$scratch/demo "$root/scripts/demo.sh" >"$scratch/demo.log" 2>&1 ||
  { cat "$scratch/demo.log" >&2; echo "readme-listing: the demo failed" >&2; exit 1; }

begin='<!-- listing made by scripts/readme-listing.sh: begin -->'
end='<!-- listing made by scripts/readme-listing.sh: end -->'
{ echo '```'; cat "$scratch/demo/listing.txt"; echo '```'; } > "$scratch/block"
python3 - "$readme" "$scratch/block" "$begin" "$end" "${1:-}" <<'PY'
import sys
readme, block, begin, end, mode = sys.argv[1:6]
text = open(readme).read()
if begin not in text or end not in text:
    sys.exit("readme-listing: README.md has no listing markers")
head, rest = text.split(begin, 1)
old, tail = rest.split(end, 1)
new = "\n" + open(block).read()
if mode == "--check":
    if old != new:
        import difflib
        sys.stdout.writelines(difflib.unified_diff(old.splitlines(True), new.splitlines(True),
                                                   "README.md", "demo listing"))
        sys.exit("readme-listing: README.md does not show what the demo makes; run make readme-listing")
else:
    open(readme, "w").write(head + begin + new + end + tail)
PY
