"""The startup page in the real shell, against the local demo center: finding a center, storing
the backups it announces, reporting the opening, and waiting while no center answers."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import (VERSION, DemoCenter, Desktop, ShellHome, ShellProcess, isolate_network, run,  # noqa: E402
                     wait_for)

APP = "app.morvessin.localhost"
REPORT = "/update/bao?ban=%s&he=linux&kt=x86_64&buoc=mo" % VERSION
BUTTON_GREEN = "#1ABE17"


class Startup(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.home = ShellHome(self.desktop)

    def start(self):
        shell = ShellProcess(self.desktop, self.home)
        self.addCleanup(shell.stop)
        return shell

    def waiting_block_shown(self):
        # Only the waiting block's retry button paints a large area in the button green; the
        # connecting block has just the spinner's thin arc in it.
        win = self.desktop.visible_window()
        count, box = self.desktop.colour_box(BUTTON_GREEN, win) if win else (0, None)
        return count > 1500 and box[2] > 60

    def test_lands_on_the_center_past_a_failing_stored_origin(self):
        self.home.write_settings({"nut": "", "token": "", "trung_tam": "https://cu.morvessin.localhost"})
        offered = ["https://b1.morvessin.localhost", "http://b2.morvessin.localhost", "https://b3.morvessin.localhost/",
                   "https://evil.example.com", " https://b4.morvessin.localhost ", "https://b5.morvessin.localhost",
                   "https://a.b6.morvessin.localhost", "https://b7.morvessin.localhost", "https://b8.morvessin.localhost"]
        center = DemoCenter(self.desktop, mien=offered, ip_hosts={"cu.morvessin.localhost": "drop"})
        shell = self.start()

        opened = wait_for(lambda: center.page_reports("mo"), 60, what="the center page in the window")
        self.assertEqual(opened[0]["cau"], True)  # the bridge is there: the window is the shell's
        self.assertEqual([e["host"] for e in center.requests("/ip")], ["cu.morvessin.localhost", APP])
        self.assertEqual(len(center.requests("/", APP)), 1)
        self.assertEqual([e["path"] for e in center.requests("/update/bao")], [REPORT])
        self.assertEqual(center.requests(REPORT)[0]["host"], APP)
        self.assertEqual(self.home.settings()["ten_mien_du_phong"],
                         ["https://b1.morvessin.localhost", "https://b4.morvessin.localhost",
                          "https://b5.morvessin.localhost", "https://a.b6.morvessin.localhost",
                          "https://b7.morvessin.localhost"])
        self.assertEqual(self.home.settings()["trung_tam"], "https://cu.morvessin.localhost")
        self.assertIsNone(shell.proc.poll())

    def test_the_center_login_outlives_a_restart(self):
        center = DemoCenter(self.desktop)
        shell = self.start()
        wait_for(lambda: center.requests("/", APP), 60, what="the center page in the window")
        win = wait_for(self.desktop.visible_window, 20, what="the main window")
        # A close request with no tray and no runner ends the shell.
        self.desktop.wmctrl("-i", "-c", str(win["id"]))
        self.assertEqual(shell.wait(30), 0)

        self.start()
        again = wait_for(lambda: center.requests("/", APP)[1:], 60, what="the center page after the restart")
        self.assertEqual(again[0].get("cookie"), "phien=demo")

    def test_waits_and_tries_again_on_its_own(self):
        self.start()
        # Nothing listens at all: the first pass fails at once and the page waits.
        wait_for(self.waiting_block_shown, 60, what="the waiting block")

        # A center that answers 503: its probes show the passes that follow by themselves.
        center = DemoCenter(self.desktop, ip="refuse", mien=[])
        wait_for(lambda: len(center.requests("/ip")) >= 2, 30, what="two more passes")
        wait_for(self.waiting_block_shown, 20, what="the waiting block again")

        center.set(ip="ok")
        wait_for(lambda: center.requests("/", APP), 30, what="the center's root")
        paths = [e["path"] for e in center.requests() if not e["path"].startswith("/_dev/")]
        refused = [e for e in center.requests("/ip") if e["ip"] == "refuse"]
        self.assertGreaterEqual(len(refused), 2)
        self.assertEqual(paths[:len(refused)], ["/ip"] * len(refused))
        self.assertEqual(sorted(paths[len(refused):len(refused) + 3]), sorted(["/ip", REPORT, "/"]))

    def test_diagnostics_button_while_waiting(self):
        downloads = os.path.join(self.home.path, "Downloads")
        os.makedirs(downloads)
        self.start()
        count, box = wait_for(lambda: self.waiting_block_shown() and
                              self.desktop.colour_box(BUTTON_GREEN, self.desktop.visible_window()),
                              60, what="the waiting block")
        # The diagnostics button stands just right of the green retry button, in the same row.
        x, y, w, h = box
        run(["xdotool", "mousemove", "--sync", str(x + w + 40), str(y + h // 2), "click", "1"], env=self.desktop.env)
        written = wait_for(lambda: [n for n in os.listdir(downloads) if n.startswith("morvessin-chan-doan-")],
                           30, what="the diagnostics file")
        self.assertEqual(len(written), 1)

        # Probing goes on: a center that comes up now is found by the next automatic pass.
        center = DemoCenter(self.desktop, mien=[])
        wait_for(lambda: center.requests("/", APP), 30, what="the center's root")

    def test_ip_answers_that_are_not_a_center(self):
        self.home.write_settings({"nut": "", "token": "", "ten_mien_du_phong": ["https://b1.morvessin.localhost"]})
        center = DemoCenter(self.desktop, ip="null", mien=["https://b9.morvessin.localhost"])
        self.start()

        def pass_after(mode):
            # Each pass probes APP first: a later APP probe shows that the pass in which APP
            # answered `mode` ended without forwarding.
            probes = center.requests("/ip", APP)
            answered = [i for i, e in enumerate(probes) if e.get("ip") == mode]
            return answered and len(probes) > answered[0] + 1

        for mode in ("null", "html"):
            with self.subTest(mode):
                center.set(ip=mode)
                wait_for(lambda: pass_after(mode), 30, what="the pass after an /ip answering " + mode)
                self.assertEqual(center.requests("/"), [])
                self.assertEqual(center.requests("/update/bao"), [])
        self.assertEqual([e["host"] for e in center.requests("/ip")][:2], [APP, "b1.morvessin.localhost"])

        # {} is an answer: no backups in it, so nothing is stored, but the report goes out.
        center.set(ip="empty")
        wait_for(lambda: center.page_reports("mo"), 30, what="the center page")
        # The switch may land between the two probes of a pass, so the backup can be the one
        # that answered {}: either way one center root is opened and that center gets the report.
        roots = center.requests("/")
        self.assertEqual(len(roots), 1, roots)
        self.assertIn(roots[0]["host"], (APP, "b1.morvessin.localhost"))
        self.assertEqual([e["path"] for e in center.requests("/update/bao", roots[0]["host"])], [REPORT])
        self.assertEqual(self.home.settings()["ten_mien_du_phong"], ["https://b1.morvessin.localhost"])


if __name__ == "__main__":
    isolate_network()
    unittest.main()
