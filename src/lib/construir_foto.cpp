// Kept apart from foto.cpp: this half calls into the supervisor, the other half is pure.
#include <mutex>

#include "base/config.hpp"
#include "base/datos.hpp"
#include "lib/app.hpp"
#include "lib/foto.hpp"
#include "trabajador/estado.hpp"

namespace lumbaro {

Foto construirFoto(App& app) {
    Foto f;
    // The supervisor's flags in one reading, so they agree with each other.
    const SituacionTrabajador t = app.trabajador.situacion();
    f.vivo = t.pid.has_value();
    f.estado = leerEstadoTrabajador(app.dirDatos, t.pid);  // outside every lock
    f.faltaAlta = t.esperandoAlta;
    f.pausado = t.pausado;
    f.habilitado = t.habilitado;

    // The one nesting in App: primeraVez, then iniciarConWindows; nothing takes them the other
    // way round.
    std::lock_guard primera(app.primeraVez.mutex);
    f.primeraVez = app.primeraVez.valor;
    f.nombre = app.nombre;
    f.ajustes = leerJson(app.dirDatos / "config.json");
    std::lock_guard iniciar(app.iniciarConWindows.mutex);
    f.iniciarConWindows = app.iniciarConWindows.valor;
    f.version = std::string(config::version);
    f.placas = app.placas;
    return f;
}

}  // namespace lumbaro
