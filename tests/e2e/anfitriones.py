#!/usr/bin/python3
"""The program's tray icon in the trays real desktops draw, each on a private X display and
session bus of its own, with a stand-in worker that works on a clip and pauses when told:

    xfce4-panel 4.18 (its panel at the top, then at the bottom), lxqt-panel (bottom), both with
    openbox managing the windows; trayer, an XEmbed-only tray.

Each looks at the screen as a person would: the icon is found by its pixels, clicked with the
pointer, and the small window must open within 40 px of it, inside the work area. On lxqt-panel
an open menu must stay open while the worker's state changes it. A screenshot of each panel
with the icon is left in the folder named by LUMBARO_CAPTURAS (default: a temporary one).

    anfitriones.py PROGRAMA                  the tests (CTest runs this)
    anfitriones.py PROGRAMA --a-mano         also Plasma (plasmashell + kwin_x11) and GNOME
                                             Shell with the AppIndicator extension: ~1 GB of
                                             packages and minutes of start-up, so never in CI
    anfitriones.py PROGRAMA --banco [S]      the host's CPU while the worker works and while
                                             it is paused, S seconds each (default 30), and
                                             their ratio, per host; printed, never asserted
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programa import instalar, lineas_log  # noqa: E402

PROGRAMA = None
CAPTURAS = None
A_MANO = False
PANTALLA = (1366, 768)
ROSA = (255, 95, 162)

# Stand-in worker: a clip in progress, 5 % further every second (so the tooltip's percentage
# changes each time and the bar's step every 2.5 s), with a phase that changes every 6 s (the
# tooltip's first line and the menu's status line). "pausar" holds it in "en_pausa" until
# "reanudar"; "parar" ends it.
TRABAJADOR = r"""#!/bin/bash
while [ $# -gt 0 ]; do [ "$1" = --dir ] && dir=$2; shift; done
i=0; pausa=0; abierto=1
fases=(recortando subiendo)
while :; do
    if ((abierto)); then
        read -r -t 1 linea; r=$?
        if ((r == 0)); then
            case $linea in pausar) pausa=1 ;; reanudar) pausa=0 ;; parar) exit 0 ;; esac
        elif ((r <= 128)); then
            abierto=0
        fi
    else
        sleep 1
    fi
    if ((pausa)); then
        printf '{"pid":%d,"estado":"en_pausa","tip":["Lumbaro: en pausa"]}' $$
    else
        i=$(( (i + 5) % 100 ))
        fase=${fases[$(( SECONDS / 6 % 2 ))]}
        printf '{"pid":%d,"estado":"trabajando","avance":0.%02d,"tip":["Lumbaro: %s","Clip 2 de 6 · %d %%"],"trabajo":{"titulo":"Clip de prueba","clip":2,"clips":6,"fase":"%s","avance":0.%02d}}' \
            $$ $i "$fase" $i "$fase" $i
    fi > "$dir/estado.json.tmp" && mv "$dir/estado.json.tmp" "$dir/estado.json"
done
"""


def esperar(pred, plazo=30.0, paso=0.1):
    fin = time.monotonic() + plazo
    while True:
        r = pred()
        if r or time.monotonic() > fin:
            return r
        time.sleep(paso)


def cpu_s(pids):
    """CPU time of the processes' threads, in seconds, to the nanosecond (schedstat)."""
    total = 0
    for pid in pids:
        try:
            tareas = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for t in tareas:
            try:
                with open(f"/proc/{pid}/task/{t}/schedstat") as f:
                    total += int(f.read().split()[0])
            except (OSError, IndexError, ValueError):
                pass
    return total / 1e9


def arbol(raiz):
    hijos = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                with open(f"/proc/{d}/stat") as f:
                    hijos.setdefault(int(f.read().rsplit(")", 1)[1].split()[1]), []).append(int(d))
            except (OSError, IndexError):
                pass
    r, pendientes = [], [raiz]
    while pendientes:
        p = pendientes.pop()
        r.append(p)
        pendientes.extend(hijos.get(p, []))
    return r


