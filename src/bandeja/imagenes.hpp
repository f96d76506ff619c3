#pragma once
// The built-in tray pictures, decoded when the program is built (scripts/imagenes_rgba.py).
#include <cstdint>

namespace lumbaro::imagenes {

struct Incorporada {
    int ancho;
    int alto;
    const std::uint8_t* rgba;  // ancho * alto * 4 bytes, rows top to bottom
};

extern const Incorporada normal;
extern const Incorporada pausa;
extern const Incorporada atencion;

}  // namespace lumbaro::imagenes
