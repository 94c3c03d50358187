"""The command bridge in the real shell: what a center page may call, and the known ways a page
might try to reach commands it must not (frames, passing for a local page, leaving the window)."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from center import CenterCase, Response  # noqa: E402
from harness import VERSION, isolate_network  # noqa: E402

NOT_ALLOWED = "command %s not allowed on this page"

CENTER_PAGE = r"""<!doctype html><meta charset="utf-8"><title>cau-noi</title>
<script src="/chung.js"></script>
<script>
(async () => {
  const r = {};
  r.webkit_in_page = typeof window.webkit;
  r.vo = Object.keys(window.vo).sort();
  r.nang_luc_vo = await thu('nang_luc_vo');
  r.nang_luc_vo_text = JSON.stringify(r.nang_luc_vo.ket);
  r.tin_vo = await thu('tin_vo');
  r.ds_ten_mien = await thu('ds_ten_mien');
  r.luu_ten_mien = await thu('luu_ten_mien', {ds: ['https://dau-vet.morvessin.localhost']});
  r.khong_co = await thu('khong_co', {});
  // A call written by hand that claims the local page origin: the relay reads the origin itself.
  r.gia_mao = await new Promise((resolve) => {
    addEventListener('__vo_answer', (e) => {
      const m = JSON.parse(e.detail);
      if (m.id === 'gia-mao') resolve(JSON.parse(m.answer));
    });
    dispatchEvent(new CustomEvent('__vo_call', {detail: JSON.stringify(
        {id: 'gia-mao', command: 'tin_vo', args: {}, origin: 'vo://localhost'})}));
  });
  bao('cau-noi', r);
})();
</script>
"""

# Three frames inside an allowed page: sandboxed srcdoc, sandboxed same-origin address, and
# another host of the product's domain. Each runs khung.js and tells the top page when done;
# the top page then makes its own call and reports every bridge answer it saw.
FRAMES_PAGE = r"""<!doctype html><meta charset="utf-8"><title>khung</title>
<script src="/chung.js"></script>
<iframe sandbox="allow-scripts"
        srcdoc="<script src='https://khung.morvessin.localhost/khung.js?ai=srcdoc'></script>"></iframe>
<iframe sandbox="allow-scripts" src="/con?ai=sandbox"></iframe>
<iframe src="https://khac.morvessin.localhost/con?ai=khac"></iframe>
<script>
  const answers = [];
  addEventListener('__vo_answer', (e) => { try { answers.push(JSON.parse(e.detail).id); } catch (_) {} });
  const frames = {};
  addEventListener('message', async (e) => {
    if (!e.data || e.data.kind !== 'xong') return;
    frames[e.data.ai] = e.data.r;
    if (Object.keys(frames).length < 3) return;
    const own = await thu('nang_luc_vo');
    bao('khung', {answers, own, frames});
  });
</script>
"""

FRAME_PAGE = r"""<!doctype html><meta charset="utf-8">
<script src="https://khung.morvessin.localhost/khung.js?ai=AI"></script>
"""

FRAME_JS = r"""
(() => {
  const ai = new URL(document.currentScript.src).searchParams.get('ai');
  const call = (id) => JSON.stringify({id, command: 'nang_luc_vo', args: {}});
  const r = {vo: typeof window.vo, webkit: typeof window.webkit};
  try { r.top_vo = typeof top.vo; } catch (e) { r.top_vo = e.name; }
  try { top.dispatchEvent(new CustomEvent('__vo_call', {detail: call('khung-' + ai)})); r.dispatch = 'sent'; }
  catch (e) { r.dispatch = e.name; }
  top.postMessage(call('khung-' + ai + '-pm'), '*');
  top.postMessage({kind: 'xong', ai, r}, '*');
})();
"""

# Origin confusion between the local pages and a remote one, both ways round. First visit:
# report, then leave for the local startup page and keep calling local-only commands while this
# document is being replaced. The startup page brings the window back; the second visit calls
# them again before anything else, as it arrives from the local page.
CONFUSION_FIRST = r"""<!doctype html><meta charset="utf-8"><title>nham</title>
<script src="/chung.js"></script>
<script>
  addEventListener('pagehide', () => {
    window.vo.invoke('luu_ten_mien', {ds: ['https://dau-vet.morvessin.localhost']});
    window.vo.invoke('tin_vo');
  });
  const try_local = () => window.vo.invoke('luu_ten_mien', {ds: ['https://dau-vet.morvessin.localhost']});
  bao('nham-1', {}).then(() => {
    location.href = 'vo://localhost/khoi-dong.html';
    // Keep calling while the window is on its way to the local page.
    try_local();
    setInterval(try_local, 0);
  });