class Sesion:
    """A private X display (Xvfb) and session bus, and the processes started in them."""

    def __init__(self, nombre):
        self.nombre = nombre
        self.raiz = tempfile.mkdtemp(prefix=f"lumbaro-anfitrion-{nombre}-")
        self.procesos = []
        for d in ("home", "config", "datos", "cache", "run"):
            os.makedirs(os.path.join(self.raiz, d), mode=0o700)
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % PANTALLA, "-nolisten", "tcp"],
            pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            self.display = ":" + f.readline().strip()
        base = {k: v for k, v in os.environ.items()
                if not k.startswith(("DBUS_", "XDG_", "WAYLAND", "DISPLAY", "DESKTOP_SESSION", "GNOME", "KDE"))}
        self.env = dict(base, DISPLAY=self.display, HOME=self.ruta("home"),
                        XDG_CONFIG_HOME=self.ruta("config"), XDG_DATA_HOME=self.ruta("datos"),
                        XDG_CACHE_HOME=self.ruta("cache"), XDG_RUNTIME_DIR=self.ruta("run"),
                        NO_AT_BRIDGE="1", LANG="C.UTF-8")
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()

    def ruta(self, *partes):
        return os.path.join(self.raiz, *partes)

    def lanzar(self, args, nombre=None, **kw):
        with open(self.ruta((nombre or os.path.basename(args[0])) + ".txt"), "w") as salida:
            p = subprocess.Popen(args, env=dict(self.env, **kw.pop("env", {})), stdout=salida,
                                 stderr=subprocess.STDOUT, start_new_session=True, **kw)
        self.procesos.append(p)
        return p

    def x(self, *args):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=30)

    def captura(self):
        """The screen as (width, height, RGB bytes)."""
        r = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=self.env,
                           capture_output=True, timeout=30)
        return PANTALLA[0], PANTALLA[1], r.stdout

    def guardar_captura(self, nombre):
        destino = os.path.join(CAPTURAS, f"{self.nombre}-{nombre}.png")
        subprocess.run(["import", "-window", "root", destino], env=self.env, timeout=30)
        return destino

    def area_de_trabajo(self):
        r = self.x("xprop", "-root", "_NET_WORKAREA")
        try:
            v = [int(n) for n in r.stdout.split("=", 1)[1].replace(",", " ").split()[:4]]
            return v if v[2] > 0 else None
        except (IndexError, ValueError):
            return None

    def cerrar(self):
        for p in reversed(self.procesos):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except OSError:
                    p.kill()
                p.wait()
        for p in (self.bus, self.xvfb):
            p.kill()
            p.wait()
        self.bus.stdout.close()
        shutil.rmtree(self.raiz, ignore_errors=True)


def buscar_icono(captura, zona=None):
    """The icon's box (x0, y0, x1, y1) on screen: where its accent pink is, inside `zona`."""
    ancho, alto, rgb = captura
    x0, y0, x1, y1 = zona or (0, 0, ancho, alto)
    xs, ys = [], []
    for y in range(max(y0, 0), min(y1, alto)):
        fila = y * ancho * 3
        for x in range(max(x0, 0), min(x1, ancho)):
            i = fila + x * 3
            if abs(rgb[i] - ROSA[0]) < 40 and abs(rgb[i + 1] - ROSA[1]) < 50 and abs(rgb[i + 2] - ROSA[2]) < 50:
                xs.append(x)
                ys.append(y)
    if len(xs) < 6:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def distancia(caja, otra):
    """The gap between two boxes (x0, y0, x1, y1); 0 when they touch or overlap."""
    dx = max(otra[0] - caja[2], caja[0] - otra[2], 0)
    dy = max(otra[1] - caja[3], caja[1] - otra[3], 0)
    return (dx * dx + dy * dy) ** 0.5


