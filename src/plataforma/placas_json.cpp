#include "plataforma/placas_json.hpp"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

namespace lumbaro::plataforma {

namespace {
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

std::vector<Placa> placasDesdeJson(std::string_view texto) {
    std::vector<Placa> placas;
    const auto valor = nlohmann::json::parse(texto, nullptr, false);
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
                          .nombre = nombre->get<std::string>(),
                          .memoriaMb = memoria->get<std::uint64_t>(),
                          .software = software->get<bool>()});
    }
    return placas;
}

}  // namespace lumbaro::plataforma
