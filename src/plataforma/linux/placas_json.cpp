#include "plataforma/linux/placas_json.hpp"

#include <glib.h>

#include <memory>

namespace lumbaro::plataforma {

namespace {
constexpr std::size_t maxCaracteres = 128;
}  // namespace

std::string limpiarNombre(std::string_view bruto) {
    if (auto nul = bruto.find('\0'); nul != std::string_view::npos) bruto = bruto.substr(0, nul);
    std::unique_ptr<gchar, decltype(&g_free)> valido(
        g_utf8_make_valid(bruto.data(), static_cast<gssize>(bruto.size())), &g_free);
    const gchar* inicio = valido.get();
    const gchar* fin = inicio;
    for (std::size_t n = 0; *fin && n < maxCaracteres; ++n) fin = g_utf8_next_char(fin);
    while (inicio < fin && g_unichar_isspace(g_utf8_get_char(inicio)))
        inicio = g_utf8_next_char(inicio);
    while (fin > inicio) {
        const gchar* ultimo = g_utf8_find_prev_char(inicio, fin);
        if (!ultimo || !g_unichar_isspace(g_utf8_get_char(ultimo))) break;
        fin = ultimo;
    }
    return std::string(inicio, fin);
}

std::vector<Placa> placasDelAyudante(std::string_view texto) {
    auto placas = placasDesdeJson(texto);
    for (Placa& p : placas) p.nombre = limpiarNombre(p.nombre);
    return placas;
}

}  // namespace lumbaro::plataforma
