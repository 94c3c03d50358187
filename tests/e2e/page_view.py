"""Shows one page alone in a WebKitGTK view, for tests of the page's own logic.

A compiled-in page is served from vo://localhost like in the shell (a secure origin that may fetch CORS
resources), the development certificate is trusted for the hosts under morvessin.localhost that
the tests use, and window.vo on the page first opened (its origin only) is a fake bridge whose
replies come from --bridge (left out when the option is absent); --before is a script that runs
in each page before the page's own scripts, as the shell's page data scripts do. A reply may
carry "cham": milliseconds before it settles. The fake bridge reports each call and each
settled reply to this process, which keeps them across navigations; window.__phat(event,
payload) plays an event from the shell to the page's listeners.

Driven over stdin and stdout, one JSON object a line each way:
    {"js": expression}   -> {"value": the expression's value through JSON} or {"error": text}
    {"uri": true}        -> {"value": the view's current address}
    {"calls": true}      -> {"value": [["goi" or "tra", command, args], ...] in the order seen}
"""
import argparse
import json
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import Gio, GLib, Gtk, WebKit2  # noqa: E402

TRUSTED_HOSTS = ("app.morvessin.localhost", "morvessin.localhost", "cu.morvessin.localhost",
                 "b1.morvessin.localhost", "b2.morvessin.localhost")

FAKE_BRIDGE = """
(function () {
  if (location.protocol + "//" + location.host !== %s) return;  // only on the page the view opened
  var TRA = %s;
  var nghe = {};
  function ke(muc) { window.webkit.messageHandlers.goi.postMessage(JSON.stringify(muc)); }
  window.vo = {
    invoke: function (lenh, tham) {
      ke(["goi", lenh, tham]);
      var t = Object.prototype.hasOwnProperty.call(TRA, lenh) ? TRA[lenh] : null;
      return new Promise(function (xong, hong) {
        setTimeout(function () {
          ke(["tra", lenh, tham]);
          if (t && Object.prototype.hasOwnProperty.call(t, "tra")) xong(t.tra);
          else hong(t && t.loi ? t.loi : "command " + lenh + " not found");
        }, (t && t.cham) || 0);
      });
    },
    listen: function (su, xl) {
      (nghe[su] = nghe[su] || []).push(xl);
      return function () {};
    }
  };
  // Tests send the page an event the way the shell would.
  Object.defineProperty(window, "__phat", { value: function (su, du) {
    (nghe[su] || []).forEach(function (xl) { xl(du); });
  } });
})();
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--page", help="a compiled-in page, served from vo://localhost")
    ap.add_argument("--url", help="an address to open instead of a compiled-in page")
    ap.add_argument("--cert", required=True)
    ap.add_argument("--languages", default="vi")
    ap.add_argument("--bridge")
    ap.add_argument("--before")
    args = ap.parse_args()
    page, name = b"", ""
    if args.page:
        with open(args.page, "rb") as f:
            page = f.read()
        name = os.path.basename(args.page)
    start = args.url or "vo://localhost/" + name
    start_origin = start.split("/")[0] + "//" + start.split("/")[2]

    context = WebKit2.WebContext.new_with_website_data_manager(WebKit2.WebsiteDataManager.new_ephemeral())
    context.set_preferred_languages(args.languages.split(","))

    def serve(request):
        if name and request.get_path().lstrip("/") in (name, name.rsplit(".", 1)[0]):
            stream = Gio.MemoryInputStream.new_from_bytes(GLib.Bytes.new(page))
            request.finish(stream, len(page), "text/html; charset=utf-8")
        else:
            request.finish_error(GLib.Error.new_literal(Gio.io_error_quark(), "no such page", Gio.IOErrorEnum.NOT_FOUND))

    context.register_uri_scheme("vo", serve)
    security = context.get_security_manager()
    security.register_uri_scheme_as_secure("vo")
    security.register_uri_scheme_as_cors_enabled("vo")
    cert = Gio.TlsCertificate.new_from_file(args.cert)
    for host in TRUSTED_HOSTS:
        context.allow_tls_certificate_for_host(cert, host)

    content = WebKit2.UserContentManager()
    calls = []
    content.register_script_message_handler("goi")
    content.connect("script-message-received::goi", lambda _c, value: calls.append(json.loads(value.get_js_value().to_string())))
    if args.before is not None:
        content.add_script(WebKit2.UserScript.new(
            args.before, WebKit2.UserContentInjectedFrames.TOP_FRAME, WebKit2.UserScriptInjectionTime.START, None, None))
    if args.bridge is not None:
        content.add_script(WebKit2.UserScript.new(
            FAKE_BRIDGE % (json.dumps(start_origin), args.bridge), WebKit2.UserContentInjectedFrames.TOP_FRAME,
            WebKit2.UserScriptInjectionTime.START, None, None))
    view = WebKit2.WebView(web_context=context, user_content_manager=content)
    window = Gtk.Window(title="page view")
    window.set_default_size(1280, 820)
    window.add(view)
    window.show_all()
    view.load_uri(start)

    def answer(obj):
        sys.stdout.write(json.dumps(obj) + "\n")
        sys.stdout.flush()

    def evaluated(v, result):
        try:
            value = v.evaluate_javascript_finish(result)
            text = value.to_string() if value is not None and not value.is_undefined() else "null"
            answer({"value": json.loads(text)})
        except GLib.Error as e:
            answer({"error": e.message})

    pending = bytearray()

    def on_input(fd, condition):
        chunk = os.read(fd, 65536)
        if not chunk:
            Gtk.main_quit()
            return False
        pending.extend(chunk)
        while b"\n" in pending:
            line, _, rest = bytes(pending).partition(b"\n")
            pending[:] = rest
            msg = json.loads(line)
            if "js" in msg:
                script = "JSON.stringify((function () { return (%s); })()) || 'null'" % msg["js"]
                view.evaluate_javascript(script, -1, None, None, None, evaluated)
            elif "calls" in msg:
                answer({"value": calls})
            else:
                answer({"value": view.get_uri()})
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
    Gtk.main()


if __name__ == "__main__":
    main()
