#!/usr/bin/python3
"""The shell against its floor, run interleaved on one private desktop (bench/run.sh runs this).

The floor (build/bench/vo_floor) is one GTK3 window with one WebKitGTK view showing the same
startup page, served from memory under the same scheme, with the same window size, certificate
trust and web-process sandbox setting; it then follows the page to the same center page. Each
figure is printed with min, median and max over its runs and the shell's ratio to the floor:

  (a) exec -> startup page loaded and its first /ip probe received by the center
  (b) exec -> center page shown (its script's opening report received by the center)
  (c) Pss of the process tree (UI + WebKit children, the runner apart) 3 s after (a), with the
      center's /ip hanging so the page stays, and 3 s after (b)
  (d) CPU per process over an idle minute on the center page, shell and floor side by side
  (e) the command bridge from a center page: nang_luc_vo round trip p50/p99 and calls per second
      (the page's clock counts whole milliseconds here: the mean of 2000 calls is the finer figure)
  (f) the updater's download against curl, same file, same loopback HTTPS server, each into a file:
      the rate, and the client's CPU time (user + system)
  (g) the updater's signature check of a 100 MB package against minisign -V

Environment: VO_BENCH_REPS (runs per start-up figure, and of (f) and (g), default 7),
VO_BENCH_IDLE_ROUNDS (default 3), VO_BENCH_IDLE_SECONDS (default 60), VO_BENCH_ONLY (letters of the
figures to run, default all), VO_BENCH_BUILD (the build folder holding the bench programs, default
build/) and VO_BUNDLE (the shell's bundle, default build/bundle).
"""
import json
import os
import resource
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../tests/e2e"))
import harness  # noqa: E402
from harness import DemoCenter, Desktop, wait_for  # noqa: E402

SOURCE = os.path.abspath(os.path.join(HERE, ".."))
BUILD = os.environ.get("VO_BENCH_BUILD", os.path.join(SOURCE, "build"))
FLOOR = os.path.join(BUILD, "bench/vo_floor")
DOWNLOAD = os.path.join(BUILD, "bench/vo_bench_download")
VERIFY = os.path.join(BUILD, "bench/vo_bench_verify")
STARTUP_PAGE = os.path.join(BUILD, "generated/giao-dien/khoi-dong.html")
DEV_CERT = os.path.join(SOURCE, "dev/tls/dev-cert.pem")
DEV_KEY = os.path.join(SOURCE, "dev/tls/dev-key.pem")
SIGNING_KEY = os.path.join(SOURCE, "dev/update-key/dev-minisign.key")
PUBLIC_KEY = os.path.join(SOURCE, "dev/update-key/dev-public.key")

REPS = int(os.environ.get("VO_BENCH_REPS", "7"))
IDLE_ROUNDS = int(os.environ.get("VO_BENCH_IDLE_ROUNDS", "3"))
IDLE_SECONDS = float(os.environ.get("VO_BENCH_IDLE_SECONDS", "60"))
ONLY = os.environ.get("VO_BENCH_ONLY", "abcdefg")

rows = []  # (figure, floor samples or None, shell samples, unit, ratio kind)


