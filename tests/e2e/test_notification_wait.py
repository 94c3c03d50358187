"""A notification service that never answers holds nothing but its own answer: the window goes
on answering the page's other calls, and the notification's reply still says what the service
said (here: nothing, so not sent)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop_services as services  # noqa: E402
from center import CenterCase  # noqa: E402
from harness import isolate_network, wait_for  # noqa: E402

HOST = "app.morvessin.localhost"
# The bus waits 25 s for a service's answer; a reply within 10 s shows no call waited for it.
BUS_TIMEOUT_MS = 25000
PAGE = r"""<!doctype html><meta charset="utf-8"><title>thong bao</title>
<script src="/chung.js"></script>
<script>
(async () => {
  const t0 = performance.now();
  const sent = thu('vo_viec', {viec: 'thong_bao', tham: {tieu_de: 'Treo'}})
      .then((r) => ({r, ms: performance.now() - t0}));
  const other = await thu('nang_luc_vo');
  await bao('khac', {r: other, ms: performance.now() - t0});
  await bao('gui', await sent);
})();
</script>
"""


class NotificationWait(CenterCase, unittest.TestCase):
    def test_hung_service_does_not_hold_the_other_calls(self):
        log = self.desktop._start_service("notifications-silent")
        self.center.page(HOST, "/", PAGE)
        shell = self.start_on(HOST)

        other = self.center.wait_report("khac", 90)
        self.assertIn("ket", other["r"])
        self.assertLess(other["ms"], BUS_TIMEOUT_MS / 2.5)
        # The shell did turn to the service (the library may ask about the server first).
        wait_for(lambda: services.read_log(log), 30, what="a call to the service")

        # The service never answers: once the bus gives up, the job says it was not sent.
        sent = self.center.wait_report("gui", 120)
        self.assertEqual(sent["r"], {"ket": {"da_gui": False}})
        self.assertGreater(sent["ms"], other["ms"])
        self.assertIsNone(shell.proc.poll())


if __name__ == "__main__":
    isolate_network()
    unittest.main()
