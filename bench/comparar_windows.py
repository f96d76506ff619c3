#!/usr/bin/python3
"""The Windows program's memory while it waits hidden in the tray, against its floor, under Wine,
side by side in one run: prints medians of interleaved rounds and the ratios with their goals.

    bench/comparar_windows.py [--rondas 3] [--reposo 20] [--programa lumbaro.exe] [build-windows]

The floor is bench_bandeja_base.exe from the same build (only a tray icon with its menu, through
the program's own tray code, linked like the program). The program runs hidden ("--oculta") from
a private installation with the end-to-end test's stand-in worker as its Node.js, past its first
run, so the worker runs; the worker is left out of the figures. Each figure is the process's own
(/proc/PID/smaps_rollup of the Wine process that runs the .exe): RSS, and anonymous PSS, the
memory it does not share with Wine's other processes or with files. Both run in a Wine prefix
of their own (build-windows/wine-bench), so Wine's services are started before the first round
and shared by both. "--programa" measures another build of the program against the same floor.

Needs Wine and an X display; without a display it runs itself under xvfb-run.
"""
import argparse
import glob
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

AQUI = os.path.dirname(os.path.abspath(__file__))
RAIZ = os.path.dirname(AQUI)
sys.path.insert(0, AQUI)
import comun  # noqa: E402

OBJETIVOS = {"pss_anon": 1.5, "rss": 2.0}


def wine():
    for c in ("/usr/lib/wine/wine64", shutil.which("wine64"), shutil.which("wine")):
        if c and os.access(c, os.X_OK):
            return c
    sys.exit("comparar_windows.py: no hay Wine")


PREFIJO = b""  # the bench's Wine prefix: processes of other prefixes on the machine are not ours


def pids(nombre):
    """Linux pids of the Wine processes of the bench's prefix running the .exe of that name."""
    r = []
    for d in glob.glob("/proc/[0-9]*"):
        try:
            with open(d + "/cmdline", "rb") as f:
                primero = f.read().split(b"\0")[0].decode(errors="replace")
            with open(d + "/environ", "rb") as f:
                entorno = f.read().split(b"\0")
        except OSError:
            continue
        if (primero.replace("/", "\\").lower().endswith("\\" + nombre.lower())
                and b"WINEPREFIX=" + PREFIJO in entorno):
            r.append(int(d[6:]))
    return r


def memoria(pid):
    """(RSS, anonymous PSS) of the process, in KiB."""
    campos = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for linea in f:
            partes = linea.split()
            if len(partes) >= 2 and partes[0].endswith(":"):
                campos[partes[0][:-1]] = int(partes[1])
    return campos["Rss"], campos["Pss_Anon"]


def esperar(condicion, plazo, que):
    fin = time.monotonic() + plazo
    while time.monotonic() < fin:
        if condicion():
            return
        time.sleep(0.2)
    sys.exit(f"comparar_windows.py: {que} no llegó en {plazo} s")


def medir(pid, reposo):
    """Median of five readings a second apart, after the process has settled."""
    time.sleep(reposo)
    lecturas = []
    for _ in range(5):
        lecturas.append(memoria(pid))
        time.sleep(1)
    return (statistics.median(l[0] for l in lecturas), statistics.median(l[1] for l in lecturas))


