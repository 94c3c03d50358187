"""Machine identity, registration and the diagnostics package, called by a center page in the
real shell: the bridge lets the center reach them, luu_may starts the bundled stand-in runner,
and xuat_chan_doan writes its file to the downloads folder."""
import json
import os
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from center import CenterCase  # noqa: E402
from harness import VERSION, isolate_network, wait_for  # noqa: E402

# The application's id for the machine-id derivation; systemd computes the same value.
APP_ID = "a0a8fe33831f456bbc21a1aed73c09b1"

PAGE = r"""<!doctype html><meta charset="utf-8"><title>may</title>
<script src="/chung.js"></script>
<script>
(async () => {
  const r = {};
  r.ten_may = await thu('ten_may');
  r.dau_may = await thu('dau_may');
  r.thanh_phan = await thu('dau_may_thanh_phan');
  r.thanh_phan_text = JSON.stringify(r.thanh_phan.ket);
  r.xem_truoc = JSON.stringify((await thu('xem_may')).ket);
  r.luu_thieu = await thu('luu_may', {token: 'token-e2e'});
  r.luu = await thu('luu_may', {nut: 'nut-e2e', token: 'token-e2e'});
  r.xem_sau = (await thu('xem_may')).ket;
  await bao('may', r);
  // The runner needs a moment to listen; then the package reports it as answering.
  for (let i = 0; i < 150 && !(await thu('may_chay_song')).ket; i++) await new Promise((d) => setTimeout(d, 200));
  await bao('chan-doan', await thu('xuat_chan_doan'));
})();
</script>
"""


def expected_fingerprint():
    out = subprocess.run(["systemd-id128", "machine-id", "--app-specific=" + APP_ID, "-u"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=20)
    return out.stdout.strip() or None


class Identity(CenterCase, unittest.TestCase):
    def test_center_reads_identity_registers_and_exports_diagnostics(self):
        host = "may.morvessin.localhost"
        self.center.page(host, "/", PAGE)
        downloads = os.path.join(self.home.path, "Downloads")
        os.makedirs(downloads)
        self.start_on(host)
        r = self.center.wait_report("may")

        self.assertEqual(r["ten_may"], {"ket": socket.gethostname()})
        fingerprint = expected_fingerprint()
        if fingerprint:
            self.assertEqual(r["dau_may"], {"ket": fingerprint})
        parts = r["thanh_phan"]["ket"]
        self.assertEqual(parts.get("guid"), r["dau_may"]["ket"])
        self.assertLessEqual(set(parts), {"guid", "mac", "o_dia"})
        self.assertEqual(list(parts), sorted(parts))
        self.assertEqual(r["thanh_phan_text"], json.dumps(parts, separators=(",", ":")))

        self.assertEqual(r["xem_truoc"],
                         '{"nut":"","token":"","trung_tam":"https://may.morvessin.localhost","ten_mien_du_phong":[],'
                         '"khay":false,"giu_thuc":true,"thong_bao":true,"cua_so":null}')
        self.assertEqual(r["luu_thieu"], {"loi": "invalid args `nut` for command `luu_may`: missing required key nut"})
        self.assertEqual(r["luu"], {"ket": None})
        self.assertEqual((r["xem_sau"]["nut"], r["xem_sau"]["token"], r["xem_sau"]["trung_tam"]),
                         ("nut-e2e", "token-e2e", ""))

        # The registration started the runner with it, on the default origin.
        wait_for(lambda: "nghe cong" in self.home.runner_log(), 30, what="the runner to listen")
        self.assertIn("nut=nut-e2e trung_tam=https://app.morvessin.localhost ", self.home.runner_log())
        self.assertEqual(len([l for l in self.home.log_lines() if l.startswith("bat may chay pid ")]), 1)

        saved = self.center.wait_report("chan-doan")["ket"]
        self.assertEqual(os.path.dirname(saved), downloads)
        self.assertRegex(os.path.basename(saved), r"^morvessin-chan-doan-[0-9]+\.txt$")
        with open(saved, encoding="utf-8") as f:
            text = f.read()
        self.assertTrue(text.startswith(
            "Morvessin - goi chan doan\nvo: %s\nhe: linux x86_64\n\nthu muc: %s\nmay chay tra loi: Some(0)\n"
            'cau hinh: {"nut":"nut-e2e","token":"(an)","trung_tam":"",' % (VERSION, self.home.data)), text[:400])
        self.assertNotIn("token-e2e", text)
        sections = [line for line in text.split("\n") if line.startswith("=====")]
        self.assertEqual(sections, ["===== vo.log =====", "===== may-chay-vo.log =====",
                                    "===== vx-profiler.log ====="])
        self.assertIn("bat may chay pid ", text.split("===== vo.log =====")[1])
        self.assertIn("nut=nut-e2e", text.split("===== vx-profiler.log =====")[1])


if __name__ == "__main__":
    isolate_network()
    unittest.main()
