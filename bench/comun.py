"""What the benchmarks share: the processes of a tree and what they use (memory, CPU), the
desktop they are watched on (bench/observador.py, the tray click), the program's private
installation with its stand-in worker, the shown window in each animated state, and the run
itself: under a virtual display, in interleaved rounds, reported as medians.
"""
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


# --- the program's private installation ----------------------------------------------------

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


# --- the shown window in each animated state --------------------------------------------------

# The states whose screens keep something moving, with the screen a person sees them on:
# (state word, label, first run).
ESTADOS = (
    ("arrancando", "arrancando, ventanita", False),
    ("midiendo", "midiendo, primera", True),
    ("esperando_alta", "esperando el alta, primera", False),
    ("trabajando", "trabajando, ventanita", False),
)


def capturar(o, nombre, ventana):
    """A screenshot of the window (its X id) into o.capturas, when asked for."""
    if o.capturas and ventana:
        subprocess.run(["import", "-window", ventana, os.path.join(o.capturas, nombre + ".png")],
                       check=False)


def correr_estado(inst, o, obs, palabra, primera_vez, medir):
    """The program shown by a tray click while the worker reports `palabra`; `medir(pid)` gives
    the figures once it has settled."""
    inicio = obs.marca()
    p = subprocess.Popen([inst.programa, "--oculta"],
                         env=inst.entorno(o.soltar, palabra, primera_vez),
                         stdout=subprocess.DEVNULL, start_new_session=True)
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
        r = medir(p.pid)
        capturar(o, palabra, mapa[1])
    finally:
        matar(p)
    return r


# --- the run ----------------------------------------------------------------------------------

def bajo_pantalla(guion, fondo_negro=False, bus=True):
    """Runs the bench again under a virtual X display (with a black root when asked) and, when
    it needs one, a private session bus, unless it already has them."""
    if os.environ.get("DISPLAY") and (not bus or os.environ.get("DBUS_SESSION_BUS_ADDRESS")):
        return
    pantalla = "-screen 0 1920x1080x24" + (" -br" if fondo_negro else "")
    orden = ["xvfb-run", "-a", "-s", pantalla] + (["dbus-run-session", "--"] if bus else [])
    os.execvp("xvfb-run", orden + ["/usr/bin/python3", os.path.abspath(guion), *sys.argv[1:]])


def intercalar(rondas, pasos, formato, antes_de_ronda=lambda: None):
    """Runs each (name, run) step once a round, in reverse order every other round, so that
    none always comes first; prints each result with `formato` and returns the results by
    name."""
    r = {nombre: [] for nombre, _ in pasos}
    for i in range(rondas):
        antes_de_ronda()
        for nombre, correr in (pasos if i % 2 == 0 else pasos[::-1]):
            r[nombre].append(correr())
            print(f"ronda {i + 1} {nombre}: {formato(r[nombre][-1])}", flush=True)
    return r


def mediana(rondas, clave):
    v = [r[clave] for r in rondas if clave in r and r[clave] == r[clave]]
    return statistics.median(v) if v else float("nan")
