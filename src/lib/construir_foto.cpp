// Kept apart from foto.cpp: this half calls into the supervisor, the other half is pure.
#include <mutex>

#include "lib/app.hpp"
#include "lib/config.hpp"
#include "lib/datos.hpp"
#include "lib/foto.hpp"
#include "trabajador/estado.hpp"

namespace lumbaro {

Foto construirFoto(App& app) {
    Foto f;
    // Each supervisor query takes and releases its lock by itself.
    auto pid = app.trabajador.pid();
    f.vivo = pid.has_value();
    f.estado = leerEstadoTrabajador(app.dir_datos, pid);  // outside every lock
    f.faltaAlta = app.trabajador.esperando_alta();
    f.pausado = app.trabajador.pausado();
    f.habilitado = app.trabajador.habilitado();

    // The one nesting in App: primeraVez, then iniciarConWindows; nothing takes them the other
    // way round.
    std::lock_guard primera(app.primeraVez.mutex);
    f.primeraVez = app.primeraVez.valor;
    f.nombre = app.nombre;
    f.ajustes = leerJson(app.dir_datos / "config.json");
    std::lock_guard iniciar(app.iniciarConWindows.mutex);
    f.iniciarConWindows = app.iniciarConWindows.valor;
    f.version = std::string(config::version);
    f.placas = app.placas;
    return f;
}

}  // namespace lumbaro
