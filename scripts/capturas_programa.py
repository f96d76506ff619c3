#!/usr/bin/python3
"""Screenshots of the real program at each stage, for people to look at.

Starts Lumbaro from the build folder with the bundled worker at a fast pace, on the current X
display and session bus (run it under xvfb-run and dbus-run-session, as scripts/capturas_programa.sh
does), in a private XDG tree, and writes PNGs of the window in each stage of the first run, the small
view, the settings, and the tray's pictures into the folder given (default: capturas/programa).
"""
import os
import struct
import subprocess
import sys
import tempfile
import time
import zlib

import dbus

raiz = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
programa = os.path.join(raiz, "build", "app", "lumbaro")
salida = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(raiz, "capturas", "programa"))
os.makedirs(salida, exist_ok=True)
tmp = tempfile.mkdtemp(prefix="lumbaro-capturas-")
for d in ("datos", "config", "run", "home"):
    os.makedirs(os.path.join(tmp, d), mode=0o700)
env = dict(os.environ, XDG_DATA_HOME=os.path.join(tmp, "datos"), XDG_CONFIG_HOME=os.path.join(tmp, "config"),
           XDG_RUNTIME_DIR=os.path.join(tmp, "run"), HOME=os.path.join(tmp, "home"),
           COMPUTERNAME="Escritorio de Ana", LUMBARO_TRABAJADOR_RITMO="4")
datos = os.path.join(tmp, "datos", "Lumbaro")


def esperar(pred, plazo=60):
    fin = time.monotonic() + plazo
    while time.monotonic() < fin:
        r = pred()
        if r:
            return r
        time.sleep(0.2)
    return None


def estado():
    try:
        import json
        return json.load(open(os.path.join(datos, "estado.json")))
    except Exception:
        return {}


def ventana():
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(p.pid)], capture_output=True, text=True)
    return (r.stdout.split() or [None])[0]


def captura(nombre):
    time.sleep(1.2)  # let the page paint
    w = esperar(ventana, 10)
    if not w:
        print("sin ventana para", nombre)
        return
    subprocess.run(["import", "-window", w, os.path.join(salida, nombre + ".png")], check=False)
    print("captura", nombre)


def tecla(k):
    # Pressed as a keyboard would, through the server: a key sent to the window itself is let go
    # to that window alone, so when the key hides the window the server holds it down and repeats
    # it into the next view shown.
    w = ventana()
    subprocess.run(["xdotool", "windowfocus", "--sync", w, "key", k], capture_output=True)


def png(ancho, alto, rgba):
    filas = b"".join(b"\0" + rgba[y * ancho * 4:(y + 1) * ancho * 4] for y in range(alto))
    trozo = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + trozo(b"IHDR", struct.pack(">IIBBBBB", ancho, alto, 8, 6, 0, 0, 0))
            + trozo(b"IDAT", zlib.compress(filas)) + trozo(b"IEND", b""))


def icono_bandeja(nombre):
    bus = dbus.SessionBus()
    obj = bus.get_object("org.kde.StatusNotifierItem-%d-1" % p.pid, "/StatusNotifierItem")
    pix = obj.Get("org.kde.StatusNotifierItem", "IconPixmap", dbus_interface="org.freedesktop.DBus.Properties")
    ancho, alto, argb = int(pix[0][0]), int(pix[0][1]), bytes(pix[0][2])
    rgba = bytearray()
    for i in range(0, len(argb), 4):
        a, r, g, b = argb[i:i + 4]
        rgba += bytes((r, g, b, a))
    # 8x zoom, nearest neighbour
    grande = bytearray()
    for y in range(alto * 8):
        fila = rgba[(y // 8) * ancho * 4:(y // 8 + 1) * ancho * 4]
        grande += b"".join(fila[x * 4:x * 4 + 4] * 8 for x in range(ancho))
    open(os.path.join(salida, "bandeja-" + nombre + ".png"), "wb").write(png(ancho * 8, alto * 8, bytes(grande)))
    print("bandeja", nombre)


p = subprocess.Popen([programa], env=env)
try:
    esperar(ventana, 20)
    captura("1-bienvenida")
    icono_bandeja("sin-empezar")
    tecla("Return")  # "Empezar"
    esperar(lambda: estado().get("estado") == "midiendo")
    time.sleep(2)
    captura("2-probando")
    # On a slow adapter every step of the ladder is decided at once, and the stage flashes by.
    if esperar(lambda: estado().get("medicion", {}).get("fase") == "escalera", 20):
        captura("3-probando-escalera")
    else:
        print("no vi la escalera: sin captura 3-probando-escalera")
    esperar(lambda: estado().get("estado") == "esperando_alta")
    captura("4-conectar")
    icono_bandeja("esperando-alta")
    open(os.path.join(datos, "token.dat"), "w").write("simulado")
    esperar(lambda: estado().get("estado") in ("listo", "trabajando"))
    captura("5-lista")
    tecla("Return")  # "Listo"
    time.sleep(1)
    esperar(lambda: estado().get("estado") == "trabajando")
    subprocess.run([programa], env=env)  # a second launch shows the small view
    captura("6-ventanita-trabajando")
    icono_bandeja("trabajando")
    bus = dbus.SessionBus()
    nombre = "org.kde.StatusNotifierItem-%d-1" % p.pid
    menu_ruta = bus.get_object(nombre, "/StatusNotifierItem").Get(
        "org.kde.StatusNotifierItem", "Menu", dbus_interface="org.freedesktop.DBus.Properties")
    menu = bus.get_object(nombre, menu_ruta)
    _, (_, _, hijos) = menu.GetLayout(0, -1, [], dbus_interface="com.canonical.dbusmenu")
    print("menú:", [str(h[1].get("label", "-")) for h in hijos])
    for i, props, _ in hijos:
        if str(props.get("label", "")) == "Ajustes":
            menu.Event(i, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0), dbus_interface="com.canonical.dbusmenu")
    captura("7-ajustes")
    for i, props, _ in hijos:
        if str(props.get("label", "")) == "Pausar":
            menu.Event(i, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0), dbus_interface="com.canonical.dbusmenu")
    esperar(lambda: estado().get("estado") == "en_pausa", 20)
    time.sleep(2)
    icono_bandeja("en-pausa")
finally:
    subprocess.run([programa, "--salir"], env=env)
    try:
        p.wait(timeout=20)
    except subprocess.TimeoutExpired:
        p.kill()
    print("log:\n" + open(os.path.join(datos, "app.txt")).read())
