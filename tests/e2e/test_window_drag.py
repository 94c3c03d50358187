"""A center page's drag region moves the real window: the press reaches the shell through the
bridge, the shell hands the window to openbox, and the pointer carries it until the release.
Presses on a control inside the bar, and a drag asked for with no button down, move nothing."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from center import CenterCase  # noqa: E402
from harness import isolate_network, run, wait_for  # noqa: E402

# A bar marked as a drag region with a button inside it. The page reports every bridge answer it
# sees (its own keo() at load, then whatever the bar's presses ask for) and the releases it gets,
# named by the element under the pointer.
DRAG_PAGE = r"""<!doctype html><meta charset="utf-8"><title>keo</title>
<style>
  html, body { margin: 0; height: 100%; background: #fff; }
  #thanh { height: 64px; box-sizing: border-box; padding: 12px 0 0 400px; background: #2b6cb0; }
  #nut { width: 120px; height: 40px; }
</style>
<div id="thanh" data-vo-keo><button id="nut">Nut</button></div>
<script src="/chung.js"></script>
<script>
  const answers = [];
  addEventListener('__vo_answer', (e) => {
    let a;
    try { a = JSON.parse(JSON.parse(e.detail).answer); } catch (_) { return; }
    answers.push(a);
    bao('tra-' + answers.length, a);
  });
  addEventListener('mouseup', (e) => bao('tha-' + (e.target.id || e.target.tagName.toLowerCase()),
                                          {answers: answers.length}));
  document.getElementById('nut').addEventListener('click', () => bao('nut', {answers: answers.length}));
  const nut = document.getElementById('nut').getBoundingClientRect();
  // Asked for with no button down: granted, and nothing follows the pointer.
  window.vo.keo().then((v) => ({ket: v}), (e) => ({loi: e})).then((keo) =>
    bao('san-sang', {keo, vo: Object.keys(window.vo).sort(), nut: {x: nut.x, y: nut.y, w: nut.width, h: nut.height}}));
</script>
"""

HOST = "keo.morvessin.localhost"


class WindowDrag(CenterCase, unittest.TestCase):
    def xdotool(self, *args):
        r = run(["xdotool"] + [str(a) for a in args], env=self.desktop.env)
        self.assertEqual(r.returncode, 0, r.stderr)

    def position(self):
        win = self.desktop.visible_window()
        return (win["x"], win["y"]) if win else None

    def settled_position(self):
        """The window's position once it holds still for a moment (placement may still apply)."""
        last = [None]

        def still():
            now = self.position()
            same = now is not None and now == last[0]
            last[0] = now
            return now if same else None
        return wait_for(still, 20, 0.5, what="the window to hold still")

    def assert_stays(self, where, seconds=1.5):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.assertEqual(self.position(), where)
            time.sleep(0.2)

    def test_drag_region_moves_the_window_and_controls_inside_it_stay_clickable(self):
        self.center.page(HOST, "/", DRAG_PAGE)
        self.start_on(HOST)
        ready = self.center.wait_report("san-sang")
        self.assertEqual(ready["vo"], ["invoke", "keo", "listen"])
        self.assertEqual(ready["keo"], {"ket": None})
        wait_for(self.desktop.visible_window, 60, what="the main window")
        x0, y0 = self.settled_position()

        # The granted drag asked for without a pressed button: the pointer carries nothing.
        for px, py in ((200, 200), (900, 500), (1500, 900)):
            self.xdotool("mousemove", px, py)
            time.sleep(0.1)
        self.assert_stays((x0, y0))

        # Press the bar itself, wait for the shell's answer, then carry the window.
        press = (x0 + 100, y0 + 30)
        dx = 150 if x0 + 1280 + 150 < 1900 else -150
        dy = 60 if y0 + 820 + 60 < 1040 else -60
        self.xdotool("mousemove", *press)
        self.xdotool("mousedown", 1)
        try:
            self.assertEqual(self.center.wait_report("tra-2", 20), {"value": None})  # granted
            target = (press[0] + dx, press[1] + dy)
            for step in (1, 2, 3):
                self.xdotool("mousemove", press[0] + dx * step // 3, press[1] + dy * step // 3)
                time.sleep(0.1)

            def arrived():
                # Motion after the window manager took the pointer is what moves the window.
                self.xdotool("mousemove", target[0], target[1] + 1)
                self.xdotool("mousemove", *target)
                return self.position() == (x0 + dx, y0 + dy)
            wait_for(arrived, 10, 0.3, what="the window to follow the pointer to %r" % ((x0 + dx, y0 + dy),))
        finally:
            self.xdotool("mouseup", 1)
        moved = (x0 + dx, y0 + dy)
        # The release ends the move.
        self.xdotool("mousemove", target[0] + 200, target[1] + 100)
        self.assert_stays(moved)

        # The button inside the bar keeps its click.
        nut = self.center.wait_report("san-sang")["nut"]
        on_button = (moved[0] + int(nut["x"] + nut["w"] / 2), moved[1] + int(nut["y"] + nut["h"] / 2))
        self.xdotool("mousemove", *on_button)
        self.xdotool("click", 1)
        self.assertEqual(self.center.wait_report("nut", 20), {"answers": 2})

        # Pressing the button and dragging away from it asks for no drag: the window stays and
        # the page sees the release itself, on the page below the bar.
        self.xdotool("mousedown", 1)
        try:
            for step in (1, 2, 3):
                self.xdotool("mousemove", on_button[0] + 60 * step, on_button[1] + 40 * step)
                time.sleep(0.1)
            self.assert_stays(moved)
        finally:
            self.xdotool("mouseup", 1)
        self.assertEqual(self.center.wait_report("tha-body", 20), {"answers": 2})
        self.assertEqual(self.position(), moved)


if __name__ == "__main__":
    isolate_network()
    unittest.main()
