#!/usr/bin/python3
"""The build step that decodes the tray pictures: it accepts the real ones and refuses damaged
or unexpected PNGs instead of embedding garbage.

    imagenes_rgba.py <source folder> <work folder>
"""
import os
import struct
import subprocess
import sys
import zlib

fuente, trabajo = sys.argv[1], sys.argv[2]
guion = os.path.join(fuente, "scripts", "imagenes_rgba.py")
imagenes = os.path.join(fuente, "src", "bandeja", "imagenes")
os.makedirs(trabajo, exist_ok=True)
fallos = []


def correr(png_bytes, nombre):
    ruta = os.path.join(trabajo, nombre + ".png")
    with open(ruta, "wb") as f:
        f.write(png_bytes)
    salida = os.path.join(trabajo, nombre + ".cpp")
    if os.path.exists(salida):
        os.remove(salida)
    r = subprocess.run([sys.executable, guion, salida, "x=" + ruta], capture_output=True)
    return r.returncode, os.path.exists(salida)


def trozo(tipo, cuerpo):
    return struct.pack(">I", len(cuerpo)) + tipo + cuerpo + struct.pack(">I", zlib.crc32(tipo + cuerpo))


def png(ancho, alto, color, filas, bits=8):
    cabecera = struct.pack(">IIBBBBB", ancho, alto, bits, color, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + trozo(b"IHDR", cabecera) + trozo(b"IDAT", zlib.compress(filas))
            + trozo(b"IEND", b""))


real = open(os.path.join(imagenes, "normal.png"), "rb").read()
codigo, hay = correr(real, "real")
if codigo != 0 or not hay:
    fallos.append("the real picture was refused")

# Two pixels per row, each row with another filter, checked against values worked by hand.
filas = (b"\x00" + bytes([10, 20, 30, 255, 1, 2, 3, 4]) +
         b"\x01" + bytes([5, 5, 5, 5, 1, 1, 1, 1]) +     # sub: second pixel adds the first
         b"\x02" + bytes([1, 1, 1, 1, 250, 0, 0, 0]) +    # up: adds the row above
         b"\x04" + bytes([0, 0, 0, 0, 0, 0, 0, 0]))       # paeth
codigo, hay = correr(png(2, 4, 6, filas), "filtros")
if codigo != 0:
    fallos.append("a small valid picture was refused")
else:
    texto = open(os.path.join(trabajo, "filtros.cpp")).read()
    inicio = texto.index("xRgba[] = {") + len("xRgba[] = {")
    cuerpo = texto[inicio:texto.index("};", inicio)]
    valores = [int(v, 16) for v in cuerpo.replace(",", " ").split()]
    esperado = [10, 20, 30, 255, 1, 2, 3, 4,
                5, 5, 5, 5, 6, 6, 6, 6,
                6, 6, 6, 6, 0, 6, 6, 6,
                6, 6, 6, 6, 0, 6, 6, 6]
    if valores != esperado:
        fallos.append("filters decoded wrong: %s" % valores)
    if "x{2, 4, xRgba}" not in texto:
        fallos.append("size not written")

danados = {
    "vacio": b"",
    "cortado": real[:40],
    "ceros": bytes(len(real)),
    "byte_cambiado": real[:len(real) // 2] + bytes([real[len(real) // 2] ^ 0xFF]) + real[len(real) // 2 + 1:],
    "zlib_roto": (b"\x89PNG\r\n\x1a\n" + trozo(b"IHDR", struct.pack(">IIBBBBB", 2, 1, 8, 6, 0, 0, 0))
                  + trozo(b"IDAT", b"no es zlib") + trozo(b"IEND", b"")),
    "paleta": png(2, 1, 3, b"\x00\x00\x00"),
    "16_bits": png(1, 1, 6, b"\x00" + bytes(8), bits=16),
    "filtro_desconocido": png(1, 1, 6, b"\x07" + bytes(4)),
    "filas_de_menos": png(2, 2, 6, b"\x00" + bytes(8)),
}
for nombre, datos in danados.items():
    codigo, hay = correr(datos, nombre)
    if codigo == 0 or hay:
        fallos.append("accepted a damaged picture: " + nombre)

for f in fallos:
    print(f)
sys.exit(1 if fallos else 0)
