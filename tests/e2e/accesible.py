#!/usr/bin/python3
"""What a screen reader meets in the real program, read through the accessibility bus (AT-SPI),
on a private X display, session bus and accessibility bus: run by hand, never in CI.

    accesible.py PROGRAMA [CARPETA]

Starts the program from its build folder with the bundled worker at a fast pace, in a private
XDG tree, and at each stage (welcome, linking, ready, small view, settings) prints the window's
accessible tree, checks that the window and the page are named, that every control has a role
and a name, that no two controls of a view share a name and role unless told apart, that the
live region is polite, and follows the focus events as Tab moves. Then it opens the tray's menu
in xfce4-panel (as a host shows it to a screen reader) and reads its entries the same way, and
the item's accessible description. Prints "N passed, N failed"; screenshots go to CARPETA.
Needs Debian's at-spi2-core, gir1.2-atspi-2.0 and python3-gi, and xfce4-panel and openbox (the
real hosts' list).
"""
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import anfitriones  # noqa: E402
from anfitriones import Sesion, buscar_icono, esperar, xfce, PANTALLA  # noqa: E402

PROGRAMA = os.path.abspath(sys.argv[1])
CARPETA = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "capturas/accesible")
os.makedirs(CARPETA, exist_ok=True)
anfitriones.CAPTURAS = CARPETA

sesion = Sesion("accesible")
sesion.env.pop("NO_AT_BRIDGE", None)
sesion.env.update(COMPUTERNAME="Escritorio de Ana", LUMBARO_TRABAJADOR_RITMO="4")
os.environ.update(sesion.env)
os.environ.pop("NO_AT_BRIDGE", None)

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

CONTROLES = {"push button", "toggle button", "check box", "radio button", "link", "switch", "entry",
             "combo box", "slider", "spin button", "menu item", "check menu item", "radio menu item"}
fallas, aciertos = [], 0


def comprobar(condicion, texto):
    global aciertos
    if condicion:
        aciertos += 1
    else:
        fallas.append(texto)
        print("  FALLA:", texto, flush=True)


def bombear(segundos):
    fin = time.monotonic() + segundos
    ctx = GLib.MainContext.default()
    while time.monotonic() < fin:
        while ctx.iteration(False):
            pass
        time.sleep(0.02)


def estados(a):
    try:
        s = a.get_state_set()
        return {n for n in ("focusable", "focused", "checked", "pressed", "showing", "visible", "enabled")
                if s.contains(getattr(Atspi.StateType, n.upper()))}
    except Exception:
        return set()


def atributos(a):
    try:
        return a.get_attributes() or {}
    except Exception:
        return {}


def texto_de(a):
    try:
        return Atspi.Text.get_text(a, 0, Atspi.Text.get_character_count(a))
    except Exception:
        return ""


def nodos(a, n=0):
    # The page redraws while it is walked: a node gone meanwhile is left out with what hangs
    # from it.
    try:
        a.get_role_name()
        hijos = [a.get_child_at_index(i) for i in range(a.get_child_count())]
    except GLib.Error:
        return
    yield a, n
    for c in hijos:
        if c is not None:
            yield from nodos(c, n + 1)


def app_de(pid):
    d = Atspi.get_desktop(0)
    for i in range(d.get_child_count()):
        a = d.get_child_at_index(i)
        try:
            if a is not None and a.get_process_id() == pid:
                return a
        except Exception:
            pass
    return None


def volcar(raiz, archivo):
    lineas = []
    for a, n in nodos(raiz):
        at = atributos(a)
        extra = {k: at[k] for k in ("id", "live", "atomic", "relevant", "xml-roles") if k in at}
        st = estados(a) & {"focusable", "focused", "checked", "showing"}
        desc = a.get_description()
        lineas.append("  " * n + f"[{a.get_role_name()}] {a.get_name()!r}"
                      + (f" desc={desc!r}" if desc else "") + (f" {extra}" if extra else "")
                      + (f" {sorted(st)}" if st else ""))
    with open(os.path.join(CARPETA, archivo), "w") as f:
        f.write("\n".join(lineas) + "\n")
    print("\n".join(lineas), flush=True)


