#!/usr/bin/python3
"""Draws the program's icons into icons/:

    /usr/bin/python3 scripts/dibujar_iconos.py [folder]

- 32x32.png, 128x128.png, 128x128@2x.png (256 px): 8-bit RGBA PNG;
- icon.ico: 16, 24, 32, 48, 64 and 256 px, 32-bit, each entry stored as PNG.

The mark is the tray's: a pink flame with a pale core on a plum rounded square, drawn
with the shapes and colours of scripts/dibujar_bandeja.py on its 32-unit grid and scaled
to each size, so every size is the same drawing and 32 px is the tray's normal
picture. Edges are anti-aliased by sampling each pixel MUESTRAS x MUESTRAS times. The
output is the same on every run.
"""
import os
import struct
import sys
import zlib

# The mark's shapes and colours are the tray's, measured on its 32-unit grid.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dibujar_bandeja import CIRUELA, NUCLEO, ROSA, en_cuadrado, en_gota, png  # noqa: E402
from dibujar_bandeja import LADO as GRILLA  # noqa: E402

MUESTRAS = 4

LADOS_PNG = {"32x32.png": 32, "128x128.png": 128, "128x128@2x.png": 256}
LADOS_ICO = (16, 24, 32, 48, 64, 256)


# The flame and its core as the tray's normal picture places them.
def en_llama(x, y):
    return en_gota(x, y, 16.0, 17.0, 7.5, 3.0)


def en_nucleo(x, y):
    return en_gota(x, y, 16.0, 19.5, 3.5, 11.5)


def coberturas(lado, px, py):
    """Share of the pixel's samples inside the square, the flame and the core."""
    escala = GRILLA / lado
    n_cuadrado = n_llama = n_nucleo = 0
    for i in range(MUESTRAS):
        x = (px + (i + 0.5) / MUESTRAS) * escala
        for j in range(MUESTRAS):
            y = (py + (j + 0.5) / MUESTRAS) * escala
            if en_cuadrado(x, y):
                n_cuadrado += 1
            # The flame lies inside the square, the core inside the flame.
            if en_llama(x, y):
                n_llama += 1
                if en_nucleo(x, y):
                    n_nucleo += 1
    total = MUESTRAS * MUESTRAS
    return n_cuadrado / total, n_llama / total, n_nucleo / total


def mezclar(abajo, arriba, a):
    return tuple(b + (c - b) * a for b, c in zip(abajo, arriba))


def dibujar(lado):
    """The mark at lado x lado pixels, as rows of (r, g, b, a)."""
    pixeles = []
    for py in range(lado):
        fila = []
        for px in range(lado):
            fondo, llama, nucleo = coberturas(lado, px, py)
            color = mezclar(mezclar(CIRUELA, ROSA, llama), NUCLEO, nucleo)
            fila.append(tuple(round(c) for c in color) + (round(255 * fondo),))
        pixeles.append(fila)
    return pixeles


def ico(imagenes):
    """An icon file from (side, PNG bytes) pairs: 32-bit entries stored as PNG."""
    cabecera = struct.pack("<HHH", 0, 1, len(imagenes))
    desplazamiento = 6 + 16 * len(imagenes)
    directorio, datos = b"", b""
    for lado, contenido in imagenes:
        # A side of 256 is written as 0 in the one-byte width and height.
        directorio += struct.pack("<BBBBHHII", lado % 256, lado % 256, 0, 0, 1, 32,
                                  len(contenido), desplazamiento + len(datos))
        datos += contenido
    return cabecera + directorio + datos


def dibujar_todo():
    """Every icon file, by name: {name: bytes}."""
    pngs = {}
    for lado in sorted(set(LADOS_PNG.values()) | set(LADOS_ICO)):
        pngs[lado] = png(dibujar(lado))
    archivos = {nombre: pngs[lado] for nombre, lado in LADOS_PNG.items()}
    archivos["icon.ico"] = ico([(lado, pngs[lado]) for lado in LADOS_ICO])
    return archivos


def main():
    raiz = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    destino = sys.argv[1] if len(sys.argv) > 1 else os.path.join(raiz, "icons")
    os.makedirs(destino, exist_ok=True)
    for nombre, contenido in dibujar_todo().items():
        with open(os.path.join(destino, nombre), "wb") as f:
            f.write(contenido)


if __name__ == "__main__":
    main()
