"""The web process behind the main window dies (killed with SIGKILL): the window brings its page
back, and a page that keeps losing its process ends on the offline notice, never blank."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from center import CenterCase  # noqa: E402
from harness import isolate_network, wait_for  # noqa: E402
from processes import kill, web_processes  # noqa: E402

HOST = "app.morvessin.localhost"
# Every load of the center page reports itself; the page is drawn in a colour of its own.
PAGE = r"""<!doctype html><meta charset="utf-8"><title>trung tam</title>
<style>html, body { margin: 0; height: 100%; background: #123456; }</style>
<script src="/chung.js"></script>
<script>bao('tai', {});</script>
"""
OFFLINE_BACKGROUND = "#F5F6FB"  # the offline notice's background


class WebProcess(CenterCase, unittest.TestCase):
    def loads(self):
        with self.center.cond:
            return sum(1 for _, r in self.center.reports if r.get("what") == "tai")

    def kill_web_processes(self, shell):
        """Kills the window's web process(es) and returns the pids killed."""
        pids = wait_for(lambda: web_processes(shell.proc.pid), 30, what="a web process")
        kill(pids)
        return pids

    def test_killed_web_process_brings_the_page_back_then_the_offline_notice(self):
        self.center.page(HOST, "/", PAGE)
        shell = self.start_on(HOST)
        wait_for(lambda: self.loads() >= 1, 90, what="the center page")
        win = wait_for(self.desktop.visible_window, 30, what="the main window")

        # The first death: the page the window showed comes back, in a new web process.
        killed_at = time.monotonic()
        killed = self.kill_web_processes(shell)
        wait_for(lambda: self.loads() >= 2, 60, what="the center page after the kill")
        self.assertTrue(set(web_processes(shell.proc.pid)).isdisjoint(killed))
        self.assertIsNone(shell.proc.poll())

        # Two more within the minute are reloaded too; the fourth death gets the offline notice.
        for n in (3, 4):
            self.kill_web_processes(shell)
            wait_for(lambda: self.loads() >= n, 60, what="reload %d of the center page" % (n - 1))
        self.kill_web_processes(shell)
        self.assertLess(time.monotonic() - killed_at, 60, "the machine was too slow for four deaths in a minute")
        # The notice fills the window with its background.
        wait_for(lambda: self.desktop.colour_box(OFFLINE_BACKGROUND, win)[0] > win["width"] * win["height"] // 2, 60,
                 what="the offline notice")
        self.assertEqual(self.loads(), 4)
        self.assertIsNone(shell.proc.poll())
        self.assertIn("the web process of the main window crashed or was killed", shell.text())


if __name__ == "__main__":
    isolate_network()
    unittest.main()
