#pragma once
// The machine's conditions the worker is told about, and the request that keeps the system
// from sleeping.
#include <filesystem>
#include <optional>

namespace lumbaro::plataforma {

struct Condiciones {
    std::optional<bool> cargador;   // on mains power; absent when it cannot be told
    bool bateria = false;           // a system battery exists
    bool pantallaCompleta = false;  // the active window is full screen
};

Condiciones leerCondiciones();

// Keeps the system from sleeping on its own (true) or lets it sleep (false). False when the
// request was not accepted.
bool pedirNoDormir(bool despierta);

}  // namespace lumbaro::plataforma
