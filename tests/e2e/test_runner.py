"""The real shell with the stand-in runner from its bundle: launch, environment, watchdog."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import VERSION, Desktop, ShellHome, ShellProcess, isolate_network, wait_for  # noqa: E402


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


if __name__ == "__main__":
    isolate_network()
    unittest.main()
