"""The installer's windows laid out at 96, 120, 144 and 192 dots per inch (layout_probe.exe, which
measures them inside the process): the four wizard pages, the replace question, the progress
window with each phase line and the message boxes. In each, every control's text fits the
control, measured in the control's own font; no two controls overlap and each lies inside its
window and the watermark takes the same share of its page as at 96 dots per inch, drawn at 96
from WATERMRK as it is and elsewhere from WATERMRK2X scaled by area to its place, so that up to
200 % it is never drawn from fewer pixels than it shows. And a screen reader (Wine's oleacc)
reads each window's controls in the order of its template, a field named by the label right
before it, the replace question's four texts before its buttons.

A DPI is prefix-wide: each other than 96 runs in a prefix of its own."""
import concurrent.futures
import os
import random
import re
import shutil
import string
import subprocess
import tempfile
import unittest

import check_resources
import kxwine
from check_watermark import read_ppm

PROBE = os.path.join(kxwine.BUILD, "tests", "wine", "layout_probe.exe")
PICTURE = os.path.join(kxwine.BUILD, "generated", "watermark.ppm")
PICTURE_2X = os.path.join(kxwine.BUILD, "generated", "watermark2x.ppm")
DPIS = (96, 120, 144, 192)
PAGES = ("welcome", "directories", "examples", "ready")
BOXES = ("alert", "warning-ide", "warning-vc", "warning-borland", "warning-watcom", "comspec", "closing")
WINDOWS = PAGES + ("replace",) + tuple("progress-%d" % i for i in range(1, 5)) + BOXES
# Room a button's frame takes from its text on each side, and between a check box's glyph and its text.
BUTTON_FRAME, CHECK_GAP, EDIT_FRAME = 2, 4, 2
CONTROL = re.compile(r'control (\S+) (-?\d+) (\S+) (\w+) (-?\d+) (-?\d+) (\d+) (\d+) (\d+) (\d+) (window|page) "(.*)"$')


def run_probe(dpi, folder, env):
    pixels = os.path.join(folder, "watermark.bgrx")
    with tempfile.TemporaryFile() as output:  # a file, not a pipe (see kxwine.run_robot)
        code = subprocess.run([kxwine.WINE_RUN, PROBE, kxwine.winpath(pixels)], cwd=folder, env=env,
                              stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT,
                              timeout=180).returncode
        output.seek(0)
        log = output.read().decode(kxwine.ENCODING)
    report = {"log": log, "code": code, "windows": {}, "controls": {}}
    for line in log.splitlines():
        words = line.split()
        if line.startswith("LOGPIXELSY "):
            report["dpi"] = int(words[1])
        elif line.startswith("check "):
            report["check"] = int(words[1])
        elif line.startswith("watermark "):
            report["watermark"] = (int(words[1]), int(words[2]))
        elif line.startswith("order "):
            name, *names = line[len("order "):].split("|")
            report.setdefault("order", {})[name] = [n for n in names if n]  # unnamed: the etched line
        elif line.startswith("window "):
            report["windows"][words[1]] = (int(words[2]), int(words[3]))
        elif line.startswith("control "):
            m = CONTROL.match(line)
            assert m, "unexpected line: " + line
            name, ident, cls, kind = m.group(1), int(m.group(2)), m.group(3), m.group(4)
            x, y, w, h, tw, th = (int(v) for v in m.groups()[4:10])
            report["controls"].setdefault(name, []).append(
                {"id": ident, "class": cls, "kind": kind, "rect": (x, y, x + w, y + h), "room": (tw, th),
                 "parent": m.group(11), "text": m.group(12)})
    if os.path.exists(pixels):
        report["pixels"] = kxwine.read_bytes(pixels)
    return report


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def inside(inner, outer):
    return outer[0] <= inner[0] and outer[1] <= inner[1] and inner[2] <= outer[2] and inner[3] <= outer[3]


