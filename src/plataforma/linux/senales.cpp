// The exit signals through GLib: its handler only wakes the default main context, and the
// source runs there, so the handler we call may do anything.
#include "plataforma/senales.hpp"

#include <glib-unix.h>

#include <pthread.h>

#include <csignal>
#include <mutex>
#include <utility>
#include <vector>

namespace lumbaro::plataforma {

namespace {

std::mutex mutexSenales;
std::function<void(std::string)> manejador;  // guarded by mutexSenales
std::vector<std::string> pendientes;         // guarded by mutexSenales; before a handler is set
bool instaladas = false;                     // guarded by mutexSenales

gboolean alSenal(gpointer nombre) {
    std::function<void(std::string)> m;
    {
        std::lock_guard b(mutexSenales);
        if (!manejador) {
            pendientes.emplace_back(static_cast<const char*>(nombre));
            return G_SOURCE_CONTINUE;
        }
        m = manejador;
    }
    m(static_cast<const char*>(nombre));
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
    std::vector<std::string> guardadas;
    {
        std::lock_guard b(mutexSenales);
        manejador = std::move(nuevo);
        if (!instaladas) {
            instaladas = true;
            struct Senal {
                int numero;
                const char* nombre;
            };
            static constexpr Senal senales[] = {
                {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
            for (const auto& s : senales)
                g_unix_signal_add(s.numero, alSenal, const_cast<char*>(s.nombre));
        }
        if (manejador) guardadas.swap(pendientes);
        nuevo = manejador;
    }
    // Held since the first line of main: one that came meanwhile now reaches the sources above.
    sigset_t salida;
    sigemptyset(&salida);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&salida, s);
    pthread_sigmask(SIG_UNBLOCK, &salida, nullptr);
    for (auto& s : guardadas) nuevo(std::move(s));
}

}  // namespace lumbaro::plataforma