def revisar_ventana(app, etapa):
    """The checks every view must pass; returns the document."""
    marcos = [a for a, _ in nodos(app) if a.get_role_name() == "frame" and "showing" in estados(a)]
    comprobar(len(marcos) == 1, f"{etapa}: una ventana a la vista, hay {len(marcos)}")
    if not marcos:
        return None
    marco = marcos[0]
    comprobar(marco.get_name() == "Lumbaro", f"{etapa}: la ventana se llama {marco.get_name()!r}")
    docs = [a for a, _ in nodos(marco) if a.get_role_name() == "document web"]
    comprobar(len(docs) == 1 and docs[0].get_name() == "Lumbaro", f"{etapa}: el documento {[d.get_name() for d in docs]}")
    vistos = {}
    for a, _ in nodos(marco):
        rol, st = a.get_role_name(), estados(a)
        if "showing" not in st:
            continue
        if rol in CONTROLES:
            nombre = (a.get_name() or "").strip()
            comprobar(bool(nombre), f"{etapa}: un {rol} sin nombre")
            clave = (rol, nombre, a.get_description() or "")
            comprobar(clave not in vistos, f"{etapa}: dos {rol} {nombre!r} iguales")
            vistos[clave] = a
        if rol in ("image", "drawing area", "canvas") and a.get_name() is not None:
            comprobar(bool(a.get_name().strip()), f"{etapa}: una imagen ({rol}) sin nombre a la vista")
    # What the screen reader reads after the window's name: the page's focused element.
    enfocados = [a for a, _ in nodos(docs[0])] if docs else []
    enfocados = [a for a in enfocados if "focused" in estados(a) and a is not docs[0]]
    comprobar(bool(enfocados) and (enfocados[0].get_name() or "").strip(),
              f"{etapa}: nada con nombre tiene el foco en la página")
    if enfocados:
        print(f"  foco: [{enfocados[0].get_role_name()}] {enfocados[0].get_name()!r}", flush=True)
    anuncio = [a for a, _ in nodos(marco) if atributos(a).get("id") == "anuncio"]
    comprobar(len(anuncio) == 1, f"{etapa}: una región #anuncio, hay {len(anuncio)}")
    if anuncio:
        at = atributos(anuncio[0])
        comprobar(at.get("live") == "polite" and at.get("atomic") == "true", f"{etapa}: #anuncio {at}")
        print(f"  #anuncio dice: {texto_de(anuncio[0])!r}", flush=True)
    return docs[0] if docs else None


focos = []
fuentes = []


def ruta(a):
    partes = []
    while a is not None and a.get_role_name() != "application":
        partes.append(a.get_role_name())
        a = a.get_parent()
    return "/".join(reversed(partes))


def al_enfocar(evento):
    if evento.detail1 == 1:
        a = evento.source
        try:
            fuentes.append(a)
            focos.append((a.get_role_name(), a.get_name(), a.get_description()))
            if not (a.get_name() or "").strip():
                print("  foco sin nombre en", ruta(a), flush=True)
        except Exception:
            pass


escucha = Atspi.EventListener.new(al_enfocar)
escucha.register("object:state-changed:focused")

vivos = []


def al_cambiar_vivo(evento):
    # What changed inside a live region: a screen reader speaks it unasked, from these events.
    try:
        at = atributos(evento.source)
        if at.get("container-live") or at.get("live"):
            dato = evento.any_data
            texto = texto_de(dato) if isinstance(dato, Atspi.Accessible) else str(dato)
            vivos.append((at.get("container-live") or at.get("live"), evento.type, texto))
    except Exception:
        pass


escucha_vivo = Atspi.EventListener.new(al_cambiar_vivo)
for tipo in ("object:text-changed:insert", "object:children-changed:add", "object:announcement"):
    escucha_vivo.register(tipo)


