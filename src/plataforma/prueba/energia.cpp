// Fakes of the power conditions, the sleep request and the adapter list.
#include "plataforma/energia.hpp"
#include "plataforma/placas.hpp"
#include "plataforma/prueba/falso.hpp"

namespace lumbaro::plataforma {

using prueba::falso;
using prueba::registrar;

Condiciones leerCondiciones() {
    std::lock_guard b(falso().mutex);
    return falso().condiciones;
}
Energia leerEnergia(const std::filesystem::path&) {
    std::lock_guard b(falso().mutex);
    return {.cargador = falso().condiciones.cargador, .bateria = falso().condiciones.bateria};
}
bool leerPantallaCompleta() {
    std::lock_guard b(falso().mutex);
    return falso().condiciones.pantallaCompleta;
}
bool pedirNoDormir(bool despierta) {
    registrar(std::string("pedirNoDormir ") + (despierta ? "true" : "false"));
    return falso().aceptaNoDormir;
}

std::vector<Placa> listarPlacas() {
    registrar("listarPlacas");
    return falso().placas;
}
void adelantarPlacas() {
    registrar("adelantarPlacas");
}
std::vector<Placa> listarPlacasCon(const std::filesystem::path& ayudante,
                                   std::chrono::milliseconds) {
    registrar("listarPlacasCon " + ayudante.string());
    return falso().placas;
}

}  // namespace lumbaro::plataforma
