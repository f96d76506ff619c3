#pragma once
// The queue of work for the thread that runs the default main context (the toolkit's main
// loop). Every GLib object of the Linux layer lives on that context.
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace lumbaro::plataforma::interno {

// Runs the task on the thread that runs the default main context, the toolkit's main loop:
// right here when this thread runs it, or when nobody runs it yet and this is the process's
// first thread; otherwise queued to it, in order, without waiting.
void enPrincipal(std::function<void()> tarea);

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
