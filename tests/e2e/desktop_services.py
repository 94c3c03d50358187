"""Small stand-ins for desktop services a headless machine lacks, on the test's session bus.

Run as a script, this file serves one of them until it is killed:

    desktop_services.py tray LOG            a StatusNotifierWatcher (the tray host's registry)
                                            with a host of its own, as a panel is
    desktop_services.py tray-watcher LOG    a watcher with no host until one registers
    desktop_services.py tray-host LOG       a host that registers with the watcher and lives
                                            until killed
    desktop_services.py notifications LOG   an org.freedesktop.Notifications server
    desktop_services.py notifications-silent LOG   one that takes every call and never answers
    desktop_services.py logind LOG          org.freedesktop.login1's Inhibit, for the system bus
    desktop_services.py portal LOG          the desktop portal's org.freedesktop.portal.Inhibit
    desktop_services.py portal-silent LOG   a portal that takes every Inhibit and never answers

Each appends one JSON object per line to LOG for what it receives, and prints "ready" once its
name is owned. Imported, it offers client helpers that read the tray item and click its menu
items over the menu protocol, as a tray host would.
"""
import json
import os
import sys

import dbus
import dbus.service

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_IFACE = "org.kde.StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"
NOTIFY_NAME = "org.freedesktop.Notifications"
NOTIFY_PATH = "/org/freedesktop/Notifications"


def _append(log, record):
    with open(log, "a", encoding="utf-8") as f:
        f.write(json.dumps(record, ensure_ascii=False) + "\n")


