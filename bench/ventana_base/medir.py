#!/usr/bin/python3
"""Measures a window program the way the shell's figures are reported: time from exec to the
page's first bridge call, proportional and resident memory of every process of its tree with
the window hidden, and CPU used while idle.

    medir.py [--reposo 60] [--asentar 5] -- programa [argumentos...]

Run under a display, e.g. xvfb-run -a dbus-run-session -- bench/ventana_base/medir.py -- ...
The program must print "primer_invocar <CLOCK_MONOTONIC ns>" (the floor program and the
shell's helper program do)."""
import argparse, os, subprocess, sys, time

def hijos_de(raiz):
    padres = {}
    for p in os.listdir('/proc'):
        if not p.isdigit():
            continue
        try:
            with open(f'/proc/{p}/stat') as f:
                campos = f.read().rsplit(')', 1)[1].split()
            padres[int(p)] = int(campos[1])
        except OSError:
            pass
    arbol, cambio = {raiz}, True
    while cambio:
        cambio = False
        for p, pp in padres.items():
            if pp in arbol and p not in arbol:
                arbol.add(p)
                cambio = True
    return sorted(arbol)

def nombre(pid):
    with open(f'/proc/{pid}/comm') as f:
        return f.read().strip()

def memoria(pid):
    r = {}
    with open(f'/proc/{pid}/smaps_rollup') as f:
        for linea in f:
            partes = linea.split()
            if partes[0] in ('Rss:', 'Pss:', 'Private_Clean:', 'Private_Dirty:'):
                r[partes[0][:-1]] = int(partes[1]) / 1024
    r['Uss'] = r['Private_Clean'] + r['Private_Dirty']
    return r

def cpu(pid):
    with open(f'/proc/{pid}/stat') as f:
        campos = f.read().rsplit(')', 1)[1].split()
    return (int(campos[11]) + int(campos[12])) / os.sysconf('SC_CLK_TCK')

def main():
    a = argparse.ArgumentParser()
    a.add_argument('--reposo', type=float, default=60)
    a.add_argument('--asentar', type=float, default=5)
    a.add_argument('--mostrar', action='store_true', help='show the window once, then hide it')
    a.add_argument('programa', nargs='+')
    o = a.parse_args()
    inicio = time.monotonic_ns()
    p = subprocess.Popen(o.programa, stdout=subprocess.PIPE, stdin=subprocess.PIPE, text=True)
    primer = None
    for linea in p.stdout:
        if linea.startswith('primer_invocar '):
            primer = (int(linea.split()[1]) - inicio) / 1e6
            break
    print(f'exec -> primer invocar: {primer:.0f} ms' if primer else 'sin primer invocar')
    if o.mostrar:
        p.stdin.write('ver ventanita\n')
        p.stdin.flush()
        time.sleep(2)
        p.stdin.write('ocultar\n')
        p.stdin.flush()
    time.sleep(o.asentar)
    total = {'Rss': 0, 'Pss': 0, 'Uss': 0}
    arbol = hijos_de(p.pid)
    for pid in arbol:
        m = memoria(pid)
        total = {k: total[k] + m[k] for k in total}
        print(f'  {nombre(pid):16} PSS {m["Pss"]:6.1f}  USS {m["Uss"]:6.1f}  RSS {m["Rss"]:6.1f} MiB')
    print(f'  {"total":16} PSS {total["Pss"]:6.1f}  USS {total["Uss"]:6.1f}  RSS {total["Rss"]:6.1f} MiB')
    antes = {pid: cpu(pid) for pid in arbol}
    time.sleep(o.reposo)
    usado = sum(cpu(pid) - antes[pid] for pid in arbol if os.path.exists(f'/proc/{pid}'))
    print(f'  CPU en reposo: {100 * usado / o.reposo:.2f} % de un núcleo ({usado:.2f} s en {o.reposo:.0f} s)')
    p.kill()
    p.wait()

if __name__ == '__main__':
    main()
