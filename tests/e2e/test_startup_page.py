"""The startup page alone in a WebKitGTK view, with a fake command bridge and the demo center.

What the page does with the shell's replies is tested here; the real shell's own replies are
tested in test_startup.py.
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import (DEFAULT_ORIGIN, VERSION, DemoCenter, Desktop, PageView, isolate_network,  # noqa: E402
                     startup_page_file, wait_for)

APP = "app.morvessin.localhost"
TIN_VO = {"tra": {"ban": VERSION, "he": "linux", "kt": "x86_64"}}
REPORT = "/update/bao?ban=%s&he=linux&kt=x86_64&buoc=mo" % VERSION
WAITING = ("!!document.getElementById('cho-mang') && !document.getElementById('cho-mang').hidden &&"
           " document.getElementById('dang-noi').hidden")
PROBING = "document.getElementById('cho-mang').hidden && !document.getElementById('dang-noi').hidden"


def called(view, command):
    return [c for c in view.calls() if c[0] == "goi" and c[1] == command]


class StartupPage(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)

    def view(self, bridge=None, languages=("vi",)):
        v = PageView(self.desktop, startup_page_file(), bridge, languages)
        self.addCleanup(v.stop)
        return v

    def test_texts_follow_the_system_language(self):
        DemoCenter(self.desktop, ip="refuse")
        cases = [
            (("pt-BR",), "pt", ["Conectando…", "Ainda sem conexão",
                                "O computador está sem internet ou o servidor está ocupado. O app tenta de novo "
                                "a cada 5 segundos.", "Tentar agora", "Exportar diagnóstico"], "Última tentativa: "),
            (("fr-FR",), "en", ["Connecting…", "No connection yet",
                                "This computer is offline, or the server is busy. The app retries every 5 seconds.",
                                "Try again now", "Export diagnostics"], "Last try: "),
            (("zh-CN",), "zh", ["正在连接…", "暂时无法联网", "电脑未联网，或服务器繁忙。应用每 5 秒自动重试。", "立即重试",
                                "导出诊断信息"], "上次尝试："),
        ]
        for languages, key, texts, last_try in cases:
            with self.subTest(languages=languages):
                v = self.view({}, languages)
                wait_for(lambda: v.js(WAITING), 20, what="the waiting block")
                shown = v.js("['t-noi', 't-mat', 't-y', 'thu-lai', 'chan-doan']"
                             ".map(function (id) { return document.getElementById(id).textContent; })")
                self.assertEqual(shown, texts)
                self.assertEqual(v.js("document.documentElement.lang"), key)
                note = v.js("document.getElementById('ghi').textContent")
                self.assertTrue(note.startswith(last_try) and len(note) > len(last_try), note)
                v.stop()

    def test_one_pass_at_a_time_and_online_starts_one_at_once(self):
        center = DemoCenter(self.desktop, ip="refuse")
        v = self.view({"ds_ten_mien": {"tra": [DEFAULT_ORIGIN]}})
        wait_for(lambda: v.js(WAITING), 20, what="the waiting block")
        self.assertEqual(len(called(v, "ds_ten_mien")), 1)

        # The next probe hangs, so the pass started by the first click is still running when the
        # second click and the "online" event come.
        center.set(ip="hang")
        v.js("document.getElementById('thu-lai').click(), document.getElementById('thu-lai').click()")
        wait_for(lambda: len(center.requests("/ip")) >= 2, 10, what="the second pass's probe")
        self.assertTrue(v.js(PROBING))
        v.js("document.getElementById('thu-lai').click(), window.dispatchEvent(new Event('online'))")
        self.assertEqual(len(called(v, "ds_ten_mien")), 2)

        # The hanging probe is given up, and the page waits again.
        wait_for(lambda: v.js(WAITING), 20, what="the probe to be given up")
        self.assertEqual(len(center.requests("/ip")), 2)
        self.assertEqual(len(called(v, "ds_ten_mien")), 2)

        # While waiting, "online" starts a pass at once, in the same turn of the page's loop.
        center.set(ip="ok", mien=[])
        self.assertEqual(v.js("window.dispatchEvent(new Event('online')), document.getElementById('cho-mang').hidden"),
                         True)
        wait_for(lambda: center.requests("/", APP), 20, what="the center's root")

    def test_what_happens_between_an_answer_and_forwarding(self):
        center = DemoCenter(self.desktop)
        origins = [DEFAULT_ORIGIN]
        cases = [
            # name, center settings, bridge, expected shell calls, report expected
            ("no backups announced", {"mien": []},
             {"ds_ten_mien": {"tra": origins}, "tin_vo": TIN_VO},
             [["ds_ten_mien", {}], ["tin_vo", {}]], True),
            ("backups stored before anything else", {"mien": ["https://b1.morvessin.localhost", "x"]},
             {"ds_ten_mien": {"tra": origins}, "luu_ten_mien": {"tra": None, "cham": 1500}, "tin_vo": TIN_VO},
             [["ds_ten_mien", {}], ["luu_ten_mien", {"ds": ["https://b1.morvessin.localhost", "x"]}],
              ["tin_vo", {}]], True),
            ("failures of the shell do not hold the page back", {"mien": ["https://b1.morvessin.localhost"]},
             {"ds_ten_mien": {"loi": "no"}, "luu_ten_mien": {"loi": "disk full"}, "tin_vo": {"loi": "no"}},
             [["ds_ten_mien", {}], ["luu_ten_mien", {"ds": ["https://b1.morvessin.localhost"]}], ["tin_vo", {}]],
             False),
            ("tin_vo answering null sends no report", {"mien": []},
             {"ds_ten_mien": {"tra": origins}, "tin_vo": {"tra": None}},
             [["ds_ten_mien", {}], ["tin_vo", {}]], False),
            ("no bridge at all", {"mien": ["https://b1.morvessin.localhost"]}, None, [], False),
        ]
        for name, control, bridge, expected, report in cases:
            with self.subTest(name):
                before = len(center.requests())
                center.set(**control)
                v = self.view(bridge)
                # The center page, once loaded, reports itself; the opening report, started
                # before the navigation, has arrived by then.
                wait_for(lambda: [e for e in center.requests()[before:] if e["path"] == "/_dev/ghi"], 20,
                         what="the center page")
                seen = [e["path"] for e in center.requests()[before:] if not e["path"].startswith("/_dev/")]
                self.assertEqual(seen[0], "/ip")
                self.assertIn("/", seen)
                self.assertEqual(REPORT in seen, report, seen)
                wait_for(lambda: v.uri() == DEFAULT_ORIGIN + "/", 10, what="the view on the center")
                self.assertEqual(v.js("history.length"), 1)  # replaced, not pushed
                calls = v.calls()
                self.assertEqual([c[1:] for c in calls if c[0] == "goi"], expected)
                if len(expected) == 3:
                    # The stored backups are waited for before the shell facts are asked.
                    self.assertLess(calls.index(["tra"] + expected[1]), calls.index(["goi"] + expected[2]))
                v.stop()

    def test_origins_are_probed_in_order_until_one_answers(self):
        center = DemoCenter(self.desktop, mien=[],
                            ip_hosts={"cu.morvessin.localhost": "refuse", "b1.morvessin.localhost": "html"})
        v = self.view({"ds_ten_mien": {"tra": ["https://cu.morvessin.localhost", "https://b1.morvessin.localhost",
                                                "https://b2.morvessin.localhost"]}, "tin_vo": TIN_VO})
        wait_for(lambda: center.requests("/", "b2.morvessin.localhost"), 20, what="the third origin's root")
        probes = [e["host"] for e in center.requests("/ip")]
        self.assertEqual(probes, ["cu.morvessin.localhost", "b1.morvessin.localhost", "b2.morvessin.localhost"])
        self.assertTrue(center.requests(REPORT, "b2.morvessin.localhost"))
        wait_for(lambda: v.uri() == "https://b2.morvessin.localhost/", 10, what="the view on the third origin")

    def test_a_probe_that_never_completes_is_given_up(self):
        # No headers at all, or headers and a body that stops half-way: either way the origin is
        # given up and the next one probed, and a pass of such origins ends in the waiting block.
        center = DemoCenter(self.desktop, mien=[], ip_hosts={"cu.morvessin.localhost": "hang",
                                                             "b1.morvessin.localhost": "stall"})
        v = self.view({"ds_ten_mien": {"tra": ["https://cu.morvessin.localhost", "https://b1.morvessin.localhost"]}})
        wait_for(lambda: v.js(WAITING), 40, what="the waiting block")
        self.assertEqual([e["host"] for e in center.requests("/ip")],
                         ["cu.morvessin.localhost", "b1.morvessin.localhost"])

    def test_diagnostics_button_shows_the_path_or_the_failure(self):
        DemoCenter(self.desktop, ip="refuse")
        cases = [
            ({"xuat_chan_doan": {"tra": "/root/Downloads/morvessin-chan-doan.txt"}},
             "Đã lưu: /root/Downloads/morvessin-chan-doan.txt"),
            ({"xuat_chan_doan": {"loi": "cannot write"}}, "Không lưu được gói chẩn đoán."),
            ({"xuat_chan_doan": {"tra": ""}}, "Không lưu được gói chẩn đoán."),
            (None, "Không lưu được gói chẩn đoán."),
        ]
        for bridge, note in cases:
            with self.subTest(note=note, bridge=bridge):
                v = self.view(bridge)
                wait_for(lambda: v.js(WAITING), 20, what="the waiting block")
                v.js("document.getElementById('chan-doan').click()")
                wait_for(lambda: v.js("document.getElementById('ghi').textContent") == note, 10, what=note)
                if bridge is not None:
                    self.assertEqual(called(v, "xuat_chan_doan"), [["goi", "xuat_chan_doan", {}]])
                # Probing goes on by itself, and the next failed pass writes its time again.
                wait_for(lambda: v.js("document.getElementById('ghi').textContent.indexOf('Lần thử cuối: ') == 0"),
                         20, what="the next pass")
                v.stop()


if __name__ == "__main__":
    isolate_network()
    unittest.main()
