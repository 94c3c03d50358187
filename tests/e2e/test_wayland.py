"""The real shell as a native Wayland client under weston's headless compositor, with no X
display: the demo center and a command, the tray and the job that bring a hidden window back, a
second launch, quitting with the runner stopped, placement, and the update window.

The compositor has no input seat. What needs input goes through the application's exported
actions, the tray menu over D-Bus, a second launch or the page. The page reports what it sees
of its window (document.visibilityState and its inner size); the update window, which shows a
compiled-in page, is seen in the shell's own Wayland protocol trace (WAYLAND_DEBUG).
"""
import json
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop_services as services  # noqa: E402
from center import CenterCase, Response  # noqa: E402
from harness import (VERSION, DemoCenter, ShellHome, ShellProcess, WaylandDesktop, isolate_network,  # noqa: E402
                     wait_for)

HOST = "wl.morvessin.localhost"
APP = "app.morvessin.localhost"
WIDTH = 1920  # the compositor's output, as WaylandDesktop makes it by default

# Reports what the page sees of its window whenever that changes, and calls the commands the
# test asks for (GET /lenh), one at a time.
PAGE = r"""<!doctype html><meta charset="utf-8"><title>wl</title>
<script src="/chung.js"></script>
<script>
  const nhin = () => bao('nhin', {thay: document.visibilityState, rong: innerWidth, cao: innerHeight});
  document.addEventListener('visibilitychange', nhin);
  window.addEventListener('resize', nhin);
  let busy = false;
  setInterval(async () => {
    if (busy) return;
    busy = true;
    try {
      const c = await (await fetch('/lenh')).json();
      if (c.command) await bao('lenh', {command: c.command, r: await thu(c.command, c.args)});
    } catch (_) {
    } finally {
      busy = false;
    }
  }, 100);
  nhin();
</script>
"""

TOPLEVEL_NEW = re.compile(r"get_toplevel\(new id xdg_toplevel@(\d+)\)")
TOPLEVEL_FIXED = re.compile(r"-> xdg_toplevel@(\d+)\.set_max_size\(([1-9]\d*), ([1-9]\d*)\)")
TOPLEVEL_GONE = re.compile(r"-> xdg_toplevel@(\d+)\.destroy\(\)")


def fixed_size_toplevels(trace):
    """The toplevels of a WAYLAND_DEBUG=client trace that were given a fixed size (a window that
    cannot be resized), in order, each as {"size": (w, h), "gone": destroyed since}."""
    current, seen = {}, []
    for line in trace.splitlines():
        m = TOPLEVEL_NEW.search(line)
        if m:
            current[m.group(1)] = None
            continue
        m = TOPLEVEL_FIXED.search(line)
        if m and m.group(1) in current and current[m.group(1)] is None:
            current[m.group(1)] = {"size": (int(m.group(2)), int(m.group(3))), "gone": False}
            seen.append(current[m.group(1)])
            continue
        m = TOPLEVEL_GONE.search(line)
        if m and m.group(1) in current:
            if current[m.group(1)]:
                current[m.group(1)]["gone"] = True
            del current[m.group(1)]
    return seen


def runner_pid(home):
    line = wait_for(lambda: next((l for l in home.log_lines() if l.startswith("bat may chay pid ")), None), 60,
                    what="the runner launch")
    return int(re.match(r"bat may chay pid ([0-9]+)", line).group(1))


