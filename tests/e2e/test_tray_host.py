"""The tray switched on where no tray host shows its icon (stock GNOME), and a host that comes
and goes (a panel that starts late, restarts or crashes). Hidden, the window could only come
back through the icon, so without a host a close minimises it; a host that goes away while the
window is hidden gives the window back. The watcher and the host are separate processes on the
session bus, as in a desktop where the panel hosts the icons."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop_services as services  # noqa: E402
from center import CenterCase  # noqa: E402
from harness import isolate_network, stop_process, wait_for  # noqa: E402

HOST = "khay.morvessin.localhost"
PAGE = """<!doctype html><meta charset="utf-8"><title>khay</title>
<script src="/chung.js"></script><script>bao('san-sang', {});</script>
"""
NO_HOST = "khong co khay he thong: bam dong se thu nho cua so"
HOST_BACK = "co khay he thong: bam dong se an cua so vao khay"


class TrayHost(CenterCase, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.center.page(HOST, "/", PAGE)

    def wait_state(self, state, what):
        wait_for(lambda: self.desktop.main_window_state() == state, 20, what=what)

    def close_window(self):
        self.assertEqual(self.desktop.wmctrl("-c", "Morvessin").returncode, 0)

    def tray_item(self):
        bus = services.bus_for(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        items = wait_for(lambda: services.registered_items(bus), 30, what="the tray item")
        self.assertEqual(len(items), 1, items)
        return services.TrayItem(bus, items[0])

    def test_without_a_host_close_minimises_and_a_host_that_leaves_gives_the_hidden_window_back(self):
        _, watcher = self.desktop.start_tray_watcher()
        shell = self.start_on(HOST, {"khay": True})
        self.center.wait_report("san-sang")
        self.wait_state("Normal", "the window")
        self.assertIn(NO_HOST, self.home.log_lines())

        # No host: the close puts the window in the taskbar, where the user finds it again.
        self.close_window()
        self.wait_state("Iconic", "the window to be minimised")

        # A host comes: the icon is shown, and the next close hides the window in the tray.
        host = self.desktop.start_tray_panel_host()
        wait_for(lambda: HOST_BACK in self.home.log_lines(), 20, what="the host to be seen")
        item = self.tray_item()
        item.click("Mở Morvessin")
        self.wait_state("Normal", "the window back from the tray menu")
        self.close_window()
        self.wait_state("Withdrawn", "the window to hide")

        # The host crashes while the window is hidden: the window comes back on its own.
        stop_process(host, grace=0)
        wait_for(lambda: self.home.log_lines().count(NO_HOST) == 2, 20, what="the host's end to be seen")
        self.wait_state("Normal", "the hidden window to come back")

        # The same when the whole panel, watcher and host, goes away while the window is hidden.
        self.desktop.start_tray_panel_host()
        wait_for(lambda: self.home.log_lines().count(HOST_BACK) == 2, 20, what="the new host")
        self.close_window()
        self.wait_state("Withdrawn", "the window to hide again")
        stop_process(watcher, grace=0)
        wait_for(lambda: self.home.log_lines().count(NO_HOST) == 3, 20, what="the watcher's end to be seen")
        self.wait_state("Normal", "the hidden window to come back again")
        self.assertIsNone(shell.proc.poll())
        # One line per change, no more.
        self.assertEqual([l for l in self.home.log_lines() if "khay he thong" in l],
                         [NO_HOST, HOST_BACK, NO_HOST, HOST_BACK, NO_HOST])

    def test_with_xfce4_panel_close_hides_and_a_panel_that_ends_gives_the_window_back(self):
        panel = self.desktop.start_xfce4_panel()
        shell = self.start_on(HOST, {"khay": True})
        self.center.wait_report("san-sang")
        self.wait_state("Normal", "the window")
        self.tray_item()
        self.assertIn(HOST_BACK, self.home.log_lines())
        self.close_window()
        self.wait_state("Withdrawn", "the window to hide in the panel's tray")

        # The panel ends (a crash, a restart): the window comes back on its own.
        stop_process(panel, grace=0)
        wait_for(lambda: NO_HOST in self.home.log_lines(), 20, what="the panel's end to be seen")
        self.wait_state("Normal", "the hidden window to come back")

        # The panel is back: the icon is in it again, and a close hides the window again.
        self.desktop.start_xfce4_panel()
        wait_for(lambda: self.home.log_lines().count(HOST_BACK) == 2, 20, what="the panel's return to be seen")
        self.tray_item()
        self.close_window()
        self.wait_state("Withdrawn", "the window to hide in the new panel's tray")
        self.assertIsNone(shell.proc.poll())


if __name__ == "__main__":
    isolate_network()
    unittest.main()
