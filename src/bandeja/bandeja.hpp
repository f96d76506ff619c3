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

struct App;
struct Foto;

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
std::string componerTooltip(std::string_view titulo, std::string_view detalle);
std::vector<plataforma::EntradaMenu> armarMenu(std::string_view titulo, bool pausado,
                                               bool conectar);
// The menu's status line: leading "Lumbaro: " removed, first character upper-cased.
std::string lineaDeEstado(std::string_view titulo);

// What the tray should show for a snapshot.
EstadoBandeja estadoParaFoto(const Foto& foto);

// Which tray calls a change of state needs.
struct CambiosBandeja {
    bool tooltip = false;
    bool imagen = false;
    bool menu = false;
    bool operator==(const CambiosBandeja&) const = default;
};
CambiosBandeja decidirCambios(const std::optional<EstadoBandeja>& anterior,
                              const EstadoBandeja& nuevo);

// Creates the icon "bandeja" (attention picture, "Lumbaro: arrancando", menu "Arrancando");
// choices and left clicks go to the window and menu handlers.
std::expected<void, std::string> crearBandeja(App& app);

// Brings the icon up to date with the snapshot, touching only what changed.
void actualizarBandeja(App& app, const Foto& foto);

}  // namespace lumbaro
