"""setup.exe /quick writes every archive entry under the current directory: byte-exact, with its
folders, stamped with ReleaseStamp as local time; a second run over identical files asks nothing
and rewrites nothing."""
import os

import kxextract
import kxwine
from kxextract import RELEASE_STAMP


class QuickInstall(kxwine.ScenarioTest):
    def quick(self, cwd, tz):
        # "exit 0" fails on any window that opens: a quick run into this folder asks nothing.
        code, output = kxwine.run_robot(kxextract.start() + "exit 0\n", cwd, env=kxextract.wine_env(tz))
        self.assertEqual(code, 0, "robot failed:\n" + output)

    def assert_stamped(self, root, paths, tz, read_since=False):
        """Every path has ReleaseStamp (local time in tz) as its times. After a run that read the
        files (read_since), the last-access time is the reader's and is not looked at. (Wine on
        Linux keeps no creation time of its own: it reports one that follows the last-write
        time, so here the creation check cannot tell a missing creation stamp apart.)"""
        stamp = kxextract.local_epoch(RELEASE_STAMP, tz)
        ticks = kxextract.as_filetime(stamp)
        windows = kxextract.file_times(root, tz)
        for path in paths:
            st = os.stat(kxextract.local_path(root, path))
            created, accessed, written = windows[path]
            self.assertEqual((st.st_mtime, created, written), (stamp, ticks, ticks), path)
            if not read_since:
                self.assertEqual((st.st_atime, accessed), (stamp, ticks), path + ": last access")

    def test_empty_folder_gets_every_file_with_release_stamp(self):
        expected = dict(kxextract.entries())
        self.assertEqual(len(expected), kxextract.file_count(), "content/ against the FileCount packed")
        for tz in kxextract.TIME_ZONES:
            with self.subTest(tz=tz):
                root = self.fresh_dir(tz.replace("/", "-"))
                self.quick(root, tz)
                # The times first: reading the files back moves their last-access time.
                self.assert_stamped(root, expected, tz)
                written = {path.replace("/", "\\"): data for path, data in kxwine.tree(root).items()}
                self.assertEqual(sorted(written), sorted(expected), "the set of files written")
                for path, data in expected.items():
                    self.assertEqual(written[path], data, path)

    def test_second_run_over_identical_files_changes_nothing(self):
        tz = "Asia/Kolkata"
        root = self.fresh_dir()
        self.quick(root, tz)
        paths = [path for path, _ in kxextract.entries()]
        # Times no run would give: any rewrite or restamp of these shows.
        moved = {paths[0]: 1234567890, paths[len(paths) // 2]: 987654321, paths[-1]: 1111111111}
        for path, epoch in moved.items():
            os.utime(kxextract.local_path(root, path), (epoch, epoch))

        self.quick(root, tz)
        for path, epoch in moved.items():
            self.assertEqual(os.stat(kxextract.local_path(root, path)).st_mtime, epoch, path)
        self.assert_stamped(root, [p for p in paths if p not in moved], tz, read_since=True)
        self.assertEqual(kxwine.tree(root), kxwine.tree(kxwine.CONTENT))


if __name__ == "__main__":
    import unittest
    unittest.main()
