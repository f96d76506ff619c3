#include "lib/bucle.hpp"

#include "base/datos.hpp"
#include "lib/app.hpp"
#include "lib/bandeja_app.hpp"
#include "lib/enlace_alta.hpp"
#include "lib/foto.hpp"
#include "lib/salida.hpp"
#include "lib/vistas.hpp"
#include "plataforma/aplicacion.hpp"

namespace lumbaro {

void tick(App& app, EstadoBucle& estado) {
    app.trabajador.revisar();
    if (estado.tick % 5 == 0) pasoCondiciones(app, estado.condiciones);

    Foto foto = construirFoto(app);

    // Each address once per run (until "Conectar"), remembered even when refused, so a refused
    // address is logged once, not on every tick.
    auto nuevo = [&app](const std::string& link) {
        return app.linksAlta.con([&](std::set<std::string>& s) { return s.insert(link).second; });
    };
    if (auto link = foto.estado.linkAlta(); link && nuevo(*link)) {
        if (enlaceAltaPermitido(*link)) {
            anotar(app.dirDatos, "abro el link del alta");
            abrirEnNavegador(app, *link);
            mostrarVista(app, Vista::primera);
        } else {
            anotar(app.dirDatos, "no abro el link del alta: " + jsonCompacto(*link));
        }
    }

    // Stopping the worker for the exit takes up to 10 s; the tray keeps saying so meanwhile.
    // A tick that was updating the tray while the exit began puts the exit's tooltip back.
    if (!app.saliendo.leer()) {
        actualizarBandeja(app, foto);
        if (app.saliendo.leer()) ponerTooltipSaliendo();
    }

    publicarFoto(app, std::move(foto), Envio::siCambia);
}

void correrBucle(App& app, std::function<void()> dormir) {
    EstadoBucle estado;
    for (;;) {
        tick(app, estado);
        dormir();
        ++estado.tick;
    }
}

}  // namespace lumbaro
