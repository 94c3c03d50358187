#!/usr/bin/python3
"""A center that only measures the command bridge, for bench/run.sh.

Serves, with the development certificate, what the startup page needs to forward the shell
here (/ip, the opening report, an empty update manifest) and, at /, a page that calls
`nang_luc_vo` through window.vo: first one call at a time (the round trip of each), then a
burst all at once. The page posts its figures to /_bench/ket-qua; this server writes them, one
JSON object a line, to the file given with --out.
"""
import argparse
import json
import os
import ssl
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

HERE = os.path.dirname(os.path.abspath(__file__))

PAGE = b"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Morvessin bridge bench</title></head>
<body><p id="s">running</p>
<script>
(async function () {
  "use strict";
  var ONE_BY_ONE = %(one)d, BURST = %(burst)d, WARM = 200;
  function send(o) {
    document.getElementById("s").textContent = "done";
    return fetch("/_bench/ket-qua", { method: "POST", headers: { "Content-Type": "application/json" },
      body: JSON.stringify(o) });
  }
  var vo = window.vo;
  if (!vo || typeof vo.invoke !== "function") return send({ error: "no window.vo" });
  try {
    for (var w = 0; w < WARM; w++) await vo.invoke("nang_luc_vo", {});
    var times = [], start = performance.now();
    for (var i = 0; i < ONE_BY_ONE; i++) {
      var t = performance.now();
      await vo.invoke("nang_luc_vo", {});
      times.push(performance.now() - t);
    }
    var oneByOneMs = performance.now() - start;
    var b = performance.now(), calls = [];
    for (var j = 0; j < BURST; j++) calls.push(vo.invoke("nang_luc_vo", {}));
    await Promise.all(calls);
    await send({ times: times, one_by_one_ms: oneByOneMs, burst: BURST, burst_ms: performance.now() - b });
  } catch (e) {
    await send({ error: String(e) });
  }
})();
</script></body></html>
"""


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def reply(self, status, body=b"", content_type=None, extra=None):
        self.send_response(status)
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        if content_type:
            self.send_header("Content-Type", content_type)
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body:
            self.wfile.write(body)

    def do_GET(self):
        path = urlsplit(self.path).path
        if path == "/ip":
            return self.reply(200, b'{"ip": "127.0.0.1", "mien": []}', "application/json",
                              {"Access-Control-Allow-Origin": "*"})
        if path == "/":
            page = PAGE % {b"one": self.server.one_by_one, b"burst": self.server.burst}
            return self.reply(200, page, "text/html; charset=utf-8")
        return self.reply(204)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length > 0 else b""
        if urlsplit(self.path).path == "/_bench/ket-qua":
            with self.server.lock, open(self.server.out, "a", encoding="utf-8") as f:
                f.write(raw.decode("utf-8", "replace").replace("\n", " ") + "\n")
        self.reply(204)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--port", type=int, default=443)
    ap.add_argument("--out", required=True)
    ap.add_argument("--one-by-one", type=int, default=2000)
    ap.add_argument("--burst", type=int, default=2000)
    ap.add_argument("--cert", default=os.path.join(HERE, "../dev/tls/dev-cert.pem"))
    ap.add_argument("--key", default=os.path.join(HERE, "../dev/tls/dev-key.pem"))
    args = ap.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.out, server.lock = args.out, threading.Lock()
    server.one_by_one, server.burst = args.one_by_one, args.burst
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(args.cert, args.key)
    server.socket = tls.wrap_socket(server.socket, server_side=True)
    print("ready", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
