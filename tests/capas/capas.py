#!/usr/bin/python3
"""scripts/capas.py against small trees: it passes a clean one and names each kind of fault.

    capas.py <source root> <work folder>
"""
import os
import shutil
import subprocess
import sys

guion = os.path.join(sys.argv[1], "scripts", "capas.py")
trabajo = sys.argv[2]
fallos = []


def arbol(nombre, archivos):
    raiz = os.path.join(trabajo, nombre)
    shutil.rmtree(raiz, ignore_errors=True)
    for ruta, texto in archivos.items():
        completa = os.path.join(raiz, "src", ruta)
        os.makedirs(os.path.dirname(completa), exist_ok=True)
        with open(completa, "w") as f:
            f.write(texto)
    return raiz


limpio = {
    "principal.cpp": '#include "lib/app.hpp"\n#include "plataforma/aplicacion.hpp"\n',
    "lib/app.hpp": '#include <mutex>\n#include "bandeja/bandeja.hpp"\n#include "trabajador/trabajador.hpp"\n',
    "bandeja/bandeja.hpp": '#include "base/texto.hpp"\n#include "plataforma/bandeja.hpp"\n',
    "trabajador/trabajador.hpp": '#include <nlohmann/json.hpp>\n#include "base/datos.hpp"\n',
    "base/datos.hpp": '#include "plataforma/sistema.hpp"\n#include "config_generada.hpp"\n',
    "plataforma/linux/sistema.cpp": '#include <unistd.h>\n#include "plataforma/sistema.hpp"\n'
                                    '#include "plataforma/linux/shell.hpp"\n',
}
r = subprocess.run([sys.executable, guion, arbol("limpio", limpio)], capture_output=True, text=True)
if r.returncode != 0 or r.stdout:
    fallos.append("a clean tree failed: " + r.stdout)

casos = {
    "plataforma hacia arriba": ("plataforma/linux/ventana.cpp", '#include "base/config.hpp"\n'),
    "base hacia lib": ("base/datos.cpp", '#include "lib/app.hpp"\n'),
    "bandeja hacia lib": ("bandeja/bandeja.cpp", '#include "lib/app.hpp"\n'),
    "trabajador hacia bandeja": ("trabajador/estado.cpp", '#include "bandeja/bandeja.hpp"\n'),
    "lib hacia la entrada": ("lib/bucle.cpp", '#include "principal.cpp"\n'),
    "GLib en el núcleo": ("lib/comandos.cpp", '#include <glib.h>\n'),
    "POSIX en el núcleo": ("base/datos.cpp", '#include <sys/stat.h>\n'),
    "prueba hacia linux": ("plataforma/prueba/falso.cpp", '#include "plataforma/linux/shell.hpp"\n'),
}
for nombre, (ruta, texto) in casos.items():
    archivos = dict(limpio)
    archivos[ruta] = archivos.get(ruta, "") + "// algo\n" + texto
    r = subprocess.run([sys.executable, guion, arbol("caso", archivos)], capture_output=True, text=True)
    if r.returncode != 1 or ("src/" + ruta + ":") not in r.stdout:
        fallos.append("not caught: %s (%d, %r)" % (nombre, r.returncode, r.stdout))

for f in fallos:
    print(f)
sys.exit(1 if fallos else 0)