def tabular(etapa, veces):
    """Tab through the view: each press must move the focus to a named control, announced."""
    recorrido = []
    for _ in range(veces):
        focos.clear()
        sesion.x("xdotool", "key", "Tab")
        esperar(lambda: (bombear(0.05), focos)[1], 3, 0.05)
        bombear(0.2)
        recorrido.append(focos[-1] if focos else None)
    print(f"  Tab en {etapa}: " + " → ".join(f"{r[0]} {r[1]!r}" if r else "(sin evento)" for r in recorrido), flush=True)
    comprobar(all(r is not None for r in recorrido), f"{etapa}: un Tab sin evento de foco")
    comprobar(all(r is None or (r[0] in CONTROLES | {"document web", "section", "paragraph", "landmark"} and (r[1] or "").strip())
                  for r in recorrido), f"{etapa}: foco en algo sin nombre: {recorrido}")
    return recorrido


datos = sesion.ruta("datos", "Lumbaro")


def estado():
    try:
        with open(os.path.join(datos, "estado.json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def ventana_x(p):
    r = sesion.x("xdotool", "search", "--onlyvisible", "--pid", str(p.pid))
    return (r.stdout.split() or [None])[0]


def captura(p, nombre):
    w = esperar(lambda: ventana_x(p), 10)
    if w:
        sesion.x("import", "-window", w, os.path.join(CARPETA, nombre + ".png"))


def etapa(p, nombre, tabs):
    esperar(lambda: ventana_x(p), 20)
    time.sleep(1.5)  # the page has drawn and settled; nothing is measured by this wait
    app = esperar(lambda: app_de(p.pid), 20)
    comprobar(app is not None, f"{nombre}: el programa no está en el bus de accesibilidad")
    # The tree follows the window a moment later than the X server does, through events this
    # process must take in.
    esperar(lambda: (bombear(0.05), app and any(a.get_role_name() == "frame" and "showing" in estados(a)
                                                for a, _ in nodos(app)))[1], 10, 0.1)
    if app is None:
        return
    print(f"== {nombre}", flush=True)
    for intento in range(3):
        try:
            volcar(app, nombre + ".txt")
            revisar_ventana(app, nombre)
            break
        except GLib.Error as error:  # a node went away between two questions about it
            print("  otra vez:", error, flush=True)
            bombear(0.5)
    captura(p, nombre)
    w = ventana_x(p)
    if w:
        sesion.x("xdotool", "windowfocus", "--sync", w)
    if tabs:
        tabular(nombre, tabs)


def pulsar(p, nombre):
    """Presses the named button through its accessible action, as a screen reader would."""
    app = app_de(p.pid)
    for a, _ in nodos(app):
        if a.get_role_name() == "push button" and a.get_name() == nombre and "showing" in estados(a):
            n = Atspi.Action.get_n_actions(a)
            comprobar(n > 0, f"{nombre!r} sin acción")
            if n:
                Atspi.Action.do_action(a, 0)
            return
    comprobar(False, f"no encuentro el botón {nombre!r}")


def menu_en_xfce(p):
    """The tray's menu as xfce4-panel shows it: opened with the right button on the icon."""
    icono = esperar(lambda: buscar_icono(sesion.captura(), (0, PANTALLA[1] - 40, PANTALLA[0], PANTALLA[1])), 60, 0.5)
    comprobar(icono is not None, "no veo el ícono en el panel")
    if icono is None:
        return
    sesion.x("xdotool", "mousemove", str((icono[0] + icono[2]) // 2), str((icono[1] + icono[3]) // 2))
    fuentes.clear()
    sesion.x("xdotool", "click", "3")
    esperar(lambda: (bombear(0.1), [f for f in fuentes if f.get_role_name() == "menu"])[1], 10, 0.1)
    sesion.guardar_captura("menu")
    entradas = []
    # The host's popup menu announces itself with the focus; it hangs under the widget it
    # opened from.
    for n in [f for f in fuentes if f.get_role_name() == "menu"][:1]:
        print(f"== menú en {n.get_application().get_name()}", flush=True)
        for m, k in nodos(n):
            if m is n:
                continue
            entradas.append((m.get_role_name(), m.get_name(), "enabled" in estados(m)))
            print("  " * k + f"[{m.get_role_name()}] {m.get_name()!r}" + ("" if "enabled" in estados(m) else " (inactiva)"), flush=True)
    comprobar(bool(entradas), "el menú del panel no está en el bus de accesibilidad")
    for rol, nombre, _ in entradas:
        if rol == "separator":
            continue
        comprobar(rol.endswith("menu item") and (nombre or "").strip(), f"menú: {rol} {nombre!r} sin nombre")
        comprobar("_" not in (nombre or ""), f"menú: se ve un guion bajo en {nombre!r}")
    sesion.x("xdotool", "key", "Escape")


p = None
try:
    p = sesion.lanzar([PROGRAMA], nombre="lumbaro")
    etapa(p, "1-bienvenida", 4)
    pulsar(p, "Empezar")
    comprobar(esperar(lambda: estado().get("estado") == "midiendo", 30), "no empezó a medir")
    time.sleep(2)
    etapa(p, "2-probando", 0)
    comprobar(esperar(lambda: estado().get("estado") == "esperando_alta", 90), "no llegó a conectar")
    etapa(p, "3-conectar", 4)
    with open(os.path.join(datos, "token.dat"), "w") as f:
        f.write("simulado")
    comprobar(esperar(lambda: estado().get("estado") in ("listo", "trabajando"), 60), "no quedó lista")
    etapa(p, "4-lista", 0)
    pulsar(p, "Listo")
    comprobar(esperar(lambda: estado().get("estado") == "trabajando", 60), "no se puso a trabajar")
    subprocess.run([PROGRAMA], env=sesion.env, timeout=30)  # a second launch shows the small view
    etapa(p, "5-ventanita", 6)
    # A change of state, pressed as a screen reader would: the live region says it once.
    vivos.clear()
    pulsar(p, "Pausar")
    esperar(lambda: (bombear(0.1), vivos)[1], 20, 0.1)
    bombear(3)  # the progress goes on meanwhile, and must say nothing
    print("  región viva:", vivos, flush=True)
    comprobar(vivos and all(v[0] == "polite" for v in vivos), f"la pausa no se anunció con cortesía: {vivos}")
    comprobar(len({v[2] for v in vivos}) == 1 and vivos[0][2].startswith("En pausa"),
              f"la pausa no se dijo una vez: {vivos}")
    pulsar(p, "Reanudar")
    bombear(0.5)
    item = "org.kde.StatusNotifierItem-%d-1" % p.pid
    for prop in ("Title", "IconAccessibleDesc", "AttentionAccessibleDesc", "ToolTip"):
        r = sesion.x("gdbus", "call", "--session", "--dest", item, "--object-path", "/StatusNotifierItem", "--method",
                     "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", prop)
        print(f"  SNI {prop}: {r.stdout.strip()[:160]}", flush=True)
        if prop == "IconAccessibleDesc":
            comprobar("Lumbaro" in r.stdout, f"la descripción del ícono: {r.stdout.strip()}")
    r = sesion.x("gdbus", "call", "--session", "--dest", item, "--object-path", "/MenuBar", "--method",
                 "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]")
    print("  dbusmenu:", r.stdout.strip()[:1200], flush=True)
    layout = r.stdout
    i = layout.find("'label': <'Ajustes'>")
    inicio = layout.rfind("(", 0, i)
    sesion.x("gdbus", "call", "--session", "--dest", item, "--object-path", "/MenuBar", "--method",
             "com.canonical.dbusmenu.Event", "--", layout[inicio + 1:layout.index(",", inicio)], "clicked", "<0>", "0")
    etapa(p, "6-ajustes", 8)
    sesion.x("xdotool", "key", "Escape")
    xfce(sesion, False)
    menu_en_xfce(p)
finally:
    if p is not None:
        subprocess.run([PROGRAMA, "--salir"], env=sesion.env, timeout=30)
        try:
            p.wait(timeout=20)
        except subprocess.TimeoutExpired:
            p.kill()
    sesion.cerrar()
print(f"{aciertos} passed, {len(fallas)} failed")
sys.exit(1 if fallas else 0)