class Programa:
    """The real program, installed in the session's folder with the stand-in worker."""

    def __init__(self, sesion):
        self.sesion = sesion
        app = sesion.ruta("app")
        instalar(app, PROGRAMA, TRABAJADOR, ("lumbaro-guardia", "lumbaro-placas"))
        self.datos = sesion.ruta("datos", "Lumbaro")
        os.makedirs(self.datos)
        with open(os.path.join(self.datos, "app.json"), "w") as f:
            json.dump({"empezado": "2026-01-01T00:00:00Z", "listo": "2026-01-01T00:00:00Z"}, f)
        self.p = sesion.lanzar([os.path.join(app, "lumbaro"), "--oculta"], nombre="lumbaro")

    def estado(self):
        try:
            with open(os.path.join(self.datos, "estado.json")) as f:
                return json.load(f).get("estado")
        except (OSError, ValueError):
            return None

    def log(self):
        return lineas_log(self.datos)

    def ventana(self):
        """The box of the program's visible window (its largest: the icon's own tooltip is a
        window of the program too), or None."""
        r = self.sesion.x("xdotool", "search", "--onlyvisible", "--pid", str(self.p.pid))
        mejor = None
        for v in r.stdout.split():
            g = dict(l.split("=", 1) for l in self.sesion.x("xdotool", "getwindowgeometry", "--shell", v).stdout.split())
            if "WIDTH" in g and int(g["WIDTH"]) >= 300 and int(g["HEIGHT"]) >= 300:
                x, y = int(g["X"]), int(g["Y"])
                caja = (x, y, x + int(g["WIDTH"]), y + int(g["HEIGHT"]))
                if not mejor or (caja[2] - caja[0]) * (caja[3] - caja[1]) > (mejor[2] - mejor[0]) * (mejor[3] - mejor[1]):
                    mejor = caja
        return mejor

    def bus(self):
        """The item's bus name; its menu is read and clicked through gdbus."""
        return "org.kde.StatusNotifierItem-%d-1" % self.p.pid

    def unico(self):
        """The unique name of the connection that owns the item's bus name, or None."""
        r = self.sesion.x("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                          "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetNameOwner", self.bus())
        return r.stdout.split("'")[1] if r.returncode == 0 and "'" in r.stdout else None

    def entradas(self):
        r = self.sesion.x("gdbus", "call", "--session", "--dest", self.bus(), "--object-path", "/MenuBar",
                          "--method", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]")
        return r.stdout

    def elegir(self, id_menu):
        self.sesion.x("gdbus", "call", "--session", "--dest", self.bus(), "--object-path", "/MenuBar",
                      "--method", "com.canonical.dbusmenu.Event", "--", str(id_menu), "clicked", "<0>", "0")


def id_de(layout, etiqueta):
    """The dbusmenu id of the entry with that label, from GetLayout's printed answer."""
    clave = "'label': <'%s'>" % etiqueta
    i = layout.find(clave)
    if i < 0:
        return None
    inicio = layout.rfind("(", 0, i)
    return int(layout[inicio + 1:layout.index(",", inicio)])


# --- the hosts --------------------------------------------------------------------------------

def xfce(sesion, arriba):
    """xfce4-panel with one panel across the screen holding a notification area."""
    canal = sesion.ruta("config", "xfce4", "xfconf", "xfce-perchannel-xml")
    os.makedirs(canal)
    with open(os.path.join(canal, "xfce4-panel.xml"), "w") as f:
        f.write("""<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="%s"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
    </property>
    <property name="plugin-2" type="string" value="systray"/>
  </property>
</channel>
""" % ("p=6;x=0;y=0" if arriba else "p=8;x=0;y=0"))
    sesion.lanzar(["openbox"])
    return sesion.lanzar(["xfce4-panel", "--disable-wm-check"])


def lxqt(sesion):
    carpeta = sesion.ruta("config", "lxqt")
    os.makedirs(carpeta)
    with open(os.path.join(carpeta, "panel.conf"), "w") as f:
        f.write("""[General]
__userfile__=true
panels=panel1

[panel1]
alignment=-1
desktop=0
hidable=false
lineCount=1
panelSize=32
iconSize=22
plugins=spacer, statusnotifier
position=Bottom
width=100
widthPercent=true

[spacer]
type=spacer

[statusnotifier]
type=statusnotifier
""")
    sesion.lanzar(["openbox"])
    return sesion.lanzar(["lxqt-panel"])


def trayer(sesion):
    sesion.lanzar(["openbox"])
    return sesion.lanzar(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                          "--height", "24", "--SetDockType", "true", "--SetPartialStrut", "true",
                          "--transparent", "false", "--tint", "0x333333"])


def bus_de_sistema(sesion):
    """An empty bus of the session's own, for desktops that want a system bus to start."""
    sistema = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=sesion.env, text=True)
    sesion.procesos.append(sistema)
    direccion = sistema.stdout.readline().strip()
    sistema.stdout.close()
    return direccion


