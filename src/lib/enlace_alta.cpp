#include "lib/enlace_alta.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace lumbaro {

namespace {

std::string enMinusculas(std::string_view texto) {
    std::string r(texto);
    std::ranges::transform(r, r.begin(), [](unsigned char c) { return std::tolower(c); });
    return r;
}

// 127.a.b.c with four decimal parts of at most three digits each.
bool esIpv4Local(std::string_view host) {
    int partes = 0;
    std::size_t inicio = 0;
    while (inicio <= host.size()) {
        auto fin = std::min(host.find('.', inicio), host.size());
        auto parte = host.substr(inicio, fin - inicio);
        if (parte.empty() || parte.size() > 3 ||
            !std::ranges::all_of(parte, [](unsigned char c) { return std::isdigit(c); }))
            return false;
        if (std::stoi(std::string(parte)) > 255) return false;
        if (partes == 0 && parte != "127") return false;
        ++partes;
        inicio = fin + 1;
    }
    return partes == 4;
}

// The host of "http://host[:port][/...]", without user information or port.
std::string_view hostDe(std::string_view resto) {
    auto autoridad = resto.substr(0, std::min(resto.find_first_of("/?#\\"), resto.size()));
    if (auto arroba = autoridad.rfind('@'); arroba != std::string_view::npos)
        autoridad.remove_prefix(arroba + 1);
    if (autoridad.starts_with('[')) {
        auto cierre = autoridad.find(']');
        if (cierre == std::string_view::npos) return {};
        auto tras = autoridad.substr(cierre + 1);
        if (!tras.empty() && !tras.starts_with(':')) return {};
        return autoridad.substr(0, cierre + 1);
    }
    return autoridad.substr(0, std::min(autoridad.find(':'), autoridad.size()));
}

}  // namespace

bool enlaceAltaPermitido(std::string_view direccion) {
    // Control characters or spaces make the address ambiguous for whoever parses it next.
    if (std::ranges::any_of(direccion, [](unsigned char c) { return c <= ' ' || c == 0x7f; }))
        return false;
    const std::string minusculas = enMinusculas(direccion);
    if (minusculas.starts_with("https://")) return !hostDe(minusculas.substr(8)).empty();
    if (!minusculas.starts_with("http://")) return false;
    auto host = hostDe(std::string_view(minusculas).substr(7));
    return host == "localhost" || host == "[::1]" || esIpv4Local(host);
}

}  // namespace lumbaro
