"""The self-update at start in the real shell, run from a copy of the bundle: a signed package
offered by the center replaces the bundle and the shell restarts into it; a package whose
signature does not verify changes nothing and the shell carries on with the runner."""
import json
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from center import CenterCase, Response  # noqa: E402
from harness import BUILD, BUNDLE, SOURCE, ShellProcess, isolate_network, run, wait_for  # noqa: E402

APP = "app.morvessin.localhost"
MANIFEST = "/update/linux/x86_64/0.1.43"
VO_SIGN = os.path.join(BUILD, "vo_sign")
SECRET = os.path.join(SOURCE, "dev/update-key/dev-secret.key")


def vo_sign(*args):
    return subprocess.run([VO_SIGN] + list(args), check=True, capture_output=True, text=True).stdout.strip()


class Update(CenterCase, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.bundle = os.path.join(self.home.path, "app", "bundle")
        shutil.copytree(BUNDLE, self.bundle, symlinks=True)
        # The new version: the same shell plus a file that shows the swap happened.
        new = os.path.join(self.home.path, "new-bundle")
        shutil.copytree(BUNDLE, new, symlinks=True)
        with open(os.path.join(new, "ban-moi.txt"), "w") as f:
            f.write("0.1.44")
        self.package_path = os.path.join(self.home.path, "morvessin.tar.gz")
        vo_sign("pack", new, self.package_path)
        with open(self.package_path, "rb") as f:
            self.package = f.read()
        self.center.page(APP, "/", "<!doctype html><title>trung tam</title><p>trung tam")
        self.center.route(APP, "/goi.tar.gz",
                          Response(200, self.package, {"Content-Type": "application/octet-stream"}))

    def offer(self, signature):
        manifest = json.dumps({"version": "0.1.44", "notes": "thu",
                               "platforms": {"linux-x86_64-app": {"url": "https://%s/goi.tar.gz" % APP,
                                                                  "signature": signature}}})
        # The restarted shell still says 0.1.43: after two offers the manifest says no more.
        self.center.route(APP, MANIFEST, lambda count: Response(200, manifest, {"Content-Type": "application/json"})
                          if count <= 2 else Response(204))

    def start(self, settings=None):
        s = {"nut": "", "token": "", "trung_tam": "https://" + APP}
        s.update(settings or {})
        self.home.write_settings(s)
        shell = ShellProcess(self.desktop, self.home, env=self.opener.env(),
                             shell=os.path.join(self.bundle, "morvessin"))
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

    def test_signed_package_replaces_the_bundle_and_the_shell_restarts_into_it(self):
        self.offer(vo_sign("sign", SECRET, self.package_path))
        shell = self.start()
        wait_for(self.update_window_seen, 60, what="the update window")
        self.assertEqual(shell.wait(60), 0)  # the old process ends; the new one is its own

        with open(os.path.join(self.bundle, "ban-moi.txt")) as f:
            self.assertEqual(f.read(), "0.1.44")
        self.assertTrue(os.access(os.path.join(self.bundle, "morvessin"), os.X_OK))
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.bundle))), ["bundle"])  # nothing left beside it
        wait_for(lambda: len([l for l in self.home.log_lines() if l.startswith("mo vo ")]) == 2, 60,
                 what="the new instance")
        wait_for(lambda: len(self.manifest_requests()) == 3, 60, what="the new instance's check")
        wait_for(self.desktop.visible_window, 60, what="the new instance's window")
        self.assertTrue(shell.group_members())
        with open(os.path.join(self.home.data, "vua-cap-nhat.txt")) as f:
            self.assertEqual(f.read(), "0.1.44")  # for the new instance's first cap_nhat_xem
        accepts = [r for r in self.center.requested(host=APP, path="/goi.tar.gz")]
        self.assertEqual(len(accepts), 1)

    def test_a_signature_that_does_not_verify_changes_nothing_and_the_runner_starts(self):
        other = os.path.join(self.home.path, "other.tar.gz")
        with open(other, "wb") as f:
            f.write(self.package + b"!")
        self.offer(vo_sign("sign", SECRET, other))
        before = sorted(os.listdir(self.bundle))
        shell = self.start({"nut": "nut-e2e", "token": "token-e2e"})

        wait_for(self.update_window_seen, 60, what="the update window")
        wait_for(lambda: not self.update_window_seen(), 30, what="the update window to close")
        wait_for(lambda: any(l.startswith("bat may chay pid ") for l in self.home.log_lines()), 60,
                 what="the runner launch")
        wait_for(self.desktop.visible_window, 30, what="the main window back")
        self.assertIsNone(shell.proc.poll())
        self.assertEqual(len(self.manifest_requests()), 2)
        self.assertEqual(sorted(os.listdir(self.bundle)), before)
        self.assertFalse(os.path.exists(os.path.join(self.home.data, "vua-cap-nhat.txt")))
        self.assertEqual(len([l for l in self.home.log_lines() if l.startswith("mo vo ")]), 1)


if __name__ == "__main__":
    isolate_network()
    unittest.main()
