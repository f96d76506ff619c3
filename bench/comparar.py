#!/usr/bin/python3
"""The program against its floors, side by side in one run: memory while it waits hidden in the
tray, the time a tray click takes to show the small view drawn, the time to its tray item, and
idle CPU with the worker working ("memoria"); and the CPU of the shown window in each state whose
screen keeps something moving ("animacion"). Prints medians of interleaved rounds and the ratios
with their goals.

    bench/comparar.py [--partes memoria,animacion] [--rondas 5] [--reposo 60]
                      [--reposo-visible 20] [--soltar 10] [--capturas DIR] [build]

Floors, built in the same build folder: bench_ventana_base (a bare GTK window holding a web view
on the same page, never shown) and bench_bandeja_base (only a tray item with its menu, linked
like the program, no web view). The program runs from a private installation with a stand-in
worker that reports work every second, or the state named in the file "estado" beside it; the
worker is left out of every figure. The moving states are measured against the bare web view
shown on a page with nothing to draw.

Memory is given two ways: kernel PSS (smaps_rollup) summed over the process tree, which other
jobs on a shared machine move, and "tree-only": the distinct physical pages mapped by the tree
(/proc/PID/pagemap), which they cannot. "--soltar" shortens the time the program keeps its page
after the window was hidden, so the "hidden again" figure is taken within the run.

Needs root (physical page numbers), an X display and a session bus: without them it runs itself
under xvfb-run and dbus-run-session.
"""
import argparse
import array
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

AQUI = os.path.dirname(os.path.abspath(__file__))
RAIZ = os.path.dirname(AQUI)
PAGINA = os.sysconf("SC_PAGE_SIZE")

TRABAJADOR = r"""#!/bin/sh
# Stand-in worker: reports the state named in the file "estado" beside it, by default a clip in
# progress, a step further every second; "quieto" is a clip in progress written once and never
# again.
while [ $# -gt 0 ]; do [ "$1" = --dir ] && dir=$2; shift; done
aqui=$(dirname "$0")
i=0
while :; do
    i=$(( (i + 1) % 100 ))
    case $(cat "$aqui/estado" 2>/dev/null) in
    quieto) [ -n "$escrito" ] && { sleep 1; continue; }; escrito=1
        printf '{"pid":%d,"estado":"trabajando","avance":0.5,"tip":["Lumbaro: recortando","Clip 2 de 6"],"trabajo":{"titulo":"Clip de prueba","clip":2,"clips":6,"fase":"recortando","avance":0.5}}' $$ ;;
    arrancando) printf '{"pid":%d,"estado":"arrancando"}' $$ ;;
    midiendo) printf '{"pid":%d,"estado":"midiendo","medicion":{"fase":"placas","placas":[{"deviceId":0}]}}' $$ ;;
    esperando_alta) printf '{"pid":%d,"estado":"esperando_alta"}' $$ ;;
    *) printf '{"pid":%d,"estado":"trabajando","avance":0.%02d,"tip":["Lumbaro: recortando","Clip 2 de 6"],"pc":{"deviceId":0,"calidad":"media","msPorCuadro":{"media":40,"alta":null},"alta":"ben2-base","escalera":{},"placas":[],"medido":"2026-01-01T00:00:00Z"},"trabajo":{"titulo":"Clip de prueba","clip":2,"clips":6,"fase":"recortando","avance":0.%02d}}' \
        $$ $i $i ;;
    esac > "$dir/estado.json.tmp" && mv "$dir/estado.json.tmp" "$dir/estado.json"
    sleep 1
done
"""

MOTOR = ("WebKitWebProces", "WebKitNetworkPr", "WebKitGPUProces")


# --- the processes of a tree ------------------------------------------------------------------

