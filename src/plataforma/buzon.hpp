#pragma once
// Deliveries that may come before anyone listens (a later launch at start-up, a session that
// ends early, the shell's first warnings): kept in order and handed over once a handler is set.
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace lumbaro::plataforma {

template <class T>
struct Buzon {
    std::mutex mutex;  // guards both fields
    std::function<void(T)> manejador;
    std::vector<T> pendientes;  // only while there is no handler
};

// Hands the value to the handler, on the calling thread and outside the lock; without one, keeps
// it and answers false.
template <class T>
bool entregar(Buzon<T>& buzon, T valor) {
    std::function<void(T)> m;
    {
        std::lock_guard b(buzon.mutex);
        if (!buzon.manejador) {
            buzon.pendientes.push_back(std::move(valor));
            return false;
        }
        m = buzon.manejador;
    }
    m(std::move(valor));
    return true;
}

// Sets the handler (an empty one: keep what comes) and hands it what was kept, in order. The
// handler is made visible only once nothing is kept any more, so a delivery racing with this
// call never overtakes an older one.
template <class T>
void escuchar(Buzon<T>& buzon, std::function<void(T)> manejador) {
    for (;;) {
        std::vector<T> lote;
        {
            std::lock_guard b(buzon.mutex);
            if (!manejador || buzon.pendientes.empty()) {
                buzon.manejador = std::move(manejador);
                return;
            }
            lote.swap(buzon.pendientes);
        }
        for (auto& v : lote) manejador(std::move(v));
    }
}

}  // namespace lumbaro::plataforma