def plasma(sesion):
    # kded5 holds the StatusNotifierWatcher; plasmashell's notification area is its host.
    env = {"QT_QPA_PLATFORM": "xcb", "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5",
           "XDG_CURRENT_DESKTOP": "KDE", "QT_QUICK_BACKEND": "software",
           "DBUS_SYSTEM_BUS_ADDRESS": bus_de_sistema(sesion)}
    sesion.lanzar(["kwin_x11"], env=env)
    sesion.lanzar(["kded5"], env=env)
    time.sleep(3)
    return sesion.lanzar(["plasmashell", "--no-respawn"], env=env)


def gnome(sesion):
    # The extension as the user's own copy: loaded from the system's folder, it dropped the
    # item at once on this machine ("While initalizing proxy ...: Argument two may not be
    # null"), whichever build of the program, while the same files from the user's folder work.
    uuid = "ubuntu-appindicators@ubuntu.com"
    extensiones = sesion.ruta("datos", "gnome-shell", "extensions")
    os.makedirs(extensiones)
    shutil.copytree(os.path.join("/usr/share/gnome-shell/extensions", uuid), os.path.join(extensiones, uuid))
    sesion.x("gsettings", "set", "org.gnome.shell", "enabled-extensions", "['%s']" % uuid)
    sesion.x("gsettings", "set", "org.gnome.shell", "welcome-dialog-last-shown-version", "'999'")
    # The shell wants a system bus (for logind); an empty one of its own will do.
    return sesion.lanzar(["gnome-shell", "--x11", "--replace"],
                         env={"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_TYPE": "x11",
                              "LIBGL_ALWAYS_SOFTWARE": "1", "DBUS_SYSTEM_BUS_ADDRESS": bus_de_sistema(sesion)})


# --- the tests --------------------------------------------------------------------------------

class Anfitrion(unittest.TestCase):
    def arrancar(self, nombre, host, zona_panel, *args):
        self.sesion = Sesion(nombre)
        self.addCleanup(self.sesion.cerrar)
        self.host = host(self.sesion, *args)
        time.sleep(0.5)
        self.programa = Programa(self.sesion)
        self.assertTrue(esperar(lambda: self.programa.estado() == "trabajando", 60), self.programa.log())
        # The icon is found by its accent pink in the panel's strip of the screen.
        self.icono = esperar(lambda: buscar_icono(self.sesion.captura(), zona_panel), 60, 0.5)
        self.sesion.guardar_captura("icono")
        if self.icono is None:
            self.fail("no veo el ícono en el panel: " + self.sesion.guardar_captura("sin-icono"))

    def clic_abre_la_ventanita_junto_al_icono(self):
        x = (self.icono[0] + self.icono[2]) // 2
        y = (self.icono[1] + self.icono[3]) // 2
        self.sesion.x("xdotool", "mousemove", str(x), str(y))
        self.sesion.x("xdotool", "click", "1")
        ventana = esperar(self.programa.ventana, 60, 0.2)
        self.sesion.guardar_captura("ventanita")
        self.assertIsNotNone(ventana, self.programa.log())
        d = distancia(self.icono, ventana)
        print(f"{self.sesion.nombre}: ícono {self.icono}, ventana {ventana}, a {d:.0f} px", flush=True)
        self.assertLessEqual(d, 40, (self.icono, ventana))
        area = self.sesion.area_de_trabajo()
        if area:
            ax, ay, aw, ah = area
            self.assertTrue(ax <= ventana[0] and ay <= ventana[1] and ventana[2] <= ax + aw
                            and ventana[3] <= ay + ah, (area, ventana))

    def sin_errores_del_host(self, nombre):
        with open(self.sesion.ruta(nombre + ".txt"), errors="replace") as f:
            lineas = [l.replace(self.sesion.raiz, "") for l in f]
        # The host names the item by its bus name or, registered by path, by the connection's
        # unique name.
        unico = self.programa.unico()
        malas = [l for l in lineas if "StatusNotifierItem-%d" % self.programa.p.pid in l
                 or (unico and re.search(re.escape(unico) + r"(?!\d)", l))
                 or "AccessibleDesc" in l or "lumbaro" in l.lower()]
        self.assertEqual(malas, [])