</script>
"""

CONFUSION_AGAIN = r"""<!doctype html><script>
  // The very first thing the page does, while the window may still count it as the local page
  // it came from.
  window.vo.invoke('luu_ten_mien', {ds: ['https://dau-vet.morvessin.localhost']}).catch(() => {});
  window.vo.invoke('tin_vo').catch(() => {});
</script><meta charset="utf-8"><title>nham</title>
<script src="/chung.js"></script>
<script>thu('nang_luc_vo').then((r) => bao('nham-2', r));</script>
"""

# A page that relaxes document.domain would share its window with any frame of the domain that
# did the same, whatever its host or port. The setter does nothing in the window; a page that
# goes round it with another realm's setter has its calls refused from then on.
DOMAIN_PAGE = r"""<!doctype html><meta charset="utf-8"><title>mien</title>
<script src="/chung.js"></script>
<iframe src="about:blank"></iframe>
<script>
(async () => {
  const r = {};
  r.before = await thu('nang_luc_vo');
  try { document.domain = 'morvessin.localhost'; r.relaxed = document.domain; } catch (e) { r.relaxed = e.name; }
  r.still = await thu('nang_luc_vo');
  const set = Object.getOwnPropertyDescriptor(frames[0].Document.prototype, 'domain').set;
  try { set.call(document, 'morvessin.localhost'); r.round = document.domain; } catch (e) { r.round = e.name; }
  r.after = await thu('nang_luc_vo');
  bao('mien', r);
})();
</script>
"""

# The center page sets document.domain to its own value; a frame on a host below it sets the
# same value and tries to reach the top window and its bridge.
SAME_DOMAIN_PAGE = r"""<!doctype html><meta charset="utf-8"><title>mien-con</title>
<script src="/chung.js"></script>
<script>
  document.domain = document.domain;
  const answers = [];
  addEventListener('__vo_answer', (e) => { try { answers.push(JSON.parse(e.detail).id); } catch (_) {} });
  addEventListener('message', async (e) => {
    if (!e.data || e.data.kind !== 'xong') return;
    const own = await thu('nang_luc_vo');
    bao('mien-con', {frame: e.data.r, own, answers});
  });
