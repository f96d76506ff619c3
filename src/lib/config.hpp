#pragma once
// The values the program is built with. None is read at run time or changed by the user.
#include <cstdint>
#include <string_view>

#include "config_generada.hpp"

namespace lumbaro::config {

inline constexpr std::string_view producto = "Lumbaro";
inline constexpr std::string_view version = LUMBARO_VERSION_TEXTO;
inline constexpr int versionMayor = LUMBARO_VERSION_MAYOR;
inline constexpr int versionMenor = LUMBARO_VERSION_MENOR;
inline constexpr int versionParche = LUMBARO_VERSION_PARCHE;
inline constexpr std::string_view descripcion =
    "Lumbaro en tu PC: la bandeja que maneja el trabajador de la GPU";

// Scheme and host of the service's web application, without a trailing slash.
inline constexpr std::string_view origen = LUMBARO_ORIGEN_TEXTO;
inline constexpr std::string_view host = LUMBARO_HOST_TEXTO;
inline constexpr std::string_view identificador = LUMBARO_ID_TEXTO;

inline constexpr std::string_view politicaContenido =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "font-src 'self'; connect-src ipc: http://ipc.localhost";

// The one window.
struct DefinicionVentana {
    std::string_view etiqueta;
    std::string_view titulo;
    std::string_view contenido;
    int ancho;
    int alto;
    bool centrada;
    bool visible;
    bool decoraciones;
    bool redimensionable;
    bool maximizable;
    bool minimizable;
    bool cerrable;
    bool tomaFoco;
    bool enBarraDeTareas;
    std::uint32_t fondoRgb;
};

inline constexpr DefinicionVentana ventana{
    .etiqueta = "principal",
    .titulo = "Lumbaro",
    .contenido = "index.html",
    .ancho = 600,
    .alto = 460,
    .centrada = true,
    .visible = false,
    .decoraciones = false,
    .redimensionable = false,
    .maximizable = false,
    .minimizable = true,
    .cerrable = true,
    .tomaFoco = true,
    .enBarraDeTareas = true,
    .fondoRgb = 0x141414,
};

// Arguments the login entry starts the program with.
inline constexpr std::string_view argumentoInicio = "--oculta";

inline constexpr std::string_view rutaActualizacion =
    "/api/escritorio/actualizacion/{{target}}/{{arch}}/{{current_version}}";

}  // namespace lumbaro::config
