"""The navigation policy in the real shell: what stays in the window, what goes to the system's
opener (observed with a recorder registered for http, https and mailto), and that no second
window ever opens."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from center import CenterCase  # noqa: E402
from harness import isolate_network, run, wait_for  # noqa: E402

HOST = "lien-ket.morvessin.localhost"

# One link per band of 100 pixels, so the test can click each where it is.
LINKS = [
    ("https://example.com/ngoai?x=1&y=%C3%A1", ""),
    ("http://%s/khong-an-toan" % HOST, ""),
    ("mailto:ho-tro@morvessin.localhost?subject=xin%20ch%C3%A0o", ""),
    ("tel:+84123456", ""),
    ("https://%s/cua-so-moi" % HOST, ' target="_blank"'),
    # A script that opens a window when the user clicks: the address goes to the system too.
    ("https://%s/mo-bang-script" % HOST, ' onclick="window.open(this.href); return false;"'),
    # Another port on the product's domain is another origin: no page of the product's own.
    ("https://khac.morvessin.localhost:8443/cong-khac", ""),
    ("https://khac.morvessin.localhost/", ""),
]

PAGE = """<!doctype html><meta charset="utf-8"><title>lien-ket</title>
<style>body { margin: 0 } a { display: block; height: 100px; font-size: 30px; }</style>
%s
<iframe src="https://example.com/khung" style="height: 50px"></iframe>
<script src="/chung.js"></script>
<script>
  // What a page does by itself: a pop-up and a jump to a foreign site. Neither may reach the
  // system opener without the user's click.
  const popup = window.open('https://example.com/tu-mo');
  setTimeout(() => { location.href = 'https://example.com/tu-dong'; }, 0);
  bao('lien-ket', {popup_blocked: popup === null});
</script>
""" % "\n".join('<a href="%s"%s>%s</a>' % (href.replace("&", "&amp;"), extra, href) for href, extra in LINKS)

KHAC = """<!doctype html><meta charset="utf-8"><script src="/chung.js"></script>
<script>thu('nang_luc_vo').then((r) => bao('khac', r));</script>
"""


class Navigation(CenterCase, unittest.TestCase):
    def shown_windows(self):
        """Every window mapped on the display, whatever its title."""
        out = run(["xdotool", "search", "--onlyvisible", "--name", ""], env=self.desktop.env).stdout
        return sorted(int(x) for x in out.split())

    def click_link(self, index):
        win = self.desktop.visible_window()
        run(["xdotool", "mousemove", "--window", str(win["id"]), "300", str(100 * index + 50)], env=self.desktop.env)
        run(["xdotool", "click", "1"], env=self.desktop.env)

    def test_links_out_of_the_window_go_to_the_system_opener_and_no_window_opens(self):
        self.center.page(HOST, "/", PAGE)
        self.center.page("khac.morvessin.localhost", "/", KHAC)
        shell = self.start_on(HOST)
        self.assertTrue(self.center.wait_report("lien-ket")["popup_blocked"])
        wait_for(self.desktop.visible_window, 30, what="the main window")
        windows = self.shown_windows()

        expected = []
        for index, (href, _) in enumerate(LINKS[:-1]):
            self.click_link(index)
            if href.startswith("tel:"):
                continue  # refused with nothing opened; the next click shows nothing came in between
            expected.append(href)
            wait_for(lambda: len(self.opener.addresses()) >= len(expected), 20, what="the opener to get " + href)
            self.assertEqual(self.opener.addresses(), expected)

        # A link to a page on the product's domain stays in the window, which is still the only one.
        self.click_link(len(LINKS) - 1)
        try:
            report = self.center.wait_report("khac")
        except AssertionError as e:
            raise AssertionError("%s\nshell output:\n%s" % (e, shell.text())) from None
        self.assertEqual(report["ket"]["he"], "linux")
        self.assertEqual(self.shown_windows(), windows)
        self.assertEqual(self.opener.addresses(), expected)
        self.assertEqual(self.center.requested(scheme="http"), [])  # the http page was never loaded


if __name__ == "__main__":
    isolate_network()
    unittest.main()
