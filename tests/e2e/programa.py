#!/usr/bin/python3
"""The real program under a virtual display and a private session bus, with a stand-in worker.

Each test lays out an installation folder of its own (a copy of the program, a fake
bin/node/node, a dummy worker script) and a private XDG tree, starts the program, and looks at
it from outside: its log, its window (xdotool), its tray over D-Bus, its worker's records.
Run by CTest under xvfb-run and dbus-run-session; the program's path is the first argument.
"""
import json
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import dbus

PROGRAMA = None

TRABAJADOR_FALSO = r"""#!/bin/sh
# Stand-in worker: records its arguments and input lines; behaviour from the file "modo".
dir=$(dirname "$0")/../../..
printf '%s\n' "$@" > "$dir/argumentos"
modo=$(cat "$dir/modo" 2>/dev/null)
[ "$modo" = alta ] && exit 3
while IFS= read -r linea; do
    printf '%s\n' "$linea" >> "$dir/entrada"
    [ "$linea" = parar ] && exit 0
done
exit 0
"""


def esperar(predicado, plazo=15.0):
    fin = time.monotonic() + plazo
    while True:
        r = predicado()
        if r or time.monotonic() > fin:
            return r
        time.sleep(0.05)


def salida_tras(test, log, pedido):
    """The request is followed by one ordered exit. Lines from work already under way (a
    sleep inhibitor's answer, say) may land in between, so only the order is checked."""
    test.assertIn(pedido, log)
    despues = log[log.index(pedido) + 1:]
    test.assertIn("salir", despues, log)
    test.assertEqual(log.count("salir"), 1, log)


def instalar(app, programa, trabajador, archivos=("lumbaro-guardia",)):
    """Lays out an installation in `app`: the program, those of the build's `archivos` beside it
    that are there (the worker's guardian lives beside the program), the page's engine, which
    the program loads from its own folder for the first view, `trabajador` as bin/node/node and
    an empty worker script."""
    os.makedirs(os.path.join(app, "bin", "node"))
    os.makedirs(os.path.join(app, "trabajador"))
    shutil.copy2(programa, os.path.join(app, "lumbaro"))
    origen = os.path.dirname(programa)
    for archivo in archivos:
        if os.path.exists(os.path.join(origen, archivo)):
            shutil.copy2(os.path.join(origen, archivo), app)
    shutil.copytree(os.path.join(origen, "lib"), os.path.join(app, "lib"))
    node = os.path.join(app, "bin", "node", "node")
    with open(node, "w") as f:
        f.write(trabajador)
    os.chmod(node, 0o755)
    open(os.path.join(app, "trabajador", "trabajador.ts"), "w").close()


def lineas_log(datos):
    """The lines of the log in the data folder, without their time prefix."""
    try:
        with open(os.path.join(datos, "app.txt"), encoding="utf-8") as f:
            return [l[21:].rstrip("\n") for l in f]
    except FileNotFoundError:
        return []


class Entorno:
    def __init__(self, app_json=None):
        self.raiz = tempfile.mkdtemp(prefix="lumbaro-e2e-")
        self.app = os.path.join(self.raiz, "app")
        instalar(self.app, PROGRAMA, TRABAJADOR_FALSO)
        self.datos_base = os.path.join(self.raiz, "datos")
        self.datos = os.path.join(self.datos_base, "Lumbaro")
        self.config = os.path.join(self.raiz, "config")
        self.ejecucion = os.path.join(self.raiz, "run")
        os.makedirs(os.path.join(self.config, "autostart"))
        os.makedirs(self.ejecucion, mode=0o700)
        if app_json is not None:
            os.makedirs(self.datos)
            with open(os.path.join(self.datos, "app.json"), "w") as f:
                json.dump(app_json, f)
        self.env = dict(os.environ, XDG_DATA_HOME=self.datos_base, XDG_CONFIG_HOME=self.config,
                        XDG_RUNTIME_DIR=self.ejecucion, HOME=os.path.join(self.raiz, "home"),
                        COMPUTERNAME="PC de prueba")
        self.procesos = []

    def lanzar(self, *args, env=None):
        p = subprocess.Popen([os.path.join(self.app, "lumbaro"), *args], env=dict(self.env, **(env or {})),
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.procesos.append(p)
        return p

    def log(self):
        return lineas_log(self.datos)

    def archivo(self, nombre):
        try:
            with open(os.path.join(self.raiz, nombre)) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return None

    def cerrar(self):
        for p in self.procesos:
            if p.poll() is None:
                p.kill()
                p.wait()
        shutil.rmtree(self.raiz, ignore_errors=True)


def ventanas_visibles(pid):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                       capture_output=True, text=True)
    return r.stdout.split()


