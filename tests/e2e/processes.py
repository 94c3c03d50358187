"""What a shell left running, read from /proc: descendants by parent, members of a session."""
import os
import signal
import time


def _stat(pid):
    """(comm, ppid, pgid, sid) of a live, non-zombie process, or None."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            text = f.read()
    except OSError:
        return None
    comm = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    if fields[0] == "Z":
        return None
    return comm, int(fields[1]), int(fields[2]), int(fields[3])


def _all():
    out = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            s = _stat(int(entry))
            if s:
                out[int(entry)] = s
    return out


def descendants(pid):
    """{pid: comm} of every live process below pid."""
    table = _all()
    found, frontier = {}, [pid]
    while frontier:
        parent = frontier.pop()
        for child, (comm, ppid, _, _) in table.items():
            if ppid == parent and child not in found:
                found[child] = comm
                frontier.append(child)
    return found


def session_members(sid):
    """{pid: comm} of every live process in the session sid (the test starts each shell in a
    session of its own; whatever it spawned stays in it unless it made a session itself)."""
    return {pid: s[0] for pid, s in _all().items() if s[3] == sid and pid != sid}


def alive(pid):
    return _stat(pid) is not None


def web_processes(shell_pid):
    # The kernel keeps 15 characters of a command name.
    return sorted(p for p, comm in descendants(shell_pid).items() if comm.startswith("WebKitWebProce"))


def kill(pids, sig=signal.SIGKILL):
    for pid in pids:
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            pass


def wait_gone(pids, timeout):
    """True once none of pids is alive (bounded by timeout seconds)."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if not any(alive(p) for p in pids):
            return True
        time.sleep(0.05)
    return not any(alive(p) for p in pids)
