#!/usr/bin/env python3
"""The floors of the source tree: every quoted #include runs downward.

    check_floors.py ROOT        checks the tree at ROOT; prints each fault, exits 1 if any
    check_floors.py --self-test checks small trees with known faults (the checker's own test)

A folder is a top-level folder of the tree, or a folder below one that FLOORS names by its path
(the parts of a host tool); its tests/ belong to it. FLOORS places every folder that holds C, C++
or resource sources, top floor first. A file may include a file of its own folder, of a lower
floor, or of another folder on its own floor as long as no chain of includes leads back (two
folders of one floor never include each other); the folders of a floor that APART names include
no other folder of it at all. It fails:
  - an include of a folder on a higher floor (upward);
  - an include between two folders of a floor that stand apart;
  - a cycle of folders, two that include each other or a longer ring;
  - an include that names no file of the tree and is not a generated header;
  - a source in a folder that is on no floor (a new folder needs its place here), also a new
    folder beside the parts FLOORS names (other than tests/).
Angle-bracket includes (system and library headers) are not looked at.
"""
import os
import re
import sys
import tempfile

# Top to bottom.
FLOORS = [
    ("the host tools' command lines, the tests and the benchmarks", ["tools", "tests", "bench"]),
    ("the payload builder's reader and its image and container", ["tools/kxpack/reader", "tools/kxpack/builder"]),
    ("the -lh5- encoder", ["tools/kxpack/encoder"]),
    ("the payload builder's shared helpers", ["tools/kxpack/common"]),
    ("the run sequence", ["driver"]),
    ("the subsystems", ["wizard", "toolchain", "startmenu", "extract", "payload"]),
    ("the base and the resource ids", ["base", "resources"]),
    ("the payload format", ["payloadformat"]),
]

# Floors whose folders stand apart, each on what lies below: what reads payloads back does not
# stand on what makes them (both take the image's layout from tools/kxpack/common).
APART = {"the payload builder's reader and its image and container"}

# Headers the build writes (into its generated/ folder), with the folder they count as.
GENERATED = {"payload_info.h": "payloadformat", "version.h": "resources"}

# Folders whose sources are not the program's: the product files that the payload carries.
NOT_CODE = {"content", "build"}

SOURCE_ENDINGS = (".c", ".cpp", ".h", ".rc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')

FLOOR_OF = {folder: index for index, (_, folders) in enumerate(FLOORS) for folder in folders}
# The folders that hold parts with floors of their own (tools/kxpack): every folder in them is one.
PARTED = {folder.rsplit("/", 1)[0] for folder in FLOOR_OF if "/" in folder}


def sources(root):
    """Every source file below root, as a path relative to root with forward slashes."""
    found = []
    for top, dirs, files in os.walk(root):
        relative = os.path.relpath(top, root)
        if relative == ".":  # build trees (CMakeCache.txt) hold generated copies, not sources
            dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d not in NOT_CODE
                             and not os.path.exists(os.path.join(root, d, "CMakeCache.txt")))
        else:
            dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                found.append(os.path.normpath(os.path.join(relative, name)).replace(os.sep, "/"))
    return found


def folder_of(path):
    """The folder path counts in: the deepest that FLOORS names, else its top-level folder."""
    parts = path.split("/")[:-1]
    for depth in range(len(parts), 1, -1):
        if "/".join(parts[:depth]) in FLOOR_OF:
            return "/".join(parts[:depth])
    return parts[0] if parts else "."


def unplaced_part(path):
    """The folder of path that stands beside the parts FLOORS names without a floor, or None."""
    parts = path.split("/")[:-1]
    for depth in range(1, len(parts)):
        parent, part = "/".join(parts[:depth]), "/".join(parts[:depth + 1])
        if parent in PARTED and part not in FLOOR_OF and parts[depth] != "tests":
            return part
    return None


