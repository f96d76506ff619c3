/*
 * Packs a launch into one string of NUL-ended fields and splits it back, so empty arguments
 * survive the trip.
 */
#include "plataforma/windows/instancia_windows.hpp"

namespace lumbaro::plataforma {

std::string armarMensaje(std::string_view directorio, const std::vector<std::string>& argumentos) {
    std::string m(directorio);
    m += '\0';
    for (const auto& a : argumentos) {
        m += a;
        m += '\0';
    }
    return m;
}

std::optional<std::vector<std::string>> partirMensaje(std::string_view mensaje) {
    // The closing NUL lets every find below succeed, and makes at least one part certain.
    if (mensaje.empty() || mensaje.back() != '\0') return std::nullopt;
    std::vector<std::string> partes;
    for (std::size_t i = 0; i < mensaje.size();) {
        std::size_t fin = mensaje.find('\0', i);
        partes.emplace_back(mensaje.substr(i, fin - i));
        i = fin + 1;
    }
    return partes;
}

}  // namespace lumbaro::plataforma