# --- processes --------------------------------------------------------------------------------
def proc_table():
    """pid -> (ppid, comm, utime+stime ticks) for every process now."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                text = f.read()
        except OSError:
            continue
        comm = text[text.index("(") + 1:text.rindex(")")]
        fields = text[text.rindex(")") + 2:].split()
        table[int(entry)] = (int(fields[1]), comm, int(fields[11]) + int(fields[12]))
    return table


def tree(root):
    """The root and all its descendants, the runner (node) apart: {pid: (comm, cpu ticks)}."""
    table = proc_table()
    found, todo = {}, [root]
    while todo:
        pid = todo.pop()
        if pid not in table or table[pid][1] == "node":
            continue
        found[pid] = (table[pid][1], table[pid][2])
        todo.extend(p for p, (ppid, _, _) in table.items() if ppid == pid)
    return found


def thread_cpu_ms(pid):
    """{thread id: CPU time in ms} of the process's live threads, from the scheduler's
    nanosecond count: the 10 ms ticks of /proc/PID/stat are too coarse for an idle minute."""
    out = {}
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return out
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                out[int(task)] = int(f.read().split()[0]) / 1e6
        except (OSError, ValueError, IndexError):
            pass
    return out


def cpu_used_ms(before, after):
    """CPU used between two thread_cpu_ms samples; a thread that ended meanwhile is not counted
    (its time went with it), a thread that began counts whole."""
    return sum(ms - before.get(tid, 0.0) for tid, ms in after.items())


def pss_kb(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def role(comm, pid, root):
    if pid == root:
        return "ui"
    if comm.startswith("WebKitWebProces"):
        return "web"
    if comm.startswith("WebKitNetworkPr"):
        return "network"
    return "other"


def memory(root):
    """Pss in MB of the whole tree and of each role."""
    out = {"total": 0.0}
    for pid, (comm, _) in tree(root).items():
        mb = pss_kb(pid) / 1024.0
        out["total"] += mb
        r = role(comm, pid, root)
        out[r] = out.get(r, 0.0) + mb
    return out


class Program:
    """One run of the shell or of the floor, with a fresh HOME, killed with its whole group."""

    def __init__(self, desktop, kind, sandbox=False):
        self.kind = kind
        self.home = tempfile.mkdtemp(prefix="home-", dir=desktop.tmp)
        # As on a user's machine: no WEBKIT_DISABLE_COMPOSITING_MODE (the end-to-end tests set
        # it); each program chooses its own drawing.
        env = dict(desktop.env, HOME=self.home)
        if kind == "shell":
            cmd = [harness.SHELL]
        else:
            cmd = [FLOOR, "--page", STARTUP_PAGE, "--cert", DEV_CERT, "--trust", "app.morvessin.localhost",
                   "--trust", "morvessin.localhost"] + (["--sandbox"] if sandbox else [])
        self.started = time.time()
        self.proc = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        self.seen = set()

    def remember(self):
        self.seen.update(tree(self.proc.pid))

    def stop(self):
        self.remember()
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait(10)
        # A child that left the group (a sandboxed web process) goes by its own pid.
        for pid in self.seen:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


# --- the center's request log ------------------------------------------------------------------
class Requests:
    """Reads the center's request log from where it was last read."""

    def __init__(self, center):
        self.center = center
        self.offset = 0

    def skip(self):
        self.offset = os.path.getsize(self.center.log_path) if os.path.exists(self.center.log_path) else 0

    def wait(self, match, timeout=60):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if os.path.exists(self.center.log_path):
                with open(self.center.log_path, encoding="utf-8") as f:
                    f.seek(self.offset)
                    chunk = f.read()
                lines = chunk.split("\n")
                complete = lines[:-1]
                for i, line in enumerate(complete):
                    e = json.loads(line)
                    if match(e):
                        self.offset += len("\n".join(complete[:i + 1]).encode()) + 1
                        return e
            time.sleep(0.002)
        raise AssertionError("timed out waiting for a request")


def probe(e):
    return e["path"] == "/ip"


def opened(e):
    return e["path"] == "/_dev/ghi" and isinstance(e.get("body"), dict) and e["body"].get("loai") == "mo"


