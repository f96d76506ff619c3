#!/usr/bin/python3
"""Prints every include that runs against the layers and exits 1 when there is one.

    /usr/bin/python3 scripts/capas.py [source root]

Layers, top to bottom; a file may include its own folder and the layers below it:
  principal.cpp        the program entry
  lib                  the application: App, start-up, loop, commands, views, snapshot
  bandeja, trabajador  tray decisions; worker supervisor and status file (neither includes the other)
  actualizacion        the update facility (beside the core, used by the entry only)
  base                 fixed values, data files, text helpers
  plataforma           the operating system and desktop; linux/, prueba/ and any other
                       implementation folder include only the facility headers and their own folder

The core (lib, bandeja, trabajador, base) includes no system header beyond the C++ standard
library and nlohmann/json.
"""
import os
import re
import sys

RANGO = {"principal.cpp": 5, "lib": 4, "bandeja": 3, "trabajador": 3, "actualizacion": 3,
         "base": 2, "plataforma": 1}
NUCLEO = {"lib", "bandeja", "trabajador", "base"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def capa(ruta_relativa):
    partes = ruta_relativa.split("/")
    return partes[0] if partes[0] in RANGO else None


def subcarpeta(partes):
    # plataforma/linux/x.cpp -> "linux"; plataforma/x.hpp -> None (a facility header)
    return partes[1] if len(partes) > 2 else None


def revisar(raiz):
    fallas = []
    src = os.path.join(raiz, "src")
    for carpeta, _, archivos in os.walk(src):
        for nombre in sorted(archivos):
            if not nombre.endswith((".cpp", ".hpp", ".h", ".c")):
                continue
            ruta = os.path.join(carpeta, nombre)
            rel = os.path.relpath(ruta, src).replace(os.sep, "/")
            origen = capa(rel)
            if origen is None:
                continue
            with open(ruta, encoding="utf-8") as f:
                for n, linea in enumerate(f, 1):
                    m = INCLUDE.match(linea)
                    if not m:
                        continue
                    tipo, incluido = m.groups()
                    donde = "src/%s:%d" % (rel, n)
                    if tipo == "<":
                        if origen in NUCLEO and ("/" in incluido or incluido.endswith(".h")) \
                                and not incluido.startswith("nlohmann/"):
                            fallas.append("%s: the core includes the system header <%s>" % (donde, incluido))
                        continue
                    destino = capa(incluido)
                    if destino is None:
                        continue  # generated headers and the folder's own
                    if RANGO[destino] > RANGO[origen]:
                        fallas.append("%s: %s includes %s, a layer above it" % (donde, origen, incluido))
                    elif RANGO[destino] == RANGO[origen] and destino != origen:
                        fallas.append("%s: %s includes %s, a layer beside it" % (donde, origen, incluido))
                    elif origen == destino == "plataforma":
                        propia, ajena = subcarpeta(rel.split("/")), subcarpeta(incluido.split("/"))
                        if ajena is not None and ajena != propia:
                            fallas.append("%s: %s includes %s" % (donde, rel, incluido))
    return fallas


def main():
    raiz = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    fallas = revisar(raiz)
    for f in fallas:
        print(f)
    return 1 if fallas else 0


if __name__ == "__main__":
    sys.exit(main())
