"""A keyboard for mutter's seat, which has none until a remote-desktop session adds one; wl-copy
needs it. scripts/desktops.sh runs it in each GNOME session:

    /usr/bin/python3 -m markhaul.gnome_keyboard

Creates and starts a remote-desktop session over D-Bus, presses and releases Shift once, prints
"keyboard ready" and holds the session (and with it the keyboard) for an hour or until ended.
Needs Debian's python3-gi.
"""
import argparse
import sys
import time

from gi.repository import Gio, GLib

NAME = "org.gnome.Mutter.RemoteDesktop"
DEADLINE = 20


def main(argv=None):
    argparse.ArgumentParser(
        prog="markhaul.gnome_keyboard", description=__doc__,
        formatter_class=argparse.RawDescriptionHelpFormatter).parse_args(argv)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def call(path, method, args=None, reply=None):
        interface = NAME + (".Session" if "Session" in path else "")
        return bus.call_sync(NAME, path, interface, method, args, reply, 0, 5000, None)

    deadline = time.monotonic() + DEADLINE
    while True:
        try:
            path = call("/org/gnome/Mutter/RemoteDesktop", "CreateSession", None, GLib.VariantType("(o)")).unpack()[0]
            break
        except GLib.Error:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.2)
    call(path, "Start")
    for pressed in (True, False):
        call(path, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (0xFFE1, pressed)))  # Shift
    print("keyboard ready", flush=True)
    # The session, and with it the keyboard, lasts as long as this connection.
    time.sleep(3600)
    return 0


if __name__ == "__main__":
    sys.exit(main())