MOTOR = ("WebKitWebProces", "WebKitNetworkPr", "WebKitGPUProces")


def carga_webkit(pid):
    """Whether the process has the web engine's library mapped (no, once it is gone)."""
    try:
        with open("/proc/%d/maps" % pid) as f:
            return "libwebkit2gtk" in f.read()
    except OSError:
        return False


def residente_sin_escritura_kib(pid, nombre):
    """Resident KiB of the process's read-only and code mappings of the files whose path holds
    `nombre`."""
    total, cuenta = 0, False
    with open("/proc/%d/smaps" % pid) as f:
        for linea in f:
            partes = linea.split()
            if partes and "-" in partes[0] and not partes[0].endswith(":"):
                cuenta = len(partes) >= 6 and nombre in partes[5] and "w" not in partes[1]
            elif cuenta and partes and partes[0] == "Rss:":
                total += int(partes[1])
    return total


def procesos_del_motor(raiz):
    """The web engine's live processes below `raiz`."""
    hijos = {}
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % d) as f:
                nombre, resto = f.read().rsplit(")", 1)
            campos = resto.split()
            hijos.setdefault(int(campos[1]), []).append((int(d), nombre.split("(", 1)[1], campos[0]))
        except (OSError, IndexError):
            pass
    r, pendientes = [], [raiz]
    while pendientes:
        for pid, nombre, estado in hijos.get(pendientes.pop(), []):
            pendientes.append(pid)
            if nombre in MOTOR and estado != "Z":
                r.append(pid)
    return r


def pixeles(ventana):
    """The window's picture as (width, height, RGB bytes), or None."""
    g = geometria(ventana)
    r = subprocess.run(["import", "-window", ventana, "-depth", "8", "rgb:-"], capture_output=True)
    if r.returncode != 0 or "WIDTH" not in g:
        return None
    ancho, alto = int(g["WIDTH"]), int(g["HEIGHT"])
    return (ancho, alto, r.stdout) if len(r.stdout) == ancho * alto * 3 else None


def claros(rgb):
    """How many pixels are near white: the page's text and logo; the empty frame has none."""
    return sum(1 for i in range(0, len(rgb), 3) if rgb[i] > 200 and rgb[i + 1] > 200 and rgb[i + 2] > 200)


def geometria(ventana):
    r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", ventana], capture_output=True, text=True)
    return dict(l.split("=", 1) for l in r.stdout.split())


class Bandeja:
    """The program's StatusNotifierItem and its menu, read over the session bus."""

    def __init__(self, pid):
        self.bus = dbus.SessionBus()
        self.nombre = "org.kde.StatusNotifierItem-%d-1" % pid

    def existe(self):
        return self.nombre in self.bus.list_names()

    def propiedad(self, nombre):
        obj = self.bus.get_object(self.nombre, "/StatusNotifierItem")
        return obj.Get("org.kde.StatusNotifierItem", nombre, dbus_interface="org.freedesktop.DBus.Properties")

    def _menu(self):
        return self.bus.get_object(self.nombre, self.propiedad("Menu"))

    def entradas(self):
        _, (_, _, hijos) = self._menu().GetLayout(0, -1, [], dbus_interface="com.canonical.dbusmenu")
        return [(int(i), str(p.get("label", "")), str(p.get("type", ""))) for i, p, _ in hijos]

    def textos(self):
        return [t for _, t, tipo in self.entradas() if tipo != "separator"]

    def clic(self, x=1800, y=1070):
        obj = self.bus.get_object(self.nombre, "/StatusNotifierItem")
        obj.Activate(dbus.Int32(x), dbus.Int32(y), dbus_interface="org.kde.StatusNotifierItem")

    def elegir(self, texto):
        for i, t, _ in self.entradas():
            if t == texto:
                self._menu().Event(i, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                                   dbus_interface="com.canonical.dbusmenu")
                return
        raise AssertionError("no hay entrada %r" % texto)


