"""The self-update at start in the real shell, installed as a user installs it (<prefix>/lib/morvessin
holding the bundle, <prefix>/bin/morvessin a link to its executable, by `cmake --install`) and started from the link:
a package released with tar and minisign replaces the bundle and the shell restarts into it; a
package whose signature does not verify changes nothing; an install the user cannot write is
never offered the update."""
import base64
import json
import os
import platform
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from center import CenterCase, Response  # noqa: E402
from harness import BUNDLE, SOURCE, VERSION, ShellProcess, install_into, isolate_network, wait_for  # noqa: E402

APP = "app.morvessin.localhost"
MANIFEST = "/update/linux/x86_64/%s" % VERSION
SECRET = os.path.join(SOURCE, "dev/update-key/dev-minisign.key")
# The release offered: the shell under test, one patch further.
_major, _minor, _patch = VERSION.split("-")[0].split(".")
NEW = "%s.%s.%d" % (_major, _minor, int(_patch) + 1)
NEW_MANIFEST = "/update/linux/x86_64/%s" % NEW


def release(bundle, package):
    """Packs and signs a bundle folder as a release does; the manifest's "signature"."""
    subprocess.run(["tar", "-czf", package, "-C", bundle, "."], check=True)
    return sign(package)


def sign(package):
    """The manifest's "signature" of a package file, signed for the release offered."""
    subprocess.run(["minisign", "-S", "-s", SECRET, "-m", package, "-x", package + ".minisig",
                    "-t", "morvessin %s linux-%s" % (NEW, platform.machine())],
                   check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    with open(package + ".minisig", "rb") as f:
        return base64.b64encode(f.read()).decode()


def listing(top):
    """Every path under a folder with its mode, owner and, for files, content."""
    out = {}
    for root, dirs, files in os.walk(top):
        for name in dirs + files:
            p = os.path.join(root, name)
            st = os.lstat(p)
            entry = (st.st_mode, st.st_uid)
            if os.path.islink(p):
                entry += (os.readlink(p),)
            elif os.path.isfile(p) and st.st_size < 100000:
                with open(p, "rb") as f:
                    entry += (f.read(),)
            out[os.path.relpath(p, top)] = entry
    return out


class Update(CenterCase, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.prefix = os.path.join(self.home.path, "prefix")
        self.lib = os.path.join(self.prefix, "lib")
        self.bundle = os.path.join(self.lib, "morvessin")
        self.link = install_into(self.prefix)
        # A file of the user's beside the bundle: no install may lose it.
        with open(os.path.join(self.lib, "ghi-chu.txt"), "w") as f:
            f.write("cua nguoi dung")
        # The new release: this shell built as the next version (its embedded identity says so, the
        # text keeping its length), its marker naming it, plus a file that shows the swap happened.
        new = os.path.join(self.home.path, "new-bundle")
        shutil.copytree(BUNDLE, new, symlinks=True)
        exe = os.path.join(new, "morvessin")
        with open(exe, "rb") as f:
            binary = f.read()
        old_identity = ('"version" : "%s"' % VERSION).encode()
        self.assertEqual(binary.count(old_identity), 1, "the executable's embedded version")
        self.assertEqual(len(NEW), len(VERSION))
        with open(exe, "wb") as f:
            f.write(binary.replace(old_identity, ('"version" : "%s"' % NEW).encode()))
        with open(os.path.join(new, "morvessin-bundle.json"), "w") as f:
            json.dump({"identifier": "io.morvessin.app", "version": NEW}, f)
        with open(os.path.join(new, "ban-moi.txt"), "w") as f:
            f.write(NEW)
        self.package_path = os.path.join(self.home.path, "morvessin.tar.gz")
        self.signature = release(new, self.package_path)
        with open(self.package_path, "rb") as f:
            self.package = f.read()
        self.center.page(APP, "/", "<!doctype html><title>trung tam</title><p>trung tam")
        self.center.route(APP, "/goi.tar.gz",
                          Response(200, self.package, {"Content-Type": "application/octet-stream"}))

    def offer(self, signature):
        manifest = json.dumps({"version": NEW, "notes": "thu",
                               "platforms": {"linux-x86_64-app": {"url": "https://%s/goi.tar.gz" % APP,
                                                                  "signature": signature}}})
        # Offered twice (the start's two checks); a third ask finds nothing.
        self.center.route(APP, MANIFEST, lambda count: Response(200, manifest, {"Content-Type": "application/json"})
                          if count <= 2 else Response(204))
        self.center.route(APP, NEW_MANIFEST, Response(204))  # the new version is the newest

    def start(self, settings=None):
        s = {"nut": "", "token": "", "trung_tam": "https://" + APP}
        s.update(settings or {})
        self.home.write_settings(s)
        shell = ShellProcess(self.desktop, self.home, env=self.opener.env(), shell=self.link)
        self.addCleanup(shell.stop)
        return shell

    def update_window_seen(self):
        for wid in self.desktop.window_ids("Morvessin"):
            info = self.desktop.window_info(wid)
            if info.get("map_state") == "IsViewable" and (info.get("width"), info.get("height")) == (460, 250):
                return True
        return False

    def manifest_requests(self):
        return self.center.requested(host=APP, path=MANIFEST)

    def starts(self):
        return [i for i, l in enumerate(self.home.log_lines()) if l.startswith("mo vo ")]

    def test_signed_release_replaces_the_installed_bundle_and_the_shell_restarts_into_it(self):
        self.offer(self.signature)
        # A registered machine: the runner would start, were the update not first.
        shell = self.start({"nut": "nut-e2e", "token": "token-e2e"})
        wait_for(self.update_window_seen, 60, what="the update window")
        # The old process stays until the new one is up, then ends; the new one is its own.
        self.assertEqual(shell.wait(180), 0)

        with open(os.path.join(self.bundle, "ban-moi.txt")) as f:
            self.assertEqual(f.read(), NEW)
        with open(os.path.join(self.bundle, "morvessin-bundle.json")) as f:
            self.assertEqual(json.load(f)["version"], NEW)
        self.assertTrue(os.access(os.path.join(self.bundle, "morvessin"), os.X_OK))
        # The old bundle was kept only until the new version started; the user's file stays.
        self.assertEqual(sorted(os.listdir(self.lib)), ["ghi-chu.txt", "morvessin"])
        with open(os.path.join(self.lib, "ghi-chu.txt")) as f:
            self.assertEqual(f.read(), "cua nguoi dung")
        self.assertEqual(os.readlink(self.link), "../lib/morvessin/morvessin")
        self.assertFalse(os.path.exists(os.path.join(self.home.data, "cap-nhat-cho.json")))
        wait_for(lambda: len(self.starts()) == 2, 60, what="the new instance")
        wait_for(self.desktop.visible_window, 60, what="the new instance's window")
        self.assertTrue(shell.group_members())
        self.assertEqual(len(self.center.requested(host=APP, path="/goi.tar.gz")), 1)

        # The new version runs, checks again (nothing more is offered) and only then starts the
        # runner: the old one never did.
        wait_for(lambda: any(l.startswith("bat may chay pid ") for l in self.home.log_lines()), 60,
                 what="the runner launch")
        lines = self.home.log_lines()
        self.assertEqual(lines[self.starts()[1]], "mo vo %s (linux %s)" % (NEW, platform.machine()))
        runner = [i for i, l in enumerate(lines) if l.startswith("bat may chay")]
        self.assertGreater(runner[0], self.starts()[1], lines)
        self.assertEqual(len(self.manifest_requests()), 2)
        self.assertEqual(len(self.center.requested(host=APP, path=NEW_MANIFEST)), 1)
        self.assertFalse([l for l in lines if "cap nhat" in l], lines)
        with open(os.path.join(self.home.data, "vua-cap-nhat.txt")) as f:
            self.assertEqual(f.read(), NEW)  # for the new instance's first cap_nhat_xem

    def test_a_download_cut_half_way_resumes_and_installs(self):
        # The first reply stops half-way through the package; the next ones answer the rest.
        half = len(self.package) // 2
        tag = '"goi-%s"' % NEW
        self.center.route(APP, "/goi.tar.gz", lambda count: Response(
            200, self.package, {"Content-Type": "application/octet-stream", "ETag": tag},
            truncate_to=half if count == 1 else None))
        self.offer(self.signature)
        shell = self.start()
        wait_for(self.update_window_seen, 60, what="the update window")
        self.assertEqual(shell.wait(180), 0)

        with open(os.path.join(self.bundle, "ban-moi.txt")) as f:
            self.assertEqual(f.read(), NEW)
        self.assertEqual(sorted(os.listdir(self.lib)), ["ghi-chu.txt", "morvessin"])
        self.assertEqual([r[2] for r in self.center.ranges if r[1] == "/goi.tar.gz"], [None, "bytes=%d-" % half])
        sent = self.center.sent[(APP, "/goi.tar.gz")]
        self.assertLess(sent, 1.6 * len(self.package))
        print("package %d bytes, cut at %d, %d bytes sent in all (%.2f x)"
              % (len(self.package), half, sent, sent / len(self.package)), file=sys.stderr)

    def test_a_signature_that_does_not_verify_changes_nothing_and_the_runner_starts(self):
        other = os.path.join(self.home.path, "other.tar.gz")
        with open(other, "wb") as f:
            f.write(self.package + b"!")
        self.offer(sign(other))
        before = listing(self.prefix)
        shell = self.start({"nut": "nut-e2e", "token": "token-e2e"})

        wait_for(self.update_window_seen, 60, what="the update window")
        wait_for(lambda: not self.update_window_seen(), 30, what="the update window to close")
        wait_for(lambda: any(l.startswith("bat may chay pid ") for l in self.home.log_lines()), 60,
                 what="the runner launch")
        wait_for(self.desktop.visible_window, 30, what="the main window back")
        self.assertIsNone(shell.proc.poll())
        self.assertEqual(len(self.manifest_requests()), 2)
        self.assertEqual(listing(self.prefix), before)
        self.assertFalse(os.path.exists(os.path.join(self.home.data, "vua-cap-nhat.txt")))
        self.assertEqual(len(self.starts()), 1)

    def test_an_install_the_user_cannot_write_is_never_offered_the_update(self):
        self.offer(self.signature)
        # As a system install: owned by someone else (root writes anything it owns) and read-only.
        for root, dirs, files in os.walk(self.prefix):
            for name in dirs + files:
                p = os.path.join(root, name)
                if os.getuid() == 0:
                    os.lchown(p, 65534, 65534)
                if not os.path.islink(p):
                    os.chmod(p, os.lstat(p).st_mode & ~0o222)
        self.addCleanup(lambda: subprocess.run(["chmod", "-R", "u+w", self.prefix]))
        before = listing(self.prefix)
        shell = self.start({"nut": "nut-e2e", "token": "token-e2e"})

        wait_for(lambda: any(l.startswith("khong cap nhat len %s: " % NEW) for l in self.home.log_lines()), 60,
                 what="the line that says why")
        wait_for(lambda: any(l.startswith("bat may chay pid ") for l in self.home.log_lines()), 60,
                 what="the runner launch")
        wait_for(self.desktop.visible_window, 30, what="the main window")
        self.assertFalse(self.update_window_seen())
        self.assertIsNone(shell.proc.poll())
        lines = [l for l in self.home.log_lines() if l.startswith("khong cap nhat len ")]
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("is not this user's to write", lines[0])
        self.assertEqual(len(self.manifest_requests()), 1)
        self.assertEqual(self.center.requested(host=APP, path="/goi.tar.gz"), [])
        self.assertEqual(listing(self.prefix), before)
        self.assertFalse(os.path.exists(os.path.join(self.home.data, "vua-cap-nhat.txt")))


if __name__ == "__main__":
    isolate_network()
    unittest.main()
