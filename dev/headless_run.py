"""Runs the shell on a private Xvfb desktop, saves a screenshot and stops it again."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests/e2e"))
from harness import Desktop, ShellHome, ShellProcess, wait_for  # noqa: E402

SHOT = os.path.abspath(os.environ.get("VO_SCREENSHOT", "build/morvessin-screenshot.png"))
SECONDS = float(os.environ.get("VO_RUN_SECONDS", "15"))

desktop = Desktop()
try:
    home = ShellHome(desktop)
    shell = ShellProcess(desktop, home)
    wait_for(desktop.visible_window, 60, what="the main window")
    time.sleep(SECONDS)
    desktop.screenshot(SHOT)
    print("screenshot of the running shell: " + SHOT)
    print("shell log:\n  " + "\n  ".join(home.log_lines()))
finally:
    desktop.close()
