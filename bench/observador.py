#!/usr/bin/python3
"""Plays the desktop for bench/comparar.py: a StatusNotifierWatcher on the session bus, and a
watch on the X display for top-level windows being mapped and unmapped. Prints one line per
happening with its CLOCK_MONOTONIC time in ns:

    registro <pid> <ns>      a tray item registered (its bus name carries the pid)
    mapa <ventana> <ns>      a top-level window was mapped
    desmapa <ventana> <ns>   ... unmapped
    cuadro <ventana> <ns>    the first frame drawn in a mapped window: most of it is no longer
                             the black root (run the X server with -br)
    texto <ventana> <ns>     the first frame with the page's text in it: mostly dark (the page's
                             background), with light pixels (blue above 0xa0, as in its text)

Frames are read back with XGetImage every 2 ms for 20 s after each mapping, every second pixel
of every second row.
"""
import ctypes
import sys
import threading
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFAZ = "org.kde.StatusNotifierWatcher"


def decir(*partes):
    print(*partes, time.monotonic_ns(), flush=True)


class Vigilante(dbus.service.Object):
    @dbus.service.method(INTERFAZ, in_signature="s", out_signature="", sender_keyword="remitente")
    def RegisterStatusNotifierItem(self, servicio, remitente=None):
        # A bus name "org.kde.StatusNotifierItem-<pid>-<n>", or an object path on the caller's
        # connection, whose process the bus knows.
        if str(servicio).startswith("/"):
            bus = dbus.SessionBus()
            pid = bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetConnectionUnixProcessID", "s", (remitente,))
            decir("registro", int(pid))
            return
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
                if tipo == 19:
                    threading.Thread(target=mirar_cuadros, args=(ventana,), daemon=True).start()
        return True

    GLib.io_add_watch(x.XConnectionNumber(d), GLib.IO_IN, leer)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


CLARO = bytes(1 if b > 0xa0 else 0 for b in range(256))
NO_NEGRO = bytes(0 if b == 0 else 1 for b in range(256))
OSCURO = bytes(1 if b < 0x40 else 0 for b in range(256))


def mirar_cuadros(ventana):
    """Reports the window's first drawn frame and its first frame with text."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x.XOpenDisplay(None)
    atributos = ctypes.create_string_buffer(256)  # XWindowAttributes: width, height at 8, 12
    cuadro = False
    fin = time.monotonic() + 20
    while time.monotonic() < fin:
        if not x.XGetWindowAttributes(d, ventana, atributos):
            break
        ancho = ctypes.c_int.from_buffer(atributos, 8).value
        alto = ctypes.c_int.from_buffer(atributos, 12).value
        estado = ctypes.c_int.from_buffer(atributos, 92).value  # map_state
        if estado != 2:  # IsViewable
            break
        im = x.XGetImage(d, ventana, 0, 0, ancho, alto, 0xffffffff, 2)  # ZPixmap
        if im:
            i = im.contents
            datos = ctypes.string_at(i.data, i.bytes_per_line * i.height)
            x.XFree(i.data)
            x.XFree(im)
            filas = [datos[f * i.bytes_per_line:(f + 1) * i.bytes_per_line:8]
                     for f in range(0, i.height, 2)]
            muestra = b"".join(filas)
            if not cuadro and muestra.translate(NO_NEGRO).count(1) * 2 > len(muestra):
                cuadro = True
                decir("cuadro", ventana)
            if (cuadro and muestra.translate(OSCURO).count(1) * 2 > len(muestra)
                    and muestra.translate(CLARO).count(1) > 50):
                decir("texto", ventana)
                break
        time.sleep(0.002)
    x.XCloseDisplay(d)


def main():
    x = ctypes.CDLL("libX11.so.6")
    x.XInitThreads()
    # A window unmapped while its frames are read is no reason to end.
    manejador = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
    x.XSetErrorHandler(manejador)
    globals()["_manejador"] = manejador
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
