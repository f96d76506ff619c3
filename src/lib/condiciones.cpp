#include "lib/condiciones.hpp"

#include "base/datos.hpp"
#include "plataforma/sistema.hpp"

namespace lumbaro {

std::string condicionesJson(const plataforma::Condiciones& c) {
    std::string t = "{\"cargador\":";
    t += c.cargador ? (*c.cargador ? "true" : "false") : "null";
    t += ",\"bateria\":";
    t += c.bateria ? "true" : "false";
    t += ",\"pantallaCompleta\":";
    t += c.pantallaCompleta ? "true" : "false";
    t += '}';
    return t;
}

bool mantenerDespierta(const SituacionTrabajo& t, const plataforma::Condiciones& c) {
    if (!t.vivo || !t.habilitado || t.pausado || t.esperandoAlta) return false;
    return !c.bateria || c.cargador.value_or(false);
}

std::string anotarCondiciones(const std::filesystem::path& dirDatos, EstadoCondiciones& estado,
                              const plataforma::Condiciones& c) {
    std::string texto = condicionesJson(c);
    if (texto != estado.ultimoTexto) {
        anotar(dirDatos, "sistema: " + texto);
        estado.ultimoTexto = texto;
    }
    return "sistema " + texto;
}

void decidirEspera(const std::filesystem::path& dirDatos, EstadoCondiciones& estado,
                   bool despierta) {
    if (estado.ultimaDecision == despierta) return;
    // Remembered even when refused: a failed request is not repeated until the decision changes.
    estado.ultimaDecision = despierta;
    bool aceptado = plataforma::pedirNoDormir(despierta);
    anotar(dirDatos, despierta ? "la PC no entra en espera mientras trabaja con el cargador"
                               : "la PC puede entrar en espera");
    if (!aceptado)
        anotar(dirDatos, std::string(plataforma::quienNiegaLaEspera()) +
                             " no aceptó el pedido de no entrar en espera");
}

}  // namespace lumbaro
