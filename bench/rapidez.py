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
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import comparar as c  # noqa: E402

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


def capturar(o, nombre_, ventana):
    if o.capturas and ventana:
        subprocess.run(["import", "-window", ventana, os.path.join(o.capturas, nombre_ + ".png")],
                       check=False)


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
        capturar(o, "programa-dibujado", ventana)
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
        capturar(o, "base-movimiento", mapa[1] if mapa else None)
    finally:
        c.matar(p)
    return r


def correr_estado(inst, o, obs, palabra, primera_vez):
    inicio = obs.marca()
    p = subprocess.Popen([inst.programa, "--oculta"],
                         env=inst.entorno(o.soltar, palabra, primera_vez),
                         stdout=subprocess.DEVNULL, start_new_session=True)
    r = {}
    try:
        obs.esperar(lambda l: l[0] == "registro" and l[1] == str(p.pid), 30, inicio)
        if not c.esperar(lambda: inst.en_estado(palabra), 30):
            raise RuntimeError(f"el trabajador no llegó a {palabra}")
        time.sleep(1.5)
        mapa = obs.esperar(lambda l: l[0] == "mapa", 0, inicio)
        if not mapa:
            m = obs.marca()
            c.clic(p.pid)
            mapa = obs.esperar(lambda l: l[0] == "mapa", 20, m)
        if not mapa:
            raise RuntimeError(f"{palabra}: la ventana no apareció")
        time.sleep(o.asentar_visible)
        r["propio"], r["web"], _ = cpu_por_proceso(p.pid, o.reposo_visible)
        capturar(o, palabra, mapa[1])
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
    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -br",
                               "dbus-run-session", "--", "/usr/bin/python3",
                               os.path.abspath(__file__), *sys.argv[1:]])
    build = os.path.abspath(o.build)
    obs = c.Observador()
    app = os.path.join(build, "app")
    inst = c.Instalacion(app if os.path.exists(os.path.join(app, "lumbaro")) else build)
    if o.capturas:
        os.makedirs(o.capturas, exist_ok=True)
    prog, base, vacia, band, mov = [], [], [], [], []
    estados = {palabra: [] for palabra, _, _ in c.ESTADOS}
    try:
        for i in range(o.rondas):
            inst.entorno(o.soltar, "quieto")  # the files the tray floor looks at
            orden = [("programa", lambda: prog.append(correr_programa(inst, o, obs))),
                     ("base al clic", lambda: base.append(correr_base_al_clic(build, o, obs))),
                     ("ventana sola", lambda: vacia.append(
                         correr_base_al_clic(build, o, obs, "--sin-vista"))),
                     ("bandeja", lambda: band.append(correr_bandeja(build, o, obs, inst.datos))),
                     ("movimiento", lambda: mov.append(correr_movimiento(build, o, obs)))]
            for palabra, _, primera_vez in c.ESTADOS:
                orden.append((palabra, lambda w=palabra, pv=primera_vez:
                              estados[w].append(correr_estado(inst, o, obs, w, pv))))
            if i % 2:
                orden.reverse()
            for nombre_, correr in orden:
                correr()
                ultimo = {"programa": prog, "base al clic": base, "ventana sola": vacia,
                          "bandeja": band, "movimiento": mov}.get(nombre_) or estados[nombre_]
                print(f"ronda {i + 1} {nombre_}: " +
                      ", ".join(f"{k} {v:.4g}" for k, v in ultimo[-1].items()), flush=True)
        informe(prog, base, vacia, band, mov, estados, o)
    finally:
        obs.p.kill()


if __name__ == "__main__":
    main()
