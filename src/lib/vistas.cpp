#include "lib/vistas.hpp"

#include <algorithm>
#include <chrono>
#include <string>

#include "base/config.hpp"
#include "base/datos.hpp"
#include "lib/app.hpp"
#include "lib/salida.hpp"
#include "plataforma/navegador.hpp"

namespace lumbaro {

namespace {
// A tray click this soon after a hide is the same click that took the focus away.
constexpr auto pausaTrasOcultar = std::chrono::milliseconds(600);
}  // namespace

void mostrarVista(App& app, std::string_view vista, std::optional<Ancla> ancla) {
    if (!plataforma::existeVentana()) return;
    app.vista.poner(std::string(vista));
    presentarVista(vista, ancla);
}

void ocultarVentana(App& app) {
    if (!plataforma::existeVentana()) return;
    app.ocultaDesde.poner(app.reloj());
    plataforma::esconderVentana();
}

void minimizar(App&) {
    if (plataforma::existeVentana()) plataforma::minimizarVentana();
}

void alternarVentana(App& app, Ancla ancla) {
    if (app.primeraVez.leer()) {
        mostrarVista(app, "primera");
        return;
    }
    if (auto oculta = app.ocultaDesde.leer(); oculta && app.reloj() - *oculta < pausaTrasOcultar)
        return;
    if (plataforma::ventanaVisible() && app.vista.leer() != "primera") {
        ocultarVentana(app);
        return;
    }
    bool esperaAlta = app.trabajador.esperando_alta();
    if (!esperaAlta) {
        auto foto = app.ultimaFoto.leer();
        esperaAlta = foto && foto->estado.is_object() && foto->estado.contains("estado") &&
                     foto->estado["estado"] == "esperando_alta";
    }
    if (esperaAlta)
        mostrarVista(app, "primera");
    else
        mostrarVista(app, "ventanita", ancla);
}

void abrirEnNavegador(App& app, std::string_view direccion) {
    auto r = plataforma::abrirDireccion(direccion);
    if (!r) anotar(app.dirDatos, "no pude abrir " + std::string(direccion) + ": " + r.error());
}

void alClicBandeja(App& app, plataforma::RectIcono icono) {
    alternarVentana(app, Ancla{icono.x + icono.ancho * 0.5, icono.y + icono.alto * 0.5});
}

void alElegirMenu(App& app, std::string_view id) {
    if (id == "pausar") {
        app.trabajador.pausar(!app.trabajador.pausado());
        app.estadoBandeja.poner(std::nullopt);  // the next tick redraws the whole tray
    } else if (id == "ajustes") {
        mostrarVista(app, app.primeraVez.leer() ? "primera" : "ajustes");
    } else if (id == "conectar") {
        app.ultimoLinkAlta.poner(std::nullopt);
        app.trabajador.habilitar();
        mostrarVista(app, "primera");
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
            if (app.vista.leer() != "primera") ocultarVentana(app);
            break;
    }
}

}  // namespace lumbaro
