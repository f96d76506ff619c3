#pragma once
// Work handed to a thread of its own so that the caller returns at once (the stop of the exit
// path, the restart of `volver_a_medir`). The program never waits for these threads: they end
// with the process. Whoever must drop the state they use (a test) waits for them first.
#include <condition_variable>
#include <functional>
#include <mutex>

namespace lumbaro {

struct Tareas {
    std::mutex mutex;  // guards enCurso
    std::condition_variable terminada;
    int enCurso = 0;
};

// Runs the work on a new detached thread, counted in `tareas` until it has returned.
void enSegundoPlano(Tareas& tareas, std::function<void()> trabajo);

// Returns once no work started by enSegundoPlano is running.
void esperarTareas(Tareas& tareas);

}  // namespace lumbaro
