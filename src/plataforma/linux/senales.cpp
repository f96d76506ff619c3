// The exit signals through GLib: its handler only wakes the default main context, and the
// source runs there, so the handler we call may do anything.
#include "plataforma/senales.hpp"

#include <glib-unix.h>

#include <pthread.h>

#include <csignal>
#include <mutex>
#include <utility>
#include <vector>

#include "plataforma/buzon.hpp"

namespace lumbaro::plataforma {

namespace {

Buzon<std::string> pedidos;
std::once_flag instaladas;

gboolean alSenal(gpointer nombre) {
    entregar(pedidos, std::string(static_cast<const char*>(nombre)));
    return G_SOURCE_CONTINUE;
}

}  // namespace

void retenerPedidosDeSalida() {
    // Threads started meanwhile inherit the mask, so such a signal waits for the main thread.
    sigset_t salida;
    sigemptyset(&salida);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&salida, s);
    pthread_sigmask(SIG_BLOCK, &salida, nullptr);
}

void alPedidoDeSalida(std::function<void(std::string)> nuevo) {
    std::call_once(instaladas, [] {
        struct Senal {
            int numero;
            const char* nombre;
        };
        static constexpr Senal senales[] = {
            {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
        for (const auto& s : senales)
            g_unix_signal_add(s.numero, alSenal, const_cast<char*>(s.nombre));
    });
    // Held since the first line of main: one that came meanwhile now reaches the sources above.
    sigset_t salida;
    sigemptyset(&salida);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&salida, s);
    pthread_sigmask(SIG_UNBLOCK, &salida, nullptr);
    escuchar(pedidos, std::move(nuevo));
}

}  // namespace lumbaro::plataforma
