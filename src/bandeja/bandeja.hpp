#pragma once
// The tray icon: which picture, tooltip and menu the state calls for, and keeping them
// up to date.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/bandeja.hpp"

namespace lumbaro {

enum class IconoBandeja { normal, avance, pausa, atencion };

// What the tray shows now.
struct EstadoBandeja {
    IconoBandeja icono = IconoBandeja::atencion;
    std::uint8_t paso = 0;  // progress in eighths, for `avance`
    std::string titulo;
    std::string detalle;
    bool pausado = false;
    bool conectar = false;
    bool operator==(const EstadoBandeja&) const = default;
};

struct EleccionIcono {
    IconoBandeja icono;
    std::uint8_t paso;
    bool operator==(const EleccionIcono&) const = default;
};

EleccionIcono elegirIcono(std::string_view estado, double avance, bool faltaAlta, bool vivo);
plataforma::Imagen dibujarIcono(IconoBandeja icono, std::uint8_t paso);
// The progress bar drawn into a copy of any picture (its bounds scale with the size).
plataforma::Imagen dibujarBarra(plataforma::Imagen imagen, std::uint8_t paso);
// The picture resampled to lado x lado: each pixel the area-weighted mean of the pixels it
// covers, weighted by their alpha so that transparent pixels lend no colour.
plataforma::Imagen escalarImagen(const plataforma::Imagen& imagen, int lado);
// The picture at each size, the bar drawn at that size (never a scaled copy of the bar). Each
// picture is resampled to a size once for the whole run; a change draws only the bar.
plataforma::Dibujo dibujarIconos(IconoBandeja icono, std::uint8_t paso,
                                 const std::vector<int>& tamanos);
std::string componerTooltip(std::string_view titulo, std::string_view detalle);
std::vector<plataforma::EntradaMenu> armarMenu(std::string_view titulo, bool pausado,
                                               bool conectar);
// The menu's status line: leading "Lumbaro: " removed, first character upper-cased.
std::string lineaDeEstado(std::string_view titulo);

// What the tray needs to know of the current state, as plain values.
struct SituacionBandeja {
    std::string palabra = "arrancando";    // the worker's state word
    double avance = 0;                     // the worker's progress, any number
    bool hayEstado = false;                // the running worker's status record was read
    std::optional<std::string> tipTitulo;  // the worker's tooltip lines, when strings
    std::string tipDetalle;
    bool vivo = false;
    bool faltaAlta = false;
    bool habilitado = false;
    bool pausado = false;
    bool pideAlta = false;       // this computer must be linked: the menu offers to connect it
    bool desconectando = false;  // "Desconectar" is stopping the worker
};

// What the tray should show in that situation.
EstadoBandeja elegirEstado(const SituacionBandeja& s);

// Which tray calls a change of state needs.
struct CambiosBandeja {
    bool tooltip = false;
    bool imagen = false;
    bool menu = false;
    bool operator==(const CambiosBandeja&) const = default;
};
CambiosBandeja decidirCambios(const std::optional<EstadoBandeja>& anterior,
                              const EstadoBandeja& nuevo);

}  // namespace lumbaro
