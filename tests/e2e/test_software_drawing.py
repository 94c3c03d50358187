"""Web views on a machine without a GPU: WebKit's accelerated compositing would run on Mesa's
software renderer there, holding a GL context, its buffers and its threads in the web process for
nothing. The web process's thread names show which drawing it chose. The switch the shell sets
for that is its own: the runner it starts gets the user's environment."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import DemoCenter, Desktop, ShellHome, ShellProcess, isolate_network, wait_for  # noqa: E402
from processes import web_processes  # noqa: E402

# Threads of accelerated drawing: Mesa's software rasteriser, WebKit's threaded compositor
# (its name is cut to 15 characters) and Skia's GPU worker.
ACCELERATED_DRAWING = ("llvmpipe", "Compositor", "SkiaGPU")


def has_gpu():
    try:
        return any(name.startswith("renderD") for name in os.listdir("/dev/dri"))
    except FileNotFoundError:
        return False


class SoftwareDrawing(unittest.TestCase):
    @unittest.skipIf(has_gpu(), "this machine has a GPU: WebKit keeps its default")
    def test_the_center_page_is_drawn_without_accelerated_compositing(self):
        desktop = Desktop()
        self.addCleanup(desktop.close)
        center = DemoCenter(desktop)
        # The end-to-end tests switch compositing off for every run; here it is left to the shell.
        home = ShellHome(desktop)
        # A registered machine, so that the runner starts and its environment can be read.
        home.write_settings({"nut": "nut-e2e", "token": "token-e2e"})
        shell = ShellProcess(desktop, home, env={"WEBKIT_DISABLE_COMPOSITING_MODE": None,
                                                 "WEBKIT_DISABLE_DMABUF_RENDERER": None})
        self.addCleanup(shell.stop)
        wait_for(lambda: center.page_reports("mo"), 60, what="the center page")
        pids = wait_for(lambda: web_processes(shell.proc.pid), 20, what="the web process")
        for pid in pids:
            names = set()
            for task in os.listdir("/proc/%d/task" % pid):
                try:
                    with open("/proc/%d/task/%s/comm" % (pid, task)) as f:
                        names.add(f.read().strip())
                except OSError:
                    pass  # a thread that ended meanwhile
            drawing = sorted(n for n in names if any(marker in n for marker in ACCELERATED_DRAWING))
            self.assertEqual(drawing, [], "accelerated drawing in web process %d" % pid)
        self.assertIn("cach ve trang: khong tang toc (khong co gpu)", home.log_lines())
        line = wait_for(lambda: next((l for l in home.log_lines() if l.startswith("bat may chay pid ")), None),
                        60, what="the runner launch")
        with open("/proc/%s/environ" % line.split()[-1], "rb") as f:
            runner_env = f.read().split(b"\0")
        self.assertFalse([v for v in runner_env if v.startswith(b"WEBKIT_")], runner_env)


if __name__ == "__main__":
    isolate_network()
    unittest.main()
