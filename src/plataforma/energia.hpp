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

// All three, read now.
Condiciones leerCondiciones();

// The power part, from a power-supply class folder (on Linux /sys/class/power_supply; tests pass
// a fake tree).
struct Energia {
    std::optional<bool> cargador;
    bool bateria = false;
};
Energia leerEnergia(const std::filesystem::path& raiz);

// The active window is full screen; false when that cannot be told (no display).
bool leerPantallaCompleta();

// Keeps the system from sleeping on its own (true) or lets it sleep (false); the display is
// left alone. Asks every mechanism there is (the desktop portal on the session bus, logind on
// the system bus); false when none accepted. Called from one thread.
bool pedirNoDormir(bool despierta);

}  // namespace lumbaro::plataforma
