"""The product's URL scheme: the desktop entry and default handler a start leaves, and launches
that carry a morvessin: address."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import SHELL, VERSION, DemoCenter, Desktop, ShellHome, ShellProcess, isolate_network, run, wait_for  # noqa: E402

DESKTOP_ID = "io.morvessin.app.desktop"
MIME = "x-scheme-handler/morvessin"


class DeepLink(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.home = ShellHome(self.desktop)
        self.apps = os.path.join(self.home.path, ".local/share/applications")
        self.entry = os.path.join(self.apps, DESKTOP_ID)

    def start(self, *args):
        shell = ShellProcess(self.desktop, self.home, args)
        self.addCleanup(shell.stop)
        return shell

    def default_handler(self):
        env = dict(self.desktop.env, HOME=self.home.path)
        return run(["xdg-mime", "query", "default", MIME], env=env).stdout.strip()

    def entry_lines(self):
        try:
            with open(self.entry, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_for_our_entry(self):
        exec_line = "Exec=%s %%u" % os.path.realpath(SHELL)
        wait_for(lambda: exec_line in self.entry_lines(), 30, what="the desktop entry")
        self.assertIn("MimeType=%s;" % MIME, self.entry_lines())

    def test_a_start_registers_the_scheme_and_launches_with_an_address_are_ordinary(self):
        # A first launch with an address is an ordinary start: the address is not a login start.
        first = self.start("morvessin://open")
        win = wait_for(self.desktop.visible_window, 60, what="the main window")
        self.wait_for_our_entry()
        wait_for(lambda: self.default_handler() == DESKTOP_ID, 30, what="the scheme's default handler")
        self.assertNotIn("mo cung may", self.home.log_lines())

        # A second launch with an address only brings the running window back.
        run(["xdotool", "windowminimize", str(win["id"])], env=self.desktop.env)
        wait_for(lambda: self.desktop.visible_window() is None, 10, what="the window to minimize")
        second = self.start("morvessin://mo")
        self.assertEqual(second.wait(30), 0)
        wait_for(self.desktop.visible_window, 20, what="the window to come back")
        self.assertIsNone(first.proc.poll())
        self.assertEqual(self.home.log_lines().count("mo vo %s (linux x86_64)" % VERSION), 1)

    def test_the_desktop_hears_of_the_scheme_only_once_the_center_page_is_up(self):
        # The desktop tools are many short processes: they must not compete with WebKit's start,
        # so nothing of the registration happens before the startup page has found the center.
        center = DemoCenter(self.desktop)
        self.start()
        wait_for(lambda: center.page_reports("mo"), 60, what="the center page")
        self.wait_for_our_entry()
        wait_for(lambda: self.default_handler() == DESKTOP_ID, 30, what="the scheme's default handler")
        probe = center.requests("/ip")[0]["t"]
        self.assertGreater(os.stat(self.entry).st_mtime, probe, "the entry was written before the first probe")

    def test_another_handler_and_a_stale_entry_are_replaced(self):
        os.makedirs(self.apps)
        with open(os.path.join(self.apps, "other.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %%u\nMimeType=%s;\n" % MIME)
        with open(self.entry, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Morvessin\nExec=/old/morvessin %%u\nMimeType=%s;\n" % MIME)
        os.makedirs(os.path.join(self.home.path, ".config"))
        with open(os.path.join(self.home.path, ".config/mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n%s=other.desktop\ntext/plain=other.desktop\n" % MIME)
        self.assertEqual(self.default_handler(), "other.desktop")

        self.start()
        wait_for(self.desktop.visible_window, 60, what="the main window")
        self.wait_for_our_entry()
        wait_for(lambda: self.default_handler() == DESKTOP_ID, 30, what="the scheme's default handler")
        # Only the scheme's line changed.
        with open(os.path.join(self.home.path, ".config/mimeapps.list")) as f:
            self.assertIn("text/plain=other.desktop", f.read().splitlines())


if __name__ == "__main__":
    isolate_network()
    unittest.main()