class Xfce(Anfitrion):
    def test_panel_arriba(self):
        self.arrancar("xfce-arriba", xfce, (0, 0, PANTALLA[0], 40), True)
        self.clic_abre_la_ventanita_junto_al_icono()
        # A second launch has no click to go by: the window opens under the panel all the same.
        self.sesion.x("xdotool", "key", "Escape")
        self.assertTrue(esperar(lambda: self.programa.ventana() is None, 20))
        subprocess.run([self.programa.p.args[0]], env=self.sesion.env, timeout=30, check=True)
        ventana = esperar(self.programa.ventana, 30, 0.2)
        self.sesion.guardar_captura("segunda-instancia")
        self.assertIsNotNone(ventana, self.programa.log())
        self.assertLessEqual(distancia(self.icono, ventana), 40, (self.icono, ventana))
        self.sin_errores_del_host("xfce4-panel")

    def test_panel_abajo(self):
        self.arrancar("xfce-abajo", xfce, (0, PANTALLA[1] - 40, PANTALLA[0], PANTALLA[1]), False)
        self.clic_abre_la_ventanita_junto_al_icono()
        self.sin_errores_del_host("xfce4-panel")


class Lxqt(Anfitrion):
    def test_panel_abajo_y_el_menu_sigue_abierto_mientras_cambia(self):
        self.arrancar("lxqt-abajo", lxqt, (0, PANTALLA[1] - 40, PANTALLA[0], PANTALLA[1]))
        self.clic_abre_la_ventanita_junto_al_icono()
        self.sesion.x("xdotool", "key", "Escape")
        self.assertTrue(esperar(lambda: self.programa.ventana() is None, 20))
        time.sleep(1)  # past the pause after a hide, in which a click is ignored
        x = (self.icono[0] + self.icono[2]) // 2
        y = (self.icono[1] + self.icono[3]) // 2
        # Opened again and again, one Escape hides it each time: the page's own Escape, once it
        # has drawn, must not cost the first key of the next opening.
        for vez in range(4):
            self.sesion.x("xdotool", "mousemove", str(x), str(y))
            self.sesion.x("xdotool", "click", "1")
            self.assertTrue(esperar(self.programa.ventana, 20, 0.1), vez)
            time.sleep(0.5)
            self.sesion.x("xdotool", "key", "Escape")
            self.assertTrue(esperar(lambda: self.programa.ventana() is None, 5),
                            f"un Escape no la ocultó (vez {vez})")
            time.sleep(1)

        def menus():
            r = self.sesion.x("xdotool", "search", "--onlyvisible", "--pid", str(self.host.pid))
            return set(r.stdout.split())

        antes = menus()
        self.sesion.x("xdotool", "mousemove", str(x), str(y))
        self.sesion.x("xdotool", "click", "3")
        self.assertTrue(esperar(lambda: menus() - antes, 20), "el menú no se abrió")
        abierto = menus() - antes
        # The worker's phase changes the status line within 6 s; the menu must stay up.
        primera = self.programa.entradas()
        self.assertTrue(esperar(lambda: self.programa.entradas() != primera, 20))
        # Watched for 3 s after the change reached the item, not looked at once after a pause.
        self.assertFalse(esperar(lambda: not abierto <= menus(), 3, 0.2), "el menú se cerró cuando cambió")
        self.sesion.guardar_captura("menu-tras-cambio")
        self.sin_errores_del_host("lxqt-panel")


class Trayer(Anfitrion):
    def test_bandeja_xembed(self):
        self.arrancar("trayer", trayer, (PANTALLA[0] - 200, PANTALLA[1] - 30, PANTALLA[0], PANTALLA[1]))
        self.assertIn("no hay StatusNotifierWatcher en la sesión: el ícono va a la bandeja XEmbed",
                      self.programa.log())
        self.clic_abre_la_ventanita_junto_al_icono()


