#include "lib/vistas.hpp"

#include <algorithm>
#include <chrono>
#include <string>

#include "base/config.hpp"
#include "base/datos.hpp"
#include "lib/acciones.hpp"
#include "lib/app.hpp"
#include "lib/foto.hpp"
#include "lib/salida.hpp"
#include "plataforma/navegador.hpp"

namespace lumbaro {

namespace {
// A tray click this soon after a hide is the same click that took the focus away.
constexpr auto pausaTrasOcultar = std::chrono::milliseconds(600);
}  // namespace

void mostrarVista(App& app, Vista vista, std::optional<Ancla> ancla, Apertura apertura) {
    if (!plataforma::existeVentana()) return;
    app.vista.poner(vista);
    presentarVista(vista, ancla, apertura);
}

void ocultarVentana(App& app) {
    if (!plataforma::existeVentana()) return;
    app.ocultaDesde.poner(app.reloj());
    plataforma::esconderVentana();
}

void minimizar(App&) {
    if (plataforma::existeVentana()) plataforma::minimizarVentana();
}

namespace {

// What the icon opens: "primera" while the first run is unfinished or the computer waits for
// its link, else the small view.
Vista vistaDelIcono(App& app) {
    if (app.primeraVez.leer()) return Vista::primera;
    // The supervisor's flag is read live: a click right after "Conectar" must not wait a tick.
    auto foto = ultimaFoto(app);
    if (app.trabajador.esperando_alta() || (foto && foto->pideAlta())) return Vista::primera;
    return Vista::ventanita;
}

}  // namespace

void alternarVentana(App& app, Ancla ancla, Apertura apertura) {
    if (app.primeraVez.leer()) {
        mostrarVista(app, Vista::primera, std::nullopt, apertura);
        return;
    }
    if (auto oculta = app.ocultaDesde.leer(); oculta && app.reloj() - *oculta < pausaTrasOcultar)
        return;
    if (plataforma::ventanaVisible() && app.vista.leer() != Vista::primera) {
        ocultarVentana(app);
        return;
    }
    const Vista vista = vistaDelIcono(app);
    if (vista == Vista::ventanita)
        mostrarVista(app, vista, ancla, apertura);
    else
        mostrarVista(app, vista, std::nullopt, apertura);
}

void abrirEnNavegador(App& app, std::string_view direccion) {
    auto r = plataforma::abrirDireccion(direccion);
    if (!r) anotar(app.dirDatos, "no pude abrir " + std::string(direccion) + ": " + r.error());
}

void alClicBandeja(App& app, plataforma::RectIcono icono) {
    alternarVentana(app, Ancla{icono.x + icono.ancho * 0.5, icono.y + icono.alto * 0.5},
                    icono.desdeTeclado ? Apertura::teclado : Apertura::puntero);
}

void alElegirMenu(App& app, std::string_view id) {
    if (id == "estado") {
        // Where the host opens the menu on a left click (and activates the icon only on a
        // double click), the status line is the one choice that opens what a click opens.
        mostrarVista(app, vistaDelIcono(app));
    } else if (id == "pausar") {
        alternarPausa(app);
    } else if (id == "ajustes") {
        mostrarVista(app, app.primeraVez.leer() ? Vista::primera : Vista::ajustes);
    } else if (id == "conectar") {
        conectar(app);
        mostrarVista(app, Vista::primera);
    } else if (id == "abrir") {
        abrirEnNavegador(app, std::string(config::origen) + "/");
    } else if (id == "salir") {
        salir(app);
    }
}

void alEventoVentana(App& app, plataforma::EventoVentana evento) {
    switch (evento) {
        case plataforma::EventoVentana::cierrePedido:
            ocultarVentana(app);
            break;
        case plataforma::EventoVentana::focoPerdido:
        case plataforma::EventoVentana::escapePulsado:
            if (app.vista.leer() != Vista::primera) ocultarVentana(app);
            break;
    }
}

}  // namespace lumbaro
