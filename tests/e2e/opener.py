"""A recorder in place of the system's opener for http, https and mailto addresses.

It lives in the shell's HOME: a .desktop entry under $XDG_DATA_HOME/applications whose command
appends each address it is given to a file, registered with `xdg-mime default` as the handler
for the three schemes (in $XDG_CONFIG_HOME/mimeapps.list). Start the shell with env() added to
its environment so GIO finds exactly this registration.
"""
import os
import stat

from harness import run

DESKTOP_ID = "vo-ghi-mo.desktop"


class OpenerRecorder:
    def __init__(self, home_path):
        self.data_home = os.path.join(home_path, ".local/share")
        self.config_home = os.path.join(home_path, ".config")
        self.record = os.path.join(home_path, "dia-chi-da-mo.txt")
        apps = os.path.join(self.data_home, "applications")
        os.makedirs(apps, exist_ok=True)
        os.makedirs(self.config_home, exist_ok=True)
        script = os.path.join(home_path, "ghi-dia-chi.sh")
        with open(script, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % self.record)
        os.chmod(script, stat.S_IRWXU)
        with open(os.path.join(apps, DESKTOP_ID), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
                    "Exec=%s %%u\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n" % script)
        env = {"PATH": "/usr/bin:/bin", "HOME": home_path, **self.env()}
        for scheme in ("http", "https", "mailto"):
            r = run(["xdg-mime", "default", DESKTOP_ID, "x-scheme-handler/" + scheme], env=env)
            if r.returncode != 0:
                raise RuntimeError("xdg-mime failed: " + r.stderr)

    def env(self):
        return {"XDG_DATA_HOME": self.data_home, "XDG_CONFIG_HOME": self.config_home}

    def addresses(self):
        """Every address handed to the opener so far, in order."""
        try:
            with open(self.record, encoding="utf-8") as f:
                return [line.rstrip("\n") for line in f]
        except FileNotFoundError:
            return []
