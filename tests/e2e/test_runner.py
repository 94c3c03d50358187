"""The real shell with the stand-in runner from its bundle: launch, environment, watchdog."""
import json
import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import VERSION, Desktop, ShellHome, ShellProcess, isolate_network, wait_for  # noqa: E402
from processes import descendants  # noqa: E402


def wait_until_settled(pid, quiet=2.0, timeout=60):
    """Waits until the processes below pid have stayed the same for `quiet` seconds."""
    import time
    end = time.monotonic() + timeout
    seen, since = None, time.monotonic()
    while time.monotonic() < end:
        now = sorted(descendants(pid))
        if now != seen:
            seen, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return
        time.sleep(0.1)
    raise AssertionError("the shell's processes never settled: %r" % seen)


def process_gone(pid):
    """True once pid has ended (a zombie waiting for its new parent counts as ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


class Runner(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.home = ShellHome(self.desktop)
        self.home.write_settings({"nut": "nut-e2e", "token": "token-e2e", "giu_thuc": True})

    def start(self):
        shell = ShellProcess(self.desktop, self.home)
        self.addCleanup(shell.stop)
        return shell

    def test_start_launches_the_bundled_runner_and_the_watchdog_polls_it(self):
        # The runner reports a running script: the first poll, 30 s after start, switches
        # keep-awake on. Here the Linux keep-awake child finds no system bus and exits at once,
        # which the shell must survive.
        with open(os.path.join(self.home.data, "may-chay-thu.json"), "w") as f:
            json.dump({"mo": 2, "chay": 1}, f)
        shell = self.start()
        line = wait_for(lambda: next((l for l in self.home.log_lines() if l.startswith("bat may chay pid ")), None),
                        60, what="the runner launch")
        pid = line.split()[-1]
        self.assertTrue(pid.isdigit(), line)
        wait_for(lambda: "nghe cong" in self.home.runner_log(), 30, what="the runner to listen")
        self.assertIn("bat dau pid=%s nut=nut-e2e trung_tam=https://app.morvessin.localhost ban=%s theo_cha=1" % (pid, VERSION),
                      self.home.runner_log())
        with open(os.path.join(self.home.data, "config.json")) as f:
            self.assertIsInstance(json.load(f)["cong"], int)

        wait_for(lambda: "giu may thuc (dang chay kich ban)" in self.home.log_lines(), 60, what="the first poll")
        self.assertIn("GET /vo/song 200", self.home.runner_log())
        self.assertNotIn("khoa vo sai", self.home.runner_log())
        self.assertIsNone(shell.proc.poll())
        self.assertEqual([l for l in self.home.log_lines() if l.startswith("bat may chay")], [line])

    def runner_pid(self):
        line = wait_for(lambda: next((l for l in self.home.log_lines() if l.startswith("bat may chay pid ")), None),
                        60, what="the runner launch")
        wait_for(lambda: "nghe cong" in self.home.runner_log(), 30, what="the runner to listen")
        return int(line.split()[-1])

    def test_terminal_signals_reach_the_shell_and_not_the_runner(self):
        # Ctrl+C and a hang-up go to the terminal's foreground process group: the shell's. The
        # runner, in a group of its own, is still there when the shell's close flow asks it: with
        # open profiles the page is asked (here nobody answers, so the shell quits after its
        # wait), and the runner is then stopped through its port.
        for sig in (signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                self.home = ShellHome(self.desktop)
                self.home.write_settings({"nut": "nut-e2e", "token": "token-e2e"})
                with open(os.path.join(self.home.data, "may-chay-thu.json"), "w") as f:
                    json.dump({"mo": 2}, f)
                shell = self.start()
                pid = self.runner_pid()
                self.assertEqual(os.getpgid(pid), pid)
                self.assertNotEqual(os.getpgid(pid), os.getpgid(shell.proc.pid))
                wait_until_settled(shell.proc.pid)
                # WebKit's helpers share the shell's group and get the signal too: they must
                # outlive it, for the page has to be there to answer the close question.
                helpers = {p: c for p, c in descendants(shell.proc.pid).items() if os.getpgid(p) != pid}
                self.assertTrue(any(c.startswith("WebKit") for c in helpers.values()), helpers)

                os.killpg(shell.proc.pid, sig)
                time.sleep(1)
                self.assertEqual([p for p in helpers if process_gone(p)], [])
                self.assertEqual(shell.wait(60), 0)
                self.assertIn("giao dien khong tra loi hoi dong - dong em", self.home.log_lines())
                self.assertIn("POST /vo/tat 200", self.home.runner_log())

    def test_a_terminal_signal_while_webkit_starts_its_helpers_runs_the_close_flow(self):
        # A helper killed before it reports to WebKit would make WebKit end the shell at once.
        shell = self.start()
        wait_for(lambda: any(c == "bwrap" or c.startswith("WebKit") for c in descendants(shell.proc.pid).values()),
                 60, interval=0.005, what="WebKit's first helper")
        os.killpg(shell.proc.pid, signal.SIGINT)
        self.assertEqual(shell.wait(60), 0)
        self.assertTrue(any(l.startswith("bam dong: khong con ho so mo") for l in self.home.log_lines()),
                        self.home.log_lines())

    def test_runner_ends_by_itself_when_the_shell_is_gone(self):
        # Out of the shell's group, the runner still follows the shell that started it.
        shell = self.start()
        pid = self.runner_pid()
        shell.proc.kill()
        shell.wait(30)
        wait_for(lambda: "vo da thoat - dung" in self.home.runner_log(), 30, what="the runner to notice")
        wait_for(lambda: process_gone(pid), 30, what="the runner to end")


if __name__ == "__main__":
    isolate_network()
    unittest.main()
