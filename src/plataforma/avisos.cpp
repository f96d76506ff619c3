// The shell's warnings for the program's log, kept until someone listens. The same on every
// platform: each shell declares `interno::avisarShell` in its own header.
#include <mutex>
#include <string>
#include <vector>

#include "plataforma/aplicacion.hpp"

namespace lumbaro::plataforma {

namespace {

struct Avisos {
    std::mutex mutex;  // guards both fields
    std::function<void(std::string)> manejador;
    std::vector<std::string> pendientes;
};

Avisos& avisos() {
    static Avisos a;
    return a;
}

}  // namespace

namespace interno {

void avisarShell(std::string linea) {
    std::function<void(std::string)> m;
    {
        std::lock_guard b(avisos().mutex);
        if (!avisos().manejador) {
            avisos().pendientes.push_back(std::move(linea));
            return;
        }
        m = avisos().manejador;
    }
    m(std::move(linea));
}

}  // namespace interno

void alAvisoShell(std::function<void(std::string linea)> manejador) {
    std::vector<std::string> pendientes;
    {
        std::lock_guard b(avisos().mutex);
        avisos().manejador = manejador;
        if (manejador) pendientes.swap(avisos().pendientes);
    }
    for (auto& linea : pendientes) manejador(std::move(linea));
}

}  // namespace lumbaro::plataforma
