"""Keep-awake through the desktop portal: the real shell with the stand-in runner from its bundle
and a portal stand-in on the test's session bus that records Inhibit and Close."""
import json
import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop_services import read_log  # noqa: E402
from harness import Desktop, ShellHome, ShellProcess, isolate_network, wait_for  # noqa: E402

ON = "giu may thuc (dang chay kich ban)"
OFF = "nha giu may thuc"


class KeepAwakePortal(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.home = ShellHome(self.desktop)
        self.home.write_settings({"nut": "nut-e2e", "token": "token-e2e", "giu_thuc": True})

    def scripts_running(self, n):
        with open(os.path.join(self.home.data, "may-chay-thu.json"), "w") as f:
            json.dump({"chay": n}, f)

    def log_count(self, line):
        return self.home.log_lines().count(line)

    def test_a_suspend_lock_is_held_while_scripts_run_and_closed_when_they_stop_and_at_quit(self):
        portal = self.desktop.start_inhibit_portal()
        self.scripts_running(1)
        shell = ShellProcess(self.desktop, self.home, env={"VX_THU_KHONG_CAP_NHAT": ""})
        self.addCleanup(shell.stop)
        # The watchdog's first poll, 30 s after start, sees a running script.
        wait_for(lambda: self.log_count(ON) == 1, 120, what="keep-awake on")
        calls = wait_for(lambda: read_log(portal) or None, 20, what="the portal's Inhibit")
        self.assertEqual(len(calls), 1, calls)
        first = calls[0]
        self.assertEqual((first["call"], first["window"], first["flags"], first["options"]),
                         ("Inhibit", "", 4, {"reason": ON}))

        # The scripts end: the next poll lets go, and the portal's request is closed.
        self.scripts_running(0)
        wait_for(lambda: self.log_count(OFF) == 1, 60, what="keep-awake off")
        wait_for(lambda: len(read_log(portal)) == 2, 20, what="the Close")
        self.assertEqual(read_log(portal)[1], {"call": "Close", "handle": first["handle"]})

        # On again, then the shell quits: its lock is closed, not left to the portal to find.
        self.scripts_running(1)
        wait_for(lambda: self.log_count(ON) == 2, 60, what="keep-awake on again")
        wait_for(lambda: len(read_log(portal)) == 3, 20, what="the second Inhibit")
        second = read_log(portal)[2]
        self.assertEqual((second["call"], second["flags"]), ("Inhibit", 4))
        os.killpg(shell.proc.pid, signal.SIGTERM)
        self.assertEqual(shell.wait(60), 0)
        wait_for(lambda: len(read_log(portal)) >= 4, 20, what="the portal to hear of the end")
        self.assertEqual(read_log(portal)[3:], [{"call": "Close", "handle": second["handle"]}])
        self.assertEqual(self.log_count(OFF), 1)


if __name__ == "__main__":
    isolate_network()
    unittest.main()
