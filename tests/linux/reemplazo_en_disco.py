#!/usr/bin/python3
"""A file replaced through a rename is on the disk only once its folder is: every rename onto a
settings file is followed by an fsync of the folder it landed in. Watched with strace on the
core's test of a sequence of saves; the test program is the first argument."""
import os
import re
import subprocess
import sys
import tempfile

programa = sys.argv[1]
with tempfile.TemporaryDirectory() as dir:
    traza = os.path.join(dir, "traza")
    subprocess.run(["strace", "-f", "-qq", "-y", "-o", traza,
                    "-e", "trace=rename,renameat,renameat2,fsync,fdatasync",
                    programa, "--gtest_filter=Ajustes.SecuenciaDeEscriturasByteAByte"],
                   check=True, stdout=subprocess.DEVNULL)
    with open(traza) as f:
        lineas = f.read().splitlines()

renombres = 0
sincronizadas = 0
pendiente = {}  # pid -> folder a rename landed in, not yet synced
for linea in lineas:
    m = re.match(r'(\d+)\s+rename(?:at2?)?\(.*"([^"]*config\.json)"', linea)
    if m and ".tmp-app" in linea:
        renombres += 1
        pendiente[m.group(1)] = os.path.dirname(m.group(2))
        continue
    m = re.match(r'(\d+)\s+f(?:data)?sync\(\d+<([^>]*)>\)\s+=\s+0', linea)
    if m and pendiente.get(m.group(1)) == m.group(2):
        sincronizadas += 1
        del pendiente[m.group(1)]

ok = renombres == 3 and sincronizadas == renombres
print("renames onto config.json: %d, folder synced after: %d" % (renombres, sincronizadas))
print("%d passed, %d failed" % (1 if ok else 0, 0 if ok else 1))
sys.exit(0 if ok else 1)
