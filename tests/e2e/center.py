"""A stand-in center for end-to-end tests: HTTPS on 127.0.0.1:443 with the development
certificate, answering for every host under morvessin.localhost, plus plain HTTP on port 80.

Pages are registered per host and path. Every center answers /ip the way the startup page
expects (JSON, `Access-Control-Allow-Origin: *`), and test pages POST what they saw to /report,
which the test then waits for. Every request is recorded, with the body bytes sent. A response
with an ETag answers `Range: bytes=N-` under a matching `If-Range` with the rest of its body. Run inside the test's private network
namespace (harness.isolate_network) so the ports are the test's own.
"""
import http.server
import json
import os
import socket
import ssl
import struct
import threading
import time

from harness import SOURCE

CERT = os.path.join(SOURCE, "dev/tls/dev-cert.pem")
KEY = os.path.join(SOURCE, "dev/tls/dev-key.pem")

# Shared helpers for test pages: bao(what, data) reports to the server, thu(command, args)
# invokes a command and resolves with {ket: reply} or {loi: rejection}.
COMMON_JS = r"""
window.bao = (what, data) => fetch('/report', {method: 'POST', headers: {'Content-Type': 'text/plain'},
                                               body: JSON.stringify({what, data})});
window.thu = async (command, args) => {
  try { return {ket: await window.vo.invoke(command, args)}; } catch (e) { return {loi: e}; }
};
"""


class Response:
    def __init__(self, status=200, body=b"", headers=None, truncate_to=None, reset=False):
        self.status = status
        self.body = body.encode() if isinstance(body, str) else body
        self.headers = headers or {}
        self.truncate_to = truncate_to  # send this many bytes of a longer declared body, then hang up
        self.reset = reset  # hang up with a TCP reset rather than a clean close


def html(text):
    return Response(200, text, {"Content-Type": "text/html; charset=utf-8"})


