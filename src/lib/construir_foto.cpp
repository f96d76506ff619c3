// Kept apart from foto.cpp: this half calls into the supervisor, the other half is pure.
#include <mutex>

#include "base/config.hpp"
#include "base/datos.hpp"
#include "lib/ajustes.hpp"
#include "lib/app.hpp"
#include "lib/foto.hpp"
#include "plataforma/aplicacion.hpp"
#include "trabajador/estado.hpp"

namespace lumbaro {

Foto construirFoto(App& app) {
    Foto f;
    // The supervisor's flags in one reading, so they agree with each other.
    const SituacionTrabajador t = app.trabajador.situacion();
    f.vivo = t.pid.has_value();
    // Each file read outside every lock: the last reading is taken out and put back after.
    JsonLeido estado = app.lecturaEstado.leer();
    f.estado = leerEstadoTrabajador(app.dirDatos, t.pid, estado);
    app.lecturaEstado.poner(std::move(estado));
    JsonLeido ajustes = app.lecturaAjustes.leer();
    json leidos = leerJsonEnlazado(app.dirDatos / "config.json", ajustes);
    app.lecturaAjustes.poner(std::move(ajustes));
    f.faltaAlta = t.esperandoAlta;
    f.pausado = t.pausado;
    f.habilitado = t.habilitado;

    // The one nesting in App: primeraVez, then iniciarConWindows; nothing takes them the other
    // way round.
    app.primeraVez.con([&](bool& primeraVez) {
        f.primeraVez = primeraVez;
        f.nombre = app.nombre;
        f.ajustes = std::move(leidos);
        f.iniciarConWindows = app.iniciarConWindows.leer();
    });
    f.version = std::string(config::version);
    f.placas = app.placas;
    f.desconectando = app.desconectando.leer();
    return f;
}

Foto publicarFoto(App& app, Foto foto, Envio envio) {
    std::string texto = serializarFoto(foto);
    app.ultimaFoto.poner(foto);
    // Swapped in one step, so two publishers never both push the same text.
    bool cambio = app.textoFoto.cambiar(texto) != texto;
    if (cambio || envio == Envio::siempre) plataforma::emitir("foto", texto);
    return foto;
}

Foto publicarFoto(App& app) {
    return publicarFoto(app, construirFoto(app), Envio::siempre);
}

}  // namespace lumbaro
