"""The main window on a doubled display (GDK_SCALE=2): its default size is in logical points,
its stored placement in the display's physical pixels, and a restart at the same scale opens
it at the size it was closed at."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import Desktop, ShellHome, ShellProcess, isolate_network, wait_for  # noqa: E402

DOUBLED = {"GDK_SCALE": "2"}


class Scale(unittest.TestCase):
    def setUp(self):
        # Large enough for the default window at twice its logical size.
        self.desktop = Desktop(3200, 2000)
        self.addCleanup(self.desktop.close)
        self.home = ShellHome(self.desktop)

    def start(self, env):
        shell = ShellProcess(self.desktop, self.home, env=env)
        self.addCleanup(shell.stop)
        return shell

    def close_and_read(self, shell):
        win = self.desktop.visible_window()
        self.desktop.wmctrl("-i", "-c", str(win["id"]))
        self.assertEqual(shell.wait(30), 0)
        return self.home.settings()["cua_so"]

    def test_doubled_display_stores_physical_pixels_and_restores_the_same_size(self):
        shell = self.start(DOUBLED)
        win = wait_for(self.desktop.visible_window, 60, what="the main window")
        # X11 sizes are device pixels: 1280 x 820 points at twice their size.
        self.assertEqual((win["width"], win["height"]), (2560, 1640))
        # The start names the desktop for support, the scale GTK draws at included; this test's
        # session sets no XDG_ variables and runs no tray host.
        facts = [l for l in self.home.log_lines() if l.startswith("moi truong: ")]
        self.assertEqual(facts, ["moi truong: phien khong ro, ban lam viec khong ro, khay khong, "
                                 "giao dien sang (Adwaita), ti le 2"])
        geometry = self.close_and_read(shell)
        self.assertEqual((geometry["rong"], geometry["cao"], geometry["phong_to"]), (2560, 1640, False))
        # Positions are physical too: the even pixel the window manager gave the doubled window.
        self.assertEqual((geometry["x"] % 2, geometry["y"] % 2), (0, 0))

        # The same display again: the window opens as it was closed, not twice as large.
        shell = self.start(DOUBLED)
        again = wait_for(self.desktop.visible_window, 60, what="the restored window")
        self.assertEqual((again["width"], again["height"]), (2560, 1640))
        self.assertEqual(self.close_and_read(shell), geometry)

    def test_placement_from_a_single_scale_display_keeps_its_pixels_on_a_doubled_one(self):
        self.home.write_settings({"nut": "", "token": "",
                                  "cua_so": {"x": 100, "y": 80, "rong": 1800, "cao": 1200, "phong_to": False}})
        shell = self.start(DOUBLED)
        win = wait_for(lambda: (self.desktop.visible_window() or {}).get("width") == 1800 and
                       self.desktop.visible_window(), 60, what="the restored window")
        self.assertEqual(win["height"], 1200)
        # 900 x 600 points, the minimum, that the doubled display shows on 1800 x 1200 pixels.
        geometry = self.close_and_read(shell)
        self.assertEqual((geometry["rong"], geometry["cao"]), (1800, 1200))


if __name__ == "__main__":
    isolate_network()
    unittest.main()
