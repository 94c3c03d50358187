"""The real shell on a private desktop: first log line, window, placement, single instance."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import VERSION, Desktop, ShellHome, ShellProcess, isolate_network, run, wait_for  # noqa: E402

STARTUP_LINE = "mo vo %s (linux x86_64)" % VERSION


class Spine(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.home = ShellHome(self.desktop)

    def start(self, *args):
        shell = ShellProcess(self.desktop, self.home, args)
        self.addCleanup(shell.stop)
        return shell

    def test_first_start_window_and_log(self):
        shell = self.start()
        win = wait_for(self.desktop.visible_window, 60, what="the main window")
        self.assertEqual((win["width"], win["height"]), (1280, 820))
        self.assertEqual(self.home.log_lines()[0], STARTUP_LINE)
        self.assertIsNone(shell.proc.poll())

    def test_legacy_folders_move_and_the_web_view_uses_the_new_ones(self):
        share = os.path.join(self.home.path, ".local/share")
        legacy = {
            os.path.join(share, "vn.kelbrun.qtx"): os.path.join(share, "io.morvessin.app"),
            os.path.join(share, "webkitgtk/vn.kelbrun.qtx"): os.path.join(share, "webkitgtk/io.morvessin.app"),
            os.path.join(self.home.path, ".cache/vn.kelbrun.qtx"): os.path.join(self.home.path, ".cache/io.morvessin.app"),
        }
        for old in legacy:
            os.makedirs(old)
            with open(os.path.join(old, "cu.txt"), "w") as f:
                f.write("cu")
        self.start()
        wait_for(self.desktop.visible_window, 60, what="the main window")
        lines = self.home.log_lines()
        self.assertEqual(lines[0], STARTUP_LINE)
        self.assertEqual(lines[1], "; ".join("doi ten %s -> %s" % pair for pair in legacy.items()))
        for old, new in legacy.items():
            self.assertFalse(os.path.exists(old))
            self.assertTrue(os.path.exists(os.path.join(new, "cu.txt")))
        # The web view keeps its cache in the moved folder.
        wait_for(lambda: os.path.isdir(os.path.join(self.home.path, ".cache/io.morvessin.app/WebKitCache")), 20,
                 what="the web view's cache")

    def test_placement_restored_after_move_and_restart(self):
        shell = self.start()
        win = wait_for(self.desktop.visible_window, 60, what="the main window")
        self.desktop.wmctrl("-i", "-r", str(win["id"]), "-e", "0,150,120,1000,700")
        wait_for(lambda: (self.desktop.visible_window() or {}).get("width") == 1000, 10, what="the resize")
        moved = self.desktop.visible_window()
        # A close request with no tray and no runner ends the shell with status 0.
        self.desktop.wmctrl("-i", "-c", str(win["id"]))
        self.assertEqual(shell.wait(30), 0)
        geometry = self.home.settings()["cua_so"]
        self.assertEqual((geometry["rong"], geometry["cao"], geometry["phong_to"]), (1000, 700, False))

        self.start()
        again = wait_for(lambda: (self.desktop.visible_window() or {}).get("width") == 1000 and
                         self.desktop.visible_window(), 60, what="the restored window")
        self.assertEqual((again["x"], again["y"], again["height"]), (moved["x"], moved["y"], 700))

    def test_second_launch_brings_the_window_back(self):
        first = self.start()
        win = wait_for(self.desktop.visible_window, 60, what="the main window")
        run(["xdotool", "windowminimize", str(win["id"])], env=self.desktop.env)
        wait_for(lambda: self.desktop.visible_window() is None, 10, what="the window to minimize")
        second = self.start()
        self.assertEqual(second.wait(30), 0)
        wait_for(self.desktop.visible_window, 20, what="the window to come back")
        self.assertIsNone(first.proc.poll())
        self.assertEqual(self.home.log_lines().count(STARTUP_LINE), 1)


if __name__ == "__main__":
    isolate_network()
    unittest.main()