# --- figures -------------------------------------------------------------------------------
def startup_runs(desktop, center, sandbox):
    """(a), (c) on the startup page; then (b), (c) on the center page."""
    reqs = Requests(center)
    a, b = {"floor": [], "shell": []}, {"floor": [], "shell": []}
    pss_start = {"floor": [], "shell": []}
    pss_center = {"floor": [], "shell": []}
    for mode, waitfor, times, pss in (("hang", probe, a, pss_start), ("ok", opened, b, pss_center)):
        center.set(ip=mode)
        for rep in range(REPS):
            order = ("shell", "floor") if rep % 2 == 0 else ("floor", "shell")
            for kind in order:
                reqs.skip()
                p = Program(desktop, kind, sandbox)
                try:
                    e = reqs.wait(waitfor)
                    times[kind].append((e["t"] - p.started) * 1000.0)
                    time.sleep(max(0.0, e["t"] + 3.0 - time.time()))
                    p.remember()
                    pss[kind].append(memory(p.proc.pid))
                finally:
                    p.stop()
                time.sleep(0.5)
    rows.append(("(a) exec -> startup page's first probe", a["floor"], a["shell"], "ms", "time"))
    rows.append(("(b) exec -> center page shown", b["floor"], b["shell"], "ms", "time"))
    for name, pss in (("startup page", pss_start), ("center page", pss_center)):
        for part in ("total", "ui", "web", "network"):
            rows.append(("(c) Pss %s, %s" % (name, part), [m.get(part, 0.0) for m in pss["floor"]],
                         [m.get(part, 0.0) for m in pss["shell"]], "MB", "plus"))


def idle_runs(desktop, center, sandbox):
    """(d): shell and floor side by side on the center page, CPU over an idle stretch."""
    center.set(ip="ok")
    reqs = Requests(center)
    cpu = {"floor": {}, "shell": {}}
    for _ in range(IDLE_ROUNDS):
        reqs.skip()
        progs = {"shell": Program(desktop, "shell", sandbox), "floor": Program(desktop, "floor", sandbox)}
        try:
            seen = set()
            while len(seen) < 2:
                e = reqs.wait(opened)
                seen.add("shell" if e["body"].get("cau") else "floor")
            # Start-up work that waits for the first page (the desktop's scheme registration) ends first.
            time.sleep(10)
            before = {k: {pid: thread_cpu_ms(pid) for pid in tree(p.proc.pid)} for k, p in progs.items()}
            time.sleep(IDLE_SECONDS)
            for k, p in progs.items():
                p.remember()
                used = {}
                for pid, (comm, _) in tree(p.proc.pid).items():
                    r = role(comm, pid, p.proc.pid)
                    used[r] = used.get(r, 0.0) + cpu_used_ms(before[k].get(pid, {}), thread_cpu_ms(pid))
                for r in ("ui", "web", "network"):
                    cpu[k].setdefault(r, []).append(used.get(r, 0.0))
        finally:
            for p in progs.values():
                p.stop()
    for r in ("ui", "web", "network"):
        rows.append(("(d) CPU over %ds idle, %s" % (IDLE_SECONDS, r), cpu["floor"].get(r, []),
                     cpu["shell"].get(r, []), "ms", "time"))


