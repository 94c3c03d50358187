"""WebKit's sandbox where bubblewrap works, and pages without it where bubblewrap cannot make its
namespaces (Ubuntu's AppArmor, some containers, firejail): the center shows either way."""
import os
import stat
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import DemoCenter, Desktop, ShellHome, ShellProcess, isolate_network, wait_for  # noqa: E402
from processes import descendants  # noqa: E402

BWRAP = "/usr/bin/bwrap"
APPARMOR_ERROR = "bwrap: loopback: Failed RTM_NEWADDR: Operation not permitted"
SANDBOX_OFF = "trang web chay khong co sandbox: bubblewrap khong tao duoc namespace (%s)" % APPARMOR_ERROR


def proc_names(pids):
    names = []
    for pid in pids:
        try:
            with open("/proc/%d/comm" % pid) as f:
                names.append(f.read().strip())
        except OSError:
            pass
    return names


class WebSandbox(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.home = ShellHome(self.desktop)

    def start(self):
        shell = ShellProcess(self.desktop, self.home)
        self.addCleanup(shell.stop)
        return shell

    def sandbox_lines(self):
        return [line for line in self.home.log_lines() if "sandbox" in line]

    def test_pages_run_in_bubblewrap_where_it_works(self):
        center = DemoCenter(self.desktop)
        shell = self.start()
        wait_for(lambda: center.page_reports("mo"), 60, what="the center page in the window")
        self.assertIn("bwrap", proc_names(shell.group_members(field=3)))
        self.assertEqual(self.sandbox_lines(), [])

    def test_website_data_and_caches_are_this_users_alone(self):
        # Folders an earlier version made with the default mode are closed as well.
        data = os.path.join(self.home.path, ".local/share/webkitgtk/io.morvessin.app")
        cache = os.path.join(self.home.path, ".cache/io.morvessin.app")
        # And the files in them: the cookies and cache records of an earlier version.
        left = [os.path.join(data, "cookies.sqlite"), os.path.join(cache, "WebKitCache", "cu")]
        for d in (data, cache):
            os.makedirs(d, exist_ok=True)
            os.chmod(d, 0o755)
        os.makedirs(os.path.dirname(left[1]), exist_ok=True)
        for f in left:
            open(f, "ab").close()
            os.chmod(f, 0o644)
        center = DemoCenter(self.desktop)
        shell = self.start()
        wait_for(lambda: center.page_reports("mo"), 60, what="the center page in the window")
        own_cache = os.path.join(cache, "trang-web")
        for d in (data, cache, own_cache):
            self.assertEqual(stat.S_IMODE(os.stat(d).st_mode), 0o700, d)
        # WebKit's network process writes the website data with a mask that keeps it private, and
        # every file there, old or new, is this user's alone.
        network = [p for p, c in descendants(shell.proc.pid).items() if c.startswith("WebKitNetwork")]
        self.assertTrue(network)
        with open("/proc/%d/status" % network[0]) as f:
            self.assertIn("Umask:\t0077\n", f.read())
        wait_for(lambda: os.path.getsize(left[0]) > 0, 30, what="the cookie store written")
        files = [os.path.join(root, n) for d in (data, cache) for root, _, names in os.walk(d) for n in names]
        self.assertIn(left[1], files)
        for f in files:
            if not os.path.islink(f):
                self.assertEqual(stat.S_IMODE(os.lstat(f).st_mode) & 0o077, 0, f)
        # The pages' sandbox holds the shell's own cache folder, never the user's whole one.
        web = [p for p, c in descendants(shell.proc.pid).items() if c.startswith("WebKitWebProc")]
        self.assertTrue(web)
        with open("/proc/%d/mountinfo" % web[0]) as f:
            mounts = {line.split()[4] for line in f}
        self.assertIn(own_cache, mounts)
        self.assertNotIn(os.path.join(self.home.path, ".cache"), mounts)

    def test_the_center_shows_where_bubblewrap_cannot_make_its_namespaces(self):
        # This file runs in a mount namespace of its own (isolate_network): the failing bwrap is
        # bound over the real one for this file's processes only.
        fake = os.path.join(self.desktop.tmp, "bwrap")
        with open(fake, "w") as f:
            f.write("#!/bin/sh\necho '%s' >&2\nexit 1\n" % APPARMOR_ERROR)
        os.chmod(fake, 0o755)
        subprocess.run(["mount", "--bind", fake, BWRAP], check=True, timeout=20)
        self.addCleanup(subprocess.run, ["umount", BWRAP], timeout=20)

        center = DemoCenter(self.desktop)
        shell = self.start()
        opened = wait_for(lambda: center.page_reports("mo"), 60, what="the center page in the window")
        self.assertEqual(opened[0]["cau"], True)
        wait_for(self.desktop.visible_window, 20, what="the main window")
        lines = self.sandbox_lines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith(SANDBOX_OFF), lines[0])
        self.assertIn("kernel.apparmor_restrict_unprivileged_userns", lines[0])
        self.assertIsNone(shell.proc.poll())


if __name__ == "__main__":
    isolate_network()
    unittest.main()
