#pragma once
// A later launch handing its arguments to the running instance: how long it keeps trying and
// what it says when it gives up, the same on every system; each system sends in its own way.
#include <algorithm>
#include <chrono>
#include <expected>
#include <optional>
#include <thread>

#include "plataforma/instancia.hpp"

namespace lumbaro::plataforma {

// The running instance's answer: none (not listening yet, or gone), taken in, ending (wait
// for it to be gone and start as the instance then), or busy: it is there but has not taken
// the launch yet, still starting.
enum class Respuesta { ninguna, tomado, saliendo, ocupada };

// The instance may be between taking its lock and listening: a launch tries for this long.
inline constexpr auto plazoTraspaso = std::chrono::seconds(3);
// How long a launch waits for a busy instance: its start-up may wait up to 12 s for an older
// tray to end before it takes launches in.
inline constexpr auto plazoArranqueAjeno = std::chrono::seconds(20);
// How long a launch waits for an ending instance to be gone: its stop takes at most 10 s for the
// worker's answer and 5 s after the kill.
inline constexpr auto plazoSalidaAjena = std::chrono::seconds(30);

inline FalloInstancia sinAcuse() {
    return {.puedeSeguir = false,
            .texto = "otra instancia tiene el candado pero no recibió este arranque"};
}

struct Traspaso {
    std::chrono::steady_clock::time_point limite = std::chrono::steady_clock::now() + plazoTraspaso;
    bool esperandoSalida = false;
    bool esperandoArranque = false;
};

// What the answer means for the launch: its end (`otra`, or the failure once time is up), or
// nothing after a short pause, when it is to try the lock and the handover again.
inline std::optional<std::expected<Instancia, FalloInstancia>> tras(Traspaso& t, Respuesta r) {
    using Reloj = std::chrono::steady_clock;
    if (r == Respuesta::tomado) return Instancia::otra;
    if (r == Respuesta::saliendo && !t.esperandoSalida) {
        t.esperandoSalida = true;
        t.limite = Reloj::now() + plazoSalidaAjena;
    }
    if (r == Respuesta::ocupada && !t.esperandoSalida && !t.esperandoArranque) {
        t.esperandoArranque = true;
        t.limite = std::max(t.limite, Reloj::now() + plazoArranqueAjeno);
    }
    if (Reloj::now() > t.limite) {
        if (!t.esperandoSalida) return std::unexpected(sinAcuse());
        return std::unexpected(FalloInstancia{
            .puedeSeguir = false, .texto = "la instancia que estaba saliendo no terminó de salir"});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(t.esperandoSalida ? 100 : 20));
    return std::nullopt;
}

}  // namespace lumbaro::plataforma
