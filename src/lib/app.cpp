/*
 * Builds the shared state from the start-up values; fields not listed keep their in-class
 * defaults.
 */
#include "lib/app.hpp"

namespace lumbaro {

App::App(DatosApp d)
    : dirDatos(d.dirDatos),
      reloj(d.reloj),
      trabajador(d.rutas, d.habilitado, d.reloj),
      nombre(std::move(d.nombre)),
      placas(std::move(d.placas)),
      primeraVez(d.primeraVez),
      iniciarConWindows(d.iniciarConWindows) {}

}  // namespace lumbaro
