"""Closing the real shell: the close request, the question to the page, the tray and its menu
over the StatusNotifierItem and menu protocols, notifications, start at login and restart."""
import json
import os
import re
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop_services as services  # noqa: E402
from center import CenterCase, Response  # noqa: E402
from harness import isolate_network, run, wait_for  # noqa: E402

HOST = "dong.morvessin.localhost"
BAM_DONG = re.compile(r"bam dong: khong con ho so mo \(hoi may chay [0-9]+ ms\) - thoat$")
SILENT_PAGE = "giao dien khong tra loi hoi dong - dong em"
NOTICE_TITLE = "Morvessin vẫn đang chạy"
NOTICE_BODY = ("Ứng dụng đã thu xuống khay hệ thống. Hồ sơ và lịch chạy vẫn hoạt động. "
               "Bấm biểu tượng Morvessin để mở lại.")

# The center's side of the close question. For each question it asks the test server what to
# do (GET /tra-loi: {"nhan": acknowledge, "dong": answer}), then reports what it did.
CLOSE_PAGE = r"""<!doctype html><meta charset="utf-8"><title>dong</title>
<script src="/chung.js"></script>
<script>
  let lan = 0;
  window.vo.listen('xin-dong', async (n) => {
    lan += 1;
    const mine = lan;
    const r = await (await fetch('/tra-loi?lan=' + mine)).json();
    if (r.nhan) await window.vo.invoke('xin_dong_nhan');
    await bao('xin-dong', {n, lan: mine});
    if (r.dong !== undefined) {
      await bao('tra-loi', {lan: mine, dong: r.dong});
      await window.vo.invoke('dong_app', {dong: r.dong});
    }
  });
  // Commands the test wants called, one at a time, fetched from GET /lenh.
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
  bao('san-sang', {});
</script>
"""


def answers(*plan):
    """A /tra-loi route: the n-th question gets plan[n-1] (the last one repeats)."""
    return lambda n: Response(200, json.dumps(plan[min(n, len(plan)) - 1]), {"Content-Type": "application/json"})


