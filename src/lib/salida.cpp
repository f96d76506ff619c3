#include "lib/salida.hpp"

#include <thread>

#include "base/datos.hpp"
#include "lib/app.hpp"
#include "lib/vistas.hpp"
#include "plataforma/aplicacion.hpp"
#include "plataforma/bandeja.hpp"

namespace lumbaro {

void salir(App& app) {
    anotar(app.dirDatos, "salir");
    ocultarVentana(app);
    if (plataforma::existeIcono("bandeja"))
        plataforma::ponerTooltip("bandeja", "Lumbaro: saliendo");
    // App lives until the process ends, so the thread may keep a plain reference.
    std::thread([&app] {
        app.trabajador.parar_para_salir();
        plataforma::pedirSalida(0);
    }).detach();
}

}  // namespace lumbaro
