#pragma once
// The conditions step of the supervision loop: tell the worker about the machine and decide
// whether the computer may sleep.
#include <filesystem>
#include <optional>
#include <string>

#include "plataforma/energia.hpp"

namespace lumbaro {

struct App;

// Kept by the loop thread between its conditions steps; not shared.
struct EstadoCondiciones {
    std::string ultimoTexto;             // the conditions text logged last
    std::optional<bool> ultimaDecision;  // the last sleep decision; none before the first
};

// What the supervisor says, read just before the decision.
struct SituacionTrabajo {
    bool vivo = false;  // it holds a worker process
    bool habilitado = false;
    bool pausado = false;
    bool esperandoAlta = false;
};

// Wire form: {"cargador":true|false|null,"bateria":...,"pantallaCompleta":...} in that order.
std::string condicionesJson(const plataforma::Condiciones& c);

// Keep the computer awake while a worker works for the user on mains power (or on a machine
// without a system battery). An unknown charger counts as no charger.
bool mantenerDespierta(const SituacionTrabajo& t, const plataforma::Condiciones& c);

// Logs "sistema: {}" when the text differs from the last one logged; returns the worker's line
// "sistema {}", which is sent every time.
std::string anotarCondiciones(const std::filesystem::path& dirDatos, EstadoCondiciones& estado,
                              const plataforma::Condiciones& c);

// Makes the sleep request only when the decision changes, and logs it.
void decidirEspera(const std::filesystem::path& dirDatos, EstadoCondiciones& estado,
                   bool despierta);

// One conditions step on the loop's thread: read, log, tell the worker, decide.
void pasoCondiciones(App& app, EstadoCondiciones& estado);

}  // namespace lumbaro
