/*
 * Picks launch flags out of the argument list and settles the machine's display name; elegirNombre
 * ranks the candidates, and nombreDelEquipo feeds it the live ones.
 */
#include "lib/argumentos.hpp"

#include <cstdlib>

#include "base/texto.hpp"
#include "plataforma/sistema.hpp"

namespace lumbaro {

Banderas leerBanderas(std::span<const std::string> argumentos) {
    Banderas b;
    for (const auto& a : argumentos) {
        if (a == "--salir") b.salir = true;
        if (a == "--oculta") b.oculta = true;
    }
    return b;
}

std::string elegirNombre(const char* computername, const std::optional<std::string>& host) {
    // The null test must precede the text check, because std::getenv returns null for an unset
    // variable.
    if (computername && esUtf8Valido(computername)) return computername;
    if (host && !host->empty() && esUtf8Valido(*host)) return *host;
    return "esta computadora";
}

std::string nombreDelEquipo() {
    return elegirNombre(std::getenv("COMPUTERNAME"), plataforma::nombreHost());
}

}  // namespace lumbaro
