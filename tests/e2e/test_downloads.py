"""Downloads in the real shell: saved in the downloads folder under a name that overwrites
nothing, and the pages told how each one really ended."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from center import CenterCase, Response  # noqa: E402
from harness import isolate_network  # noqa: E402

HOST = "tai.morvessin.localhost"
REPORT = b"%PDF-1.4 bao cao thu\n" * 200

PAGE = """<!doctype html><meta charset="utf-8"><title>tai</title>
<script src="/chung.js"></script>
<script>
  let n = 0;
  window.vo.listen('da-tai', (p) => {
    n += 1;
    const sent = bao('da-tai-' + n, {p, text: JSON.stringify(p)});
    const next = {1: '/tai/dut.bin', 2: '/tai/thieu.bin'}[n];
    if (next) sent.then(() => { location.href = next; });
  });
  location.href = '/tai/bao-cao.pdf';
</script>
"""


class Downloads(CenterCase, unittest.TestCase):
    def test_download_lands_under_a_numbered_name_and_pages_hear_how_each_ended(self):
        downloads = os.path.join(self.home.path, "Downloads")
        os.makedirs(downloads)
        for name in ("bao-cao.pdf", "bao-cao (1).pdf"):
            with open(os.path.join(downloads, name), "wb") as f:
                f.write(b"cu")
        self.center.page(HOST, "/", PAGE)
        self.center.route(HOST, "/tai/bao-cao.pdf", Response(200, REPORT, {
            "Content-Type": "application/pdf", "Content-Disposition": 'attachment; filename="bao-cao.pdf"'}))
        # Two downloads that fail: the connection is reset half-way, or closed cleanly before all
        # the declared bytes came.
        for name, reset in (("dut.bin", True), ("thieu.bin", False)):
            self.center.route(HOST, "/tai/" + name, Response(200, b"x" * 100000, {
                "Content-Type": "application/octet-stream",
                "Content-Disposition": 'attachment; filename="%s"' % name}, truncate_to=1000, reset=reset))
        self.start_on(HOST)

        saved = os.path.join(downloads, "bao-cao (2).pdf")
        first = self.center.wait_report("da-tai-1")
        self.assertEqual(first["p"], {"duong": saved, "ok": True})
        self.assertEqual(first["text"], '{"duong":"%s","ok":true}' % saved)
        with open(saved, "rb") as f:
            self.assertEqual(f.read(), REPORT)
        # Website data is private, but a download is the user's own file: the usual mode.
        mask = os.umask(0o22)
        os.umask(mask)
        self.assertEqual(os.stat(saved).st_mode & 0o777, 0o666 & ~mask)
        for name in ("bao-cao.pdf", "bao-cao (1).pdf"):
            with open(os.path.join(downloads, name), "rb") as f:
                self.assertEqual(f.read(), b"cu")

        for n in (2, 3):
            failed = self.center.wait_report("da-tai-%d" % n)
            self.assertIs(failed["p"]["ok"], False)


if __name__ == "__main__":
    isolate_network()
    unittest.main()