class Center:
    """The HTTPS center on 127.0.0.1:443 and a plain HTTP server on 127.0.0.1:80."""

    def __init__(self):
        self.routes = {}  # (host or "*", path) -> Response or callable(count) -> Response
        self.requests = []  # (scheme, method, host, path), in arrival order
        self.ranges = []  # (host, path, the Range header or None), in arrival order
        self.sent = {}  # (host, path) -> body bytes sent
        self.reports = []  # (host, {"what": ..., "data": ...}) in arrival order
        self.cond = threading.Condition()
        self.route("*", "/chung.js", Response(200, COMMON_JS, {"Content-Type": "text/javascript"}))
        self.servers = []
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(CERT, KEY)
        https = http.server.ThreadingHTTPServer(("127.0.0.1", 443), self._handler("https"))
        https.socket = context.wrap_socket(https.socket, server_side=True)
        self.servers.append(https)
        self.servers.append(http.server.ThreadingHTTPServer(("127.0.0.1", 80), self._handler("http")))
        for s in self.servers:
            s.daemon_threads = True
            threading.Thread(target=s.serve_forever, daemon=True).start()

    def close(self):
        for s in self.servers:
            s.shutdown()
            s.server_close()

    def route(self, host, path, response):
        """Serves a Response (or what a callable returns, given how often the path was asked for)."""
        self.routes[(host, path)] = response

    def page(self, host, path, text):
        self.route(host, path, html(text))

    def wait_report(self, what, timeout=60):
        """The data of the first report named `what`, waiting up to timeout seconds."""
        end = time.monotonic() + timeout
        with self.cond:
            while True:
                for _, r in self.reports:
                    if r.get("what") == what:
                        return r.get("data")
                left = end - time.monotonic()
                if left <= 0:
                    raise AssertionError("no report %r within %ds; got %r; requests %r"
                                         % (what, timeout, self.reports, self.requests))
                self.cond.wait(left)

    def requested(self, scheme=None, host=None, path=None):
        with self.cond:
            return [r for r in self.requests
                    if (scheme is None or r[0] == scheme) and (host is None or r[2] == host)
                    and (path is None or r[3] == path)]

    def _handler(self, scheme):
        center = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _host(self):
                return (self.headers.get("Host") or "").split(":")[0].lower()

            def _path(self):
                return self.path.split("?")[0]

            def _record(self, method):
                with center.cond:
                    center.requests.append((scheme, method, self._host(), self._path()))
                    return sum(1 for r in center.requests if r[2:] == (self._host(), self._path()))

            def _count(self, n):
                with center.cond:
                    key = (self._host(), self._path())
                    center.sent[key] = center.sent.get(key, 0) + n

            def _send(self, r):
                status, body, headers = r.status, r.body, {"Cache-Control": "no-store",
                                                           "Access-Control-Allow-Origin": "*"}
                headers.update(r.headers)
                asked = self.headers.get("Range")
                if asked and "ETag" in r.headers and self.headers.get("If-Range") == r.headers["ETag"] \
                        and asked.startswith("bytes=") and asked.endswith("-") and asked[6:-1].isdigit() \
                        and int(asked[6:-1]) < len(r.body):
                    start = int(asked[6:-1])
                    status, body = 206, r.body[start:]
                    headers["Content-Range"] = "bytes %d-%d/%d" % (start, len(r.body) - 1, len(r.body))
                self.send_response(status)
                for k, v in headers.items():
                    self.send_header(k, v)
                self.send_header("Content-Length", str(len(body)))
                if r.truncate_to is not None:
                    self.send_header("Connection", "close")
                self.end_headers()
                if r.truncate_to is None:
                    self.wfile.write(body)
                    self._count(len(body))
                    return
                self.wfile.write(body[:r.truncate_to])
                self._count(len(body[:r.truncate_to]))
                self.wfile.flush()
                self.close_connection = True
                if r.reset:
                    self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))

            def do_GET(self):
                count = self._record("GET")
                with center.cond:
                    center.ranges.append((self._host(), self._path(), self.headers.get("Range")))
                path = self._path()
                r = center.routes.get((self._host(), path)) or center.routes.get(("*", path))
                if callable(r):
                    r = r(count)
                if r is None and path == "/ip":
                    r = Response(200, json.dumps({"ip": "127.0.0.1"}), {"Content-Type": "application/json"})
                self._send(r or Response(404, "not found", {"Content-Type": "text/plain"}))

            def do_POST(self):
                self._record("POST")
                body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
                if self._path() == "/report":
                    try:
                        report = json.loads(body.decode("utf-8"))
                    except ValueError:
                        report = {"what": "unreadable", "data": body.decode("utf-8", "replace")}
                    with center.cond:
                        center.reports.append((self._host(), report))
                        center.cond.notify_all()
                self._send(Response(204))

            def do_OPTIONS(self):
                self._record("OPTIONS")
                self._send(Response(204, b"", {"Access-Control-Allow-Methods": "GET, POST",
                                                "Access-Control-Allow-Headers": "*"}))

        return Handler


class CenterCase:
    """Mixin for a unittest.TestCase: a private desktop, a fresh HOME with the opener recorder,
    the stand-in center, and the shell started so that its startup page lands on one host."""

    desktop_class = None  # the harness's X11 Desktop unless a case names another

    def setUp(self):
        from harness import Desktop, ShellHome
        from opener import OpenerRecorder
        self.desktop = (self.desktop_class or Desktop)()
        self.addCleanup(self.desktop.close)
        self.home = ShellHome(self.desktop)
        self.opener = OpenerRecorder(self.home.path)
        self.center = Center()
        self.addCleanup(self.center.close)

    def start_on(self, host, settings=None):
        """Starts the shell with `host` as the origin in use: the startup page goes there."""
        from harness import ShellProcess
        s = {"nut": "", "token": "", "trung_tam": "https://" + host}
        s.update(settings or {})
        self.home.write_settings(s)
        shell = ShellProcess(self.desktop, self.home, env=self.opener.env())
        self.addCleanup(shell.stop)
        return shell
