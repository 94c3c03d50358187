"""End-to-end harness: a private desktop for the real shell on a headless machine.

Each Desktop owns an Xvfb (display chosen with -displayfd), an openbox window manager and a
private session bus; a WaylandDesktop owns weston's headless compositor instead of the first two. Every process it starts is killed by pid at the end, and every wait is
bounded. Tests start the shell from the bundle with a fresh HOME of their own.
"""
import atexit
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

BUNDLE = os.environ.get("VO_BUNDLE", os.path.join(os.path.dirname(__file__), "../../build/bundle"))
SOURCE = os.environ.get("VO_SOURCE", os.path.join(os.path.dirname(__file__), "../.."))
SHELL = os.path.join(BUNDLE, "morvessin")
BUILD = os.path.dirname(os.path.abspath(BUNDLE))
CENTER = os.path.join(SOURCE, "dev/demo_center.py")
DEFAULT_ORIGIN = "https://app.morvessin.localhost"
# The version of the shell under test, as its bundle marker names it (the project sets it).
with open(os.path.join(BUNDLE, "morvessin-bundle.json"), encoding="utf-8") as _marker:
    VERSION = json.load(_marker)["version"]
DEV_CERT = os.path.join(SOURCE, "dev/tls/dev-cert.pem")


def isolate_network():
    """Re-runs this test file in a network namespace of its own, with only a loopback, and with
    a folder of X11 sockets of its own.

    Each test file then has its own 127.0.0.1:443 for the development center, so test files can
    run side by side and nothing can reach past loopback. Needs root, as CI and the developer
    machines run. Call it first thing in a test file's main block.
    """
    if os.environ.get("VO_NETNS") == "1":
        return
    if os.geteuid() != 0:
        raise SystemExit("end-to-end tests need root for their private network namespace")
    env = dict(os.environ, VO_NETNS="1")
    argv = [sys.executable] + sys.argv
    # A private /tmp/.X11-unix too: X servers of parallel files may take the same display number,
    # and while clients outside a sandbox reach theirs through the namespace's abstract socket,
    # WebKit's sandboxed web process reaches it only through that folder's socket file.
    script = ('mkdir -p /tmp/.X11-unix && mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix'
              ' && ip link set lo up && exec "$@"')
    os.execvpe("unshare", ["unshare", "--net", "--mount", "--", "sh", "-c", script, "sh"] + argv, env)


def wait_for(pred, timeout=20.0, interval=0.1, what="condition"):
    """Polls pred until it returns a truthy value or the timeout passes; returns that value."""
    end = time.monotonic() + timeout
    while True:
        value = pred()
        if value:
            return value
        if time.monotonic() >= end:
            raise AssertionError("timed out after %.0fs waiting for %s" % (timeout, what))
        time.sleep(interval)


def install_into(prefix):
    """Installs this build under prefix as `cmake --install` does for a user: the bundle in
    prefix/lib/morvessin/, the launcher prefix/bin/morvessin, the desktop files under prefix/share/.
    Returns the launcher's path; start the shell from it with ShellProcess(..., shell=...)."""
    r = run(["cmake", "--install", BUILD, "--prefix", prefix], timeout=180)
    if r.returncode != 0:
        raise AssertionError("cmake --install failed: " + (r.stdout + r.stderr)[-4000:])
    return os.path.join(prefix, "bin/morvessin")


