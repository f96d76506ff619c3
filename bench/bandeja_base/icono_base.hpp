#pragma once
// What both tray floors show, the program's tray at its start: a square of one colour and the
// menu with its entries.
#include <vector>

#include "plataforma/bandeja.hpp"

namespace lumbaro::bench {

inline plataforma::Imagen cuadradoLiso(int lado) {
    plataforma::Imagen imagen{.ancho = lado, .alto = lado, .rgba = {}};
    for (int i = 0; i < lado * lado; ++i)
        imagen.rgba.insert(imagen.rgba.end(), {0xff, 0x5f, 0xa2, 0xff});
    return imagen;
}

inline std::vector<plataforma::EntradaMenu> menuBase() {
    return {
        {.id = "estado", .texto = "Arrancando", .habilitada = false},
        {.id = "", .texto = "", .separador = true},
        {.id = "pausar", .texto = "Pausar"},
        {.id = "abrir", .texto = "Abrir Lumbaro"},
        {.id = "ajustes", .texto = "Ajustes"},
        {.id = "", .texto = "", .separador = true},
        {.id = "salir", .texto = "Salir"},
    };
}

}  // namespace lumbaro::bench
