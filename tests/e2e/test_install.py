"""An install under a prefix, as `cmake --install build --prefix P` lays it out: what lands where,
the launcher's two questions without a display, and a start through P/bin/morvessin that reaches
the demo center and leaves the install's own desktop entry alone."""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from center import Center  # noqa: E402
from harness import (VERSION, DemoCenter, Desktop, ShellHome, ShellProcess, install_into,  # noqa: E402
                     isolate_network, run, wait_for)

APP_ID = "io.morvessin.app"
MIME = "x-scheme-handler/morvessin"
PNG_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class Layout(unittest.TestCase):
    """The files of an install, checked with the desktop's own validators."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vo-install-")
        cls.prefix = os.path.join(cls.tmp, "My Apps")  # a space, as real prefixes may have
        install_into(cls.prefix)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def path(self, rel):
        return os.path.join(self.prefix, rel)

    def test_the_bundle_and_its_launcher(self):
        bundle = self.path("lib/morvessin")
        self.assertEqual(sorted(os.listdir(bundle)), ["icons", "morvessin", "morvessin-bundle.json", "node", "resources"])
        # The marker names what the bundle ships, so that an update replaces only that.
        self.assertEqual(json.loads(read(os.path.join(bundle, "morvessin-bundle.json"))),
                         {"identifier": APP_ID, "version": VERSION,
                          "files": ["icons", "morvessin", "morvessin-bundle.json", "node", "resources"]})
        for exe in ("morvessin", "node"):
            self.assertTrue(os.access(os.path.join(bundle, exe), os.X_OK), exe)
        self.assertTrue(os.path.isfile(os.path.join(bundle, "resources/may-chay/src/index.js")))
        self.assertTrue(os.path.isfile(os.path.join(bundle, "icons/morvessin.svg")))
        # A relative link: the install stays whole when staged (DESTDIR) or moved.
        self.assertEqual(os.readlink(self.path("bin/morvessin")), "../lib/morvessin/morvessin")
        # The shipped executable carries no debug information, and no .debug file is installed.
        sections = run(["readelf", "-S", "--wide", os.path.join(bundle, "morvessin")]).stdout
        self.assertIn(".gnu_debuglink", sections)
        self.assertNotIn(".debug_info", sections)
        for root, _, files in os.walk(self.prefix):
            self.assertEqual([f for f in files if f.endswith(".debug") or f == ".stamp"], [], root)

    def test_desktop_entry_metadata_and_icons(self):
        entry = self.path("share/applications/%s.desktop" % APP_ID)
        r = run(["desktop-file-validate", entry])
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""))
        lines = read(entry).splitlines()
        self.assertIn('Exec="%s/bin/morvessin" %%u' % self.prefix, lines)
        self.assertIn("MimeType=%s;" % MIME, lines)
        self.assertIn("Icon=%s" % APP_ID, lines)
        self.assertTrue(any(l.startswith("Categories=") for l in lines), lines)

        metainfo = self.path("share/metainfo/%s.metainfo.xml" % APP_ID)
        r = run(["appstreamcli", "validate", "--no-net", metainfo], timeout=60)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn('<release version="%s"' % VERSION, read(metainfo))

        icons = self.path("share/icons/hicolor")
        self.assertTrue(os.path.isfile(os.path.join(icons, "scalable/apps/%s.svg" % APP_ID)))
        for size in PNG_SIZES:
            self.assertEqual(png_size(os.path.join(icons, "%dx%d/apps/%s.png" % (size, size, APP_ID))), (size, size))

    def test_version_and_help_need_no_display_and_leave_nothing(self):
        home = os.path.join(self.tmp, "home-cli")
        os.makedirs(home)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home}
        for args, expect in ((["--version"], "Morvessin %s\n" % VERSION), (["--help"], None)):
            p = subprocess.run([self.path("bin/morvessin")] + args, env=env, stdin=subprocess.DEVNULL,
                               capture_output=True, text=True, timeout=30)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertEqual(p.stderr, "")
            if expect:
                self.assertEqual(p.stdout, expect)
            else:
                self.assertIn("--tu-khoi-dong", p.stdout)
                self.assertIn("--version", p.stdout)
        self.assertEqual(os.listdir(home), [], "no data folder, no log")


class Start(unittest.TestCase):
    """A per-user install (~/.local, as the README shows) started through its launcher."""

    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.home = ShellHome(self.desktop)
        self.prefix = os.path.join(self.home.path, ".local")
        self.launcher = install_into(self.prefix)
        self.entry = os.path.join(self.prefix, "share/applications/%s.desktop" % APP_ID)

    def start(self):
        shell = ShellProcess(self.desktop, self.home, shell=self.launcher)
        self.addCleanup(shell.stop)
        return shell

    def test_reaches_the_demo_center_and_keeps_the_installed_entry(self):
        installed = read(self.entry)
        center = DemoCenter(self.desktop)
        shell = self.start()
        wait_for(lambda: center.page_reports("mo"), 90, what="the demo center's page in the shell")
        self.assertEqual(self.home.log_lines()[0], "mo vo %s (linux x86_64)" % VERSION)
        # The scheme's default is the installed entry, which the start did not rewrite: its Exec
        # still names the launcher, not the bundle's insides.
        env = dict(self.desktop.env, HOME=self.home.path)
        wait_for(lambda: run(["xdg-mime", "query", "default", MIME], env=env).stdout.strip() == APP_ID + ".desktop",
                 30, what="the scheme's default handler")
        self.assertEqual(read(self.entry), installed)
        self.assertIn("Exec=%s %%u" % self.launcher, installed.splitlines())
        self.assertIsNone(shell.proc.poll())

    def test_start_at_login_names_the_launcher(self):
        host = "cai-dat.morvessin.localhost"
        center = Center()
        self.addCleanup(center.close)
        center.page(host, "/", """<!doctype html><meta charset="utf-8"><title>cai dat</title>
<script src="/chung.js"></script>
<script>
  thu('vo_viec', {viec: 'dat_cai_dat', tham: {tu_khoi_dong: true}}).then((r) => bao('tu-khoi-dong', r));
</script>""")
        self.home.write_settings({"nut": "", "token": "", "trung_tam": "https://" + host})
        self.start()
        reply = center.wait_report("tu-khoi-dong", 90)
        self.assertTrue(reply["ket"]["tu_khoi_dong"], reply)
        entry = os.path.join(self.home.path, ".config/autostart/%s.desktop" % APP_ID)
        self.assertIn("Exec=%s --tu-khoi-dong" % self.launcher, read(entry).splitlines())


if __name__ == "__main__":
    isolate_network()
    unittest.main()
