#include "plataforma/linux/placas_json.hpp"

#include <glib.h>

#include <limits>
#include <memory>

namespace lumbaro::plataforma {

namespace {
constexpr std::size_t maxCaracteres = 128;
constexpr std::size_t maxPlacas = 16;
}  // namespace

std::string placasJson(const std::vector<Placa>& placas) {
    auto lista = nlohmann::ordered_json::array();
    for (const Placa& p : placas)
        lista.push_back({{"indice", p.indice},
                         {"nombre", p.nombre},
                         {"memoriaMb", p.memoriaMb},
                         {"software", p.software}});
    return lista.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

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

std::vector<Placa> placasDesdeJson(const nlohmann::json& valor) {
    std::vector<Placa> placas;
    if (!valor.is_array()) return placas;
    for (const auto& e : valor) {
        if (placas.size() == maxPlacas) break;
        if (!e.is_object()) continue;
        auto indice = e.find("indice");
        auto nombre = e.find("nombre");
        auto memoria = e.find("memoriaMb");
        auto software = e.find("software");
        if (indice == e.end() || nombre == e.end() || memoria == e.end() || software == e.end())
            continue;
        if (!indice->is_number_unsigned() || !nombre->is_string() ||
            !memoria->is_number_unsigned() || !software->is_boolean())
            continue;
        auto i = indice->get<std::uint64_t>();
        if (i > std::numeric_limits<std::uint32_t>::max()) continue;
        placas.push_back({.indice = static_cast<std::uint32_t>(i),
                          .nombre = limpiarNombre(nombre->get_ref<const std::string&>()),
                          .memoriaMb = memoria->get<std::uint64_t>(),
                          .software = software->get<bool>()});
    }
    return placas;
}

}  // namespace lumbaro::plataforma