def gone(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


class WaylandDemoCenter(unittest.TestCase):
    def test_reaches_the_demo_center_and_calls_a_command(self):
        desktop = WaylandDesktop()
        self.addCleanup(desktop.close)
        self.assertNotIn("DISPLAY", desktop.env)
        home = ShellHome(desktop)
        center = DemoCenter(desktop, kich_ban=[{"lenh": "nang_luc_vo"}])
        shell = ShellProcess(desktop, home)
        self.addCleanup(shell.stop)
        self.assertTrue(wait_for(lambda: center.page_reports("mo"), 90, what="the center page")[0]["cau"])
        reply = wait_for(lambda: [r for r in center.page_reports("lenh") if r["lenh"] == "nang_luc_vo"], 30,
                         what="the reply to nang_luc_vo")[0]
        self.assertTrue(reply["ok"], reply)
        self.assertEqual((reply["tra"]["ban"], reply["tra"]["he"]), (VERSION, "linux"))
        self.assertEqual(home.log_lines()[0], "mo vo %s (linux x86_64)" % VERSION)
        self.assertIsNone(shell.proc.poll())


class Wayland(CenterCase, unittest.TestCase):
    desktop_class = WaylandDesktop

    def setUp(self):
        super().setUp()
        self.center.page(HOST, "/", PAGE)
        self.commands = []
        self.center.route(HOST, "/lenh", lambda n: Response(
            200, json.dumps(self.commands.pop(0) if self.commands else {}), {"Content-Type": "application/json"}))

    # --- helpers ------------------------------------------------------------------------------
    def start(self, settings=None, open_profiles=0, env=None):
        os.makedirs(self.home.data, exist_ok=True)
        with open(os.path.join(self.home.data, "may-chay-thu.json"), "w") as f:
            json.dump({"mo": open_profiles}, f)
        s = {"nut": "", "token": "", "trung_tam": "https://" + HOST}
        s.update(settings or {})
        self.home.write_settings(s)
        shell = ShellProcess(self.desktop, self.home, env=dict(self.opener.env(), **(env or {})))
        self.addCleanup(shell.stop)
        return shell

    def reports(self, what):
        with self.center.cond:
            return [r["data"] for _, r in self.center.reports if r.get("what") == what]

    def seen(self):
        """What the page last reported of its window, or None before its first report."""
        views = self.reports("nhin")
        return views[-1] if views else None

    def wait_seen(self, state, timeout=30):
        return wait_for(lambda: (self.seen() or {}).get("thay") == state and self.seen(), timeout,
                        what="the page to be %s" % state)

    def call(self, command, args=None):
        """Has the page call a command; returns {"ket": reply} or {"loi": error text}."""
        before = len(self.reports("lenh"))
        self.commands.append({"command": command, "args": args})
        return wait_for(lambda: len(self.reports("lenh")) > before and self.reports("lenh")[before], 30,
                        what="the reply to %s" % command)["r"]

    def action(self, name):
        r = self.desktop.activate_action(name)
        self.assertEqual(r.returncode, 0, r.stderr)

    def tray_item(self):
        bus = services.bus_for(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        items = wait_for(lambda: services.registered_items(bus), 30, what="the tray item")
        self.assertEqual(len(items), 1, items)
        return services.TrayItem(bus, items[0])

    # --- bringing the window back -------------------------------------------------------------
    def test_the_tray_menu_and_the_job_bring_a_hidden_window_back(self):
        self.desktop.start_tray_host()
        notifications = self.desktop.start_notification_server()
        shell = self.start({"khay": True})
        self.wait_seen("visible", 90)
        item = self.tray_item()
        self.assertEqual([label for _, label in item.menu_items()], ["Mở Morvessin", "Thoát Morvessin"])

        # With the tray on, a close request only hides the window.
        self.action("close-window")
        self.wait_seen("hidden")
        wait_for(lambda: services.read_log(notifications), 20, what="the tray notice")
        item.click("Mở Morvessin")
        self.wait_seen("visible")

        self.action("close-window")
        self.wait_seen("hidden")
        self.assertEqual(self.call("vo_viec", {"viec": "hien_cua_so"}), {"ket": {"ok": True}})
        self.wait_seen("visible")
        self.assertIsNone(shell.proc.poll())

    def test_a_second_launch_brings_the_window_back(self):
        first = self.start()
        self.wait_seen("visible", 90)
        self.action("hide")
        self.wait_seen("hidden")
        second = ShellProcess(self.desktop, self.home, env=self.opener.env())
        self.addCleanup(second.stop)
        self.assertEqual(second.wait(60), 0)
        self.wait_seen("visible")
        self.assertIsNone(first.proc.poll())
        self.assertEqual(self.home.log_lines().count("mo vo %s (linux x86_64)" % VERSION), 1)

    # --- quitting -----------------------------------------------------------------------------
    def test_quit_from_the_tray_stops_the_runner(self):
        self.desktop.start_tray_host()
        shell = self.start({"nut": "nut-wl", "token": "token-wl", "khay": True})
        pid = runner_pid(self.home)
        wait_for(lambda: "nghe cong" in self.home.runner_log(), 60, what="the runner to listen")
        self.tray_item().click("Thoát Morvessin")
        self.assertEqual(shell.wait(60), 0)
        self.assertIn("POST /vo/tat 200", self.home.runner_log())
        wait_for(lambda: gone(pid), 30, what="the runner to end")

    # --- placement ----------------------------------------------------------------------------
    def test_a_stored_x11_position_survives_and_the_size_is_restored_when_it_fits(self):
        # The compositor's one output is WIDTH x 1080 at the origin.
        cases = [
            ("fits the output", {"x": 150, "y": 120, "rong": 1000, "cao": 700, "phong_to": False}, (1000, 700)),
            ("on a display that is not there", {"x": -1500, "y": 100, "rong": 1200, "cao": 800, "phong_to": False},
             (1280, 820)),
        ]
        for name, stored, size in cases:
            with self.subTest(name):
                with self.center.cond:
                    self.center.reports.clear()
                shell = self.start({"cua_so": stored})
                shown = self.wait_seen("visible", 90)
                self.assertEqual((shown["rong"], shown["cao"]), size)

                # Maximized, then closed: the size and the state are stored, the position is not.
                # Maximized, the page is as wide as the output (on the way it may pass other sizes).
                self.action("zoom")
                maximized = wait_for(lambda: self.seen()["rong"] == WIDTH and self.seen(), 30,
                                     what="the window to maximize")
                self.action("close-window")
                self.assertEqual(shell.wait(60), 0)
                self.assertEqual(self.home.settings()["cua_so"],
                                 {"x": stored["x"], "y": stored["y"], "rong": maximized["rong"],
                                  "cao": maximized["cao"], "phong_to": True})

    # --- the update window --------------------------------------------------------------------
    def test_the_update_window_opens_and_closes(self):
        manifest = json.dumps({"version": "99.0.0", "notes": "thu", "platforms": {
            "linux-x86_64-app": {"url": "https://%s/khong-co.tar.gz" % APP, "signature": "eA=="}}})
        self.center.route(APP, "/update/linux/x86_64/" + VERSION,
                          Response(200, manifest, {"Content-Type": "application/json"}))
        shell = self.start({"nut": "nut-wl", "token": "token-wl"}, env={"WAYLAND_DEBUG": "client"})

        # The download fails: the window shows it, goes, and the main window comes back.
        opened = wait_for(lambda: fixed_size_toplevels(shell.text()), 90, what="the update window")
        self.assertEqual(len(opened), 1)
        wait_for(lambda: fixed_size_toplevels(shell.text())[0]["gone"], 60, what="the update window to close")
        self.assertEqual(len(self.center.requested(host=APP, path="/khong-co.tar.gz")), 1)
        self.wait_seen("visible", 60)
        runner_pid(self.home)
        self.assertIsNone(shell.proc.poll())


if __name__ == "__main__":
    isolate_network()
    unittest.main()