class Close(CenterCase, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.center.page(HOST, "/", CLOSE_PAGE)
        self.center.route(HOST, "/tra-loi", answers({}))
        self.commands = []
        self.center.route(HOST, "/lenh", lambda n: Response(
            200, json.dumps(self.commands.pop(0) if self.commands else {}), {"Content-Type": "application/json"}))

    # --- helpers ------------------------------------------------------------------------------
    def start(self, open_profiles=0, khay=False, env=None):
        os.makedirs(self.home.data, exist_ok=True)
        with open(os.path.join(self.home.data, "may-chay-thu.json"), "w") as f:
            json.dump({"mo": open_profiles}, f)
        self.home.write_settings({"nut": "nut-e2e", "token": "token-e2e", "trung_tam": "https://" + HOST,
                                  "khay": khay})
        from harness import ShellProcess
        shell = ShellProcess(self.desktop, self.home, env=dict(self.opener.env(), **(env or {})))
        self.addCleanup(shell.stop)
        self.center.wait_report("san-sang")
        wait_for(lambda: "nghe cong" in self.home.runner_log(), 60, what="the runner to listen")
        return shell

    def runner_pid(self):
        line = next(l for l in self.home.log_lines() if l.startswith("bat may chay pid "))
        return int(re.match(r"bat may chay pid ([0-9]+)", line).group(1))

    def reports(self, what):
        with self.center.cond:
            return [r["data"] for _, r in self.center.reports if r.get("what") == what]

    def wait_reports(self, what, count, timeout=30):
        return wait_for(lambda: len(self.reports(what)) >= count and self.reports(what), timeout,
                        what="%d %r report(s)" % (count, what))

    def close_window(self):
        self.assertEqual(self.desktop.wmctrl("-c", "Morvessin").returncode, 0)

    def call(self, command, args=None):
        """Has the page call a command; returns {"ket": reply} or {"loi": error text}."""
        before = len(self.reports("lenh"))
        self.commands.append({"command": command, "args": args})
        return self.wait_reports("lenh", before + 1)[before]["r"]

    def assert_runner_gone(self, pid):
        wait_for(lambda: not os.path.exists("/proc/%d" % pid) or
                 open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()[0] == "Z", 30,
                 what="the runner to end")

    # --- tray off -------------------------------------------------------------------------------
    def test_close_with_nothing_open_quits_with_status_0(self):
        shell = self.start(open_profiles=0)
        pid = self.runner_pid()
        self.close_window()
        self.assertEqual(shell.wait(30), 0)
        lines = self.home.log_lines()
        self.assertEqual(len([l for l in lines if BAM_DONG.match(l)]), 1, lines)
        self.assertNotIn(SILENT_PAGE, lines)
        self.assertIn("POST /vo/tat 200", self.home.runner_log())
        self.assert_runner_gone(pid)
        self.assertEqual(self.reports("xin-dong"), [])

    def test_open_profiles_and_a_silent_page_quit_after_the_wait(self):
        shell = self.start(open_profiles=3)
        self.close_window()
        self.assertEqual(self.wait_reports("xin-dong", 1)[0]["n"], 3)
        self.assertIsNotNone(self.desktop.visible_window())
        self.assertEqual(shell.wait(40), 0)
        lines = self.home.log_lines()
        self.assertIn(SILENT_PAGE, lines)
        self.assertEqual([l for l in lines if BAM_DONG.match(l)], [])

    def test_page_that_answers_stay_keeps_the_shell_and_is_asked_again(self):
        self.center.route(HOST, "/tra-loi", answers({"nhan": True, "dong": False}, {"nhan": True, "dong": True}))
        shell = self.start(open_profiles=3)
        self.close_window()
        self.wait_reports("tra-loi", 1)
        # Well past the page's 6 seconds: the shell is still there, nothing was logged.
        time.sleep(9)
        self.assertIsNone(shell.proc.poll())
        self.assertIsNotNone(self.desktop.visible_window())
        self.assertNotIn(SILENT_PAGE, self.home.log_lines())

        self.close_window()
        second = self.wait_reports("xin-dong", 2)[1]
        self.assertEqual((second["n"], second["lan"]), (3, 2))
        self.assertEqual(shell.wait(40), 0)
        lines = self.home.log_lines()
        self.assertNotIn(SILENT_PAGE, lines)
        self.assertEqual([l for l in lines if BAM_DONG.match(l)], [])

    def test_quit_requests_from_outside_and_from_the_keyboard_take_the_close_flow(self):
        self.center.route(HOST, "/tra-loi", answers({"nhan": True, "dong": False}, {"nhan": True, "dong": True}))
        shell = self.start(open_profiles=2)
        # A polite request to end, as at the end of a session: the page is asked, says stay.
        shell.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.wait_reports("tra-loi", 1)[0], {"lan": 1, "dong": False})
        self.assertIsNone(shell.proc.poll())
        # Ctrl+Q in the window asks again; this time the answer is yes.
        win = wait_for(self.desktop.visible_window, 20, what="the window")
        run(["xdotool", "windowactivate", "--sync", str(win["id"])], env=self.desktop.env)
        run(["xdotool", "key", "--clearmodifiers", "ctrl+q"], env=self.desktop.env)
        self.assertEqual(self.wait_reports("xin-dong", 2)[1], {"n": 2, "lan": 2})
        self.assertEqual(shell.wait(40), 0)
        self.assertIn("POST /vo/tat 200", self.home.runner_log())

    # --- tray on --------------------------------------------------------------------------------
    def tray_item(self, shell=None):
        bus = services.bus_for(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])

        def registered():
            # A shell that ended never registers: say so, with what it printed, rather than wait.
            if shell is not None and shell.proc.poll() is not None:
                raise AssertionError("the shell ended with %s before its tray item appeared:\n%s"
                                     % (shell.proc.returncode, shell.text()[-4000:]))
            return services.registered_items(bus)

        items = wait_for(registered, 60, what="the tray item")
        self.assertEqual(len(items), 1, items)
        return services.TrayItem(bus, items[0])

    def test_tray_close_hides_tells_once_and_its_quit_item_starts_the_close_flow(self):
        self.desktop.start_tray_host()
        notifications = self.desktop.start_notification_server()
        self.center.route(HOST, "/tra-loi", answers({"nhan": True, "dong": True}))
        shell = self.start(open_profiles=3, khay=True)
        item = self.tray_item(shell)
        props = item.props()
        self.assertEqual((str(props["Id"]), str(props["Title"]), str(props["Status"])), ("khay", "Morvessin", "Active"))
        self.assertEqual([label for _, label in item.menu_items()], ["Mở Morvessin", "Thoát Morvessin"])

        self.close_window()
        wait_for(lambda: self.desktop.visible_window() is None, 20, what="the window to hide")
        wait_for(lambda: services.read_log(notifications), 20, what="the tray notice")
        self.assertEqual(services.read_log(notifications),
                         [{"app_name": "Morvessin", "summary": NOTICE_TITLE, "body": NOTICE_BODY}])

        # Back through the menu, hidden again: no second notice.
        item.click("Mở Morvessin")
        wait_for(self.desktop.visible_window, 20, what="the window to come back")
        self.close_window()
        wait_for(lambda: self.desktop.visible_window() is None, 20, what="the window to hide again")
        # Back through the secondary activation, the protocol's stand-in for a left click.
        item.secondary_activate()
        wait_for(self.desktop.visible_window, 20, what="the window after the secondary activation")
        self.close_window()
        wait_for(lambda: self.desktop.visible_window() is None, 20, what="the window to hide a third time")
        # Back as a launcher or dock does it: activating the running application.
        bus = services.bus_for(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        bus.get_object("io.morvessin.app", "/io/morvessin/app").Activate(
            services.dbus.Dictionary({}, signature="sv"), dbus_interface="org.freedesktop.Application")
        wait_for(self.desktop.visible_window, 20, what="the window after activation")
        self.close_window()
        wait_for(lambda: self.desktop.visible_window() is None, 20, what="the window to hide a fourth time")
        self.assertEqual(len(services.read_log(notifications)), 1)
        self.assertIsNone(shell.proc.poll())
        self.assertNotIn("POST /vo/tat", self.home.runner_log())

        # Quit from the tray: the window comes forward, the page is asked, its yes ends the shell.
        item.click("Thoát Morvessin")
        self.assertEqual(self.wait_reports("xin-dong", 1)[0]["n"], 3)
        self.assertEqual(shell.wait(40), 0)
        self.assertIn("POST /vo/tat 200", self.home.runner_log())

    # --- jobs, tray switch, login item, notifications, About ----------------------------------
    def item_gone_or_passive(self, item):
        try:
            return str(item.props()["Status"]) == "Passive"
        except services.dbus.DBusException:
            return True

    def test_jobs_switch_the_tray_and_the_login_item_and_send_notifications(self):
        self.desktop.start_tray_host()
        bus = services.bus_for(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        shell = self.start(env={"VX_THU_BAN_HIEN": "9.8.7"})
        # The About test hook opens the panel by itself.
        wait_for(lambda: self.desktop.visible_window("About Morvessin"), 30, what="the About panel")
        self.desktop.wmctrl("-c", "About Morvessin")
        wait_for(lambda: self.desktop.visible_window("About Morvessin") is None, 20, what="the panel to close")
        self.assertEqual(self.call("dat_ban_hien", {"ban": "1.2.3"}), {"ket": None})
        # F10 opens the application menu; its first submenu's first item is About.
        win = wait_for(self.desktop.visible_window, 20, what="the window")
        run(["xdotool", "windowactivate", "--sync", str(win["id"])], env=self.desktop.env)
        for attempt in range(3):
            # Keys typed before the popup is up go elsewhere: a slow try closes its menu and
            # starts over.
            for key in ("Escape", "F10", "Right", "Return"):
                run(["xdotool", "key", key], env=self.desktop.env)
                time.sleep(0.3 * (attempt + 1))
            try:
                wait_for(lambda: self.desktop.visible_window("About Morvessin"), 5, what="About from the menu")
                break
            except AssertionError:
                if attempt == 2:
                    raise

        # No notification service yet: nothing is shown and the page is told so.
        self.assertEqual(self.call("vo_viec", {"viec": "thong_bao", "tham": {"tieu_de": "A"}}),
                         {"ket": {"da_gui": False}})
        refused_at = time.monotonic()
        notifications = self.desktop.start_notification_server()

        view = {"giu_thuc": True, "khay": False, "thong_bao": True, "tu_khoi_dong": False}
        self.assertEqual(self.call("vo_viec", {"viec": "cai_dat"}), {"ket": view})
        self.assertEqual(services.registered_items(bus), [])

        self.assertEqual(self.call("vo_viec", {"viec": "dat_cai_dat", "tham": {"khay": True}}),
                         {"ket": dict(view, khay=True)})
        item = self.tray_item()
        self.call("vo_viec", {"viec": "dat_cai_dat", "tham": {"khay": True}})
        self.assertEqual(len(services.registered_items(bus)), 1)
        self.assertEqual(str(item.props()["Status"]), "Active")
        self.call("vo_viec", {"viec": "dat_cai_dat", "tham": {"khay": False}})
        wait_for(lambda: self.item_gone_or_passive(item), 10, what="the tray item to go")
        self.assertFalse(self.home.settings()["khay"])

        entry = os.path.join(self.home.path, ".config/autostart/io.morvessin.app.desktop")
        self.assertEqual(self.call("vo_viec", {"viec": "dat_cai_dat", "tham": {"tu_khoi_dong": True}}),
                         {"ket": dict(view, tu_khoi_dong=True)})
        with open(entry, encoding="utf-8") as f:
            exec_line = next(l for l in f.read().splitlines() if l.startswith("Exec="))
        self.assertTrue(exec_line.endswith("/morvessin --tu-khoi-dong"), exec_line)
        self.assertEqual(self.call("vo_viec", {"viec": "dat_cai_dat", "tham": {"tu_khoi_dong": False}}),
                         {"ket": view})
        self.assertFalse(os.path.exists(entry))
        self.assertIn('doi cai dat vo: {"khay":true}', self.home.log_lines())
        self.assertIn('doi cai dat vo: {"tu_khoi_dong":false}', self.home.log_lines())

        self.assertEqual(self.call("vo_viec", {"viec": "xoa"}), {"loi": "vo khong biet viec xoa"})
        self.assertEqual(self.call("vo_viec", {"viec": "hien_cua_so"}), {"ket": {"ok": True}})

        # The refused notification counted for the spacing too.
        time.sleep(max(0.0, 5.2 - (time.monotonic() - refused_at)))
        job = {"viec": "thong_bao", "tham": {"tieu_de": "Tiêu đề", "noi_dung": "a < b & c"}}
        self.assertEqual(self.call("vo_viec", job), {"ket": {"da_gui": True}})
        self.assertEqual(self.call("vo_viec", job), {"ket": {"da_gui": False}})
        self.assertEqual(services.read_log(notifications),
                         [{"app_name": "Morvessin", "summary": "Tiêu đề", "body": "a < b & c"}])
        self.assertIsNone(shell.proc.poll())

    def test_restart_stops_the_runner_and_starts_a_new_instance(self):
        shell = self.start(open_profiles=0)
        old_runner = self.runner_pid()
        self.commands.append({"command": "khoi_dong_lai", "args": None})
        self.assertEqual(shell.wait(40), 0)
        self.assertIn("POST /vo/tat 200", self.home.runner_log())
        self.assert_runner_gone(old_runner)
        # The new instance is a shell of its own, not a second launch handed to the old one.
        self.wait_reports("san-sang", 2, timeout=60)
        wait_for(lambda: len([l for l in self.home.log_lines() if l.startswith("bat may chay pid ")]) == 2, 60,
                 what="the new instance's runner")
        self.assertEqual(len([l for l in self.home.log_lines() if l.startswith("mo vo ")]), 2)
        self.assertTrue(shell.group_members())
        wait_for(self.desktop.visible_window, 30, what="the new instance's window")


if __name__ == "__main__":
    isolate_network()
    unittest.main()
