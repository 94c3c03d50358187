#!/usr/bin/python3
"""The local demo center: what a development build's default web origin answers.

Serves https://app.morvessin.localhost, and every other host under morvessin.localhost, on
127.0.0.1:443 with the development certificate in dev/tls/:

    GET  /ip                     liveness probe of the startup page: JSON with `mien`, the backup
                                 origins this center announces, and Access-Control-Allow-Origin: *
    GET  /update/bao?...         the shell's opening reports (logged, answered 204)
    GET  /update/{t}/{a}/{v}     the update manifest: 204, no update, unless --update-version
                                 is given: then that version, its package at /_dev/goi-cap-nhat
                                 (--update-package, a .tar.gz of a bundle's contents) and its
                                 signature (--update-signature, the .minisig file minisign made,
                                 sent as Base64) for every platform, until the package has been
                                 downloaded once
    GET  /                       the center page, which drives the shell through window.vo; it
                                 sets a login cookie ("phien") as the real center does
    GET  /_dev/cau-hinh          the control the center page reads (see below)
    POST /_dev/ghi               what the center page saw: events, command replies (logged)

Tests steer it with a control file, a JSON object read again at every request, whose members
override the command-line defaults:

    ip         how /ip answers: "ok", "refuse" (503), "null", "html", "empty" ({}),
               "drop" (connection closed without an answer), "hang" (no answer for a minute)
               or "stall" (headers and the start of the body, then nothing for a minute)
    ip_hosts   {host: mode}: the same per Host header, before `ip`
    mien       the backup origins /ip announces (a list; [] announces an empty list)
    xin_dong   the center page's answer to the close question, read for each question: "ask"
               (the user decides), "quit", "stay" or "ignore" (no acknowledgement)
    kich_ban   [{"lenh": name, "tham": {...}}, ...]: commands the center page runs after load

Every request is appended to the request log, one JSON object a line:
{"t": epoch seconds, "host", "method", "path" (with its query), "status" (0: no answer), "ip"
(/ip only: how it was answered), "body" (posts only), "cookie" (the Cookie header, when sent)}.

Python's standard library only, so that it runs with the system's /usr/bin/python3 on any
developer machine and in CI with nothing to install.
"""
import argparse
import base64
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE = os.path.join(HERE, "demo_center.html")
IP_MODES = ("ok", "refuse", "null", "html", "empty", "drop", "hang", "stall")
CLOSE_MODES = ("ask", "quit", "stay", "ignore")