</script>
<iframe src="https://con.mien.morvessin.localhost/con"></iframe>
"""

SUBDOMAIN_FRAME = r"""<!doctype html><meta charset="utf-8">
<script>
(async () => {
  const r = {};
  try { document.domain = 'mien.morvessin.localhost'; r.domain = document.domain; } catch (e) { r.domain = e.name; }
  try { r.top_vo = typeof top.vo; } catch (e) { r.top_vo = e.name; }
  try { r.call = await top.vo.invoke('nang_luc_vo'); } catch (e) { r.call = (e && e.name) || String(e); }
  try {
    top.dispatchEvent(new CustomEvent('__vo_call', {detail: JSON.stringify({id: 'con', command: 'nang_luc_vo', args: {}})}));
    r.dispatch = 'sent';
  } catch (e) { r.dispatch = e.name; }
  top.postMessage({kind: 'xong', r}, '*');
})();
</script>
"""


class Bridge(CenterCase, unittest.TestCase):
    def test_center_page_calls_its_commands_and_is_refused_the_local_ones(self):
        self.center.page("cau-noi.morvessin.localhost", "/", CENTER_PAGE)
        self.start_on("cau-noi.morvessin.localhost")
        r = self.center.wait_report("cau-noi")
        self.assertEqual(r["vo"], ["invoke", "keo", "listen"])
        self.assertEqual(r["webkit_in_page"], "undefined")  # the handler lives in the relay's world only
        self.assertEqual(r["nang_luc_vo"]["ket"],
                         {"ban": VERSION, "he": "linux", "viec": ["cai_dat", "dat_cai_dat", "thong_bao", "hien_cua_so"]})
        self.assertEqual(r["nang_luc_vo_text"],
                         '{"ban":"%s","he":"linux","viec":["cai_dat","dat_cai_dat","thong_bao","hien_cua_so"]}' % VERSION)
        for command in ("tin_vo", "ds_ten_mien", "luu_ten_mien"):
            self.assertEqual(r[command], {"loi": NOT_ALLOWED % command})
        self.assertEqual(r["khong_co"], {"loi": "command khong_co not found"})
        self.assertEqual(r["gia_mao"], {"error": NOT_ALLOWED % "tin_vo"})
        self.assertNotIn("dau-vet", json.dumps(self.home.settings()))

    def test_the_center_page_cannot_widen_document_domain(self):
        self.center.page("mien.morvessin.localhost", "/", DOMAIN_PAGE)
        self.start_on("mien.morvessin.localhost")
        r = self.center.wait_report("mien")
        self.assertEqual(r["before"]["ket"]["he"], "linux")
        self.assertEqual(r["relaxed"], "mien.morvessin.localhost")
        self.assertEqual(r["still"]["ket"]["he"], "linux")
        self.assertEqual(r["round"], "morvessin.localhost")
        self.assertEqual(r["after"], {"loi": "bridge refused: document.domain was changed"})

    def test_a_frame_below_a_page_that_set_document_domain_to_itself_gets_nothing(self):
        self.center.page("mien.morvessin.localhost", "/", SAME_DOMAIN_PAGE)
        self.center.page("con.mien.morvessin.localhost", "/con", SUBDOMAIN_FRAME)
        self.start_on("mien.morvessin.localhost")
        r = self.center.wait_report("mien-con")
        self.assertEqual(r["frame"], {"domain": "mien.morvessin.localhost", "top_vo": "SecurityError",
                                      "call": "SecurityError", "dispatch": "SecurityError"})
        self.assertEqual(r["own"]["ket"]["he"], "linux")
        self.assertEqual(r["answers"], [1])

    def test_frames_inside_an_allowed_page_get_nothing(self):
        host = "khung.morvessin.localhost"
        self.center.page(host, "/", FRAMES_PAGE)
        self.center.route("*", "/khung.js", Response(200, FRAME_JS, {"Content-Type": "text/javascript"}))
        self.center.page(host, "/con", FRAME_PAGE.replace("AI", "sandbox"))
        self.center.page("khac.morvessin.localhost", "/con", FRAME_PAGE.replace("AI", "khac"))
        self.start_on(host)
        r = self.center.wait_report("khung")
        self.assertEqual(sorted(r["frames"]), ["khac", "sandbox", "srcdoc"])
        for ai, seen in r["frames"].items():
            with self.subTest(frame=ai):
                self.assertEqual(seen, {"vo": "undefined", "webkit": "undefined", "top_vo": "SecurityError",
                                        "dispatch": "SecurityError"})
        # The top page's own call went through; no call from a frame was ever answered.
        self.assertEqual(r["own"]["ket"]["he"], "linux")
        self.assertEqual(r["answers"], [1])

    def test_remote_page_never_counts_as_the_local_page_it_leaves_for_or_comes_from(self):
        host = "nham.morvessin.localhost"
        self.center.route(host, "/", lambda n: Response(200, CONFUSION_FIRST if n == 1 else CONFUSION_AGAIN,
                                                         {"Content-Type": "text/html; charset=utf-8"}))
        self.start_on(host)
        self.center.wait_report("nham-1")
        again = self.center.wait_report("nham-2")
        self.assertEqual(again["ket"]["he"], "linux")
        # The window did visit the local page in between, and the calls made on the way out did
        # not count as the local page's.
        self.assertGreaterEqual(len(self.center.requested(host=host, path="/ip")), 2)
        self.assertNotIn("https://dau-vet.morvessin.localhost", json.dumps(self.home.settings()))


if __name__ == "__main__":
    isolate_network()
    unittest.main()
