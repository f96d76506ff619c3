#pragma once
// The window's views, where they open, and what tray clicks and menu choices do.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/bandeja.hpp"
#include "plataforma/ventana.hpp"

namespace lumbaro {

struct App;

// The window's three views.
enum class Vista { primera, ventanita, ajustes };

// The view's name, as the page knows it.
std::string_view nombreVista(Vista vista);
// The view of that name; nothing for any other text.
std::optional<Vista> vistaLlamada(std::string_view nombre);

// A screen position in physical pixels (the tray icon's centre).
struct Ancla {
    double x = 0, y = 0;
};

// Size and place of a view on a monitor (pure).
struct Colocacion {
    int ancho = 0;  // logical pixels
    int alto = 0;
    bool centrar = false;
    std::optional<std::pair<int, int>> posicion;  // top-left corner, physical pixels
};
Colocacion colocarVista(Vista vista, std::optional<Ancla> ancla,
                        std::span<const plataforma::Monitor> monitores);

// How a view was asked for: a view opened from the keyboard (a tray key press, a second
// launch) tells the page so, which rings the focused control at once.
enum class Apertura { puntero, teclado };

// The window steps of showing a view, without touching `App`: size, placement, the event
// `vista` (and `teclado` after it, when opened from the keyboard), then show, un-minimise and
// focus.
void presentarVista(Vista vista, std::optional<Ancla> ancla, Apertura apertura = Apertura::puntero);

void mostrarVista(App& app, Vista vista, std::optional<Ancla> ancla = std::nullopt,
                  Apertura apertura = Apertura::puntero);
void ocultarVentana(App& app);
void minimizar(App& app);
void alternarVentana(App& app, Ancla ancla, Apertura apertura = Apertura::puntero);
void abrirEnNavegador(App& app, std::string_view direccion);

// Handlers attached at start-up.
void alClicBandeja(App& app, plataforma::RectIcono icono);
void alElegirMenu(App& app, std::string_view id);
void alEventoVentana(App& app, plataforma::EventoVentana evento);

}  // namespace lumbaro
