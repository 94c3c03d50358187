"""The update page alone in a WebKitGTK view: its texts, and what the shell's statements do to it.

The statements are sent exactly as the update flow sends them. The page must never call the
shell: every view gets a recording fake bridge, and no call may reach it.
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import Desktop, PageView, isolate_network, update_page_file, wait_for  # noqa: E402

DATA = "window.__CN = { hien: '0.1.43', moi: '0.1.44' };"
SHOWN = ("['td', 'ban', 'buoc', 'pt', 'nho'].map(function (id) { return document.getElementById(id).textContent; })")
BAR = ("(function () { var d = document.getElementById('day'); return {mo: d.classList.contains('mo'),"
       " width: d.style.width, loi: document.getElementById('hop').classList.contains('loi'),"
       " colour: getComputedStyle(d).backgroundColor}; })()")
GREEN = "rgb(26, 190, 23)"
ORANGE = "rgb(217, 130, 43)"

VI = {"td": "Đang cập nhật Morvessin", "tai": "Đang tải bản mới", "cai": "Đang cài đặt",
      "mo_lai": "Xong, đang khởi động lại", "nho": "Ứng dụng sẽ tự khởi động lại!",
      "loi": "Chưa cập nhật được, sẽ thử lại lần mở sau."}


def tien_do(pt, da):
    return "window.cnTienDo && window.cnTienDo(%d, %d)" % (pt, da)


def buoc(b):
    return "window.cnBuoc && window.cnBuoc('%s')" % b


LOI = "window.cnLoi && window.cnLoi()"


class UpdatePage(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)

    def view(self, before=DATA, languages=("vi",)):
        v = PageView(self.desktop, update_page_file(), {}, languages, before=before)
        self.addCleanup(v.stop)
        wait_for(lambda: v.js("location.protocol == 'vo:' && document.readyState == 'complete'"), 20,
                 what="the update page")
        return v

    def assert_no_shell_call(self, v):
        self.assertEqual(v.calls(), [])

    def test_texts_follow_the_system_language(self):
        cases = [
            (("vi",), [VI["td"], VI["tai"], VI["nho"]], VI["loi"]),
            (("zh-TW",), ["正在更新 Morvessin", "正在下载新版本", "应用将自动重新启动！"], "暂时无法更新，下次打开时会重试。"),
            (("pt-BR",), ["Atualizando o Morvessin", "Baixando a nova versão", "O aplicativo vai reiniciar sozinho!"],
             "Não foi possível atualizar. Tentaremos de novo na próxima abertura."),
            (("fr-FR",), ["Updating Morvessin", "Downloading the new version", "The app will restart by itself!"],
             "Could not update. It will try again next time you open the app."),
            (("ru-RU",), ["Обновление Morvessin", "Загрузка новой версии", "Приложение перезапустится само!"],
             "Не удалось обновить. Попробуем снова при следующем запуске."),
        ]
        for languages, (td, tai, nho), loi in cases:
            with self.subTest(languages=languages):
                v = self.view(languages=languages)
                self.assertEqual(v.js(SHOWN), [td, "0.1.43 → 0.1.44", tai, "", nho])
                # The document keeps its own language attribute whatever the texts.
                self.assertEqual(v.js("document.documentElement.lang"), "vi")
                v.js(LOI)
                self.assertEqual(v.js("document.getElementById('nho').textContent"), loi)
                self.assert_no_shell_call(v)
                v.stop()

    def test_version_line_from_the_data_object(self):
        cases = [
            ("both versions", DATA, "0.1.43 → 0.1.44"),
            ("only the new version", "window.__CN = { moi: '2.0.1-rc.1' };", "2.0.1-rc.1"),
            ("only the running version", "window.__CN = { hien: '0.1.43', moi: '' };", ""),
            ("no data object", None, ""),
            ("members that are not texts", "window.__CN = { hien: 1, moi: {} };", ""),
        ]
        for name, before, line in cases:
            with self.subTest(name):
                v = self.view(before)
                self.assertEqual(v.js(SHOWN), [VI["td"], line, VI["tai"], "", VI["nho"]])
                # Everything else works without the versions.
                v.js(tien_do(50, 1048576))
                self.assertEqual(v.js("document.getElementById('pt').textContent"), "50% · 1.0 MB")
                v.stop()

    def test_statements_of_the_update_flow(self):
        waiting = {"mo": True, "width": "", "loi": False, "colour": GREEN}
        full = {"mo": False, "width": "100%", "loi": False, "colour": GREEN}
        cases = [
            # name, statements, (step, amount, note), bar
            ("at load", [], (VI["tai"], "", VI["nho"]), waiting),
            ("size unknown", [tien_do(-1, 5242880)], (VI["tai"], "5.0 MB", VI["nho"]), waiting),
            ("percentage known", [tien_do(42, 1572864)], (VI["tai"], "42% · 1.5 MB", VI["nho"]),
             {"mo": False, "width": "42%", "loi": False, "colour": GREEN}),
            ("all of it", [tien_do(100, 0)], (VI["tai"], "100% · 0.0 MB", VI["nho"]), full),
            ("an unknown size leaves the bar alone", [tien_do(42, 1572864), tien_do(-1, 2097152)],
             (VI["tai"], "2.0 MB", VI["nho"]), {"mo": False, "width": "42%", "loi": False, "colour": GREEN}),
            ("installing", [tien_do(100, 10000), buoc("cai")], (VI["cai"], "", VI["nho"]), full),
            ("restarting", [buoc("cai"), buoc("mo_lai")], (VI["mo_lai"], "", VI["nho"]), full),
            ("a step the table lacks", [buoc("khong_co")], ("", "", VI["nho"]), full),
            ("a name every object has", [buoc("constructor")], ("", "", VI["nho"]), full),
            ("failure while installing", [tien_do(100, 10000), buoc("cai"), LOI], ("", "", VI["loi"]),
             {"mo": False, "width": "100%", "loi": True, "colour": ORANGE}),
            ("failure before any progress", [LOI], ("", "", VI["loi"]),
             {"mo": False, "width": "100%", "loi": True, "colour": ORANGE}),
            ("an update that does not fit on the disk", ["window.cnLoi && window.cnLoi(419430400, 125829120)"],
             ("Cần 400.0 MB trống trên ổ đĩa, còn 120.0 MB.", "", VI["loi"]),
             {"mo": False, "width": "100%", "loi": True, "colour": ORANGE}),
        ]
        for name, statements, (step, amount, note), bar in cases:
            with self.subTest(name):
                v = self.view()
                for s in statements:
                    v.js(s)
                self.assertEqual(v.js(SHOWN), [VI["td"], "0.1.43 → 0.1.44", step, amount, note])
                self.assertEqual(v.js(BAR), bar)
                self.assert_no_shell_call(v)
                v.stop()

    def test_the_bar_is_drawn_as_told(self):
        v = self.view()
        # Indeterminate: a block a third of the track wide slides eight times, then rests at the
        # left edge with nothing left running.
        timing = v.js("(function () { var d = document.getElementById('day'), a = d.getAnimations();"
                      " if (a.length !== 1) return a.length; var t = a[0].effect.getComputedTiming();"
                      " return [t.iterations, t.direction, t.duration, getComputedStyle(d).animationTimingFunction];"
                      " })()")
        self.assertEqual(timing, [8, "alternate", 1400, "ease-in-out"])
        rest = v.js("(function () { var d = document.getElementById('day');"
                    " d.getAnimations().forEach(function (a) { a.finish(); });"
                    " return [d.getAnimations().length, d.offsetLeft - d.parentNode.offsetLeft,"
                    " Math.round(d.offsetWidth / d.parentNode.offsetWidth * 100)]; })()")
        self.assertEqual(rest, [0, 0, 35])
        # A known percentage reaches its width once the short transition is over.
        v.js(tien_do(42, 1572864))
        share = "Math.round(document.getElementById('day').offsetWidth / document.querySelector('.ray').offsetWidth * 100)"
        wait_for(lambda: v.js(share) == 42, 5, what="the bar at 42 %")
        v.js(buoc("cai"))
        wait_for(lambda: v.js(share) == 100, 5, what="the full bar")


if __name__ == "__main__":
    isolate_network()
    unittest.main()
