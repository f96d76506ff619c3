// Kept apart from condiciones.cpp: this half calls into the supervisor, the other half is pure.
#include "lib/app.hpp"
#include "lib/condiciones.hpp"

namespace lumbaro {

void pasoCondiciones(App& app, EstadoCondiciones& estado) {
    plataforma::Condiciones c = plataforma::leerCondiciones();
    // enviar does nothing while no worker runs.
    app.trabajador.enviar(anotarCondiciones(app.dirDatos, estado, c));
    const SituacionTrabajador s = app.trabajador.situacion();
    SituacionTrabajo t{.vivo = s.pid.has_value(),
                       .habilitado = s.habilitado,
                       .pausado = s.pausado,
                       .esperandoAlta = s.esperandoAlta};
    decidirEspera(app.dirDatos, estado, mantenerDespierta(t, c));
}

}  // namespace lumbaro
