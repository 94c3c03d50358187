"""A notification that acts: Debian's dunst, a real notification server, shows the tray notice
with the shell's icon, and a click on it (its default action, here through dunstctl) brings the
hidden main window back."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from center import CenterCase  # noqa: E402
from harness import isolate_network, run, wait_for  # noqa: E402

HOST = "thong-bao.morvessin.localhost"
PAGE = """<!doctype html><meta charset="utf-8"><title>thong bao</title>
<script src="/chung.js"></script><script>bao('san-sang', {});</script>
"""
NOTICE_TITLE = "Morvessin vẫn đang chạy"


class NotificationClick(CenterCase, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.center.page(HOST, "/", PAGE)

    def dunstctl(self, *args):
        r = run(["dunstctl"] + list(args), env=self.desktop.env)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout

    def test_a_click_on_the_tray_notice_brings_the_hidden_window_back(self):
        self.desktop.start_tray_host()
        self.desktop.start_dunst()

        shell = self.start_on(HOST, {"khay": True})
        self.center.wait_report("san-sang")
        wait_for(lambda: self.desktop.main_window_state() == "Normal", 20, what="the window")

        # Closing hides the window in the tray; the notice says so, once.
        self.assertEqual(self.desktop.wmctrl("-c", "Morvessin").returncode, 0)
        wait_for(lambda: self.desktop.main_window_state() == "Withdrawn", 20, what="the window to hide")
        wait_for(lambda: self.dunstctl("count", "displayed").strip() == "1", 20, what="the notice on screen")

        # The click: dunst runs the notification's default action and closes it.
        self.dunstctl("action", "0")
        wait_for(lambda: self.desktop.main_window_state() == "Normal", 20, what="the window back from the notice")
        self.assertIsNone(shell.proc.poll())

        history = wait_for(lambda: json.loads(self.dunstctl("history"))["data"][0], 20, what="the notice in history")
        notice = next(n for n in history if n["summary"]["data"] == NOTICE_TITLE)
        self.assertEqual(notice["appname"]["data"], "Morvessin")
        # A bundle run from the build tree: its icon goes as a file.
        self.assertTrue(notice["icon_path"]["data"].endswith("/icons/morvessin.svg"), notice["icon_path"])


if __name__ == "__main__":
    isolate_network()
    unittest.main()
