// Kept apart from foto.cpp: this half calls into the supervisor, the other half is pure.
#include <mutex>
#include <optional>
#include <string>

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
    std::optional<std::string> envia;
    // Nothing changed, the usual tick: the kept snapshot and its text stay as they are.
    const bool igual = app.publicada.con([&](std::optional<FotoPublicada>& p) {
        if (!p || !mismaFoto(p->foto, foto)) return false;
        if (envio == Envio::siempre) envia = p->texto;
        return true;
    });
    if (!igual) {
        std::string texto = serializarFoto(foto);
        // Kept in one step, so two publishers never both push the same text.
        const bool cambio = app.publicada.con([&](std::optional<FotoPublicada>& p) {
            const bool otro = !p || p->texto != texto;
            p = FotoPublicada{foto, texto};
            return otro;
        });
        if (cambio || envio == Envio::siempre) envia = std::move(texto);
    }
    // Pushed outside the lock, so another publisher's text may have reached the page before
    // ours although it was kept after it: then the kept text goes again, until the last one
    // pushed is the kept one.
    while (envia) {
        plataforma::emitir("foto", *envia);
        envia =
            app.publicada.con([&](std::optional<FotoPublicada>& p) -> std::optional<std::string> {
                if (!p || p->texto == *envia) return std::nullopt;
                return p->texto;
            });
    }
    return foto;
}

Foto publicarFoto(App& app) {
    return publicarFoto(app, construirFoto(app), Envio::siempre);
}

std::optional<Foto> ultimaFoto(App& app) {
    return app.publicada.con([](const std::optional<FotoPublicada>& p) -> std::optional<Foto> {
        if (!p) return std::nullopt;
        return p->foto;
    });
}

}  // namespace lumbaro
