#!/usr/bin/python3
"""Plays the desktop for bench/comparar.py: a StatusNotifierWatcher on the session bus, and a
watch on the X display for top-level windows being mapped and unmapped. Prints one line per
happening with its CLOCK_MONOTONIC time in ns:

    registro <pid> <ns>      a tray item registered (its bus name carries the pid)
    mapa <ventana> <ns>      a top-level window was mapped
    desmapa <ventana> <ns>   ... unmapped
"""
import ctypes
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFAZ = "org.kde.StatusNotifierWatcher"


def decir(*partes):
    print(*partes, time.monotonic_ns(), flush=True)


class Vigilante(dbus.service.Object):
    @dbus.service.method(INTERFAZ, in_signature="s", out_signature="")
    def RegisterStatusNotifierItem(self, servicio):
        # "org.kde.StatusNotifierItem-<pid>-<n>"
        partes = str(servicio).split("-")
        decir("registro", partes[1] if len(partes) >= 3 else servicio)

    @dbus.service.method(INTERFAZ, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, servicio):
        pass


def vigilar_x():
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    d = x.XOpenDisplay(None)
    if not d:
        sys.exit("observador: sin pantalla X")
    x.XSelectInput(d, x.XDefaultRootWindow(d), 1 << 19)  # SubstructureNotifyMask
    x.XFlush(d)
    evento = ctypes.create_string_buffer(192)

    def leer(*_):
        while x.XPending(d):
            x.XNextEvent(d, evento)
            tipo = ctypes.c_int.from_buffer(evento, 0).value
            if tipo in (18, 19):  # UnmapNotify, MapNotify: the window id at offset 40
                ventana = ctypes.c_ulong.from_buffer(evento, 40).value
                decir("mapa" if tipo == 19 else "desmapa", ventana)
        return True

    GLib.io_add_watch(x.XConnectionNumber(d), GLib.IO_IN, leer)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    nombre = dbus.service.BusName(INTERFAZ, bus)
    Vigilante(bus, "/StatusNotifierWatcher")
    vigilar_x()
    print("listo", flush=True)
    GLib.MainLoop().run()
    del nombre


if __name__ == "__main__":
    main()