class Programa(unittest.TestCase):
    def setUp(self):
        self.e = None

    def tearDown(self):
        if self.e:
            self.e.cerrar()

    def test_salir_sin_instancia_no_escribe_nada(self):
        self.e = Entorno()
        p = self.e.lanzar("--salir")
        self.assertEqual(p.wait(timeout=10), 0)
        self.assertFalse(os.path.exists(self.e.datos_base))

    def test_primera_vez_muestra_primera_y_empezar_lanza_el_trabajador(self):
        self.e = Entorno()
        p = self.e.lanzar("--oculta")  # the first run shows its view anyway
        visibles = esperar(lambda: ventanas_visibles(p.pid))
        self.assertTrue(visibles, "sin ventana")
        ventana = visibles[0]
        g = geometria(ventana)
        self.assertEqual((g["WIDTH"], g["HEIGHT"]), ("600", "460"))
        self.assertTrue(esperar(lambda: "app 0.6.0 arrancada" in self.e.log()))
        time.sleep(2)
        self.assertIsNone(self.e.archivo("argumentos"), "sin empezar no se lanza el trabajador")

        # "Empezar" is the footer's primary button, which the page focuses; press it from the keyboard.
        def empezo():
            subprocess.run(["xdotool", "windowfocus", "--sync", ventana, "key", "--window", ventana, "Return"],
                           capture_output=True)
            return esperar(lambda: "empezar" in self.e.log(), 2)
        self.assertTrue(esperar(empezo, 30), self.e.log())
        self.assertTrue(esperar(lambda: self.e.archivo("argumentos")), self.e.log())
        datos = os.path.realpath(self.e.datos)
        self.assertEqual(self.e.archivo("argumentos"),
                         [os.path.join(self.e.app, "trabajador", "trabajador.ts"), "--dir", datos,
                          "--bin", os.path.join(self.e.app, "bin"), "--sin-navegador"])
        self.assertTrue(esperar(lambda: any(l.startswith("sistema {") for l in self.e.archivo("entrada") or [])))
        app_json = json.load(open(os.path.join(self.e.datos, "app.json")))
        self.assertIn("empezado", app_json)

    def test_alta_pendiente_ofrece_conectar_y_salir_desde_la_bandeja(self):
        self.e = Entorno({"empezado": "2026-01-01T00:00:00Z", "listo": "2026-01-01T00:00:00Z"})
        with open(os.path.join(self.e.raiz, "modo"), "w") as f:
            f.write("alta")
        p = self.e.lanzar("--oculta")
        bandeja = Bandeja(p.pid)
        self.assertTrue(esperar(bandeja.existe))
        self.assertTrue(esperar(lambda: "el trabajador espera el alta: queda para «Conectar»" in self.e.log()),
                        self.e.log())
        self.assertTrue(esperar(lambda: "Conectar esta computadora" in bandeja.textos()), bandeja.textos())
        self.assertEqual(bandeja.textos(),
                         ["Falta conectar esta computadora", "Conectar esta computadora", "Abrir Lumbaro",
                          "Ajustes", "Salir"])
        self.assertEqual(ventanas_visibles(p.pid), [])  # hidden start

        bandeja.elegir("Salir")
        self.assertEqual(p.wait(timeout=20), 0)
        self.assertIn("salir", self.e.log())

    def test_segunda_instancia_con_salir_termina_la_primera_y_su_trabajador(self):
        self.e = Entorno({"empezado": "2026-01-01T00:00:00Z", "listo": "2026-01-01T00:00:00Z"})
        p = self.e.lanzar("--oculta")
        self.assertTrue(esperar(lambda: any(l.startswith("trabajador lanzado") for l in self.e.log())),
                        self.e.log())
        segunda = self.e.lanzar("--salir", "un argumento con espacios")
        self.assertEqual(segunda.wait(timeout=10), 0)
        self.assertEqual(p.wait(timeout=20), 0)
        log = self.e.log()
        salida_tras(self, log, "me pidieron salir (--salir)")
        self.assertEqual((self.e.archivo("entrada") or [])[-1:], ["parar"])
        self.assertIn("el trabajador salió con 0", log)
        self.assertEqual(log.count("app 0.6.0 arrancada"), 1)

    def test_segunda_instancia_muestra_la_ventanita(self):
        self.e = Entorno({"empezado": "2026-01-01T00:00:00Z", "listo": "2026-01-01T00:00:00Z"})
        p = self.e.lanzar("--oculta")
        self.assertTrue(esperar(lambda: "app 0.6.0 arrancada" in self.e.log()))
        self.assertEqual(self.e.lanzar("--oculta").wait(timeout=10), 0)
        self.assertTrue(esperar(lambda: ventanas_visibles(p.pid)))
        g = geometria(ventanas_visibles(p.pid)[0])
        self.assertEqual((g["WIDTH"], g["HEIGHT"]), ("384", "400"))
        self.e.lanzar("--salir").wait(timeout=10)
        self.assertEqual(p.wait(timeout=20), 0)

    def test_la_ventanita_vuelve_dibujada_despues_de_soltar_la_pagina(self):
        self.e = Entorno({"empezado": "2026-01-01T00:00:00Z", "listo": "2026-01-01T00:00:00Z"})
        soltar = 2  # seconds hidden before the page is let go
        p = self.e.lanzar("--oculta", env={"LUMBARO_SOLTAR_PAGINA_S": str(soltar)})
        bandeja = Bandeja(p.pid)
        self.assertTrue(esperar(bandeja.existe))
        self.assertTrue(esperar(lambda: any(l.startswith("trabajador lanzado") for l in self.e.log())),
                        self.e.log())
        self.assertEqual(procesos_del_motor(p.pid), [], "a hidden start runs no web engine")
        # The engine's library is loaded ahead, off the first click, and what loading it paged
        # in is handed back at once.
        self.assertTrue(esperar(lambda: carga_webkit(p.pid), 20), "the engine was not loaded ahead")
        self.assertLess(residente_sin_escritura_kib(p.pid, "libwebkit2gtk"), 1024,
                        "the engine's pages were not handed back")
        self.assertEqual(procesos_del_motor(p.pid), [], "loading the engine ahead ran it")

        def mostrar():
            clic = time.monotonic()
            bandeja.clic()
            self.assertTrue(esperar(lambda: ventanas_visibles(p.pid), 30), "the click showed nothing")
            mapeada = time.monotonic()
            ventana = ventanas_visibles(p.pid)[0]
            # The window appears at the click with its still outline, and the page, made only
            # once that is on screen, takes its place: the text comes after the mapping.
            dibujada = None
            vistas = 0
            while dibujada is None and time.monotonic() < mapeada + 30:
                foto = pixeles(ventana)
                self.assertIsNotNone(foto)
                ancho, alto, rgb = foto
                vistas += 1
                if claros(rgb) > 200:
                    dibujada = time.monotonic()
                else:
                    time.sleep(0.02)
            self.assertIsNotNone(dibujada, "the page never drew")
            self.assertEqual((ancho, alto), (384, 400))
            return rgb, vistas

        def ocultar():
            time.sleep(0.7)  # past the pause after a hide in which a click is ignored
            bandeja.clic()
            self.assertTrue(esperar(lambda: not ventanas_visibles(p.pid)))

        antes, vistas = mostrar()
        # After the hidden start the page takes far longer to draw than the window to map.
        self.assertGreater(vistas, 1, "the window appeared only with its page drawn")
        self.assertNotEqual(procesos_del_motor(p.pid), [])
        ocultar()
        # Gone within ten seconds of the release.
        self.assertTrue(esperar(lambda: not procesos_del_motor(p.pid), soltar + 10),
                        procesos_del_motor(p.pid))
        time.sleep(0.7)
        despues, _ = mostrar()
        # The same small view with the same texts: its title bar (logo, state, buttons) matches.
        barra = 44 * 384 * 3
        self.assertEqual(despues[:barra], antes[:barra], "the title bar differs after the page came back")
        self.assertNotEqual(procesos_del_motor(p.pid), [])
        self.e.lanzar("--salir").wait(timeout=10)
        self.assertEqual(p.wait(timeout=20), 0)

    def test_sin_el_motor_la_ventana_se_muestra_igual_y_el_log_lo_dice(self):
        self.e = Entorno({"empezado": "2026-01-01T00:00:00Z", "listo": "2026-01-01T00:00:00Z"})
        shutil.rmtree(os.path.join(self.e.app, "lib"))
        p = self.e.lanzar("--oculta")
        bandeja = Bandeja(p.pid)
        self.assertTrue(esperar(bandeja.existe))
        bandeja.clic()
        self.assertTrue(esperar(lambda: ventanas_visibles(p.pid)), "the click showed nothing")
        self.assertTrue(esperar(lambda: any(l.startswith("no pude cargar el motor de la página: ")
                                            for l in self.e.log())), self.e.log())
        self.assertIsNone(p.poll())
        self.e.lanzar("--salir").wait(timeout=10)
        self.assertEqual(p.wait(timeout=20), 0)

    def test_la_bandeja_vieja_recibe_el_pedido_y_se_borra_su_acceso(self):
        self.e = Entorno({"listo": "2026-01-01T00:00:00Z"})
        fifo = os.path.join(self.e.ejecucion, "Lumbaro.Salir")
        os.mkfifo(fifo, 0o600)
        lector = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        acceso = os.path.join(self.e.config, "autostart", "Lumbaro.lnk")
        open(acceso, "w").close()
        p = self.e.lanzar("--oculta")
        self.assertTrue(esperar(lambda: "borré el acceso directo de inicio de la bandeja de PowerShell" in self.e.log()))
        self.assertEqual(os.read(lector, 16), b"1")
        os.close(lector)
        self.assertFalse(os.path.exists(acceso))
        self.assertIn("la bandeja de PowerShell estaba abierta: le pedí que salga", self.e.log())
        self.e.lanzar("--salir").wait(timeout=10)
        self.assertEqual(p.wait(timeout=20), 0)


if __name__ == "__main__":
    PROGRAMA = sys.argv.pop(1)
    unittest.main(verbosity=2)