class Watcher(dbus.service.Object):
    """Keeps the list of registered items and hosts; each goes when its owner leaves the bus."""

    def __init__(self, bus, log, own_host=True):
        super().__init__(bus, WATCHER_PATH)
        self.bus = bus
        self.log = log
        self.items = []
        self.own_host = own_host
        self.hosts = []
        bus.add_signal_receiver(self._owner_changed, "NameOwnerChanged", "org.freedesktop.DBus")

    def _host_registered(self):
        return self.own_host or bool(self.hosts)

    def _host_state_changed(self):
        self.PropertiesChanged(WATCHER_NAME, {"IsStatusNotifierHostRegistered": dbus.Boolean(self._host_registered())},
                               dbus.Array([], signature="s"))

    def _owner_changed(self, name, old, new):
        if new:
            return
        for item in [i for i in self.items if i.split("/", 1)[0] == name]:
            self.items.remove(item)
            _append(self.log, {"unregistered": item})
            self.StatusNotifierItemUnregistered(item)
        if name in self.hosts:
            self.hosts.remove(name)
            _append(self.log, {"host_unregistered": str(name)})
            self.StatusNotifierHostUnregistered()
            self._host_state_changed()

    @dbus.service.method(WATCHER_NAME, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # Items register either a bus name or an object path on their own connection.
        item = sender + service if service.startswith("/") else service + "/StatusNotifierItem"
        if item not in self.items:
            self.items.append(item)
        _append(self.log, {"registered": item})
        self.StatusNotifierItemRegistered(item)

    @dbus.service.method(WATCHER_NAME, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierHost(self, service, sender=None):
        # A host goes with the connection that registered it, whatever name it gave.
        if sender not in self.hosts:
            self.hosts.append(sender)
        _append(self.log, {"host_registered": str(service)})
        self.StatusNotifierHostRegistered()
        self._host_state_changed()

    @dbus.service.signal(WATCHER_NAME, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(WATCHER_NAME, signature="s")
    def StatusNotifierItemUnregistered(self, item):
        pass

    @dbus.service.signal(WATCHER_NAME, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.signal(WATCHER_NAME, signature="")
    def StatusNotifierHostUnregistered(self):
        pass

    @dbus.service.signal(dbus.PROPERTIES_IFACE, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(self._host_registered()),
            "ProtocolVersion": dbus.Int32(0),
        }


class Notifications(dbus.service.Object):
    """Accepts every notification and logs it."""

    def __init__(self, bus, log):
        super().__init__(bus, NOTIFY_PATH)
        self.log = log
        self.next_id = 1

    @dbus.service.method(NOTIFY_NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, icon, summary, body, actions, hints, timeout):
        _append(self.log, {"app_name": str(app_name), "summary": str(summary), "body": str(body)})
        self.next_id += 1
        return dbus.UInt32(self.next_id - 1)

    @dbus.service.method(NOTIFY_NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return dbus.Array(["body"], signature="s")

    @dbus.service.method(NOTIFY_NAME, in_signature="u")
    def CloseNotification(self, nid):
        pass

    @dbus.service.method(NOTIFY_NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("vo-test-notifications", "vo", "1", "1.2")


class SilentNotifications(dbus.service.Object):
    """Owns the name, logs each call and never answers it: a hung service."""

    def __init__(self, bus, log):
        super().__init__(bus, NOTIFY_PATH)
        self.log = log
        self.held = []  # the unanswered calls' reply functions, kept so none is dropped

    @dbus.service.method(NOTIFY_NAME, in_signature="susssasa{sv}i", out_signature="u",
                         async_callbacks=("reply", "error"))
    def Notify(self, app_name, replaces_id, icon, summary, body, actions, hints, timeout, reply=None, error=None):
        _append(self.log, {"call": "Notify", "summary": str(summary)})
        self.held.append((reply, error))

    @dbus.service.method(NOTIFY_NAME, in_signature="", out_signature="as", async_callbacks=("reply", "error"))
    def GetCapabilities(self, reply=None, error=None):
        _append(self.log, {"call": "GetCapabilities"})
        self.held.append((reply, error))

    @dbus.service.method(NOTIFY_NAME, in_signature="", out_signature="ssss", async_callbacks=("reply", "error"))
    def GetServerInformation(self, reply=None, error=None):
        _append(self.log, {"call": "GetServerInformation"})
        self.held.append((reply, error))


class Login1(dbus.service.Object):
    """The one logind call a keep-awake child makes: Inhibit hands back the end of a pipe that
    stands for the lock (held for as long as the caller keeps it open)."""

    def __init__(self, bus, log):
        super().__init__(bus, "/org/freedesktop/login1")
        self.log = log
        self.pipes = []

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        _append(self.log, {"what": str(what), "who": str(who), "mode": str(mode)})
        r, w = os.pipe()
        self.pipes.append(r)
        fd = dbus.types.UnixFd(w)
        os.close(w)
        return fd


PORTAL_NAME = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
INHIBIT_IFACE = "org.freedesktop.portal.Inhibit"
REQUEST_IFACE = "org.freedesktop.portal.Request"


class InhibitRequest(dbus.service.Object):
    """One held inhibition: the request object Inhibit hands back; Close ends it."""

    def __init__(self, bus, path, log, ended):
        super().__init__(bus, path)
        self.path = path
        self.log = log
        self.ended = ended

    @dbus.service.method(REQUEST_IFACE, in_signature="", out_signature="")
    def Close(self):
        _append(self.log, {"call": "Close", "handle": self.path})
        self.ended(self)


class Portal(dbus.service.Object):
    """The portal's Inhibit, as xdg-desktop-portal serves it: each call gets a request object
    under the caller's name, and a caller that leaves the bus loses its inhibitions."""

    def __init__(self, bus, log):
        super().__init__(bus, PORTAL_PATH)
        self.bus = bus
        self.log = log
        self.requests = {}  # handle -> (caller, request object)
        self.count = 0
        bus.add_signal_receiver(self._owner_changed, "NameOwnerChanged", "org.freedesktop.DBus")

    def _end(self, request):
        self.requests.pop(request.path, None)
        request.remove_from_connection()

    def _owner_changed(self, name, old, new):
        if new:
            return
        for handle, (caller, request) in list(self.requests.items()):
            if caller == name:
                _append(self.log, {"caller_gone": handle})
                self._end(request)

    @dbus.service.method(INHIBIT_IFACE, in_signature="sua{sv}", out_signature="o", sender_keyword="sender")
    def Inhibit(self, window, flags, options, sender=None):
        self.count += 1
        handle = "%s/request/%s/t%d" % (PORTAL_PATH, sender[1:].replace(".", "_"), self.count)
        _append(self.log, {"call": "Inhibit", "window": str(window), "flags": int(flags),
                           "options": {str(k): str(v) for k, v in options.items()}, "handle": handle})
        self.requests[handle] = (sender, InhibitRequest(self.bus, handle, self.log, self._end))
        return dbus.ObjectPath(handle)



class SilentPortal(dbus.service.Object):
    """Owns the portal's name, logs each Inhibit and never answers it: a hung portal."""

    def __init__(self, bus, log):
        super().__init__(bus, PORTAL_PATH)
        self.log = log
        self.held = []

    @dbus.service.method(INHIBIT_IFACE, in_signature="sua{sv}", out_signature="o",
                         async_callbacks=("reply", "error"))
    def Inhibit(self, window, flags, options, reply=None, error=None):
        _append(self.log, {"call": "Inhibit", "flags": int(flags)})
        self.held.append((reply, error))


def serve(kind, log):
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    if kind in ("tray", "tray-watcher"):
        name = dbus.service.BusName(WATCHER_NAME, bus, do_not_queue=True)
        service = Watcher(bus, log, own_host=kind == "tray")
    elif kind == "tray-host":
        # A host needs only to be known to the watcher: this one draws nothing.
        name = dbus.service.BusName("org.kde.StatusNotifierHost-%d" % os.getpid(), bus, do_not_queue=True)
        bus.get_object(WATCHER_NAME, WATCHER_PATH).RegisterStatusNotifierHost(
            name.get_name(), dbus_interface=WATCHER_NAME)
        service = None
    elif kind == "logind":
        name = dbus.service.BusName("org.freedesktop.login1", bus, do_not_queue=True)
        service = Login1(bus, log)
    elif kind in ("portal", "portal-silent"):
        name = dbus.service.BusName(PORTAL_NAME, bus, do_not_queue=True)
        service = (Portal if kind == "portal" else SilentPortal)(bus, log)
    else:
        name = dbus.service.BusName(NOTIFY_NAME, bus, do_not_queue=True)
        service = (SilentNotifications if kind == "notifications-silent" else Notifications)(bus, log)
    open(log, "a").close()
    print("ready", flush=True)
    GLib.MainLoop().run()
    return name, service


# --- client side, used by tests --------------------------------------------------------------


def bus_for(address):
    return dbus.bus.BusConnection(address)


def registered_items(bus):
    watcher = bus.get_object(WATCHER_NAME, WATCHER_PATH)
    return [str(i) for i in watcher.Get(WATCHER_NAME, "RegisteredStatusNotifierItems",
                                        dbus_interface=dbus.PROPERTIES_IFACE)]


class TrayItem:
    """One registered item, read and clicked the way a tray host does it."""

    def __init__(self, bus, item):
        self.bus = bus
        self.service, path = item.split("/", 1)
        self.obj = bus.get_object(self.service, "/" + path)

    def props(self):
        return {str(k): v for k, v in
                self.obj.GetAll(ITEM_IFACE, dbus_interface=dbus.PROPERTIES_IFACE).items()}

    def _menu(self):
        return self.bus.get_object(self.service, str(self.props()["Menu"]))

    def menu_items(self):
        """(id, label) of the menu's top-level items, in order."""
        _, layout = self._menu().GetLayout(0, -1, ["label"], dbus_interface=MENU_IFACE)
        out = []
        for child in layout[2]:
            cid, cprops, _ = child
            if "label" in cprops:
                out.append((int(cid), str(cprops["label"])))
        return out

    def click(self, label):
        """Sends the menu protocol's click for the item with this label."""
        for cid, text in self.menu_items():
            if text == label:
                self._menu().Event(dbus.Int32(cid), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                                   dbus_interface=MENU_IFACE)
                return
        raise AssertionError("no tray menu item %r" % label)

    def secondary_activate(self):
        self.obj.SecondaryActivate(dbus.Int32(0), dbus.Int32(0), dbus_interface=ITEM_IFACE)


def read_log(log):
    try:
        with open(log, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]
    except FileNotFoundError:
        return []


if __name__ == "__main__":
    kinds = ("tray", "tray-watcher", "tray-host", "notifications", "notifications-silent", "logind", "portal",
             "portal-silent")
    if len(sys.argv) != 3 or sys.argv[1] not in kinds:
        raise SystemExit("usage: desktop_services.py %s LOG" % "|".join(kinds))
    os.environ.setdefault("PYTHONDONTWRITEBYTECODE", "1")
    serve(sys.argv[1], sys.argv[2])
