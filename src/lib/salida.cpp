#include "lib/salida.hpp"

#include <string>

#include "base/datos.hpp"
#include "lib/app.hpp"
#include "lib/vistas.hpp"
#include "plataforma/aplicacion.hpp"
#include "plataforma/bandeja.hpp"
#include "plataforma/instancia.hpp"

namespace lumbaro {

void ponerTooltipSaliendo() {
    if (plataforma::existeIcono("bandeja"))
        plataforma::ponerTooltip("bandeja", "Lumbaro: saliendo");
}

void salir(App& app) {
    // First of all: from here on the loop leaves the tray alone and signals start nothing new.
    // A second request ("Salir" twice, a signal then "--salir") joins the exit under way: a
    // second stop would find no worker and end the process while the first still waits for it.
    if (app.saliendo.cambiar(true)) return;
    // A launch from now on waits for this process to be gone instead of being dropped with it.
    plataforma::anunciarSalida();
    anotar(app.dirDatos, "salir");
    ocultarVentana(app);
    ponerTooltipSaliendo();
    // App lives until the process ends, so the thread may keep a plain reference.
    enSegundoPlano(app.tareas, [&app] {
        app.trabajador.parar_para_salir();
        plataforma::pedirSalida(0);
    });
}

void salirSinPantalla(App& app) {
    anotar(app.dirDatos, "se perdió la conexión con la pantalla: salgo");
    if (!app.saliendo.cambiar(true)) {
        anotar(app.dirDatos, "salir");
        plataforma::anunciarSalida();
    }
    app.trabajador.parar_para_salir();
}

void salirPorSenal(App& app, std::string_view senal) {
    // A second Ctrl+C, or a logout while "Salir" is stopping the worker, starts nothing new.
    if (app.saliendo.leer()) return;
    anotar(app.dirDatos, "me pidieron salir (" + std::string(senal) + ")");
    salir(app);
}

}  // namespace lumbaro
