#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/, from the same cases
the unit tests use. Run from anywhere; it replaces only the files it writes. The signed seeds
need Debian's minisign and the development key in dev/update-key/."""
import gzip
import io
import json
import pathlib
import subprocess
import tarfile
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode())


def settings():
    cases = [
        '{"nut":"n1","token":"t1","khay":true}',
        '{"nut":"n","token":"t"}',
        '{"nut":"n","token":"t","trung_tam":"https://a.b","ten_mien_du_phong":["x"],"khay":true,'
        '"giu_thuc":false,"thong_bao":false,"cua_so":{"x":1,"y":2,"rong":3,"cao":4,"phong_to":true}}',
        '{"nut":"n","token":"t","la":{"x":[1,2]},"la":3}',
        '{"nut":"n","token":"t","cua_so":null}',
        '{"nut":"n","token":"t","cua_so":{"x":-2147483648,"y":2147483647,"rong":4294967295,"cao":0}}',
        '{"nut":"n","token":"t","cua_so":{"x":1,"y":2.5,"rong":3,"cao":4}}',
        '{"nut":"n","token":"t","khay":true,"khay":true}',
        '{"nut":"n","token":"t","cua_so":{"x":1,"x":1,"y":2,"rong":3,"cao":4}}',
        '\ufeff{"nut":"n","token":"t"}',
        '{\n  "nut": "n\\u00e9",\n  "token": "t",\n  "ten_mien_du_phong": ["https://b.morvessin.test", "a"]\n}',
    ]
    for i, c in enumerate(cases):
        write("settings", f"case-{i:02}", c)


def runner_wire():
    cases = [
        '{"cong":8123}', '{"cong":70000}', '{"cong":-1}', '{"cong":8123.0}', '{"cong":"8123"}',
        '{"cong":18446744073709551616}', '[8123]',
        'HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n{"mo":1}\n',
        'HTTP/1.0 200 OK\r\n\r\n{"mo":2,"chay":1}',
        'HTTP/1.0 200 OK\r\n\r\nhead\r\n\r\nafter',
        'HTTP/1.0 500 OK\r\nX: 200 \r\n\r\n{}',
        '{"node":"v20.11.1","node_sha256":"00ff"}',
        '{"node":"../v1","node_sha256":"00"}',
        '{"node":"v1.2","node_sha256":5}',
    ]
    for i, c in enumerate(cases):
        write("runner_wire", f"case-{i:02}", c)
    write("runner_wire", "case-bad-utf8", b'HTTP/1.0 200 OK\r\n\r\n\xc3(')


def update_manifest():
    top = lambda v: {"version": v, "url": "https://cdn.morvessin.localhost/top.tar.gz", "signature": "c2ln"}
    entry = {"url": "https://x/plain", "signature": "c2ln"}
    cases = [
        top("0.1.44"), top("0.1.43"), top("0.1.43-rc.1"), top("0.2.0-beta.1"), top("0.1.44.1"),
        dict(top("0.1.44"), pub_date="2024-05-01T12:30:00Z"),
        dict(top("0.1.44"), pub_date="2024-05-01T12:30:00.5+07:00"),
        dict(top("0.1.44"), pub_date="1 May 2024"),
        {"version": "0.1.44", "platforms": {"linux-x86_64": entry, "linux": entry}},
        {"version": "0.1.44", "platforms": {"darwin-x86_64-app": entry}},
        {"version": 44, "url": "u", "signature": "s"},
    ]
    for i, c in enumerate(cases):
        write("update_manifest", f"case-{i:02}", b"\x00" + json.dumps(c).encode())
    write("update_manifest", "case-204", b"\x03")
    write("update_manifest", "case-500", b"\x05{}")


def semver():
    pairs = [("0.1.43", "0.1.44"), ("1.0.0-alpha", "1.0.0-alpha.1"), ("1.0.0-alpha.beta", "1.0.0-beta"),
             ("1.0.0-beta.2", "1.0.0-beta.11"), ("1.0.0-rc.1", "1.0.0"), ("1.0.0+build.5", "1.0.0"),
             ("01.2.3", "1.2.3-01"), ("18446744073709551616.0.0", "1.0.0-0A.is.legal")]
    for i, (a, b) in enumerate(pairs):
        write("semver", f"case-{i:02}", f"{a}\n{b}")