def resolve(name, including, by_tail):
    """The tree file that `#include "name"` in the file including names, or None."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), name)).replace(os.sep, "/")
    if beside in by_tail.get(os.path.basename(name), ()):
        return beside
    candidates = [p for p in by_tail.get(os.path.basename(name), ()) if p == name or p.endswith("/" + name)]
    if len(candidates) > 1:  # the include directories of the build put a folder's own first
        candidates = [p for p in candidates if folder_of(p) == folder_of(including)] or candidates
    return candidates[0] if len(candidates) == 1 else None


def check(root):
    """The faults of the tree at root, as lines of text (none: sound)."""
    files = sources(root)
    by_tail = {}
    for path in files:
        by_tail.setdefault(os.path.basename(path), []).append(path)

    faults = []
    edges = {}  # (from folder, to folder) -> the first include that makes it, "file:line"
    for path in files:
        folder = unplaced_part(path) or folder_of(path)
        if folder not in FLOOR_OF:
            faults.append(f"{path}: folder {folder}/ is on no floor (place it in FLOORS of {os.path.basename(__file__)})")
            continue
        with open(os.path.join(root, path), encoding="latin-1") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                name = match.group(1)
                target = resolve(name, path, by_tail)
                if target is None:
                    generated = GENERATED.get(os.path.basename(name))
                    if generated is None:
                        faults.append(f"{path}:{number}: #include \"{name}\" names no file of the tree")
                        continue
                    to_folder = generated
                else:
                    to_folder = folder_of(target)
                if to_folder == folder:
                    continue
                where = f"{path}:{number}"
                if to_folder not in FLOOR_OF:
                    faults.append(f"{where}: #include \"{name}\" reaches {to_folder}/, which is on no floor")
                    continue
                if FLOOR_OF[to_folder] < FLOOR_OF[folder]:
                    faults.append(f"{where}: #include \"{name}\" runs upward, from {folder}/ "
                                  f"({FLOORS[FLOOR_OF[folder]][0]}) to {to_folder}/ ({FLOORS[FLOOR_OF[to_folder]][0]})")
                elif FLOOR_OF[to_folder] == FLOOR_OF[folder] and FLOORS[FLOOR_OF[folder]][0] in APART:
                    faults.append(f"{where}: #include \"{name}\" runs from {folder}/ to {to_folder}/ beside it, "
                                  f"which stand apart ({FLOORS[FLOOR_OF[folder]][0]})")
                edges.setdefault((folder, to_folder), where)

    faults.extend(cycles(edges))
    return faults


def cycles(edges):
    """One line for each ring of folders that include each other, with an include of each step."""
    graph = {}
    for (a, b) in sorted(edges):
        graph.setdefault(a, []).append(b)
    found, seen_rings = [], set()
    state = {}  # folder -> 1 while on the path, 2 when done

    def visit(folder, path):
        state[folder] = 1
        path.append(folder)
        for to in graph.get(folder, []):
            if state.get(to) == 1:
                ring = path[path.index(to):] + [to]
                key = frozenset(zip(ring, ring[1:]))
                if key not in seen_rings:
                    seen_rings.add(key)
                    steps = "; ".join(f"{a}/ -> {b}/ at {edges[(a, b)]}" for a, b in zip(ring, ring[1:]))
                    kind = "include each other" if len(ring) == 3 else "include each other in a ring"
                    found.append(f"folders {', '.join(f + '/' for f in ring[:-1])} {kind}: {steps}")
            elif state.get(to) is None:
                visit(to, path)
        path.pop()
        state[folder] = 2

    for folder in sorted(graph):
        if state.get(folder) is None:
            visit(folder, [])
    return found


# ---------------------------------------------------------------------------------------------
# The checker's own test: small trees, each with the fault it must find (or none).

SOUND = {
    "payloadformat/payloadformat.h": "",
    "resources/resource.h": "",
    "base/base.h": "",
    "base/state.cpp": '#include "base.h"\n#include "payloadformat.h"\n',
    "payload/payload.h": '#include "payloadformat.h"\n',
    "payload/locate.cpp": '#include "base.h"\n#include "payload.h"\n#include "payload_info.h"\n'
                          '#include "../resources/resource.h"\n',
    "extract/extract.h": '#include "base.h"\n',
    "extract/extract.cpp": '#include "extract.h"\n#include "payload.h"\n',
    "wizard/wizard.h": '#include "base.h"\n',
    "toolchain/toolchain.h": '#include "base.h"\n',
    "wizard/wizard.cpp": '#include "wizard.h"\n#include "toolchain.h"\n',
    "driver/run.cpp": '#include "base.h"\n#include "../extract/extract.h"\n',
    "tools/kxpack/common/jobs.h": "",
    "tools/kxpack/common/image_format.h": "",
    "tools/kxpack/common/tests/support.h": "",
    "tools/kxpack/encoder/lh5_encode.h": "",
    "tools/kxpack/encoder/lh5_parse.cpp": '#include "lh5_encode.h"\n#include "jobs.h"\n',
    "tools/kxpack/encoder/tests/lh5_test.cpp": '#include "lh5_encode.h"\n#include "payload.h"\n',
    "tools/kxpack/builder/image_build.h": '#include "lh5_encode.h"\n#include "image_format.h"\n',
    "tools/kxpack/builder/tests/build_test.cpp": '#include "image_build.h"\n#include "support.h"\n',
    "tools/kxpack/reader/payload_read.cpp": '#include "image_format.h"\n#include "payload.h"\n',
    "tools/kxpack/kxpack.cpp": '#include "payload.h"\n#include "payload_read.h"\n#include "image_build.h"\n',
    "tools/kxpack/reader/payload_read.h": "",
    "tools/kxpack/tests/cli_test.cpp": '#include "payload_read.h"\n#include "support.h"\n',
    "tests/wine/probe.cpp": '# include "wizard.h"\n#include <windows.h>\n',
    "content/Demo/Sample.c": '#include "Demo.h"\n',  # the product's files: not looked at
}

CASES = [
    # (what, files changed from SOUND, text every fault line together must contain; None: sound)
    ("the sound tree", {}, None),
    ("the base takes a constant from the payload", {"base/state.cpp": '#include "payload.h"\n'},
     'base/state.cpp:1: #include "payload.h" runs upward, from base/'),
    ("a subsystem reaches up into the driver", {"extract/extract.h": '#include "../driver/driver.h"\n',
                                               "driver/driver.h": ""},
     'extract/extract.h:1: #include "../driver/driver.h" runs upward'),
    ("a tool's header used by the payload", {"payload/bench.cpp": '#include "lha_wrap.h"\n',
                                            "tools/kxpack/common/lha_wrap.h": ""},
     "payload/bench.cpp:1"),
    ("two subsystems include each other", {"payload/locate.cpp": '#include "extract.h"\n'},
     "folders extract/, payload/ include each other"),
    ("three subsystems in a ring", {"payload/locate.cpp": '#include "wizard.h"\n',
                                    "toolchain/toolchain.h": '#include "payload.h"\n'},
     "include each other in a ring"),
    ("the installer uses a host tool", {"driver/run.cpp": '#include "lha_wrap.h"\n',
                                        "tools/kxpack/common/lha_wrap.h": ""},
     'driver/run.cpp:1: #include "lha_wrap.h" runs upward, from driver/ (the run sequence) to tools/'),
    ("an include of nothing", {"wizard/wizard.cpp": '#include "wizzard.h"\n'},
     'wizard/wizard.cpp:1: #include "wizzard.h" names no file'),
    ("a folder on no floor", {"logging/log.cpp": '#include "base.h"\n'}, "folder logging/ is on no floor"),
    ("the encoder uses the builder", {"tools/kxpack/encoder/lh5_parse.cpp": '#include "image_build.h"\n'},
     'tools/kxpack/encoder/lh5_parse.cpp:1: #include "image_build.h" runs upward, from tools/kxpack/encoder/ '
     "(the -lh5- encoder) to tools/kxpack/builder/"),
    ("an encoder test reads with the reader", {"tools/kxpack/encoder/tests/lh5_test.cpp": '#include "payload_read.h"\n'},
     'tools/kxpack/encoder/tests/lh5_test.cpp:1: #include "payload_read.h" runs upward, from tools/kxpack/encoder/'),
    ("the builder reads with the reader", {"tools/kxpack/builder/image_build.h": '#include "payload_read.h"\n'},
     'tools/kxpack/builder/image_build.h:1: #include "payload_read.h" runs from tools/kxpack/builder/ to '
     "tools/kxpack/reader/ beside it, which stand apart"),
    ("the reader stands on the builder", {"tools/kxpack/reader/payload_read.cpp": '#include "image_build.h"\n'},
     'tools/kxpack/reader/payload_read.cpp:1: #include "image_build.h" runs from tools/kxpack/reader/ to '
     "tools/kxpack/builder/ beside it"),
    ("a reader test builds its fixture with the builder",
     {"tools/kxpack/reader/tests/read_test.cpp": '#include "payload_read.h"\n#include "image_build.h"\n'},
     'tools/kxpack/reader/tests/read_test.cpp:2: #include "image_build.h" runs from tools/kxpack/reader/'),
    ("a shared helper uses the encoder", {"tools/kxpack/common/jobs.h": '#include "lh5_encode.h"\n'},
     "runs upward, from tools/kxpack/common/"),
    ("a part of the builder on no floor", {"tools/kxpack/cache/cache.cpp": '#include "jobs.h"\n'},
     "folder tools/kxpack/cache/ is on no floor"),
]


def self_test():
    failed = 0
    for what, changes, expected in CASES:
        with tempfile.TemporaryDirectory() as root:
            for path, text in {**SOUND, **changes}.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as out:
                    out.write(text)
            faults = check(root)
        text = "\n".join(faults)
        ok = (not faults) if expected is None else (expected in text)
        print(f"{'ok  ' if ok else 'FAIL'} {what}" + ("" if ok else f": found {faults or 'nothing'}"))
        failed += not ok
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    faults = check(argv[1])
    for fault in faults:
        print(fault)
    if not faults:
        print(f"every include runs downward ({len(sources(argv[1]))} sources, {len(FLOORS)} floors)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
