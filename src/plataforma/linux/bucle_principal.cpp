// The main loop and the queue of work for the thread that runs it.
#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <optional>

#include "plataforma/aplicacion.hpp"
#include "plataforma/linux/bucle_principal.hpp"

namespace lumbaro::plataforma {

namespace {

struct Bucle {
    GMainLoop* bucle = nullptr;  // created once, on the main thread

    std::mutex mutex;  // guards `salida`
    std::optional<int> salida;
};

Bucle& principal() {
    static Bucle b;
    return b;
}

gboolean correrTarea(gpointer datos) {
    (*static_cast<std::function<void()>*>(datos))();
    return G_SOURCE_REMOVE;
}

void borrarTarea(gpointer datos) {
    delete static_cast<std::function<void()>*>(datos);
}

bool esPrimerHilo() {
    return ::syscall(SYS_gettid) == ::getpid();
}

}  // namespace

namespace interno {

void enPrincipal(std::function<void()> tarea) {
    GMainContext* contexto = g_main_context_default();
    if (g_main_context_is_owner(contexto)) {
        tarea();
        return;
    }
    // Before the loop runs, the first thread does the work itself; any other thread queues it,
    // so toolkit calls never run on a thread the toolkit does not belong to.
    if (esPrimerHilo() && g_main_context_acquire(contexto)) {
        struct Soltar {
            GMainContext* c;
            ~Soltar() { g_main_context_release(c); }
        } soltar{contexto};
        tarea();
        return;
    }
    enHiloPrincipal(std::move(tarea));
}

}  // namespace interno

int ejecutarShell() {
    if (!principal().bucle) principal().bucle = g_main_loop_new(nullptr, FALSE);
    {
        std::lock_guard b(principal().mutex);
        if (principal().salida) return *principal().salida;
    }
    g_main_loop_run(principal().bucle);
    std::lock_guard b(principal().mutex);
    return principal().salida.value_or(0);
}

void pedirSalida(int estado) {
    {
        std::lock_guard b(principal().mutex);
        principal().salida = estado;
    }
    // Queued, so a request made before the loop runs still ends it.
    enHiloPrincipal([] {
        if (principal().bucle) g_main_loop_quit(principal().bucle);
    });
}

void enHiloPrincipal(std::function<void()> tarea) {
    g_idle_add_full(G_PRIORITY_DEFAULT, correrTarea, new std::function<void()>(std::move(tarea)),
                    borrarTarea);
}

}  // namespace lumbaro::plataforma