def run(cmd, env=None, timeout=20, check=False):
    """Runs a short tool; one that hangs past its timeout counts as failed (return code -1)."""
    try:
        return subprocess.run(cmd, env=env, timeout=timeout, check=check, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
    except subprocess.TimeoutExpired as e:
        return subprocess.CompletedProcess(cmd, -1, e.stdout or "", e.stderr or "")


# Everything any Desktop started, so that nothing outlives the test process even when a test
# fails half-way through setting up: a leftover child holding the test runner's output would
# keep the runner waiting until its own timeout.
_ALL_PROCS = []


@atexit.register
def _stop_all():
    for p in reversed(_ALL_PROCS):
        stop_process(p, grace=2.0)


class Desktop:
    """A display, a window manager and a session bus, started in order and stopped in reverse."""

    def __init__(self, width=1920, height=1080):
        self.procs = []
        self.tmp = tempfile.mkdtemp(prefix="vo-e2e-")
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("DBUS_", "XDG_", "WAYLAND", "VX_")) and k not in ("DISPLAY",)}
        self.env["NO_AT_BRIDGE"] = "1"
        try:
            self._start_bus()
            self._start_display(width, height)
            self._start_window_manager()
        except BaseException:
            # Nobody will call close() on a desktop that never came up: end what did start.
            self.close()
            raise

    def _spawn(self, cmd, **kw):
        # Children never inherit the test runner's output: CTest waits for every holder of it.
        kw.setdefault("stdin", subprocess.DEVNULL)
        kw.setdefault("stdout", subprocess.DEVNULL)
        kw.setdefault("stderr", subprocess.DEVNULL)
        p = subprocess.Popen(cmd, env=kw.pop("env", self.env), start_new_session=True, **kw)
        self.procs.append(p)
        _ALL_PROCS.append(p)
        return p

    def _start_bus(self):
        p = self._spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = p.stdout.readline().strip()
        p.stdout.close()
        if not address:
            raise RuntimeError("session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_display(self, width, height):
        # Servers starting side by side (parallel test files) can race for the same display
        # number and one of them gives up; another try picks a free one.
        log = os.path.join(self.tmp, "xvfb.log")
        for _ in range(3):
            r, w = os.pipe()
            # -noreset: without it the server resets whenever its last client leaves, and a
            # client connecting just then (openbox at start, while wmctrl polls) is turned away.
            with open(log, "w") as out:
                self._spawn(["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % (width, height),
                             "-nolisten", "tcp", "-noreset"], pass_fds=(w,), stderr=out)
            os.close(w)
            with os.fdopen(r) as f:
                number = f.readline().strip()
            if number:
                self.env["DISPLAY"] = ":" + number
                return
        with open(log, errors="replace") as f:
            raise RuntimeError("Xvfb did not start: " + f.read()[-2000:])

    def _start_window_manager(self):
        log = os.path.join(self.tmp, "openbox.log")
        with open(log, "w") as out:
            self._spawn(["openbox", "--sm-disable"], stdout=out, stderr=subprocess.STDOUT)
        try:
            wait_for(lambda: run(["wmctrl", "-m"], env=self.env, timeout=10).returncode == 0, 60, what="openbox")
        except AssertionError:
            with open(log, errors="replace") as f:
                raise AssertionError("openbox did not come up: " + f.read()[-500:])

    # --- desktop services the headless machine lacks ---------------------------------------
    def _start_service(self, kind):
        return self._start_service_process(kind)[0]

    def _start_service_process(self, kind):
        """Starts a desktop service; returns the file it logs to and its process."""
        log = os.path.join(self.tmp, "%s-%d.jsonl" % (kind, time.monotonic_ns()))
        p = self._spawn([sys.executable, os.path.join(os.path.dirname(__file__), "desktop_services.py"), kind, log],
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        ready = {}

        def read_ready():
            ready["line"] = p.stdout.readline().strip()

        t = threading.Thread(target=read_ready, daemon=True)
        t.start()
        t.join(15)
        if ready.get("line") != "ready":
            raise RuntimeError("the %s service did not start" % kind)
        return log, p

    def start_tray_host(self):
        """A StatusNotifierWatcher on the session bus; returns the file it logs registrations to."""
        self.tray_log = self._start_service("tray")
        return self.tray_log

    def start_tray_watcher(self):
        """A StatusNotifierWatcher with no host until one registers (start_tray_panel_host);
        returns the file it logs to and its process."""
        return self._start_service_process("tray-watcher")

    def start_tray_panel_host(self):
        """A tray host that registers with the running watcher; returns its process."""
        return self._start_service_process("tray-host")[1]

    # A panel of one plugin, the status tray, so that the panel asks nothing on its first start.
    XFCE4_PANEL_XML = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""

    def start_xfce4_panel(self):
        """Debian's xfce4-panel with its status tray, a real StatusNotifierWatcher and host, once
        the host is registered; returns the panel's process. Its settings daemon (xfconfd) is
        started here with the panel's settings, and stays for the next panel."""
        import desktop_services as services
        bus = services.bus_for(self.env["DBUS_SESSION_BUS_ADDRESS"])
        config = os.path.join(self.tmp, "xfce-config")
        env = dict(self.env, XDG_CONFIG_HOME=config)
        if not bus.name_has_owner("org.xfce.Xfconf"):
            channel = os.path.join(config, "xfce4/xfconf/xfce-perchannel-xml")
            os.makedirs(channel, exist_ok=True)
            with open(os.path.join(channel, "xfce4-panel.xml"), "w") as f:
                f.write(self.XFCE4_PANEL_XML)
            self._spawn(["/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"], env=env)
            wait_for(lambda: bus.name_has_owner("org.xfce.Xfconf"), 20, what="xfconfd")
        panel = self._spawn(["xfce4-panel", "--disable-wm-check"], env=env)

        def host_registered():
            try:
                watcher = bus.get_object(services.WATCHER_NAME, services.WATCHER_PATH)
                return bool(watcher.Get(services.WATCHER_NAME, "IsStatusNotifierHostRegistered",
                                        dbus_interface=services.dbus.PROPERTIES_IFACE))
            except services.dbus.DBusException:
                return False

        wait_for(host_registered, 30, what="xfce4-panel's tray host")
        return panel

    def start_dunst(self):
        """Debian's dunst, a real notification server, once it owns its name on the bus."""
        import desktop_services as services
        self._spawn(["dunst"])
        bus = services.bus_for(self.env["DBUS_SESSION_BUS_ADDRESS"])
        wait_for(lambda: bus.name_has_owner(services.NOTIFY_NAME), 20, what="dunst on the bus")

    def start_notification_server(self):
        """An org.freedesktop.Notifications server; returns the file it logs notifications to."""
        self.notification_log = self._start_service("notifications")
        return self.notification_log

    def start_inhibit_portal(self, silent=False):
        """The desktop portal's Inhibit on the session bus (silent: one that never answers);
        returns the file it logs each call to."""
        return self._start_service("portal-silent" if silent else "portal")

    def close(self):
        for p in reversed(self.procs):
            stop_process(p)
        shutil.rmtree(self.tmp, ignore_errors=True)

    # --- windows -----------------------------------------------------------------------------
    def window_ids(self, name="Morvessin"):
        out = run(["xdotool", "search", "--name", "^%s$" % name], env=self.env).stdout
        return [int(x) for x in out.split()]

    def window_info(self, wid):
        """Geometry and map state of a client window, from xwininfo."""
        out = run(["xwininfo", "-id", str(wid)], env=self.env).stdout
        info = {}
        for line in out.splitlines():
            line = line.strip()
            for key, name in (("Absolute upper-left X:", "x"), ("Absolute upper-left Y:", "y"),
                              ("Width:", "width"), ("Height:", "height")):
                if line.startswith(key):
                    info[name] = int(line.split(":")[1])
            if line.startswith("Map State:"):
                info["map_state"] = line.split(":")[1].strip()
        return info

    def wm_state(self, wid):
        """The ICCCM state the window manager gives a window: Normal, Iconic (minimised) or
        Withdrawn (hidden; also when the window manager dropped the property)."""
        out = run(["xprop", "-id", str(wid), "WM_STATE"], env=self.env).stdout
        for line in out.splitlines():
            line = line.strip()
            if line.startswith("window state:"):
                return line.split(":", 1)[1].strip()
        return "Withdrawn"

    def main_window_state(self):
        """The main window's state: Normal, Iconic or Withdrawn (None before it exists)."""
        states = [self.wm_state(wid) for wid in self.window_ids()]
        for state in ("Normal", "Iconic"):
            if state in states:
                return state
        return states[0] if states else None

    def visible_window(self, name="Morvessin"):
        for wid in self.window_ids(name):
            info = self.window_info(wid)
            if info.get("map_state") == "IsViewable":
                info["id"] = wid
                return info
        return None

    def wmctrl(self, *args):
        return run(["wmctrl"] + list(args), env=self.env)

    def screenshot(self, path, window=None):
        """The whole screen, or only the window whose xdotool id is given."""
        run(["import", "-window", str(window) if window else "root", path], env=self.env)

    def colour_box(self, colour, window=None):
        """Where a colour shows on screen: (pixel count, (x, y, width, height)), or (0, None).

        Pages are observed from outside this way, by an exact colour they draw, with no hook in
        the shell. The count is limited to the given window's area when one is given.
        """
        shot = os.path.join(self.tmp, "shot-%d.png" % time.monotonic_ns())
        self.screenshot(shot)
        crop = []
        if window:
            crop = ["-crop", "%dx%d+%d+%d" % (window["width"], window["height"], window["x"], window["y"]), "+repage"]
        out = run(["convert", shot] + crop + ["-fill", "black", "+opaque", colour, "-fill", "white", "-opaque", colour,
                                              "-format", "%[fx:round(mean*w*h)] %@", "info:"], env=self.env).stdout
        os.unlink(shot)
        try:
            count, box = out.split()
            count = int(float(count))
        except ValueError:
            return 0, None
        if count == 0:
            return 0, None
        size, x, y = box.split("+")
        w, h = size.split("x")
        ox, oy = (window["x"], window["y"]) if window else (0, 0)
        return count, (int(x) + ox, int(y) + oy, int(w), int(h))


class WaylandDesktop(Desktop):
    """The same private session bus and desktop services under weston's headless compositor,
    with no X display at all: the shell runs as a native Wayland client.

    The compositor listens on a socket of its own in a private XDG_RUNTIME_DIR (mode 0700). It
    has no input seat, so tests drive the shell through the tray menu over D-Bus, a second
    launch, a page or the application's exported actions (activate_action), never through keys.
    Windows are not X windows here: the X11 helpers of Desktop do not apply.
    """

    SOCKET = "wayland-vo"

    def _start_display(self, width, height):
        runtime = os.path.join(self.tmp, "runtime")
        os.mkdir(runtime, 0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.env["GDK_BACKEND"] = "wayland"
        log = os.path.join(self.tmp, "weston.log")
        p = self._spawn(["weston", "--backend=headless-backend.so", "--socket=" + self.SOCKET, "--no-config",
                         "--idle-time=0", "--width=%d" % width, "--height=%d" % height, "--log=" + log])
        path = os.path.join(runtime, self.SOCKET)

        def listening():
            if p.poll() is not None:
                with open(log, errors="replace") as f:
                    raise AssertionError("weston ended: " + f.read()[-2000:])
            try:
                with socket.socket(socket.AF_UNIX) as s:
                    s.connect(path)
                return True
            except OSError:
                return False

        wait_for(listening, 60, what="weston")
        self.env["WAYLAND_DISPLAY"] = self.SOCKET

    def _start_window_manager(self):
        pass  # the compositor's desktop shell manages the windows

    def activate_action(self, name, app_id="io.morvessin.app"):
        """Activates one of the application's exported actions (hide, quit, zoom, close-window...)
        over the session bus, as a desktop's menu or launcher would; returns the gdbus result."""
        path = "/" + app_id.replace(".", "/")
        return run(["gdbus", "call", "--session", "--dest", app_id, "--object-path", path,
                    "--method", "org.gtk.Actions.Activate", name, "[]", "{}"], env=self.env)


def stop_process(p, grace=5.0, close_pipes=False):
    """Ends a process we started: TERM, then KILL after a grace period."""
    if close_pipes:
        try:
            return stop_process(p, grace)
        finally:
            for pipe in (p.stdin, p.stdout):
                try:
                    if pipe:
                        pipe.close()
                except OSError:
                    pass
    if p.poll() is not None:
        return p.returncode
    try:
        os.killpg(p.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        return p.wait(grace)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        return p.wait(5)


class ShellHome:
    """A fresh HOME for the shell, with helpers to read its files."""

    def __init__(self, desktop):
        self.path = tempfile.mkdtemp(prefix="home-", dir=desktop.tmp)
        self.data = os.path.join(self.path, ".local/share/io.morvessin.app")

    def log_lines(self):
        try:
            with open(os.path.join(self.data, "logs/vo.log"), encoding="utf-8") as f:
                return [line.rstrip("\n").split("] ", 1)[1] for line in f if "] " in line]
        except FileNotFoundError:
            return []

    def runner_log(self):
        """The runner's own log (vx-profiler.log), empty until it exists."""
        try:
            with open(os.path.join(self.data, "logs/vx-profiler.log"), encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def settings(self):
        try:
            with open(os.path.join(self.data, "cau-hinh.json"), encoding="utf-8") as f:
                return json.load(f)
        except (FileNotFoundError, ValueError):
            return None

    def write_settings(self, obj):
        os.makedirs(self.data, exist_ok=True)
        with open(os.path.join(self.data, "cau-hinh.json"), "w", encoding="utf-8") as f:
            json.dump(obj, f)


class ShellProcess:
    """One run of the real shell from the bundle."""

    def __init__(self, desktop, home, args=(), env=None, shell=SHELL):
        e = dict(desktop.env)
        e["HOME"] = home.path
        e["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1"
        # A value of None leaves the variable unset, as a user's session would.
        for name, value in (env or {}).items():
            if value is None:
                e.pop(name, None)
            else:
                e[name] = value
        self.desktop = desktop
        self.output_path = os.path.join(desktop.tmp, "shell-%d.out" % time.monotonic_ns())
        self.output = open(self.output_path, "w")
        self.proc = subprocess.Popen([shell] + list(args), env=e, stdin=subprocess.DEVNULL, stdout=self.output,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        desktop.procs.append(self.proc)
        _ALL_PROCS.append(self.proc)

    def wait(self, timeout=30):
        return self.proc.wait(timeout)

    def text(self):
        with open(self.output_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def group_members(self, field=2):
        """Pids still in this run's process group: what it started and left behind, such as the
        new instance of a restart. The kernel never hands out a group id still in use, so these
        are ours. field=3 looks at the session instead, which also holds what the shell started
        in groups of their own (the runner)."""
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except (OSError, IndexError):
                continue
            if int(fields[field]) == self.proc.pid and int(entry) != self.proc.pid:
                pids.append(int(entry))
        return pids

    def stop(self):
        code = stop_process(self.proc)
        for pid in self.group_members(field=3):
            for sig in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    break
                end = time.monotonic() + 5
                while time.monotonic() < end and os.path.exists("/proc/%d" % pid):
                    time.sleep(0.1)
        self.output.close()
        return code


class DemoCenter:
    """The local demo center (dev/demo_center.py) on this test's own 127.0.0.1:443.

    Steered through its control file (see the center's module text) and read through its
    request log. Stopped with the desktop.
    """

    def __init__(self, desktop, port=443, **control):
        self.dir = tempfile.mkdtemp(prefix="center-", dir=desktop.tmp)
        self.log_path = os.path.join(self.dir, "requests.jsonl")
        self.control_path = os.path.join(self.dir, "control.json")
        self.control = {}
        self.port = port
        self.set(**control)
        self.output_path = os.path.join(self.dir, "center.out")
        with open(self.output_path, "w") as out:
            self.proc = desktop._spawn(["/usr/bin/python3", CENTER, "--port", str(port), "--log", self.log_path,
                                        "--control", self.control_path], stdout=out, stderr=subprocess.STDOUT)
        wait_for(self._listening, 20, what="the demo center")

    def _listening(self):
        if self.proc.poll() is not None:
            with open(self.output_path) as f:
                raise AssertionError("the demo center ended: " + f.read())
        try:
            socket.create_connection(("127.0.0.1", self.port), 0.5).close()
            return True
        except OSError:
            return False

    def set(self, **control):
        """Changes the center's behaviour from its next request on."""
        self.control.update(control)
        tmp = self.control_path + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(self.control, f)
        os.replace(tmp, self.control_path)

    def requests(self, path=None, host=None):
        """The requests seen so far, in arrival order; path matches with or without the query."""
        try:
            with open(self.log_path, encoding="utf-8") as f:
                entries = [json.loads(line) for line in f if line.endswith("\n")]
        except FileNotFoundError:
            return []
        return [e for e in entries
                if (path is None or e["path"] == path or e["path"].split("?")[0] == path) and
                (host is None or e["host"] == host)]

    def page_reports(self, kind=None):
        """What the center page reported: its load, the events it received, its command replies."""
        return [e["body"] for e in self.requests("/_dev/ghi")
                if isinstance(e.get("body"), dict) and (kind is None or e["body"].get("loai") == kind)]

    def stop(self):
        stop_process(self.proc, close_pipes=True)


class PageView:
    """One page alone in a WebKitGTK view (tests/e2e/page_view.py), without the shell.

    A compiled-in page is served from vo://localhost as in the shell; url opens any other
    address instead (a center page). bridge maps command
    names to {"tra": reply} or {"loi": rejection}, optionally with "cham" (milliseconds before
    the reply settles); None leaves window.vo out entirely. before is a script run before the
    page's own (the shell's page data script). js() evaluates an expression in the page and
    returns its value through JSON.
    """

    def __init__(self, desktop, page=None, bridge=None, languages=("vi",), url=None, before=None):
        e = dict(desktop.env, WEBKIT_DISABLE_COMPOSITING_MODE="1")
        cmd = ["/usr/bin/python3", os.path.join(os.path.dirname(os.path.abspath(__file__)), "page_view.py"),
               "--cert", DEV_CERT, "--languages", ",".join(languages)]
        cmd += ["--url", url] if url else ["--page", page]
        if bridge is not None:
            cmd += ["--bridge", json.dumps(bridge)]
        if before is not None:
            cmd += ["--before", before]
        self.proc = desktop._spawn(cmd, env=e, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.ask({"uri": True}, 30)

    def ask(self, message, timeout=15):
        self.proc.stdin.write(json.dumps(message) + "\n")
        self.proc.stdin.flush()
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        if not ready:
            raise AssertionError("the page view did not answer %r" % (message,))
        line = self.proc.stdout.readline()
        if not line:
            raise AssertionError("the page view ended")
        answer = json.loads(line)
        if "error" in answer:
            raise AssertionError("page script failed: " + answer["error"])
        return answer.get("value")

    def js(self, expression):
        return self.ask({"js": expression})

    def uri(self):
        return self.ask({"uri": True})

    def calls(self):
        """The fake bridge's record: ["goi", command, args] per call, ["tra", ...] as each settles."""
        return self.ask({"calls": True})

    def stop(self):
        stop_process(self.proc, close_pipes=True)


def startup_page_file():
    """The startup page as this build compiles it in (default web origin filled in)."""
    return os.path.join(BUILD, "generated/giao-dien/khoi-dong.html")


def update_page_file():
    """The update page, compiled in as it is."""
    return os.path.join(SOURCE, "giao-dien/cap-nhat.html")