def scale_by_area(rows, width, height):
    """The picture (rows of (r, g, b)) scaled to width x height: each target pixel the mean of the
    source area it covers, rounded half up, as the wizard scales it."""
    source_width, source_height = len(rows[0]), len(rows)

    def spans(source, target, t):  # [(source index, overlap)] in units of 1 / (source * target)
        start, end = t * source, (t + 1) * source
        return [(i, min(end, (i + 1) * target) - max(start, i * target))
                for i in range(start // target, min(source, -(-end // target)))
                if min(end, (i + 1) * target) > max(start, i * target)]

    columns = [spans(source_width, width, x) for x in range(width)]
    area = source_width * source_height
    out = []
    for y in range(height):
        row_spans = spans(source_height, height, y)
        line = []
        for column_spans in columns:
            sums = [0, 0, 0]
            for sy, wy in row_spans:
                source_row = rows[sy]
                for sx, wx in column_spans:
                    pixel = source_row[sx]
                    for c in range(3):
                        sums[c] += pixel[c] * wx * wy
            line.append(tuple((s + area // 2) // area for s in sums))
        out.append(line)
    return out


class Layout(kxwine.ScenarioTest):
    reports = {}
    prefixes = []
    folders = []

    @classmethod
    def setUpClass(cls):
        def run(dpi):
            # An 8.3 name, as every scenario folder has (kxwine.ScenarioTest.fresh_dir).
            while True:
                folder = os.path.join(kxwine.SCRATCH, "L%03d%s" % (dpi, "".join(
                    random.choices(string.ascii_uppercase + string.digits, k=4))))
                try:
                    os.mkdir(folder)
                    break
                except FileExistsError:
                    continue
            cls.folders.append(folder)
            env = None
            if dpi != 96:
                prefix = kxwine.PrivatePrefix("layout-%d" % dpi)
                cls.prefixes.append(prefix)
                prefix.reg_add("HKCU\\Control Panel\\Desktop", "LogPixels", dpi, "REG_DWORD")
                env = prefix.env
            return dpi, run_probe(dpi, folder, env)
        os.makedirs(kxwine.SCRATCH, exist_ok=True)
        with concurrent.futures.ThreadPoolExecutor(len(DPIS)) as pool:
            cls.reports = dict(pool.map(run, DPIS))

    @classmethod
    def tearDownClass(cls):
        for prefix in cls.prefixes:
            prefix.close()
        for folder in cls.folders:
            shutil.rmtree(folder, ignore_errors=True)

    def report(self, dpi):
        report = self.reports[dpi]
        self.assertEqual((report["code"], report.get("dpi")), (0, dpi), report["log"])
        self.assertEqual(sorted(report["windows"]), sorted(WINDOWS), report["log"])
        return report

    def test_every_text_fits_its_control(self):
        for dpi in DPIS:
            report = self.report(dpi)
            for name, controls in report["controls"].items():
                for c in controls:
                    (left, top, right, bottom), (tw, th) = c["rect"], c["room"]
                    width, height = right - left, bottom - top
                    with self.subTest(dpi=dpi, window=name, control=c["id"], text=c["text"]):
                        if c["kind"] == "text" and c["text"]:
                            self.assertLessEqual(tw, width, "wider than its control")
                            self.assertLessEqual(th, height, "more lines than its control shows")
                        elif c["kind"] == "push":
                            self.assertLessEqual(tw, width - 2 * BUTTON_FRAME)
                            self.assertLessEqual(th, height - 2 * BUTTON_FRAME)
                        elif c["kind"] == "check":
                            self.assertLessEqual(report["check"] + CHECK_GAP + tw, width)
                            self.assertLessEqual(th, height)
                        elif c["kind"] == "edit":
                            self.assertLessEqual(th, height - 2 * EDIT_FRAME, "a line of the field's font")

    def test_no_two_controls_overlap_and_each_lies_inside_its_window(self):
        for dpi in DPIS:
            report = self.report(dpi)
            for name, controls in report["controls"].items():
                width, height = report["windows"][name]
                pages = [c for c in controls if c["kind"] == "page"]
                # An icon static without an icon (a message box without one) shows nothing.
                shown = [c for c in controls if c["kind"] not in ("page", "empty")]
                with self.subTest(dpi=dpi, window=name):
                    self.assertEqual(len(pages), 1 if name in PAGES else 0)
                    for i, a in enumerate(shown):
                        self.assertTrue(inside(a["rect"], (0, 0, width, height)), "%d outside" % a["id"])
                        if a["parent"] == "page":
                            self.assertTrue(inside(a["rect"], pages[0]["rect"]), "%d outside the page" % a["id"])
                        elif pages:
                            self.assertFalse(overlap(a["rect"], pages[0]["rect"]), "%d over the page" % a["id"])
                        for b in shown[i + 1:]:
                            self.assertFalse(overlap(a["rect"], b["rect"]), "%d and %d overlap" % (a["id"], b["id"]))

    def test_a_screen_reader_reads_each_window_in_template_order(self):
        def read_out(template):
            # What the reader says for each control of a template: its text; a field (which shows
            # a folder, not its template text) is named after the text right before it.
            names = []
            for _, kind, text, *_ in template:
                names.append(names[-1] if kind == "edit" else text)
            return names
        buttons = {"ready": ["< Back", "Finish", "Cancel"]}  # the others: Back, Next, Cancel
        templates = {"welcome": check_resources.WELCOME, "directories": check_resources.DIRECTORIES,
                     "examples": check_resources.EXAMPLES, "ready": check_resources.READY}
        report = self.report(96)
        order = report["order"]
        for name, template in templates.items():
            with self.subTest(window=name):
                want = read_out(template) + buttons.get(name, ["< Back", "Next >", "Cancel"])
                self.assertEqual(order[name], want)
        replace = order["replace"]
        self.assertEqual(len(replace), 8, replace)
        self.assertEqual([replace[0], replace[2]] + replace[4:], ["Replace file", "with", "No", "Yes", "Yes to All",
                                                                  "Abort"])
        self.assertTrue(replace[1].startswith("Overview.txt 17 bytes "), replace[1])
        self.assertTrue(replace[3].startswith("Overview.txt 28 bytes "), replace[3])
        self.assertEqual(order["progress-4"], ["Installing, please wait...", "Creating Start Menu Folders..."])

    def watermarks(self, report):
        """{page: (watermark rectangle, page rectangle)}."""
        found = {}
        for name in PAGES:
            controls = report["controls"][name]
            page = [c["rect"] for c in controls if c["kind"] == "page"][0]
            found[name] = ([c["rect"] for c in controls if c["id"] == 110 and c["kind"] == "bitmap"][0], page)
        return found

    def test_the_watermark_takes_the_same_share_of_its_page(self):
        base = self.watermarks(self.report(96))["welcome"]
        self.assertEqual((base[0][2] - base[0][0], base[0][3] - base[0][1]), (120, 260), "as drawn at 96 dpi")
        (mark, page) = base
        share_x, share_y = (mark[2] - mark[0]) / (page[2] - page[0]), (mark[3] - mark[1]) / (page[3] - page[1])
        offset = (mark[0] - page[0]) / (page[2] - page[0])
        for dpi in DPIS:
            for name, (mark, page) in self.watermarks(self.report(dpi)).items():
                page_width, page_height = page[2] - page[0], page[3] - page[1]
                with self.subTest(dpi=dpi, page=name):
                    # To the pixel the units come to: within one and a half pixels of the share.
                    self.assertAlmostEqual(mark[2] - mark[0], share_x * page_width, delta=1.5)
                    self.assertAlmostEqual(mark[3] - mark[1], share_y * page_height, delta=1.5)
                    # Its place is where it was: the same offset from the page's corner, in units.
                    self.assertAlmostEqual((mark[0] - page[0]) / page_width, offset, delta=1.5 / page_width)

    def test_the_watermark_is_drawn_from_enough_pixels(self):
        with open(PICTURE, "rb") as f:
            _, _, picture = read_ppm(f.read())
        with open(PICTURE_2X, "rb") as f:
            _, _, picture_2x = read_ppm(f.read())
        for dpi in DPIS:
            report = self.report(dpi)
            width, height = report["watermark"]
            with self.subTest(dpi=dpi, size=(width, height)):
                mark = self.watermarks(report)["welcome"][0]
                self.assertEqual((mark[2] - mark[0], mark[3] - mark[1]), (width, height), "the control takes its size")
                if dpi == 96:
                    want = picture
                else:
                    # Up to 200 %: it shows no more pixels than WATERMRK2X has.
                    self.assertLessEqual(width, 240)
                    self.assertLessEqual(height, 520)
                    want = scale_by_area(picture_2x, width, height)
                data = report["pixels"]
                self.assertEqual(len(data), 4 * width * height)
                for y in range(height):
                    row = [(data[4 * (y * width + x) + 2], data[4 * (y * width + x) + 1], data[4 * (y * width + x)])
                           for x in range(width)]
                    self.assertEqual(row, want[y], "row %d from the top" % y)


if __name__ == "__main__":
    unittest.main()
