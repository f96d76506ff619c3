#pragma once
// The queue of work for the main thread: the thread that runs the message loop, to which every
// window of the Windows layer belongs.
#include <windows.h>

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace lumbaro::plataforma::interno {

// Makes the calling thread the main thread, if there is none yet, and gives it the hidden
// window through which queued work arrives. `iniciarShell` and `ejecutarShell` call it.
void tomarHiloPrincipal();

// Whether the caller is the main thread: the one that took it, or, before any did, the
// process's first thread.
bool enHiloDeShell();

// Runs the task on the main thread: right here when the caller is that thread; otherwise
// queued to it, in order, without waiting.
void enPrincipal(std::function<void()> tarea);

// The main loop waits for this event beside its messages and runs `alSenal` on its own thread
// each time it finds the event signalled (a manual-reset event is reset by `alSenal`); one
// signalled before the loop runs is seen when it starts. One event at a time: a later call
// replaces it.
void vigilarEvento(HANDLE evento, std::function<void()> alSenal);

// Runs the query as `enPrincipal` does and waits for its answer (never call it from a task
// that the main thread waits for).
template <class F>
auto consultar(F consulta) -> std::invoke_result_t<F&> {
    using T = std::invoke_result_t<F&>;
    auto tarea = std::make_shared<std::packaged_task<T()>>(std::move(consulta));
    auto futuro = tarea->get_future();
    enPrincipal([tarea] { (*tarea)(); });
    return futuro.get();
}

}  // namespace lumbaro::plataforma::interno
