#!/usr/bin/python3
"""How fast the popup answers a click and how little the hidden program does, each against its
floor measured in the same run (interleaved rounds, medians), printed as ratios with their goals.

    bench/rapidez.py [--rondas 3] [--reposo 30] [--reposo-visible 10] [--soltar 5]
                     [--capturas DIR] [build]

- Click -> first frame: from the tray click (the D-Bus call) to the first frame drawn in the
  window, read back from the X server every 2 ms (bench/observador.py), after a hidden start and
  again after the page was let go; the floor is a bare GTK window shown at the click
  (bench_ventana_base --al-clic, whose own first frame comes before its web view draws).
- Click -> text: to the first frame with the page's text in it, against the fair floor: the same
  bare window making, at the click, a web view with the program's settings and showing at once.
- Hidden idle CPU, nothing changing (the stand-in worker writes nothing): the program's tree
  without the worker, against bench_bandeja_base --mirar (a tray item that looks at the two
  files' identity once a second).
- The shown window in each animated state, main process and web process apart, against a bare
  web view showing one element moved by `transform` five times a second
  (bench_ventana_base --movimiento).
- Hidden PSS after a hidden start (the engine loaded ahead and its pages handed back), against
  the tray-only floor.

CPU is the scheduler's nanoseconds (/proc/PID/schedstat) per process. Needs an X display with a
black root and a session bus: without them it runs itself under xvfb-run and dbus-run-session.
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import comun as c  # noqa: E402

WEB = "WebKitWebProces"


def cpu_por_proceso(raiz, segundos):
    """CPU seconds over the time: the root process, the web process, all the tree."""
    antes = c.cpu_hilos(c.arbol(raiz))
    time.sleep(segundos)
    delta = c.cpu_por_pid(antes, c.cpu_hilos(c.arbol(raiz)))
    web = sum(v for p, v in delta.items() if c.nombre(p) == WEB)
    return delta.get(raiz, 0), web, sum(delta.values())


def tiempos_ventana(obs, desde, t0, plazo=20):
    """(first frame, text) in ms after t0 (monotonic ns) of the window that shows text first
    since the mark `desde` (a toolkit may map and unmap a helper window of its own meanwhile)."""
    texto = obs.esperar(lambda l: l[0] == "texto", plazo, desde)
    if not texto:
        return float("nan"), float("nan")
    cuadro = obs.esperar(lambda l: l[0] == "cuadro" and l[1] == texto[1], 0, desde)
    ms = lambda linea: (int(linea[-1]) - t0) / 1e6 if linea else float("nan")
    return ms(cuadro), ms(texto)


def correr_programa(inst, o, obs):
    m = obs.marca()
    env = inst.entorno(o.soltar, "quieto")
    p = subprocess.Popen([inst.programa, "--oculta"], env=env, stdout=subprocess.DEVNULL,
                         start_new_session=True)
    r = {}
    try:
        obs.esperar(lambda l: l[0] == "registro" and l[1] == str(p.pid), 30, m)
        c.esperar(lambda: inst.en_estado("trabajando"), 30)
        time.sleep(o.asentar)  # past the engine's loading ahead and its hand-back
        pids = c.arbol(p.pid)
        r["pss"] = c.pss_mib(pids)
        r["cpu_oculta"] = cpu_por_proceso(p.pid, o.reposo)[2]

        def mostrar(clave):
            m = obs.marca()
            t = c.clic(p.pid)
            r[clave + "_cuadro"], r[clave + "_texto"] = tiempos_ventana(obs, m, t)
            texto = obs.esperar(lambda l: l[0] == "texto", 0, m)
            return texto[1] if texto else None

        def ocultar():
            m = obs.marca()
            time.sleep(0.7)  # past the pause after a hide in which a click is ignored
            c.clic(p.pid)
            obs.esperar(lambda l: l[0] == "desmapa", 10, m)
            time.sleep(0.7)

        ventana = mostrar("clic")
        time.sleep(1)
        c.capturar(o, "programa-dibujado", ventana)
        ocultar()
        c.esperar(lambda: not any(c.nombre(x) in c.MOTOR for x in c.arbol(p.pid)), o.soltar + 30)
        time.sleep(2)
        mostrar("soltado")
        ocultar()
    finally:
        c.matar(p)
    return r


def correr_base_al_clic(build, o, obs, modo="--al-clic"):
    p = subprocess.Popen([os.path.join(build, "bench_ventana_base"), modo],
                         stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True,
                         start_new_session=True)
    r = {}
    try:
        time.sleep(o.asentar)
        m = obs.marca()
        t = time.monotonic_ns()
        p.stdin.write("ver\n")
        p.stdin.flush()
        if modo == "--sin-vista":
            mapa = obs.esperar(lambda l: l[0] == "mapa", 20, m)
            cuadro = mapa and obs.esperar(lambda l: l[0] == "cuadro" and l[1] == mapa[1], 20, m)
            r["cuadro"] = (int(cuadro[-1]) - t) / 1e6 if cuadro else float("nan")
        else:
            r["cuadro"], r["texto"] = tiempos_ventana(obs, m, t)
    finally:
        c.matar(p)
    return r


def correr_bandeja(build, o, obs, dir_datos):
    m = obs.marca()
    p = subprocess.Popen([os.path.join(build, "bench_bandeja_base"), "--mirar", dir_datos],
                         start_new_session=True)
    r = {}
    try:
        obs.esperar(lambda l: l[0] == "registro" and l[1] == str(p.pid), 30, m)
        time.sleep(o.asentar)
        r["pss"] = c.pss_mib(c.arbol(p.pid))
        r["cpu_oculta"] = cpu_por_proceso(p.pid, o.reposo)[2]
    finally:
        c.matar(p)
    return r


def correr_movimiento(build, o, obs):
    p = subprocess.Popen([os.path.join(build, "bench_ventana_base"), "--movimiento"],
                         stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True,
                         start_new_session=True)
    r = {}
    try:
        time.sleep(2)
        m = obs.marca()
        p.stdin.write("ver\n")
        p.stdin.flush()
        mapa = obs.esperar(lambda l: l[0] == "mapa", 20, m)
        time.sleep(o.asentar_visible)
        r["propio"], r["web"], _ = cpu_por_proceso(p.pid, o.reposo_visible)
        c.capturar(o, "base-movimiento", mapa[1] if mapa else None)
    finally:
        c.matar(p)
    return r


def md(rs, k):
    return c.mediana(rs, k)


def razon(texto, a, b, meta, unidad=""):
    x = a / b if b else float("nan")
    estado = "cumple" if x <= meta else "NO cumple"
    print(f"  {texto:60} {a:9.2f} / {b:9.2f}{unidad}  {x:6.2f}x  (meta <= {meta:.2f}x)  {estado}")


def informe(prog, base, vacia, band, mov, estados, o):
    print(f"\nmedianas de {o.rondas} rondas intercaladas (reposo {o.reposo:.0f} s, visible "
          f"{o.reposo_visible:.0f} s, página soltada a los {o.soltar} s de ocultar)")
    for clave, texto in (("clic", "tras arrancar oculto"), ("soltado", "tras soltar la página")):
        x = md(prog, clave + "_cuadro")
        print(f"  {'clic -> primer cuadro ' + texto + ' (ms), base: ventana GTK al clic':60} "
              f"{x:9.2f} / {md(vacia, 'cuadro'):9.2f}  (meta <= 50 ms)  "
              f"{'cumple' if x <= 50 else 'NO cumple'}")
    razon("clic -> texto tras arrancar oculto / base justa (ms)", md(prog, "clic_texto"),
          md(base, "texto"), 1.0)
    razon("clic -> texto tras soltar la página / base justa (ms)", md(prog, "soltado_texto"),
          md(base, "texto"), 1.0)
    razon("CPU oculta en reposo, nada cambia / bandeja que mira los archivos (ms)",
          1000 * md(prog, "cpu_oculta"), 1000 * md(band, "cpu_oculta"), 1.5)
    razon("PSS oculta tras arrancar oculto / bandeja sola (MiB)", md(prog, "pss"), md(band, "pss"),
          1.0)
    print(f"  CPU de la ventana mostrada en {o.reposo_visible:.0f} s (ms), base: vista web con el "
          f"mismo movimiento {1000 * md(mov, 'propio'):.1f} + {1000 * md(mov, 'web'):.1f}")
    for palabra, texto, _ in c.ESTADOS:
        rs = estados[palabra]
        razon(f"{texto}, proceso principal", 1000 * md(rs, "propio"), 1000 * md(mov, "propio"), 2.0)
        razon(f"{texto}, proceso web", 1000 * md(rs, "web"), 1000 * md(mov, "web"), 2.0)


def main():
    a = argparse.ArgumentParser()
    a.add_argument("build", nargs="?", default=os.path.join(c.RAIZ, "build"))
    a.add_argument("--rondas", type=int, default=3)
    a.add_argument("--reposo", type=float, default=30)
    a.add_argument("--reposo-visible", type=float, default=10)
    a.add_argument("--soltar", type=int, default=5)
    a.add_argument("--asentar", type=float, default=4)
    a.add_argument("--asentar-visible", type=float, default=3)
    a.add_argument("--capturas", help="folder for screenshots of the drawn windows")
    o = a.parse_args()
    c.bajo_pantalla(__file__, fondo_negro=True)
    build = os.path.abspath(o.build)
    obs = c.Observador()
    app = os.path.join(build, "app")
    inst = c.Instalacion(app if os.path.exists(os.path.join(app, "lumbaro")) else build)
    if o.capturas:
        os.makedirs(o.capturas, exist_ok=True)
    pasos = [("programa", lambda: correr_programa(inst, o, obs)),
             ("base al clic", lambda: correr_base_al_clic(build, o, obs)),
             ("ventana sola", lambda: correr_base_al_clic(build, o, obs, "--sin-vista")),
             ("bandeja", lambda: correr_bandeja(build, o, obs, inst.datos)),
             ("movimiento", lambda: correr_movimiento(build, o, obs))]
    for palabra, _, primera_vez in c.ESTADOS:
        pasos.append((palabra, lambda w=palabra, pv=primera_vez: c.correr_estado(
            inst, o, obs, w, pv,
            lambda pid: dict(zip(("propio", "web"), cpu_por_proceso(pid, o.reposo_visible))))))
    try:
        r = c.intercalar(o.rondas, pasos,
                         lambda ultimo: ", ".join(f"{k} {v:.4g}" for k, v in ultimo.items()),
                         # the files the tray floor looks at
                         antes_de_ronda=lambda: inst.entorno(o.soltar, "quieto"))
        informe(r.pop("programa"), r.pop("base al clic"), r.pop("ventana sola"), r.pop("bandeja"),
                r.pop("movimiento"), r, o)
    finally:
        obs.p.kill()


if __name__ == "__main__":
    main()
