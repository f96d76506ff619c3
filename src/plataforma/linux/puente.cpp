// The command bridge between the page and the program, and the events pushed to the page. The
// page's side of it is in the engine (motor/puente_web.cpp).
#include <mutex>
#include <string>

#include "plataforma/aplicacion.hpp"
#include "plataforma/linux/shell.hpp"

namespace lumbaro::plataforma {

namespace {

std::mutex mutexManejador;
ManejadorComando manejadorComandos;  // guarded by mutexManejador

}  // namespace

namespace interno {

std::expected<std::string, std::string> atenderComando(const std::string& comando,
                                                       const std::string& argumentos) {
    ManejadorComando manejador;
    {
        std::lock_guard b(mutexManejador);
        manejador = manejadorComandos;
    }
    if (!manejador) return std::unexpected("el programa aún no atiende comandos");
    return manejador(comando, argumentos);
}

}  // namespace interno

void ponerManejadorComandos(ManejadorComando manejador) {
    std::lock_guard b(mutexManejador);
    manejadorComandos = std::move(manejador);
}

void emitir(std::string_view evento, std::string_view cargaJson) {
    if (!g_utf8_validate(evento.data(), static_cast<gssize>(evento.size()), nullptr) ||
        !g_utf8_validate(cargaJson.data(), static_cast<gssize>(cargaJson.size()), nullptr))
        return;
    // With no engine loaded there is no page to hear it.
    interno::enPrincipal([e = std::string(evento), c = std::string(cargaJson)] {
        if (const interno::Motor* m = interno::motorSiCargado()) m->emitir(e, c);
    });
}

}  // namespace lumbaro::plataforma
