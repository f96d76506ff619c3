#pragma once
// The supervision loop: once a second it lets the supervisor launch or notice the worker, every
// fifth tick tells the worker the machine's conditions, opens the registration page when the
// worker asks for it, brings the tray up to date and pushes a changed snapshot to the page.
#include <cstdint>
#include <functional>

#include "lib/condiciones.hpp"

namespace lumbaro {

struct App;

// State the loop thread keeps for itself.
struct EstadoBucle {
    std::uint64_t tick = 0;
    EstadoCondiciones condiciones;
};

// One tick, without the pause that follows it.
void tick(App& app, EstadoBucle& estado);

// Ticks forever, `dormir` between ticks (one second in the program).
[[noreturn]] void correrBucle(App& app, std::function<void()> dormir);

}  // namespace lumbaro
