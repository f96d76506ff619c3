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
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from comun import (ESTADOS, MOTOR, RAIZ, Instalacion, Observador, arbol, arbol_mib,  # noqa: E402
                   bajo_pantalla, capturar, clic, correr_estado, cpu_en, esperar, intercalar,
                   matar, mediana, nombre, pss_mib, segundos_de)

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

def correr_ventana_vista(build, o, obs):
    """The floor shown: the bare web view on a page with nothing to draw, so nothing moves."""
    p, _ = abrir_ventana_base(build)
    r = {}
    try:
        mapa = mostrar_ventana_base(p, obs)
        time.sleep(o.asentar_visible)
        r["propio"], r["resto"] = cpu_en(p.pid, o.reposo_visible)
        capturar(o, "ventana-base", mapa[1] if mapa else None)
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
    pasos = [("ventana base", lambda: correr_ventana_vista(build, o, obs))]
    for palabra, _, primera_vez in ESTADOS:
        pasos.append((palabra, lambda w=palabra, pv=primera_vez: correr_estado(
            inst, o, obs, w, pv,
            lambda pid: dict(zip(("propio", "resto"), cpu_en(pid, o.reposo_visible))))))
    r = intercalar(o.rondas, pasos,
                   lambda ultimo: ", ".join(f"{k} {1000 * v:.0f} ms" for k, v in ultimo.items()))
    base = r.pop("ventana base")
    informe_animacion(base, r, o)


# --- the report -------------------------------------------------------------------------------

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
    bajo_pantalla(__file__)
    build = os.path.abspath(o.build)
    obs = Observador()
    inst = Instalacion(os.path.join(build, "app") if os.path.exists(os.path.join(build, "app", "lumbaro"))
                       else build)
    if o.capturas:
        os.makedirs(o.capturas, exist_ok=True)
    try:
        if "animacion" in partes:
            animacion(build, inst, o, obs)
        if "memoria" in partes:
            r = intercalar(o.rondas, [("ventana", lambda: correr_ventana(build, o, obs)),
                                      ("bandeja", lambda: correr_bandeja(build, o, obs)),
                                      ("programa", lambda: correr_programa(inst, o, obs))],
                           lambda ultimo: ", ".join(f"{k} {v:.1f}" for k, v in ultimo.items()))
            informe(r["ventana"], r["bandeja"], r["programa"], o)
    finally:
        obs.p.kill()
        shutil.rmtree(inst.raiz, ignore_errors=True)


if __name__ == "__main__":
    main()
