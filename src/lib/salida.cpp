#include "lib/salida.hpp"

#include <string>

#include "base/datos.hpp"
#include "lib/app.hpp"
#include "lib/vistas.hpp"
#include "plataforma/aplicacion.hpp"
#include "plataforma/bandeja.hpp"

namespace lumbaro {

void ponerTooltipSaliendo() {
    if (plataforma::existeIcono("bandeja"))
        plataforma::ponerTooltip("bandeja", "Lumbaro: saliendo");
}

void salir(App& app) {
    // First of all: from here on the loop leaves the tray alone and signals start nothing new.
    app.saliendo.poner(true);
    anotar(app.dirDatos, "salir");
    ocultarVentana(app);
    ponerTooltipSaliendo();
    // App lives until the process ends, so the thread may keep a plain reference.
    enSegundoPlano(app.tareas, [&app] {
        app.trabajador.parar_para_salir();
        plataforma::pedirSalida(0);
    });
}

void salirPorSenal(App& app, std::string_view senal) {
    // A second Ctrl+C, or a logout while "Salir" is stopping the worker, starts nothing new.
    if (app.saliendo.leer()) return;
    anotar(app.dirDatos, "me pidieron salir (" + std::string(senal) + ")");
    salir(app);
}

}  // namespace lumbaro
