#!/usr/bin/python3
"""The Windows program's first frame after a tray click, under Wine, against a bare Win32 popup
shown at the same click, in interleaved rounds: prints the medians and the ratio.

    bench/rapidez_windows.py [--rondas 3] [build-windows]

The click is bench_clic.exe posting the tray's select notification to the tray window, which
says "clic" right before; the time runs from reading that line to the first frame drawn in a
window of the X display (bench/observador.py reads the frames back). The floor,
bench_ventana_base.exe, shows its popup in the page's background colour on that message. The
program runs hidden past its first run with the stand-in worker, and with the tests' stand-in
runtime as its WebView2 loader, so it makes its web view as it would (which never draws).

Needs Wine, an X display with a black root and a session bus: without them it runs itself under
xvfb-run and dbus-run-session.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

AQUI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, AQUI)
import comun  # noqa: E402
import comparar_windows as w  # noqa: E402


def clic(e, obs):
    """Posts the click; (mark, monotonic ns) of the moment it went out, or None."""
    m = obs.marca()
    p = subprocess.Popen([e.wine, os.path.join(e.build, "bench", "bench_clic.exe"), "0"],
                         env=e.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    for linea in p.stdout:
        if linea.strip() == "clic":
            t = time.monotonic_ns()
            p.wait()
            return m, t
    p.wait()
    return None


def primer_cuadro(e, obs):
    r = clic(e, obs)
    if not r:
        return float("nan")
    m, t = r
    cuadro = obs.esperar(lambda l: l[0] == "cuadro", 20, m)
    return (int(cuadro[-1]) - t) / 1e6 if cuadro else float("nan")


def base(e, obs):
    p = e.lanzar(os.path.join(e.build, "bench", "bench_ventana_base.exe"))
    w.esperar(lambda: w.pids("bench_ventana_base.exe"), 30, "la base")
    time.sleep(2)
    try:
        return primer_cuadro(e, obs)
    finally:
        for pid in w.pids("bench_ventana_base.exe"):
            os.kill(pid, 9)
        p.wait()


def programa(e, obs):
    exe = os.path.join(e.instalacion, "lumbaro.exe")
    p = e.lanzar(exe, "--oculta")
    w.esperar(lambda: w.pids("lumbaro.exe") and w.pids("node.exe"), 60, "el trabajador")
    time.sleep(3)
    try:
        return primer_cuadro(e, obs)
    finally:
        subprocess.run([e.wine, exe, "--salir"], env=e.env, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        p.wait(timeout=60)
        w.esperar(lambda: not w.pids("node.exe"), 30, "el fin del trabajador")


def main():
    a = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    a.add_argument("build", nargs="?", default=os.path.join(w.RAIZ, "build-windows"))
    a.add_argument("--rondas", type=int, default=3)
    o = a.parse_args()
    comun.bajo_pantalla(__file__, fondo_negro=True)
    build = os.path.abspath(o.build)
    e = w.Entorno(build, os.path.join(build, "app", "lumbaro.exe"))
    e.build = build
    shutil.copy(os.path.join(build, "pruebas_windows", "webview2_falso.dll"),
                os.path.join(e.instalacion, "WebView2Loader.dll"))
    obs = comun.Observador()
    try:
        r = comun.intercalar(o.rondas, [("base", lambda: base(e, obs)),
                                        ("programa", lambda: programa(e, obs))],
                             lambda ms: f"{ms:.1f} ms")
    finally:
        obs.p.kill()
        e.cerrar()
    b, p = statistics.median(r["base"]), statistics.median(r["programa"])
    print(f"\nclic -> primer cuadro bajo Wine tras arrancar oculto: programa {p:.1f} ms, base "
          f"(ventana Win32 mostrada al clic) {b:.1f} ms, {p / b:.2f}x; meta <= 50 ms: "
          f"{'cumple' if p <= 50 else 'NO cumple'}")


if __name__ == "__main__":
    main()