def padres():
    r = {}
    for p in os.listdir("/proc"):
        if p.isdigit():
            try:
                with open(f"/proc/{p}/stat") as f:
                    r[int(p)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                pass
    return r


def es_trabajador(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return b"/bin/node/node" in f.read()
    except OSError:
        return False


def arbol(raiz):
    """The root and its descendants, without the worker and what it started."""
    hijos = {}
    for p, pp in padres().items():
        hijos.setdefault(pp, []).append(p)
    r, pendientes = [], [raiz]
    while pendientes:
        p = pendientes.pop()
        if p != raiz and es_trabajador(p):
            continue
        r.append(p)
        pendientes.extend(hijos.get(p, []))
    return r


def nombre(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def pss_mib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for linea in f:
                    if linea.startswith("Pss:"):
                        total += int(linea.split()[1])
        except OSError:
            pass
    return total / 1024


def paginas_fisicas(pid, vistas):
    """Adds to `vistas` the physical page numbers of every resident page the process maps."""
    rangos, actual = [], None
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for linea in f:
                campo = linea.split(None, 1)[0]
                if "-" in campo and not campo.endswith(":"):
                    a, b = campo.split("-")
                    actual = (int(a, 16), int(b, 16))
                elif campo == "Rss:" and actual and int(linea.split()[1]) > 0:
                    rangos.append(actual)
        with open(f"/proc/{pid}/pagemap", "rb") as f:
            for a, b in rangos:
                f.seek(a // PAGINA * 8)
                datos = array.array("Q")
                datos.frombytes(f.read((b - a) // PAGINA * 8))
                vistas.update(v & ((1 << 55) - 1) for v in datos if v >> 63)
    except OSError:
        pass


def arbol_mib(pids):
    vistas = set()
    for pid in pids:
        paginas_fisicas(pid, vistas)
    vistas.discard(0)
    return len(vistas) * PAGINA / 2**20


def cpu_hilos(pids):
    """CPU seconds each live thread of the processes has run, by (pid, tid), in nanoseconds from
    the scheduler (schedstat), not in the 10 ms ticks of /proc/PID/stat."""
    r = {}
    for pid in pids:
        try:
            hilos = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for hilo in hilos:
            try:
                with open(f"/proc/{pid}/task/{hilo}/schedstat") as f:
                    r[(pid, int(hilo))] = int(f.read().split()[0]) / 1e9
            except (OSError, ValueError, IndexError):
                pass
    return r


def cpu_por_pid(antes, despues):
    """CPU seconds each process used between two cpu_hilos readings: each thread's own
    difference, so a thread that ended meanwhile takes nothing away (what it ran is lost)."""
    r = {}
    for (pid, hilo), v in despues.items():
        r[pid] = r.get(pid, 0) + v - antes.get((pid, hilo), 0)
    return r


def cpu_en(raiz, segundos):
    """CPU seconds the tree used over the time: the root process, and the rest."""
    antes = cpu_hilos(arbol(raiz))
    time.sleep(segundos)
    delta = cpu_por_pid(antes, cpu_hilos(arbol(raiz)))
    propio = delta.get(raiz, 0)
    resto = sum(v for p, v in delta.items() if p != raiz)
    return propio, resto


# --- the desktop ------------------------------------------------------------------------------

class Observador:
    def __init__(self):
        self.p = subprocess.Popen(["/usr/bin/python3", os.path.join(AQUI, "observador.py")],
                                  stdout=subprocess.PIPE, text=True)
        self.lineas, self.cambio = [], threading.Condition()
        threading.Thread(target=self._leer, daemon=True).start()
        self.esperar(lambda l: l[0] == "listo")

    def _leer(self):
        for linea in self.p.stdout:
            with self.cambio:
                self.lineas.append(linea.split())
                self.cambio.notify_all()

    def esperar(self, pred, plazo=60.0, desde=0):
        fin = time.monotonic() + plazo
        with self.cambio:
            while True:
                for l in self.lineas[desde:]:
                    if pred(l):
                        return l
                if not self.cambio.wait(max(0.0, fin - time.monotonic())) and time.monotonic() > fin:
                    return None

    def marca(self):
        with self.cambio:
            return len(self.lineas)


_bus = None


def clic(pid, x=1800, y=1070):
    """Activates the tray item as a panel would. The connection is made once, so a timed click
    is the call itself; returns the CLOCK_MONOTONIC time (ns) the call went out."""
    global _bus
    import dbus
    if _bus is None:
        _bus = dbus.SessionBus()
    obj = _bus.get_object("org.kde.StatusNotifierItem-%d-1" % pid, "/StatusNotifierItem",
                          introspect=False)
    t = time.monotonic_ns()
    obj.Activate(dbus.Int32(x), dbus.Int32(y), dbus_interface="org.kde.StatusNotifierItem")
    return t


def matar(p):
    try:
        os.killpg(p.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    p.wait()


def segundos_de(linea):
    return int(linea[-1])


# --- one run of each program ------------------------------------------------------------------

def abrir_ventana_base(build):
    """The bare window with its web view, and the moment (monotonic ns) its page had loaded."""
    p = subprocess.Popen([os.path.join(build, "bench_ventana_base")], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, text=True, start_new_session=True)
    for linea in p.stdout:
        if linea.startswith("carga_terminada "):
            return p, int(linea.split()[1])
    return p, None


def mostrar_ventana_base(p, obs):
    """Shows the bare window; its map event as the observer saw it, or None."""
    m = obs.marca()
    p.stdin.write("ver\n")
    p.stdin.flush()
    return obs.esperar(lambda l: l[0] == "mapa", 20, m)


def correr_ventana(build, o, obs):
    inicio = time.monotonic_ns()
    p, cargada = abrir_ventana_base(build)
    r = {}
    try:
        if cargada is not None:
            r["carga_ms"] = (cargada - inicio) / 1e6
        time.sleep(o.asentar)
        pids = arbol(p.pid)
        r["pss"], r["arbol"] = pss_mib(pids), arbol_mib(pids)
        r["cpu_oculta"] = sum(cpu_en(p.pid, o.reposo))
        t = time.monotonic_ns()
        mapa = mostrar_ventana_base(p, obs)
        r["ver_ms"] = (segundos_de(mapa) - t) / 1e6 if mapa else float("nan")
        r["cpu_visible_propio"], r["cpu_visible_resto"] = cpu_en(p.pid, o.reposo_visible)
    finally:
        matar(p)
    return r


def correr_bandeja(build, o, obs):
    m = obs.marca()
    inicio = time.monotonic_ns()
    p = subprocess.Popen([os.path.join(build, "bench_bandeja_base")], start_new_session=True)
    r = {}
    try:
        reg = obs.esperar(lambda l: l[0] == "registro" and l[1] == str(p.pid), 30, m)
        r["bandeja_ms"] = (segundos_de(reg) - inicio) / 1e6 if reg else float("nan")
        time.sleep(o.asentar)
        pids = arbol(p.pid)
        r["pss"], r["arbol"] = pss_mib(pids), arbol_mib(pids)
    finally:
        matar(p)
    return r


class Instalacion:
    def __init__(self, build):
        self.raiz = tempfile.mkdtemp(prefix="lumbaro-bench-")
        app = os.path.join(self.raiz, "app")
        os.makedirs(os.path.join(app, "bin", "node"))
        os.makedirs(os.path.join(app, "trabajador"))
        for archivo in ("lumbaro", "lumbaro-placas"):
            shutil.copy2(os.path.join(build, archivo), app)
        shutil.copytree(os.path.join(build, "lib"), os.path.join(app, "lib"))
        self.programa = os.path.join(app, "lumbaro")
        node = os.path.join(app, "bin", "node", "node")
        self.archivo_estado = os.path.join(app, "bin", "node", "estado")
        with open(node, "w") as f:
            f.write(TRABAJADOR)
        os.chmod(node, 0o755)
        open(os.path.join(app, "trabajador", "trabajador.ts"), "w").close()
        self.datos = os.path.join(self.raiz, "datos", "Lumbaro")
        for d in ("config", "run", "home"):
            os.makedirs(os.path.join(self.raiz, d), mode=0o700)

    def entorno(self, soltar, estado="trabajando", primera_vez=False):
        """A fresh data directory; the stand-in worker reports `estado`. During the first run a
        tray click shows the first-run view instead of the small one."""
        shutil.rmtree(os.path.join(self.raiz, "datos"), ignore_errors=True)
        os.makedirs(self.datos)
        app = {"empezado": "2026-01-01T00:00:00Z"}
        if not primera_vez:
            app["listo"] = "2026-01-01T00:00:00Z"
        with open(os.path.join(self.datos, "app.json"), "w") as f:
            json.dump(app, f)
        with open(self.archivo_estado, "w") as f:
            f.write(estado)
        r = os.path.join(self.raiz, "")
        return dict(os.environ, XDG_DATA_HOME=r + "datos", XDG_CONFIG_HOME=r + "config",
                    XDG_RUNTIME_DIR=r + "run", HOME=r + "home", COMPUTERNAME="PC de prueba",
                    LUMBARO_SOLTAR_PAGINA_S=str(soltar))

    def en_estado(self, palabra):
        try:
            with open(os.path.join(self.datos, "estado.json")) as f:
                return json.load(f).get("estado") == palabra
        except (OSError, ValueError):
            return False


def esperar(pred, plazo):
    fin = time.monotonic() + plazo
    while not pred():
        if time.monotonic() > fin:
            return False
        time.sleep(0.1)
    return True


def correr_programa(inst, o, obs):
    m = obs.marca()
    inicio = time.monotonic_ns()
    p = subprocess.Popen([inst.programa, "--oculta"], env=inst.entorno(o.soltar),
                         stdout=subprocess.DEVNULL, start_new_session=True)
    r = {}
    try:
        reg = obs.esperar(lambda l: l[0] == "registro" and l[1] == str(p.pid), 30, m)
        r["bandeja_ms"] = (segundos_de(reg) - inicio) / 1e6 if reg else float("nan")
        esperar(lambda: inst.en_estado("trabajando"), 30)
        time.sleep(o.asentar)
        pids = arbol(p.pid)
        r["motor_al_arrancar"] = sum(nombre(x) in MOTOR for x in pids)
        r["pss"], r["arbol"] = pss_mib(pids), arbol_mib(pids)
        r["cpu_oculta"] = sum(cpu_en(p.pid, o.reposo))

        def mostrar():
            m = obs.marca()
            t = clic(p.pid)
            mapa = obs.esperar(lambda l: l[0] == "mapa", 20, m)
            return (segundos_de(mapa) - t) / 1e6 if mapa else float("nan")

        def ocultar():
            m = obs.marca()
            clic(p.pid)
            obs.esperar(lambda l: l[0] == "desmapa", 10, m)
            time.sleep(1)  # past the pause after a hide, in which a click is ignored

        r["clic_ms"] = mostrar()
        r["cpu_visible_propio"], r["cpu_visible_resto"] = cpu_en(p.pid, o.reposo_visible)
        ocultar()
        r["clic2_ms"] = mostrar()
        ocultar()
        esperar(lambda: not any(nombre(x) in MOTOR for x in arbol(p.pid)), o.soltar + 30)
        time.sleep(o.asentar)
        pids = arbol(p.pid)
        r["motor_soltado"] = sum(nombre(x) in MOTOR for x in pids)
        r["pss_soltado"], r["arbol_soltado"] = pss_mib(pids), arbol_mib(pids)
    finally:
        matar(p)
    return r


# --- the shown window in each animated state --------------------------------------------------

# The states whose screens keep something moving, with the screen a person sees them on:
# (state word, label, first run).
ESTADOS = (
    ("arrancando", "arrancando, ventanita", False),
    ("midiendo", "midiendo, primera", True),
    ("esperando_alta", "esperando el alta, primera", False),
    ("trabajando", "trabajando, ventanita", False),
)


def capturar(mapa, o, nombre):
    if o.capturas and mapa:
        subprocess.run(["import", "-window", mapa[1], os.path.join(o.capturas, nombre + ".png")],
                       check=False)


def correr_ventana_vista(build, o, obs):
    """The floor shown: the bare web view on a page with nothing to draw, so nothing moves."""
    p, _ = abrir_ventana_base(build)
    r = {}
    try:
        mapa = mostrar_ventana_base(p, obs)
        time.sleep(o.asentar_visible)
        r["propio"], r["resto"] = cpu_en(p.pid, o.reposo_visible)
        capturar(mapa, o, "ventana-base")
    finally:
        matar(p)
    return r


def correr_estado(inst, o, obs, palabra, primera_vez):
    """The program shown by a tray click while the worker reports `palabra`."""
    inicio = obs.marca()
    p = subprocess.Popen([inst.programa, "--oculta"],
                         env=inst.entorno(o.soltar, palabra, primera_vez),
                         stdout=subprocess.DEVNULL, start_new_session=True)
    r = {}
    try:
        obs.esperar(lambda l: l[0] == "registro" and l[1] == str(p.pid), 30, inicio)
        if not esperar(lambda: inst.en_estado(palabra), 30):
            raise RuntimeError(f"el trabajador no llegó a {palabra}")
        time.sleep(1.5)  # one tick of the loop: the state is in the snapshot the click shows
        # The first run shows its view even after --oculta.
        mapa = obs.esperar(lambda l: l[0] == "mapa", 0, inicio)
        if not mapa:
            m = obs.marca()
            clic(p.pid)
            mapa = obs.esperar(lambda l: l[0] == "mapa", 20, m)
        if not mapa:
            raise RuntimeError(f"{palabra}: la ventana no apareció")
        time.sleep(o.asentar_visible)
        r["propio"], r["resto"] = cpu_en(p.pid, o.reposo_visible)
        capturar(mapa, o, palabra)
    finally:
        matar(p)
    return r


def informe_animacion(base, estados, o):
    print(f"\nCPU de la ventana mostrada, {o.reposo_visible:.0f} s (proceso principal + motor), "
          f"medianas de {len(base)} rondas intercaladas")
    total = lambda r: r["propio"] + r["resto"]
    print(f"  {'ventana base, página quieta':34} {1000 * mediana(base, 'propio'):6.0f} + "
          f"{1000 * mediana(base, 'resto'):5.0f} ms")
    for palabra, texto, _ in ESTADOS:
        rs = estados[palabra]
        razones = [total(r) / total(b) if total(b) else float("nan") for r, b in zip(rs, base)]
        x = statistics.median(razones)
        estado = "cumple" if x <= 10 else "NO cumple"
        print(f"  {texto:34} {1000 * mediana(rs, 'propio'):6.0f} + {1000 * mediana(rs, 'resto'):5.0f} ms"
              f"  {x:6.1f}x (rondas {min(razones):.1f}-{max(razones):.1f}x; meta <= 10x)  {estado}")


def animacion(build, inst, o, obs):
    base, estados = [], {palabra: [] for palabra, _, _ in ESTADOS}
    for i in range(o.rondas):
        orden = [("ventana base", lambda: base.append(correr_ventana_vista(build, o, obs)))]
        for palabra, _, primera_vez in ESTADOS:
            orden.append((palabra, lambda w=palabra, pv=primera_vez:
                          estados[w].append(correr_estado(inst, o, obs, w, pv))))
        if i % 2:
            orden.reverse()
        for nombre_, correr in orden:
            correr()
            ultimo = base[-1] if nombre_ == "ventana base" else estados[nombre_][-1]
            print(f"ronda {i + 1} {nombre_}: " + ", ".join(f"{k} {1000 * v:.0f} ms" for k, v in ultimo.items()),
                  flush=True)
    informe_animacion(base, estados, o)


# --- the report -------------------------------------------------------------------------------

def mediana(rondas, clave):
    v = [r[clave] for r in rondas if clave in r and r[clave] == r[clave]]
    return statistics.median(v) if v else float("nan")


def informe(vent, band, prog, o):
    md = lambda rs, k: mediana(rs, k)
    print(f"\nmedianas de {o.rondas} rondas intercaladas (reposo {o.reposo:.0f} s, "
          f"visible {o.reposo_visible:.0f} s, página soltada a los {o.soltar} s de ocultar)")
    print(f"  {'':34} {'PSS MiB':>9} {'árbol MiB':>10}")
    print(f"  {'ventana base (oculta)':34} {md(vent, 'pss'):9.1f} {md(vent, 'arbol'):10.1f}")
    print(f"  {'bandeja base':34} {md(band, 'pss'):9.1f} {md(band, 'arbol'):10.1f}")
    print(f"  {'programa oculto tras --oculta':34} {md(prog, 'pss'):9.1f} {md(prog, 'arbol'):10.1f}")
    print(f"  {'programa oculto, página soltada':34} {md(prog, 'pss_soltado'):9.1f} "
          f"{md(prog, 'arbol_soltado'):10.1f}")
    print(f"  procesos del motor: al arrancar oculto {md(prog, 'motor_al_arrancar'):.0f}, "
          f"tras soltar {md(prog, 'motor_soltado'):.0f}")
    print(f"  exec -> carga terminada (ventana base) {md(vent, 'carga_ms'):7.0f} ms")
    print(f"  clic -> ventana en pantalla (programa) {md(prog, 'clic_ms'):7.0f} ms (hasta el texto: rapidez.py)")
    print(f"  segundo clic, antes de soltar          {md(prog, 'clic2_ms'):7.0f} ms "
          f"(mostrar la ventana base: {md(vent, 'ver_ms'):.0f} ms)")
    print(f"  exec -> ícono registrado: programa {md(prog, 'bandeja_ms'):.0f} ms, "
          f"bandeja base {md(band, 'bandeja_ms'):.0f} ms")
    print(f"  CPU en reposo oculta: programa {1000 * md(prog, 'cpu_oculta'):.0f} ms, "
          f"ventana base {1000 * md(vent, 'cpu_oculta'):.0f} ms")
    print(f"  CPU visible ({o.reposo_visible:.0f} s): programa {1000 * md(prog, 'cpu_visible_propio'):.0f}"
          f" + {1000 * md(prog, 'cpu_visible_resto'):.0f} ms (proceso principal + motor), ventana base "
          f"{1000 * md(vent, 'cpu_visible_propio'):.0f} + {1000 * md(vent, 'cpu_visible_resto'):.0f} ms")

    def razon(texto, a, b, meta):
        x = a / b if b else float("nan")
        estado = "cumple" if x <= meta else "NO cumple"
        print(f"  {texto:58} {x:5.2f}x  (meta <= {meta:.2f}x)  {estado}")

    print("\nrazones")
    razon("memoria oculta tras --oculta, PSS / ventana base", md(prog, "pss"), md(vent, "pss"), 0.25)
    razon("memoria oculta tras --oculta, árbol / ventana base", md(prog, "arbol"), md(vent, "arbol"), 0.55)
    razon("memoria oculta con la página soltada, PSS / ventana base", md(prog, "pss_soltado"),
          md(vent, "pss"), 0.25)
    razon("memoria oculta con la página soltada, árbol / ventana base", md(prog, "arbol_soltado"),
          md(vent, "arbol"), 0.55)
    razon("clic -> ventana en pantalla / exec -> carga (ventana base)", md(prog, "clic_ms"),
          md(vent, "carga_ms"), 1.2)
    razon("exec -> ícono registrado / bandeja base", md(prog, "bandeja_ms"), md(band, "bandeja_ms"), 1.3)
    razon("CPU en reposo oculta, trabajador trabajando / ventana base", md(prog, "cpu_oculta"),
          md(vent, "cpu_oculta"), 1.0)


def main():
    a = argparse.ArgumentParser()
    a.add_argument("build", nargs="?", default=os.path.join(RAIZ, "build"))
    a.add_argument("--rondas", type=int, default=5)
    a.add_argument("--reposo", type=float, default=60)
    a.add_argument("--reposo-visible", type=float, default=20)
    a.add_argument("--soltar", type=int, default=10)
    a.add_argument("--asentar", type=float, default=5)
    a.add_argument("--asentar-visible", type=float, default=3)
    a.add_argument("--partes", default="memoria,animacion",
                   help="memoria (memory, start-up and idle CPU), animacion (the shown window in "
                        "each animated state), or both")
    a.add_argument("--capturas", help="folder for a screenshot of each shown window")
    o = a.parse_args()
    partes = set(o.partes.split(","))
    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "dbus-run-session",
                               "--", "/usr/bin/python3", os.path.abspath(__file__), *sys.argv[1:]])
    build = os.path.abspath(o.build)
    obs = Observador()
    inst = Instalacion(os.path.join(build, "app") if os.path.exists(os.path.join(build, "app", "lumbaro"))
                       else build)
    if o.capturas:
        os.makedirs(o.capturas, exist_ok=True)
    vent, band, prog = [], [], []
    try:
        if "animacion" in partes:
            animacion(build, inst, o, obs)
        for i in range(o.rondas if "memoria" in partes else 0):
            orden = [("ventana", lambda: vent.append(correr_ventana(build, o, obs))),
                     ("bandeja", lambda: band.append(correr_bandeja(build, o, obs))),
                     ("programa", lambda: prog.append(correr_programa(inst, o, obs)))]
            if i % 2:
                orden.reverse()
            for nombre_, correr in orden:
                correr()
                ultimo = {"ventana": vent, "bandeja": band, "programa": prog}[nombre_][-1]
                print(f"ronda {i + 1} {nombre_}: " +
                      ", ".join(f"{k} {v:.1f}" for k, v in ultimo.items()), flush=True)
        if "memoria" in partes:
            informe(vent, band, prog, o)
    finally:
        obs.p.kill()
        shutil.rmtree(inst.raiz, ignore_errors=True)


if __name__ == "__main__":
    main()
