// Kept apart from the tray logic: it wires the icon to the window and menu handlers.
#include "bandeja/bandeja.hpp"
#include "lib/app.hpp"
#include "lib/vistas.hpp"

namespace lumbaro {

std::expected<void, std::string> crearBandeja(App& app) {
    // App lives until the process ends, so the handlers may keep a plain reference.
    plataforma::ManejadoresBandeja manejadores{
        .alElegir = [&app](std::string id) { alElegirMenu(app, id); },
        .alClicIzquierdo = [&app](plataforma::RectIcono icono) { alClicBandeja(app, icono); },
    };
    return plataforma::crearIcono(
        "bandeja", dibujarIcono(IconoBandeja::atencion, 0), "Lumbaro: arrancando",
        armarMenu("Lumbaro: arrancando", false, false), std::move(manejadores));
}

}  // namespace lumbaro