@unittest.skipUnless(A_MANO or "--a-mano" in sys.argv, "Plasma y GNOME se prueban a mano (--a-mano)")
class AMano(Anfitrion):
    def test_plasma(self):
        self.arrancar("plasma", plasma, (0, PANTALLA[1] - 50, PANTALLA[0], PANTALLA[1]))
        self.clic_abre_la_ventanita_junto_al_icono()

    def test_gnome(self):
        self.arrancar("gnome", gnome, (0, 0, PANTALLA[0], 40))
        # A left click opens the menu there (the host activates the item only on a double
        # click); the menu's status line, chosen, opens the small window.
        x = (self.icono[0] + self.icono[2]) // 2
        y = (self.icono[1] + self.icono[3]) // 2
        self.sesion.x("xdotool", "key", "Escape")  # out of the overview the shell starts in
        time.sleep(1)
        self.sesion.x("xdotool", "mousemove", str(x), str(y))
        self.sesion.x("xdotool", "click", "1")
        time.sleep(1)
        self.sesion.guardar_captura("menu")
        layout = self.programa.entradas()
        self.programa.elegir(id_de(layout, layout.split("'label': <'", 1)[1].split("'", 1)[0]))
        self.assertIsNotNone(esperar(self.programa.ventana, 60, 0.2), self.programa.log())
        self.sesion.guardar_captura("ventanita")
        # Ten minutes of work: the shell's log holds no error about the item.
        esperar(lambda: False, float(os.environ.get("LUMBARO_GNOME_S", "600")), 5)
        self.sin_errores_del_host("gnome-shell")


# --- the benchmark ----------------------------------------------------------------------------

def banco(segundos, nombres):
    hosts = [("xfce", xfce, (0, 0, PANTALLA[0], 40), (True,)),
             ("lxqt", lxqt, (0, PANTALLA[1] - 40, PANTALLA[0], PANTALLA[1]), ())]
    if A_MANO:
        hosts += [("plasma", plasma, (0, PANTALLA[1] - 50, PANTALLA[0], PANTALLA[1]), ()),
                  ("gnome", gnome, (0, 0, PANTALLA[0], 40), ())]
    hosts = [h for h in hosts if not nombres or h[0] in nombres]
    for nombre, host, zona, args in hosts:
        sesion = Sesion(nombre)
        try:
            h = host(sesion, *args)
            programa = Programa(sesion)
            if not esperar(lambda: programa.estado() == "trabajando", 60) or \
                    not esperar(lambda: buscar_icono(sesion.captura(), zona), 90, 1):
                print(f"{nombre}: no llegó a mostrar el ícono trabajando")
                continue
            time.sleep(5)

            def medir():
                # The host's processes: the panel's tree, or for a whole desktop everything
                # started in the session but the program; only those there at both ends count.
                raices = [h.pid]
                if nombre in ("plasma", "gnome"):
                    raices = [p.pid for p in sesion.procesos if p.pid != programa.p.pid]
                pids = {x for r in raices for x in arbol(r)}
                antes = {p: cpu_s([p]) for p in pids}
                time.sleep(segundos)
                despues = {p: cpu_s([p]) for p in pids}
                return sum(max(despues[p] - antes[p], 0) for p in pids) / segundos * 100

            trabajando = medir()
            programa.elegir(id_de(programa.entradas(), "Pausar"))
            esperar(lambda: programa.estado() == "en_pausa", 30)
            time.sleep(5)
            pausa = medir()
            razon = trabajando / pausa if pausa > 0 else float("inf")
            print(f"{nombre}: CPU del anfitrión trabajando {trabajando:.3f} %, en pausa {pausa:.3f} %,"
                  f" razón {razon:.2f} (meta 1.5)", flush=True)
        finally:
            sesion.cerrar()


if __name__ == "__main__":
    PROGRAMA = os.path.abspath(sys.argv.pop(1))
    A_MANO = "--a-mano" in sys.argv
    if A_MANO:
        sys.argv.remove("--a-mano")
    if A_MANO and not (shutil.which("plasmashell") and shutil.which("gnome-shell")):
        lista = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "paquetes", "a_mano",
                             "anfitriones.lista")
        with open(lista) as f:
            paquetes = " ".join(l.split("#")[0] for l in f).split()
        subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", *paquetes], check=True,
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    CAPTURAS = os.environ.get("LUMBARO_CAPTURAS") or tempfile.mkdtemp(prefix="lumbaro-capturas-")
    os.makedirs(CAPTURAS, exist_ok=True)
    print("capturas en", CAPTURAS, flush=True)
    if "--banco" in sys.argv:
        i = sys.argv.index("--banco")
        banco(float(sys.argv[i + 1]) if len(sys.argv) > i + 1 else 30.0, sys.argv[i + 2:])
        sys.exit(0)
    unittest.main(verbosity=2)
