"""The web process behind the main window dies (killed with SIGKILL): the window brings its page
back, and a page that keeps losing its process ends on the offline notice, never blank."""
import json
import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from center import CenterCase, Response  # noqa: E402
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

    def test_a_close_question_taken_by_a_page_that_was_lost_is_asked_again(self):
        # The first page takes the question and then loses its process; the page that comes back
        # knows nothing of it. The next request to end must ask again, not stay held for good.
        first = PAGE + "<script>vo.listen('xin-dong', async () => { await vo.invoke('xin_dong_nhan'); bao('nhan', {}); });</script>"
        again = PAGE + ("<script>vo.listen('xin-dong', async (n) => { await vo.invoke('xin_dong_nhan'); "
                        "await bao('hoi-lai', n); vo.invoke('dong_app', {dong: true}); });</script>")
        self.center.route(HOST, "/", lambda n: Response(200, first if n == 1 else again,
                                                         {"Content-Type": "text/html; charset=utf-8"}))
        os.makedirs(self.home.data, exist_ok=True)
        with open(os.path.join(self.home.data, "may-chay-thu.json"), "w") as f:
            json.dump({"mo": 2}, f)
        shell = self.start_on(HOST, {"nut": "nut-e2e", "token": "token-e2e"})
        wait_for(lambda: self.loads() >= 1, 90, what="the center page")
        wait_for(lambda: any(l.startswith("bat may chay pid ") for l in self.home.log_lines()), 60, what="the runner")
        wait_for(lambda: "nghe cong" in self.home.runner_log(), 30, what="the runner to listen")

        os.kill(shell.proc.pid, signal.SIGTERM)
        self.center.wait_report("nhan")
        self.kill_web_processes(shell)
        wait_for(lambda: self.loads() >= 2, 60, what="the center page after the kill")
        os.kill(shell.proc.pid, signal.SIGTERM)
        self.assertEqual(self.center.wait_report("hoi-lai"), 2)
        self.assertEqual(shell.wait(60), 0)


if __name__ == "__main__":
    isolate_network()
    unittest.main()
