"""Runs the demo center and the shell on a private Xvfb desktop, saves a screenshot and stops.

As root the run gets a network namespace of its own, like the tests, so its 127.0.0.1:443 never
collides with anything else on the machine.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests/e2e"))
import harness  # noqa: E402
from harness import DemoCenter, Desktop, ShellHome, ShellProcess, wait_for  # noqa: E402

SHOT = os.path.abspath(os.environ.get("VO_SCREENSHOT", "build/morvessin-screenshot.png"))
SECONDS = float(os.environ.get("VO_RUN_SECONDS", "5"))

if os.geteuid() == 0:
    harness.isolate_network()

desktop = Desktop()
try:
    try:
        center = DemoCenter(desktop)
    except AssertionError as e:
        center = None
        print("the demo center did not start, the shell will wait for it:", e, file=sys.stderr)
    home = ShellHome(desktop)
    shell = ShellProcess(desktop, home)
    window = wait_for(desktop.visible_window, 60, what="the main window")
    if center:
        try:
            wait_for(lambda: center.page_reports("mo"), 60, what="the center page")
        except AssertionError as e:
            print(e, file=sys.stderr)
    time.sleep(SECONDS)
    desktop.screenshot(SHOT, window["id"])
    print("screenshot of the running shell: " + SHOT)
    if center:
        print("requests the demo center saw:\n  " + "\n  ".join(
            "%s https://%s%s -> %s" % (e["method"], e["host"], e["path"], e["status"]) for e in center.requests()))
    print("shell log:\n  " + "\n  ".join(home.log_lines()))
finally:
    desktop.close()
