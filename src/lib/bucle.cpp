#include "lib/bucle.hpp"

#include "bandeja/bandeja.hpp"
#include "lib/app.hpp"
#include "lib/datos.hpp"
#include "lib/foto.hpp"
#include "lib/salida.hpp"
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
            anotar(app.dir_datos, "abro el link del alta");
            abrirEnNavegador(app, *link);
            mostrarVista(app, "primera");
        }
    }

    // Stopping the worker for the exit takes up to 10 s; the tray keeps saying so meanwhile.
    // A tick that was updating the tray while the exit began puts the exit's tooltip back.
    if (!app.saliendo.leer()) {
        actualizarBandeja(app, foto);
        if (app.saliendo.leer()) ponerTooltipSaliendo();
    }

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
