#include "lib/bucle.hpp"

#include "base/datos.hpp"
#include "lib/app.hpp"
#include "lib/bandeja_app.hpp"
#include "lib/foto.hpp"
#include "lib/vistas.hpp"
#include "plataforma/aplicacion.hpp"

namespace lumbaro {

void tick(App& app, EstadoBucle& estado) {
    app.trabajador.revisar();
    if (estado.tick % 5 == 0) pasoCondiciones(app, estado.condiciones);

    Foto foto = construirFoto(app);

    if (auto link = foto.estado.linkAlta()) {
        if (app.ultimoLinkAlta.cambiar(link) != link) {
            anotar(app.dirDatos, "abro el link del alta");
            abrirEnNavegador(app, *link);
            mostrarVista(app, Vista::primera);
        }
    }

    actualizarBandeja(app, foto);

    publicarFoto(app, std::move(foto));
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
