"""Nothing outlives the shell: many starts and quits, restarts through khoi_dong_lai, and a shell
killed outright leave no runner, keep-awake child or WebKit process, and no instance name held.

VO_CYCLES and VO_RESTARTS set how many start-quit cycles and restarts run. The suite's default
keeps the file near 6 minutes on a loaded 2-core machine; VO_CYCLES=100 is the full count, about
3.7 s a cycle there."""
import json
import os
import select
import signal
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from center import Center, html  # noqa: E402
from harness import Desktop, ShellHome, ShellProcess, isolate_network, run, wait_for  # noqa: E402
from processes import alive, session_members, wait_gone  # noqa: E402

DEFAULT_CYCLES = 60
DEFAULT_RESTARTS = 20
CYCLES = int(os.environ.get("VO_CYCLES", DEFAULT_CYCLES))
RESTARTS = int(os.environ.get("VO_RESTARTS", DEFAULT_RESTARTS))
APP_ID = "io.morvessin.app"
HOST = "app.morvessin.localhost"
NO_UPDATE = {"VX_THU_KHONG_CAP_NHAT": ""}

# Each load waits for this instance's runner to answer, then restarts the shell; the load after
# the last restart only says so.
RESTART_PAGE = r"""<!doctype html><meta charset="utf-8"><title>lai</title>
<script src="/chung.js"></script>
<script>
(async () => {
  for (let i = 0; i < 600; i++) {
    const r = await thu('may_chay_song');
    if (r.ket === true) break;
    await new Promise((done) => setTimeout(done, 100));
  }
  await thu('khoi_dong_lai');
})();
</script>
"""
DONE_PAGE = r"""<!doctype html><meta charset="utf-8"><title>xong</title>
<script src="/chung.js"></script><script>bao('xong', {});</script>
"""