def bridge_runs(desktop):
    """(e): a center page of our own that times nang_luc_vo through window.vo."""
    out = os.path.join(desktop.tmp, "bridge.jsonl")
    server = desktop._spawn(["/usr/bin/python3", os.path.join(HERE, "bridge_center.py"), "--out", out],
                            stdout=subprocess.PIPE, text=True)
    if server.stdout.readline().strip() != "ready":
        raise RuntimeError("the bridge center did not start")
    p50, p99, mean, one_rate, burst_rate = [], [], [], [], []
    try:
        for _ in range(3):
            done = len(open(out).readlines()) if os.path.exists(out) else 0
            p = Program(desktop, "shell")
            try:
                wait_for(lambda: os.path.exists(out) and len(open(out).readlines()) > done, 120,
                         interval=0.1, what="the bridge figures")
            finally:
                p.stop()
            r = json.loads(open(out).readlines()[-1])
            if "error" in r:
                raise RuntimeError("bridge page: " + r["error"])
            t = sorted(r["times"])
            p50.append(t[len(t) // 2])
            p99.append(t[min(len(t) - 1, int(len(t) * 0.99))])
            mean.append(r["one_by_one_ms"] / len(t))
            one_rate.append(len(t) / (r["one_by_one_ms"] / 1000.0))
            burst_rate.append(r["burst"] / (r["burst_ms"] / 1000.0))
    finally:
        harness.stop_process(server, close_pipes=True)
    rows.append(("(e) nang_luc_vo round trip p50", None, p50, "ms", None))
    rows.append(("(e) nang_luc_vo round trip p99", None, p99, "ms", None))
    rows.append(("(e) nang_luc_vo round trip mean", None, mean, "ms", None))
    rows.append(("(e) calls/s one at a time", None, one_rate, "/s", None))
    rows.append(("(e) calls/s, %d at once" % r["burst"], None, burst_rate, "/s", None))


def make_package(tmp):
    path = os.path.join(tmp, "package.tar.gz")
    with open(path, "wb") as f:
        for _ in range(100):
            f.write(os.urandom(1 << 20))
    return path


def children_cpu_ms():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (r.ru_utime + r.ru_stime) * 1000.0


def timed(cmd, cpu=None, **kw):
    """Seconds the command took; its CPU time (user + system, ms) goes to cpu when given."""
    cpu_before = children_cpu_ms()
    t = time.monotonic()
    r = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)
    elapsed = time.monotonic() - t
    if r.returncode != 0:
        raise RuntimeError("%s failed: %s" % (os.path.basename(cmd[0]), r.stderr.decode(errors="replace")[-300:]))
    if cpu is not None:
        cpu.append(children_cpu_ms() - cpu_before)
    return elapsed


def download_runs(desktop, package):
    """(f): the updater's download against curl, from `openssl s_server -HTTP` on loopback, each
    writing the body to a file.

    The server sends the file as it is, so it holds the whole response, with the length
    announced as an update server announces it.
    """
    folder = os.path.dirname(package)
    response = package + ".http"
    with open(response, "wb") as out, open(package, "rb") as f:
        out.write(b"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: %d\r\n\r\n"
                  % os.path.getsize(package))
        while True:
            chunk = f.read(1 << 20)
            if not chunk:
                break
            out.write(chunk)
    server = desktop._spawn(["openssl", "s_server", "-quiet", "-accept", "127.0.0.1:8443", "-cert", DEV_CERT,
                             "-key", DEV_KEY, "-HTTP"], cwd=folder)
    url = "https://app.morvessin.localhost:8443/" + os.path.basename(response)
    size_mb = os.path.getsize(package) / float(1 << 20)
    wait_for(lambda: subprocess.run(["curl", "-s", "-o", "/dev/null", "--cacert", DEV_CERT, "--resolve",
                                     "app.morvessin.localhost:8443:127.0.0.1", url]).returncode == 0, 20,
             what="the download server")
    curl, ours = [], []
    # The rate follows the server and whatever else the machine runs; the client's own CPU time
    # is the steadier figure of its share.
    cpu = {"curl": [], "ours": []}
    # Each writes the body to a file of its own, as the updater writes its package; the last
    # run's copy goes before the clock starts, or the next run would pay for truncating it.
    copies = {"curl": os.path.join(folder, "copy-curl.bin"), "ours": os.path.join(folder, "copy-ours.bin")}
    try:
        for rep in range(REPS):
            runs = [("curl", ["curl", "-sS", "--cacert", DEV_CERT, "--resolve",
                              "app.morvessin.localhost:8443:127.0.0.1", "-o", copies["curl"], url]),
                    ("ours", [DOWNLOAD, url, copies["ours"]])]
            for name, cmd in (runs if rep % 2 == 0 else runs[::-1]):
                if os.path.exists(copies[name]):
                    os.unlink(copies[name])
                (curl if name == "curl" else ours).append(size_mb / timed(cmd, cpu[name]))
    finally:
        harness.stop_process(server)
        for copy in copies.values():
            if os.path.exists(copy):
                os.unlink(copy)
    rows.append(("(f) download, 100 MB (curl = floor)", curl, ours, "MB/s", "rate"))
    rows.append(("(f) download CPU, 100 MB (curl = floor)", cpu["curl"], cpu["ours"], "ms", "time"))


def verify_runs(package):
    """(g): the updater's signature check against minisign -V on the same package."""
    signature = package + ".minisig"
    subprocess.run(["minisign", "-S", "-s", SIGNING_KEY, "-m", package, "-t", "morvessin 0.1.44 linux-x86_64"],
                   check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    size_mb = os.path.getsize(package) / float(1 << 20)
    theirs, ours = [], []
    for rep in range(REPS):
        runs = [("minisign", ["minisign", "-V", "-q", "-p", PUBLIC_KEY, "-m", package, "-x", signature]),
                ("ours", [VERIFY, package, signature])]
        for name, cmd in (runs if rep % 2 == 0 else runs[::-1]):
            (theirs if name == "minisign" else ours).append(size_mb / timed(cmd))
    rows.append(("(g) signature check, 100 MB (minisign = floor)", theirs, ours, "MB/s", "rate"))


# --- report --------------------------------------------------------------------------------
def triple(xs):
    if not xs:
        return "-"
    digits = 2 if max(xs) < 10 else 1 if max(xs) < 1000 else 0
    return " / ".join("%.*f" % (digits, x) for x in (min(xs), statistics.median(xs), max(xs)))


def ratio(floor, shell, kind):
    if not floor or not shell or kind is None:
        return ""
    f, s = statistics.median(floor), statistics.median(shell)
    if kind == "plus":
        return "%+.1f MB" % (s - f)
    if f == 0:
        return "n/a"
    return "%.2fx" % (s / f)


def report(sandbox, elapsed):
    print("\nMorvessin shell against the bare WebKitGTK floor (%d runs per start-up figure, interleaved; "
          "web-process sandbox %s; %s, %d CPUs; %.0f s)" % (REPS, "on" if sandbox else "off", os.uname().release,
                                                              os.cpu_count(), elapsed))
    print("%-44s %-26s %-26s %s" % ("figure", "floor min / median / max", "shell min / median / max", "shell/floor"))
    for name, floor, shell, unit, kind in rows:
        print("%-44s %-26s %-26s %s" % (name + " (" + unit + ")", triple(floor), triple(shell),
                                        ratio(floor, shell, kind)))


def detect_sandbox(desktop, center):
    """Whether the shell runs its web process under bubblewrap: the floor then does too."""
    center.set(ip="ok")
    reqs = Requests(center)
    reqs.skip()
    p = Program(desktop, "shell")
    try:
        reqs.wait(opened)
        return any(comm == "bwrap" for comm, _ in tree(p.proc.pid).values())
    finally:
        p.stop()


def main():
    if os.geteuid() == 0:
        harness.isolate_network()
    started = time.monotonic()
    desktop = Desktop(width=1920, height=1080)
    try:
        center = DemoCenter(desktop)
        sandbox = detect_sandbox(desktop, center)  # also warms the caches for both programs
        reqs = Requests(center)
        reqs.skip()
        warm = Program(desktop, "floor", sandbox)
        try:
            reqs.wait(opened)
        finally:
            warm.stop()
        if "a" in ONLY or "b" in ONLY or "c" in ONLY:
            startup_runs(desktop, center, sandbox)
        if "d" in ONLY:
            idle_runs(desktop, center, sandbox)
        center.stop()
        if "e" in ONLY:
            bridge_runs(desktop)
        if "f" in ONLY or "g" in ONLY:
            package = make_package(desktop.tmp)
            if "f" in ONLY:
                download_runs(desktop, package)
            if "g" in ONLY:
                verify_runs(package)
        report(sandbox, time.monotonic() - started)
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