class Entorno:
    def __init__(self, build, programa):
        self.wine = wine()
        self.env = dict(os.environ, WINEPREFIX=os.path.join(build, "wine-bench"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        global PREFIJO
        PREFIJO = self.env["WINEPREFIX"].encode()
        subprocess.run([self.wine, "wineboot", "-i"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.base = os.path.join(build, "bench", "bench_bandeja_base.exe")
        # The installation, and the data folder past its first run.
        self.tmp = tempfile.mkdtemp(prefix="lumbaro-bench-")
        self.instalacion = os.path.join(self.tmp, "Lumbaro")
        os.makedirs(os.path.join(self.instalacion, "bin", "node"))
        os.makedirs(os.path.join(self.instalacion, "trabajador"))
        shutil.copy(programa, os.path.join(self.instalacion, "lumbaro.exe"))
        shutil.copy(os.path.join(build, "e2e", "trabajador_simulado.exe"),
                    os.path.join(self.instalacion, "bin", "node", "node.exe"))
        with open(os.path.join(self.instalacion, "trabajador", "trabajador.ts"), "w") as f:
            f.write("// simulado\n")
        usuarios = [u for u in glob.glob(os.path.join(self.env["WINEPREFIX"], "drive_c", "users", "*"))
                    if os.path.basename(u) != "Public"]
        self.datos = os.path.join(usuarios[0], "AppData", "Local", "Lumbaro")
        shutil.rmtree(self.datos, ignore_errors=True)
        os.makedirs(self.datos)
        with open(os.path.join(self.datos, "app.json"), "w") as f:
            json.dump({"empezado": "2026-12-14T10:00:00Z", "listo": "2026-12-14T10:01:00Z"}, f)

    def lanzar(self, exe, *args):
        return subprocess.Popen([self.wine, exe, *args], env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def suelo(self, reposo):
        p = self.lanzar(self.base)
        esperar(lambda: pids("bench_bandeja_base.exe"), 30, "el suelo")
        pid = pids("bench_bandeja_base.exe")[0]
        r = medir(pid, reposo)
        os.kill(pid, signal.SIGKILL)
        p.wait()
        return r

    def programa(self, reposo):
        exe = os.path.join(self.instalacion, "lumbaro.exe")
        p = self.lanzar(exe, "--oculta")
        esperar(lambda: pids("lumbaro.exe") and pids("node.exe"), 60, "el trabajador")
        pid = pids("lumbaro.exe")[0]
        r = medir(pid, reposo)
        subprocess.run([self.wine, exe, "--salir"], env=self.env, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        p.wait(timeout=60)
        esperar(lambda: not pids("node.exe"), 30, "el fin del trabajador")
        return r

    def cerrar(self):
        subprocess.run([os.path.join(os.path.dirname(self.wine), "wineserver"), "-k"],
                       env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.tmp, ignore_errors=True)


def main():
    a = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    a.add_argument("build", nargs="?", default=os.path.join(RAIZ, "build-windows"))
    a.add_argument("--rondas", type=int, default=3)
    a.add_argument("--reposo", type=float, default=20, help="seconds before each reading")
    a.add_argument("--programa", help="the lumbaro.exe to measure (default: the build's)")
    o = a.parse_args()
    comun.bajo_pantalla(__file__, bus=False)
    build = os.path.abspath(o.build)
    e = Entorno(build, o.programa or os.path.join(build, "app", "lumbaro.exe"))
    suelos, programas = [], []
    try:
        for ronda in range(o.rondas):
            suelos.append(e.suelo(o.reposo))
            programas.append(e.programa(o.reposo))
            print(f"ronda {ronda + 1}: suelo RSS {suelos[-1][0] / 1024:.1f} MiB, PSS anónima "
                  f"{suelos[-1][1] / 1024:.1f} MiB; programa RSS {programas[-1][0] / 1024:.1f} MiB,"
                  f" PSS anónima {programas[-1][1] / 1024:.1f} MiB", flush=True)
    finally:
        e.cerrar()
    print("\nmediana (oculto, trabajador en marcha)   suelo      programa   razón   objetivo")
    for i, (nombre, clave) in enumerate((("RSS", "rss"), ("PSS anónima", "pss_anon"))):
        s = statistics.median(x[i] for x in suelos) / 1024
        p = statistics.median(x[i] for x in programas) / 1024
        razon = p / s
        marca = "ok" if razon <= OBJETIVOS[clave] else "FUERA"
        print(f"  {nombre:<38} {s:7.1f} MiB {p:7.1f} MiB  {razon:5.2f}×  ≤ {OBJETIVOS[clave]}× {marca}")


if __name__ == "__main__":
    main()
