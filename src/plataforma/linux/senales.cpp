// The exit signals through GLib: its handler only wakes the default main context, and the
// source runs there, so the handler we call may do anything.
#include "plataforma/senales.hpp"

#include <glib-unix.h>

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
    escuchar(pedidos, std::move(nuevo));
}

}  // namespace lumbaro::plataforma
