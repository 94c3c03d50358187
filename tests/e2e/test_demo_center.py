"""The demo center's page: with a fake bridge, it answers the close question as told and reports
the events and command replies it sees, which other tests rely on; in the real shell, it is what
a developer's run shows, the close question included."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import (DEFAULT_ORIGIN, VERSION, DemoCenter, Desktop, PageView, ShellHome, ShellProcess,  # noqa: E402
                     isolate_network, wait_for)

BRIDGE = {"xin_dong_nhan": {"tra": None}, "dong_app": {"tra": None},
          "nang_luc_vo": {"tra": {"ban": VERSION, "he": "linux", "viec": []}},
          "tin_vo": {"loi": "command tin_vo not allowed on this page"}}
HIDDEN = "document.getElementById('hoi-dong').hidden"


class DemoCenterPage(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.center = DemoCenter(self.desktop)

    def open(self):
        before = len(self.center.page_reports("mo"))
        v = PageView(self.desktop, url=DEFAULT_ORIGIN + "/", bridge=BRIDGE)
        self.addCleanup(v.stop)
        wait_for(lambda: len(self.center.page_reports("mo")) > before, 20, what="the center page")
        # The page has read its control once it made its first automatic call.
        wait_for(lambda: [c for c in v.calls() if c[1] == "nang_luc_vo"], 20, what="the page's first calls")
        return v

    def close_answers(self, v):
        return [c[1:] for c in v.calls() if c[0] == "goi" and c[1] in ("xin_dong_nhan", "dong_app")]

    def test_close_question(self):
        cases = [
            ("quit", None, [["xin_dong_nhan", {}], ["dong_app", {"dong": True}]]),
            ("stay", None, [["xin_dong_nhan", {}], ["dong_app", {"dong": False}]]),
            ("ask", "dong-that", [["xin_dong_nhan", {}], ["dong_app", {"dong": True}]]),
            ("ask", "o-lai", [["xin_dong_nhan", {}], ["dong_app", {"dong": False}]]),
            ("ignore", None, []),
        ]
        for mode, button, expected in cases:
            with self.subTest(mode=mode, button=button):
                self.center.set(xin_dong=mode)
                v = self.open()
                v.js("window.__phat('xin-dong', 2)")
                if button:
                    wait_for(lambda: v.js("!" + HIDDEN), 10, what="the question to the user")
                    self.assertEqual(self.close_answers(v), [["xin_dong_nhan", {}]])
                    v.js("document.getElementById('%s').click()" % button)
                wait_for(lambda: self.close_answers(v) == expected or None, 10, what=str(expected))
                wait_for(lambda: [r for r in self.center.page_reports("su-kien") if r["ten"] == "xin-dong"], 10,
                         what="the event in the center's log")
                self.assertTrue(v.js(HIDDEN))
                v.stop()

    def test_events_and_scripted_commands_reach_the_log(self):
        self.center.set(kich_ban=[{"lenh": "tin_vo"}, {"lenh": "nang_luc_vo", "tham": {}}])
        v = self.open()
        wait_for(lambda: self.center.page_reports("xong-kich-ban"), 10, what="the scripted commands")
        replies = [(r["lenh"], r["ok"], r.get("loi")) for r in self.center.page_reports("lenh")][:2]
        self.assertEqual(replies, [("tin_vo", False, "command tin_vo not allowed on this page"),
                                   ("nang_luc_vo", True, None)])
        events = [("may-chay-doi", None), ("may-chay-hong", None), ("cap-nhat-san", "0.1.44"),
                  ("da-tai", {"duong": "/root/Downloads/a.pdf", "ok": True})]
        for name, payload in events:
            v.js("window.__phat(%r, %s)" % (name, json.dumps(payload)))
        wait_for(lambda: len(self.center.page_reports("su-kien")) == len(events), 10, what="the events")
        self.assertEqual([(r["ten"], r["du_lieu"]) for r in self.center.page_reports("su-kien")], events)


class DemoCenterInTheShell(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.home = ShellHome(self.desktop)

    def test_the_page_keeps_or_ends_the_shell_on_a_close_with_profiles_open(self):
        os.makedirs(self.home.data, exist_ok=True)
        with open(os.path.join(self.home.data, "may-chay-thu.json"), "w") as f:
            json.dump({"mo": 2}, f)
        self.home.write_settings({"nut": "nut-demo", "token": "token-demo"})
        center = DemoCenter(self.desktop, xin_dong="stay")
        shell = ShellProcess(self.desktop, self.home)
        self.addCleanup(shell.stop)
        self.assertTrue(wait_for(lambda: center.page_reports("mo"), 60, what="the center page")[0]["cau"])
        wait_for(lambda: "nghe cong" in self.home.runner_log(), 60, what="the runner to listen")

        def answers():
            return [(r["lenh"], r["tham"], r["ok"]) for r in center.page_reports("lenh")
                    if r["lenh"] in ("xin_dong_nhan", "dong_app")]

        self.desktop.wmctrl("-c", "Morvessin")
        wait_for(lambda: len(answers()) == 2, 30, what="the page's answer")
        self.assertEqual(answers(), [("xin_dong_nhan", {}, True), ("dong_app", {"dong": False}, True)])
        self.assertEqual([r["du_lieu"] for r in center.page_reports("su-kien") if r["ten"] == "xin-dong"], [2])
        self.assertIsNone(shell.proc.poll())
        self.assertTrue(self.desktop.visible_window())

        center.set(xin_dong="quit")
        self.desktop.wmctrl("-c", "Morvessin")
        self.assertEqual(shell.wait(60), 0)
        # The page's own answer ended it, not the shell giving up on a silent page.
        self.assertEqual(answers()[2], ("xin_dong_nhan", {}, True))
        self.assertNotIn("giao dien khong tra loi hoi dong - dong em", self.home.log_lines())


if __name__ == "__main__":
    isolate_network()
    unittest.main()
