// Kept apart from condiciones.cpp: this half calls into the supervisor, the other half is pure.
#include "lib/app.hpp"
#include "lib/condiciones.hpp"

namespace lumbaro {

void pasoCondiciones(App& app, EstadoCondiciones& estado) {
    plataforma::Condiciones c = plataforma::leerCondiciones();
    // enviar does nothing while no worker runs.
    app.trabajador.enviar(anotarCondiciones(app.dir_datos, estado, c));
    SituacionTrabajo t{.vivo = app.trabajador.pid().has_value(),
                       .habilitado = app.trabajador.habilitado(),
                       .pausado = app.trabajador.pausado(),
                       .esperandoAlta = app.trabajador.esperando_alta()};
    decidirEspera(app.dir_datos, estado, mantenerDespierta(t, c));
}

}  // namespace lumbaro
