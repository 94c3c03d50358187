"""The startup page's diagnostics button in the real shell: with no center reachable, a click
writes the package to the downloads folder and the note line ends with its path."""
import glob
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import VERSION, Desktop, ShellHome, ShellProcess, isolate_network, run, wait_for  # noqa: E402

BUTTON_GREEN = "#1ABE17"

# Reads the clipboard of the test's display, as a user's paste would.
READ_CLIPBOARD = """
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk
text = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()
print(text or "", end="")
"""


class DiagnosticsButton(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.home = ShellHome(self.desktop)
        self.downloads = os.path.join(self.home.path, "Downloads")
        os.makedirs(self.downloads)

    def retry_button(self):
        # Only the waiting block's retry button paints a large area in the button green.
        win = self.desktop.visible_window()
        count, box = self.desktop.colour_box(BUTTON_GREEN, win) if win else (0, None)
        return box if count > 1500 and box[2] > 60 else None

    def page_lines(self, win):
        """The page's text as select-all and copy give it, line by line."""
        run(["xdotool", "windowactivate", "--sync", str(win["id"])], env=self.desktop.env)
        run(["xdotool", "key", "--clearmodifiers", "ctrl+a", "ctrl+c"], env=self.desktop.env)
        text = run([sys.executable, "-c", READ_CLIPBOARD], env=self.desktop.env).stdout
        return [line.strip() for line in text.splitlines() if line.strip()]

    def test_click_saves_the_package_and_shows_its_path(self):
        shell = ShellProcess(self.desktop, self.home)
        self.addCleanup(shell.stop)
        # Nothing listens on the test's loopback: the page waits, showing both buttons.
        x, y, w, h = wait_for(self.retry_button, 60, what="the waiting block")
        win = self.desktop.visible_window()

        def export_and_read_note():
            # The diagnostics button sits right after the retry button, on the same line. The
            # page's next pass puts the last-try time back in the note line after a few seconds,
            # so a note missed in that time is looked for again after another click.
            run(["xdotool", "mousemove", str(x + w + 30), str(y + h // 2), "click", "1"], env=self.desktop.env)
            end = time.monotonic() + 3
            while time.monotonic() < end:
                saved = glob.glob(os.path.join(self.downloads, "morvessin-chan-doan-*.txt"))
                for line in self.page_lines(win):
                    for path in saved:
                        if line.endswith(path):
                            return line, path
            return None

        note, path = wait_for(export_and_read_note, 60, what="the saved path in the note line")
        self.assertNotEqual(note, path)  # the page's "saved" text comes first
        self.assertEqual(os.path.dirname(path), self.downloads)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.assertTrue(text.startswith(
            "Morvessin - goi chan doan\nvo: %s\nhe: linux x86_64\n\nthu muc: %s\nmay chay tra loi: None\n"
            'cau hinh: {"nut":"","token":"",' % (VERSION, self.home.data)), text[:300])
        self.assertIsNone(shell.proc.poll())


if __name__ == "__main__":
    isolate_network()
    unittest.main()
