#!/usr/bin/python3
"""Draws the three tray pictures (32 x 32, 8-bit RGBA PNG) into src/bandeja/imagenes/.

    /usr/bin/python3 scripts/dibujar_bandeja.py [folder]

The mark is a flame (pink, with a pale core) on a plum rounded square. Edges are
anti-aliased by sampling each pixel 4 x 4 times. The output is byte-for-byte the same on
every run, so a redraw shows up in git only when the drawing changes.

- normal.png: the drawing;
- pausa.png: the same drawing in greys (luminance), same alpha;
- atencion.png: the drawing with opacity scaled by 115/255, so every opaque pixel has
  alpha 115.
"""
import math
import os
import struct
import sys
import zlib

LADO = 32
MUESTRAS = 4

CIRUELA = (74, 29, 72)
ROSA = (255, 95, 162)
NUCLEO = (255, 228, 240)
ALFA_ATENCION = 115


def en_cuadrado(x, y, margen=1.0, radio=7.0):
    """Inside the rounded square that fills the picture."""
    lo, hi = margen, LADO - margen
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + radio), hi - radio)
    cy = min(max(y, lo + radio), hi - radio)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radio ** 2


def en_gota(x, y, cx, cy, r, punta_y):
    """Inside a drop pointing up: a circle and the cone from its tip, tangent to it."""
    if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
        return True
    largo = cy - punta_y
    t = y - punta_y  # distance along the axis from the tip
    if t < 0 or largo <= r:
        return False
    t_tangente = (largo * largo - r * r) / largo
    tan_a = r / math.sqrt(largo * largo - r * r)
    return t <= t_tangente and abs(x - cx) <= t * tan_a


def cobertura(pred, px, py):
    n = 0
    for i in range(MUESTRAS):
        for j in range(MUESTRAS):
            if pred(px + (i + 0.5) / MUESTRAS, py + (j + 0.5) / MUESTRAS):
                n += 1
    return n / (MUESTRAS * MUESTRAS)


def mezclar(abajo, arriba, a):
    return tuple(b + (c - b) * a for b, c in zip(abajo, arriba))


def dibujar_normal():
    llama = lambda x, y: en_gota(x, y, 16.0, 17.0, 7.5, 3.0)
    nucleo = lambda x, y: en_gota(x, y, 16.0, 19.5, 3.5, 11.5)
    pixeles = []
    for py in range(LADO):
        fila = []
        for px in range(LADO):
            fondo = cobertura(en_cuadrado, px, py)
            color = CIRUELA
            color = mezclar(color, ROSA, cobertura(llama, px, py))
            color = mezclar(color, NUCLEO, cobertura(nucleo, px, py))
            fila.append(tuple(round(c) for c in color) + (round(255 * fondo),))
        pixeles.append(fila)
    return pixeles


def en_grises(pixeles):
    def gris(r, g, b, a):
        y = round(0.299 * r + 0.587 * g + 0.114 * b)
        return (y, y, y, a)

    return [[gris(*p) for p in fila] for fila in pixeles]


def atenuada(pixeles):
    return [[p[:3] + (round(p[3] * ALFA_ATENCION / 255),) for p in fila] for fila in pixeles]


def png(pixeles):
    alto, ancho = len(pixeles), len(pixeles[0])
    crudo = b"".join(b"\x00" + bytes(c for p in fila for c in p) for fila in pixeles)

    def trozo(tipo, datos):
        return (struct.pack(">I", len(datos)) + tipo + datos
                + struct.pack(">I", zlib.crc32(tipo + datos) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n"
            + trozo(b"IHDR", struct.pack(">IIBBBBB", ancho, alto, 8, 6, 0, 0, 0))
            + trozo(b"IDAT", zlib.compress(crudo, 9))
            + trozo(b"IEND", b""))


def main():
    raiz = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    destino = sys.argv[1] if len(sys.argv) > 1 else os.path.join(raiz, "src", "bandeja", "imagenes")
    os.makedirs(destino, exist_ok=True)
    normal = dibujar_normal()
    for nombre, pixeles in (("normal", normal), ("pausa", en_grises(normal)),
                            ("atencion", atenuada(normal))):
        with open(os.path.join(destino, nombre + ".png"), "wb") as f:
            f.write(png(pixeles))


if __name__ == "__main__":
    main()
