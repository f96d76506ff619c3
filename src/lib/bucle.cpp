#include "lib/bucle.hpp"

#include "base/datos.hpp"
#include "lib/app.hpp"
#include "lib/bandeja_app.hpp"
#include "lib/foto.hpp"
#include "lib/vistas.hpp"
#include "plataforma/aplicacion.hpp"

namespace lumbaro {

namespace {

// The registration address when the worker waits for the user to link this computer.
std::optional<std::string> linkAlta(const nlohmann::json& estado) {
    if (!estado.is_object()) return std::nullopt;
    auto url = estado.find("url");
    auto palabra = estado.find("estado");
    if (url == estado.end() || !url->is_string() || palabra == estado.end() ||
        *palabra != "esperando_alta")
        return std::nullopt;
    return url->get<std::string>();
}

}  // namespace

void tick(App& app, EstadoBucle& estado) {
    app.trabajador.revisar();
    if (estado.tick % 5 == 0) pasoCondiciones(app, estado.condiciones);

    Foto foto = construirFoto(app);

    if (auto link = linkAlta(foto.estado)) {
        bool abrir = false;
        {
            std::lock_guard bloqueo(app.ultimoLinkAlta.mutex);
            if (app.ultimoLinkAlta.valor != link) {
                app.ultimoLinkAlta.valor = link;
                abrir = true;
            }
        }
        if (abrir) {
            anotar(app.dirDatos, "abro el link del alta");
            abrirEnNavegador(app, *link);
            mostrarVista(app, "primera");
        }
    }

    actualizarBandeja(app, foto);

    std::optional<std::string> cambio;
    {
        std::lock_guard bloqueo(app.ultimaFoto.mutex);
        if (!app.ultimaFoto.valor || !mismaFoto(*app.ultimaFoto.valor, foto)) {
            cambio = serializarFoto(foto);
            app.ultimaFoto.valor = std::move(foto);
        }
    }
    if (cambio) plataforma::emitir("foto", *cambio);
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
