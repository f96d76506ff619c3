#include "lib/tareas.hpp"

#include <thread>

namespace lumbaro {

void enSegundoPlano(Tareas& tareas, std::function<void()> trabajo) {
    {
        std::lock_guard bloqueo(tareas.mutex);
        ++tareas.enCurso;
    }
    std::thread([&tareas, trabajo = std::move(trabajo)]() mutable {
        trabajo();
        trabajo = nullptr;  // what it holds goes before the count says it is done
        std::lock_guard bloqueo(tareas.mutex);
        --tareas.enCurso;
        tareas.terminada.notify_all();
    }).detach();
}

void esperarTareas(Tareas& tareas) {
    std::unique_lock bloqueo(tareas.mutex);
    tareas.terminada.wait(bloqueo, [&] { return tareas.enCurso == 0; });
}

}  // namespace lumbaro
