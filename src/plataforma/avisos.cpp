// The shell's warnings for the program's log, kept until someone listens. The same on every
// platform: each shell declares `interno::avisarShell` in its own header.
#include <string>

#include "plataforma/aplicacion.hpp"
#include "plataforma/buzon.hpp"

namespace lumbaro::plataforma {

namespace {

Buzon<std::string>& avisos() {
    static Buzon<std::string> b;
    return b;
}

}  // namespace

namespace interno {

void avisarShell(std::string linea) {
    entregar(avisos(), std::move(linea));
}

}  // namespace interno

void alAvisoShell(std::function<void(std::string linea)> manejador) {
    escuchar(avisos(), std::move(manejador));
}

}  // namespace lumbaro::plataforma
