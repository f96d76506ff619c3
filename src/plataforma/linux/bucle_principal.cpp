// The main loop and the queue of work for the thread that runs it.
#include <gio/gio.h>
#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <deque>
#include <functional>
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

// Work for the main thread, handed over under a lock of ours: the loop's own locking is
// invisible to the thread checker, which would take every handed-over value for a race.
struct Cola {
    std::mutex mutex;  // guards `tareas`
    std::deque<std::function<void()>> tareas;
};

Cola& cola() {
    static Cola c;
    return c;
}

// One idle source per queued task; each runs the oldest, so the order of queuing holds.
gboolean correrTarea(gpointer) {
    std::function<void()> tarea;
    {
        std::lock_guard b(cola().mutex);
        tarea = std::move(cola().tareas.front());
        cola().tareas.pop_front();
    }
    tarea();
    return G_SOURCE_REMOVE;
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
    // The process ends without destructors right after this: answers still queued on the bus
    // (the reply to the menu click that chose "Salir", the tray's last change) go out first.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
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
    {
        std::lock_guard b(cola().mutex);
        cola().tareas.push_back(std::move(tarea));
    }
    g_idle_add_full(G_PRIORITY_DEFAULT, correrTarea, nullptr, nullptr);
}

}  // namespace lumbaro::plataforma