def minisign():
    key_b64 = json.loads((ROOT / "config" / "updater.json").read_text())["pubkey"]
    secret = ROOT / "dev" / "update-key" / "dev-minisign.key"
    with tempfile.TemporaryDirectory() as tmp:
        message = pathlib.Path(tmp) / "m"
        for i, (body, prehash) in enumerate([(b"package bytes\n", False), (b"package bytes\n", True),
                                             (b"", False)]):
            message.write_bytes(body)
            args = ["minisign", "-S", "-s", str(secret), "-m", str(message), "-t", "morvessin 0.1.44 linux-x86_64"]
            if not prehash:
                args.append("-l")
            subprocess.run(args, check=True, stdin=subprocess.DEVNULL, capture_output=True)
            sig = (pathlib.Path(str(message) + ".minisig")).read_bytes()
            import base64
            sig_b64 = base64.b64encode(sig)
            write("minisign", f"signed-{i}", key_b64.encode() + b"\n--\n" + sig_b64 + b"\n--\n" + body)
            write("minisign", f"signed-no-key-{i}", b"x\n--\n" + sig_b64 + b"\n--\n" + body)
    write("minisign", "key-only", key_b64)
    write("minisign", "bad-base64", "dW50cnVzdGVk*\n--\nc2ln\n--\nbytes")


def tar_bytes(entries, compress):
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for name, kind, payload in entries:
            info = tarfile.TarInfo(name)
            info.mtime = 1700000000
            if kind == "dir":
                info.type, info.mode = tarfile.DIRTYPE, 0o755
                tar.addfile(info)
            elif kind == "link":
                info.type, info.linkname = tarfile.SYMTYPE, payload
                tar.addfile(info)
            elif kind == "hard":
                info.type, info.linkname = tarfile.LNKTYPE, payload
                tar.addfile(info)
            else:
                info.mode = 0o755 if kind == "exe" else 0o644
                info.size = len(payload)
                tar.addfile(info, io.BytesIO(payload))
    # Tar pads to 10 KiB records; two zero blocks end the archive, the rest only makes seeds big.
    data = raw.getvalue().rstrip(b"\0")
    data = data.ljust(-(-len(data) // 512) * 512, b"\0") + b"\0" * 1024
    return gzip.compress(data, mtime=0) if compress else data


def bundle_extract():
    good = [(".", "dir", None), ("./morvessin", "exe", b"#!/bin/sh\n"), ("./resources", "dir", None),
            ("./resources/may-chay/index.js", "file", b"1"), ("./icons/l", "link", "../morvessin"),
            ("./morvessin-bundle.json", "file", b'{"identifier": "io.morvessin.app", "version": "0.1.44"}\n')]
    cases = {
        "good": good,
        "dotdot": good + [("../escape", "file", b"x")],
        "absolute": good + [("/tmp/escape", "file", b"x")],
        "link-out": good + [("out", "link", "../../x")],
        "link-absolute": good + [("out", "link", "/etc")],
        "through-link": good + [("dir", "link", "."), ("dir/file", "file", b"x")],
        "hard-link": good + [("h", "hard", "morvessin")],
        "no-exe": [("morvessin", "file", b"x")],
    }
    for name, entries in cases.items():
        write("bundle_extract", f"{name}.tar", tar_bytes(entries, False))
    write("bundle_extract", "good.tar.gz", tar_bytes(good, True))


def address():
    lines = ["https://app.morvessin.test", "https://a.b.morvessin.test", "https://app.morvessin.test:443/path",
             "HTTP://User:pw@App.Morvessin.Test:8080/x?q#f", "mailto:a@b", "about:blank", "vo://localhost/x",
             " https://x-1.morvessin.test ", "https://evil.com?.morvessin.test", "https://[::1]:80/",
             "https://a..morvessin.test", "https://morvessin.test.evil.com", "\u3000https://b.morvessin.test"]
    for i, line in enumerate(lines):
        write("address", f"case-{i:02}", line + "\n" + "\n".join(lines[:i]))


def bridge():
    cases = ['{"command":"luu_ten_mien","args":{"ds":[]},"origin":"vo://localhost"}',
             '{"command":"tin_vo","origin":"vo://localhost"}',
             '{"drag":true,"origin":"https://app.morvessin.test"}',
             '{"command":"vo_viec","args":{"viec":"x","tham":[1]},"origin":"https://app.morvessin.test"}',
             '{"command":"dong_app","args":{"dong":"yes"},"origin":"vo://localhost"}',
             '{"command":"dat_ban_hien","args":{"ban":null},"origin":"vo://localhost"}',
             '{"command":"luu_ten_mien","args":{"ds":["a",1]},"origin":"vo://localhost"}',
             '{"command":"tin_vo","args":[],"origin":"vo://localhost"}',
             '{"drag":true,"command":"tin_vo","origin":"vo://localhost"}', '{"command":1,"origin":"x"}', '[]']
    for i, c in enumerate(cases):
        write("bridge", f"case-{i:02}", c)


def capabilities():
    files = sorted((ROOT / "config" / "capabilities").glob("*.json"))
    texts = [f.read_bytes() for f in files]
    write("capabilities", "built-in-only", b"\x01")
    write("capabilities", "files", b"\x00" + b"\n====\n".join(texts))
    for f, text in zip(files, texts):
        write("capabilities", f"with-built-in-{f.stem}", b"\x01" + text)


if __name__ == "__main__":
    for make in (settings, runner_wire, update_manifest, semver, minisign, bundle_extract, address, bridge,
                 capabilities):
        make()
