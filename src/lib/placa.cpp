#include "lib/placa.hpp"

#include <nlohmann/json.hpp>

namespace lumbaro {

namespace {

// ordered_json keeps the member order the files and the page expect.
nlohmann::ordered_json comoJson(const std::vector<Placa>& placas) {
    auto lista = nlohmann::ordered_json::array();
    for (const Placa& p : placas) {
        nlohmann::ordered_json o;
        o["indice"] = p.indice;
        o["nombre"] = p.nombre;
        o["memoriaMb"] = p.memoriaMb;
        o["software"] = p.software;
        lista.push_back(std::move(o));
    }
    return lista;
}

}  // namespace

std::string placasCompacto(const std::vector<Placa>& placas) {
    return comoJson(placas).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string placasLegible(const std::vector<Placa>& placas) {
    return comoJson(placas).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace lumbaro
