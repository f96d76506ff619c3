#!/usr/bin/python3
"""The committed icons are what scripts/dibujar_iconos.py draws, the 32 px one is the tray's
normal picture, and icon.ico holds the six sizes as 32-bit PNG entries (read back here and with
icotool).

    iconos.py <source folder>
"""
import os
import re
import struct
import subprocess
import sys
import zlib

fuente = sys.argv[1]
sys.path.insert(0, os.path.join(fuente, "scripts"))
import dibujar_iconos  # noqa: E402

fallas = []


def leer_png(datos):
    """(width, height, color type, pixel bytes) of a non-interlaced 8-bit PNG, filters undone."""
    assert datos[:8] == b"\x89PNG\r\n\x1a\n", "no es PNG"
    i, idat, cabecera = 8, b"", None
    while i < len(datos):
        largo, tipo = struct.unpack(">I4s", datos[i:i + 8])
        cuerpo = datos[i + 8:i + 8 + largo]
        if tipo == b"IHDR":
            cabecera = struct.unpack(">IIBBBBB", cuerpo)
        elif tipo == b"IDAT":
            idat += cuerpo
        i += 12 + largo
    ancho, alto, bits, color, _, _, entrelazado = cabecera
    assert bits == 8 and entrelazado == 0
    bpp = {6: 4, 2: 3}[color]
    crudo, filas, previa = zlib.decompress(idat), [], bytearray(ancho * bpp)
    paso = ancho * bpp + 1
    for y in range(alto):
        filtro, fila = crudo[y * paso], bytearray(crudo[y * paso + 1:(y + 1) * paso])
        for x in range(len(fila) if filtro else 0):
            a = fila[x - bpp] if x >= bpp else 0
            b = previa[x]
            c = previa[x - bpp] if x >= bpp else 0
            if filtro == 1:
                fila[x] = (fila[x] + a) & 255
            elif filtro == 2:
                fila[x] = (fila[x] + b) & 255
            elif filtro == 3:
                fila[x] = (fila[x] + (a + b) // 2) & 255
            elif filtro == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                fila[x] = (fila[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        filas.append(bytes(fila))
        previa = fila
    return ancho, alto, color, b"".join(filas)


def leer_ico(datos):
    reservado, tipo, cuantas = struct.unpack("<HHH", datos[:6])
    assert (reservado, tipo) == (0, 1), "no es un .ico"
    entradas = []
    for k in range(cuantas):
        w, h, paleta, _, planos, bits, largo, desde = struct.unpack(
            "<BBBBHHII", datos[6 + 16 * k:22 + 16 * k])
        entradas.append((w or 256, h or 256, paleta, planos, bits, datos[desde:desde + largo]))
    return entradas


dibujados = dibujar_iconos.dibujar_todo()
dir_iconos = os.path.join(fuente, "icons")
esperados = {"32x32.png": 32, "128x128.png": 128, "128x128@2x.png": 256, "icon.ico": None}
if sorted(dibujados) != sorted(esperados):
    fallas.append(f"el generador dibuja {sorted(dibujados)}")

for nombre, lado in esperados.items():
    with open(os.path.join(dir_iconos, nombre), "rb") as f:
        guardado = f.read()
    if lado is not None:
        w, h, color, pixeles = leer_png(guardado)
        if (w, h, color) != (lado, lado, 6):
            fallas.append(f"{nombre}: {w}x{h}, tipo de color {color}")
        if pixeles != leer_png(dibujados[nombre])[3]:
            fallas.append(f"{nombre} no es lo que dibuja scripts/dibujar_iconos.py")
        continue
    entradas = leer_ico(guardado)
    nuevas = leer_ico(dibujados[nombre])
    lados = [e[0] for e in entradas]
    if lados != [16, 24, 32, 48, 64, 256]:
        fallas.append(f"icon.ico tiene los lados {lados}")
    for (w, h, paleta, planos, bits, png), nueva in zip(entradas, nuevas):
        try:
            pw, ph, color, pixeles = leer_png(png)
        except Exception as e:  # noqa: BLE001
            fallas.append(f"icon.ico {w} px: la entrada no es un PNG legible ({e})")
            continue
        if (pw, ph, color, bits, planos, paleta) != (w, h, 6, 32, 1, 0):
            fallas.append(f"icon.ico {w} px: PNG {pw}x{ph} tipo {color}, {bits} bits, {planos} planos")
        if pixeles != leer_png(nueva[5])[3]:
            fallas.append(f"icon.ico {w} px no es lo que dibuja scripts/dibujar_iconos.py")

# Same mark as the tray: at 32 px the icon is the tray's normal picture.
with open(os.path.join(fuente, "src", "bandeja", "imagenes", "normal.png"), "rb") as f:
    bandeja = leer_png(f.read())
with open(os.path.join(dir_iconos, "32x32.png"), "rb") as f:
    if leer_png(f.read()) != bandeja:
        fallas.append("icons/32x32.png no es la imagen normal de la bandeja")

# The same file as Debian's icoutils reads it.
listado = subprocess.run(["icotool", "-l", os.path.join(dir_iconos, "icon.ico")],
                         capture_output=True, text=True, check=True).stdout
leidos = [(int(w), int(h), int(b)) for w, h, b in
          re.findall(r"--width=(\d+) --height=(\d+) --bit-depth=(\d+)", listado)]
if leidos != [(t, t, 32) for t in (16, 24, 32, 48, 64, 256)]:
    fallas.append(f"icotool -l lee {leidos}")

for f in fallas:
    print("FALLA:", f, file=sys.stderr)
sys.exit(1 if fallas else 0)