class Center:
    """The center's settings and its request log, shared by the handler threads."""

    def __init__(self, args):
        self.defaults = {"ip": args.ip, "ip_hosts": {}, "mien": args.mien, "xin_dong": args.xin_dong,
                         "kich_ban": []}
        self.args = args
        self.update_served = False
        self.control_path = args.control
        self.log_path = args.log
        self.quiet = args.quiet
        self.lock = threading.Lock()
        self.stopping = threading.Event()

    def control(self):
        c = dict(self.defaults)
        if self.control_path:
            try:
                with open(self.control_path, encoding="utf-8") as f:
                    given = json.load(f)
                if isinstance(given, dict):
                    c.update(given)
            except (OSError, ValueError):
                pass
        return c

    def ip_mode(self, host):
        c = self.control()
        hosts = c.get("ip_hosts") if isinstance(c.get("ip_hosts"), dict) else {}
        mode = hosts.get(host, c.get("ip"))
        return mode if mode in IP_MODES else "ok"

    def record(self, entry):
        line = json.dumps(entry, ensure_ascii=False)
        with self.lock:
            if self.log_path:
                with open(self.log_path, "a", encoding="utf-8") as f:
                    f.write(line + "\n")
            if not self.quiet:
                shown = entry.get("body")
                print("[center] %s %s %s%s -> %s%s" % (
                    time.strftime("%H:%M:%S"), entry["method"], entry["host"], entry["path"], entry["status"],
                    " " + json.dumps(shown, ensure_ascii=False)[:300] if shown is not None else ""),
                    file=sys.stderr, flush=True)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "MorvessinDemoCenter"

    def setup(self):
        # The TLS handshake runs here, on the request's own thread, so a slow client never holds
        # up the accepting loop.
        self.request.settimeout(30)
        self.request.do_handshake()
        super().setup()

    def log_message(self, fmt, *args):
        pass  # every request goes to the center's own log instead

    @property
    def center(self):
        return self.server.center

    def host(self):
        h = self.headers.get("Host", "")
        return h.rsplit(":", 1)[0] if h.count(":") == 1 else h

    def reply(self, status, body=b"", content_type=None, extra=None, record=None):
        self.send_response(status)
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        if content_type:
            self.send_header("Content-Type", content_type)
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body and self.command != "HEAD":
            self.wfile.write(body)
        self.log(status, record)

    def log(self, status, body=None):
        entry = {"t": time.time(), "host": self.host(), "method": self.command, "path": self.path,
                 "status": status}
        if self.answered_ip:
            entry["ip"] = self.answered_ip
        if self.headers.get("Cookie"):
            entry["cookie"] = self.headers.get("Cookie")
        if body is not None:
            entry["body"] = body
        self.center.record(entry)

    answered_ip = None  # how the current request's /ip was answered, for the log

    def do_GET(self):
        self.answered_ip = None
        path = urlsplit(self.path).path
        if path == "/ip":
            return self.answer_ip()
        if path == "/update/bao":
            return self.reply(204)
        parts = path.split("/")
        if len(parts) == 5 and parts[1] == "update" and all(parts[2:]):
            return self.answer_manifest()
        if path == "/_dev/goi-cap-nhat" and self.center.args.update_package:
            try:
                with open(self.center.args.update_package, "rb") as f:
                    package = f.read()
            except OSError:
                return self.reply(404, b"no package", "text/plain; charset=utf-8")
            # The shell that installs it still says the old version: offered again, it would
            # install it at every start.
            self.center.update_served = True
            return self.reply(200, package, "application/octet-stream")
        if path in ("/", "/index.html"):
            try:
                with open(PAGE, "rb") as f:
                    page = f.read()
            except OSError:
                return self.reply(500, b"center page missing", "text/plain; charset=utf-8")
            # A login session, as the real center keeps one: it must outlive a restart of the shell.
            return self.reply(200, page, "text/html; charset=utf-8",
                              extra={"Set-Cookie": "phien=demo; Max-Age=2592000; Path=/; Secure; HttpOnly"})
        if path == "/_dev/cau-hinh":
            c = self.center.control()
            body = {"xin_dong": c.get("xin_dong") if c.get("xin_dong") in CLOSE_MODES else "ask",
                    "kich_ban": c.get("kich_ban") if isinstance(c.get("kich_ban"), list) else []}
            return self.reply(200, json.dumps(body).encode(), "application/json")
        if path == "/favicon.ico":
            return self.reply(204)
        return self.reply(404, b"not found", "text/plain; charset=utf-8")

    do_HEAD = do_GET

    def answer_manifest(self):
        a = self.center.args
        if not a.update_version or self.center.update_served:
            return self.reply(204)  # no update offered
        signature = ""
        if a.update_signature:
            try:
                with open(a.update_signature, "rb") as f:
                    signature = base64.b64encode(f.read()).decode()
            except OSError:
                pass  # an empty signature: the shell refuses the package, as it should
        manifest = {"version": a.update_version, "notes": "demo",
                    "url": "https://%s/_dev/goi-cap-nhat" % self.headers.get("Host", "app.morvessin.localhost"),
                    "signature": signature}
        return self.reply(200, json.dumps(manifest).encode(), "application/json")

    def do_POST(self):
        self.answered_ip = None
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length > 0 else b""
        if urlsplit(self.path).path != "/_dev/ghi":
            return self.reply(404, b"not found", "text/plain; charset=utf-8")
        try:
            body = json.loads(raw.decode("utf-8"))
        except ValueError:
            body = raw.decode("utf-8", "replace")
        self.reply(204, record=body)

    def answer_ip(self):
        mode = self.answered_ip = self.center.ip_mode(self.host())
        cors = {"Access-Control-Allow-Origin": "*"}
        if mode == "drop":
            self.close_connection = True
            self.log(0)
            return
        if mode == "hang":
            self.log(0)
            self.center.stopping.wait(60)
            self.close_connection = True
            return
        if mode == "stall":
            self.send_response(200)
            for k, v in dict(cors, **{"Content-Type": "application/json", "Content-Length": "64"}).items():
                self.send_header(k, v)
            self.end_headers()
            self.wfile.write(b'{"mien": [')
            self.wfile.flush()
            self.log(200)
            self.center.stopping.wait(60)
            self.close_connection = True
            return
        if mode == "refuse":
            return self.reply(503, b"busy", "text/plain; charset=utf-8", cors)
        if mode == "html":
            return self.reply(200, b"<!DOCTYPE html><p>not the center</p>", "text/html; charset=utf-8", cors)
        if mode == "null":
            return self.reply(200, b"null", "application/json", cors)
        if mode == "empty":
            return self.reply(200, b"{}", "application/json", cors)
        mien = self.center.control().get("mien")
        body = {"ip": self.client_address[0], "mien": mien if isinstance(mien, list) else []}
        self.reply(200, json.dumps(body).encode(), "application/json", cors)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Clients that go away mid-request (an aborted probe, a closed window) are normal here.
        pass


def main():
    ap = argparse.ArgumentParser(description="Local demo center for a development build of the shell.")
    ap.add_argument("--bind", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=443)
    ap.add_argument("--cert", default=os.path.join(HERE, "tls/dev-cert.pem"))
    ap.add_argument("--key", default=os.path.join(HERE, "tls/dev-key.pem"))
    ap.add_argument("--log", help="append every request to this file, one JSON object a line")
    ap.add_argument("--control", help="JSON file read at every request (see the module text)")
    ap.add_argument("--ip", choices=IP_MODES, default="ok", help="how /ip answers")
    ap.add_argument("--mien", action="append", help="a backup origin /ip announces (repeatable)")
    ap.add_argument("--no-mien", action="store_true", help="announce an empty backup list")
    ap.add_argument("--xin-dong", choices=CLOSE_MODES, default="ask", help="the page's answer to a close")
    ap.add_argument("--quiet", action="store_true", help="no request lines on stderr")
    ap.add_argument("--update-version", help="offer an update to this version")
    ap.add_argument("--update-package", help="the update package (tar -czf PACKAGE -C BUNDLE .)")
    ap.add_argument("--update-signature", help="its .minisig file (minisign -S -s KEY -m PACKAGE -t COMMENT)")
    args = ap.parse_args()
    if args.no_mien:
        args.mien = []
    elif args.mien is None:
        args.mien = ["https://du-phong.morvessin.localhost"]

    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(args.cert, args.key)
    try:
        server = Server((args.bind, args.port), Handler)
    except OSError as e:
        hint = " (ports below 1024 need root)" if args.port < 1024 and e.errno == 13 else ""
        print("demo center: cannot listen on %s:%d: %s%s" % (args.bind, args.port, e.strerror, hint),
              file=sys.stderr, flush=True)
        return 1
    server.socket = tls.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    server.center = Center(args)
    host = "app.morvessin.localhost" + ("" if args.port == 443 else ":%d" % args.port)
    print("demo center: https://%s on %s:%d" % (host, args.bind, args.port), flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    finally:
        server.center.stopping.set()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