class NoLeftovers(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.home = ShellHome(self.desktop)
        self.home.write_settings({"nut": "nut-e2e", "token": "token-e2e"})

    def start(self, env=None):
        shell = ShellProcess(self.desktop, self.home, env=dict(NO_UPDATE, **(env or {})))
        self.addCleanup(shell.stop)
        return shell

    def runner_pids(self):
        return [int(l.split()[4]) for l in self.home.log_lines() if l.startswith("bat may chay pid ")]

    def runner_answers(self):
        try:
            with open(os.path.join(self.home.data, "config.json")) as f:
                port = json.load(f)["cong"]
            socket.create_connection(("127.0.0.1", port), 1).close()
            return True
        except (OSError, ValueError, KeyError):
            return False

    def name_owned(self):
        out = run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                   "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", APP_ID],
                  env=self.desktop.env).stdout
        return "true" in out

    def assert_nothing_left(self, sid, pids):
        """Every pid seen and the whole session are gone, and nobody holds the instance name."""
        self.assertTrue(wait_gone(pids, 15), {p: alive(p) for p in pids})
        self.assertEqual(session_members(sid), {})
        self.assertFalse(self.name_owned())

    def test_start_runner_quit_cycles(self):
        started = time.monotonic()
        for i in range(CYCLES):
            shell = self.start()
            wait_for(lambda: len(self.runner_pids()) == i + 1, 60, 0.05, what="runner %d" % (i + 1))
            wait_for(self.runner_answers, 30, 0.05, what="runner %d to answer" % (i + 1))
            seen = list(session_members(shell.proc.pid))
            self.assertIn(self.runner_pids()[-1], seen)
            # A polite quit: the runner has no open profile, so the shell stops it and ends.
            os.kill(shell.proc.pid, signal.SIGTERM)
            self.assertEqual(shell.wait(30), 0)
            self.assert_nothing_left(shell.proc.pid, seen)
        sys.stderr.write("%d start-quit cycles in %.0f s\n" % (CYCLES, time.monotonic() - started))

    def test_restarts_leave_one_instance_then_none(self):
        center = Center()
        self.addCleanup(center.close)
        center.route(HOST, "/", lambda n: html(RESTART_PAGE if n <= RESTARTS else DONE_PAGE))
        self.home.write_settings({"nut": "nut-e2e", "token": "token-e2e", "trung_tam": "https://" + HOST})
        started = time.monotonic()
        first = self.start()
        sid = first.proc.pid
        # A restart's new instance is started by the old one and stays in the first one's session.
        center.wait_report("xong", 60 + RESTARTS * 30)
        instances = [p for p, comm in session_members(sid).items() if comm == "morvessin"]
        self.assertEqual(len(instances), 1)
        self.assertEqual(len([l for l in self.home.log_lines() if l.startswith("mo vo ")]), RESTARTS + 1)
        wait_for(lambda: len(self.runner_pids()) == RESTARTS + 1, 60, what="the last instance's runner")
        for pid in self.runner_pids()[:-1]:
            self.assertFalse(alive(pid), "runner %d of an earlier instance" % pid)
        seen = list(session_members(sid))
        os.kill(instances[0], signal.SIGTERM)
        self.assert_nothing_left(sid, seen + self.runner_pids())
        sys.stderr.write("%d restarts in %.0f s\n" % (RESTARTS, time.monotonic() - started))

    def start_system_bus(self):
        """A private bus standing in for the system bus, with logind's Inhibit on it; returns its
        address and the file the fake logind logs each inhibition to."""
        bus = self.desktop._spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                  stdout=subprocess.PIPE, text=True)
        address = bus.stdout.readline().strip()
        bus.stdout.close()
        log = os.path.join(self.desktop.tmp, "logind.jsonl")
        logind = self.desktop._spawn([sys.executable, os.path.join(os.path.dirname(__file__), "desktop_services.py"),
                                      "logind", log], env=dict(self.desktop.env, DBUS_SESSION_BUS_ADDRESS=address),
                                     stdout=subprocess.PIPE, text=True)
        ready, _, _ = select.select([logind.stdout], [], [], 15)
        self.assertTrue(ready and logind.stdout.readline().strip() == "ready", "the fake logind did not start")
        return address, log

    def test_killed_shell_leaves_a_runner_and_keep_awake_child_that_end_by_themselves(self):
        address, logind_log = self.start_system_bus()
        self.home.write_settings({"nut": "nut-e2e", "token": "token-e2e", "giu_thuc": True})
        with open(os.path.join(self.home.data, "may-chay-thu.json"), "w") as f:
            json.dump({"chay": 1}, f)
        shell = self.start({"DBUS_SYSTEM_BUS_ADDRESS": address})
        wait_for(lambda: self.runner_pids(), 60, what="the runner")
        runner = self.runner_pids()[0]
        # The watchdog's first poll, 30 s after start, sees a running script: keep-awake on.
        wait_for(lambda: "giu may thuc (dang chay kich ban)" in self.home.log_lines(), 90, what="keep-awake")
        keep_awake = wait_for(lambda: [p for p, comm in session_members(shell.proc.pid).items()
                                       if comm == "systemd-inhibit"], 20, what="the keep-awake child")
        wait_for(lambda: os.path.exists(logind_log) and os.path.getsize(logind_log) > 0, 20, what="the inhibition")
        seen = list(session_members(shell.proc.pid))
        shell.proc.kill()
        shell.proc.wait(10)
        # Both watch the shell's pid (the runner checks every second, the keep-awake child's
        # waiter too); WebKit's processes go with their parent's connection.
        self.assertTrue(wait_gone([runner], 20), "the runner outlived the killed shell")
        self.assertTrue(wait_gone(keep_awake, 20), "the keep-awake child outlived the killed shell")
        self.assertIn("vo da thoat - dung", self.home.runner_log())
        self.assert_nothing_left(shell.proc.pid, seen)


if __name__ == "__main__":
    isolate_network()
    unittest.main()
