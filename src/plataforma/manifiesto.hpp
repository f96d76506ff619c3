#pragma once
// The shell's static configuration: the program's identity, its one window and the page's
// content policy. Fixed when the program is built.
#include <cstdint>
#include <string_view>

#include "config_generada.hpp"

namespace lumbaro::manifiesto {

inline constexpr std::string_view producto = "Lumbaro";
inline constexpr std::string_view descripcion =
    "Lumbaro en tu PC: la bandeja que maneja el trabajador de la GPU";
inline constexpr std::string_view identificador = LUMBARO_ID_TEXTO;

inline constexpr std::string_view politicaContenido =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "font-src 'self'; connect-src ipc: http://ipc.localhost";

// The one window, "principal": created hidden, never resizable by the user.
struct DefinicionVentana {
    std::string_view titulo;
    int ancho;
    int alto;
    bool centrada;
    bool decoraciones;
    bool tomaFoco;
    bool enBarraDeTareas;
    std::uint32_t fondoRgb;
};

inline constexpr DefinicionVentana ventana{
    .titulo = "Lumbaro",
    .ancho = 600,
    .alto = 460,
    .centrada = true,
    .decoraciones = false,
    .tomaFoco = true,
    .enBarraDeTareas = true,
    .fondoRgb = 0x141414,
};

// Arguments the login entry starts the program with.
inline constexpr std::string_view argumentoInicio = "--oculta";

}  // namespace lumbaro::manifiesto
