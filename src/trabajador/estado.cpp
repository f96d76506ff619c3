#include "trabajador/estado.hpp"

#include "base/datos.hpp"

namespace lumbaro {

namespace {

std::optional<std::string> texto(const nlohmann::json& objeto, const char* miembro) {
    auto it = objeto.find(miembro);
    if (it == objeto.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

EstadoLeido::EstadoLeido(nlohmann::json registro) : crudo(std::move(registro)) {
    if (!crudo.is_object()) return;
    palabra = texto(crudo, "estado");
    url = texto(crudo, "url");
    if (auto it = crudo.find("avance"); it != crudo.end() && it->is_number())
        avance = it->get<double>();
    if (auto it = crudo.find("trabajo"); it != crudo.end() && it->is_object())
        miniatura = texto(*it, "miniatura");
    if (auto it = crudo.find("tip"); it != crudo.end() && it->is_array()) {
        const auto& tip = *it;
        if (!tip.empty() && tip[0].is_string()) tipTitulo = tip[0].get<std::string>();
        if (tip.size() >= 2 && tip[1].is_string()) tipDetalle = tip[1].get<std::string>();
    }
}

std::optional<std::string> EstadoLeido::linkAlta() const {
    if (palabra != "esperando_alta") return std::nullopt;
    return url;
}

namespace {

// The record when it is an object whose `pid` is the held worker's.
EstadoLeido delTrabajador(nlohmann::json estado, std::uint32_t pid) {
    if (!estado.is_object()) return {};
    auto it = estado.find("pid");
    if (it == estado.end()) return {};
    // Only integer kinds count: a pid written as 1234.0 is refused.
    if (it->is_number_unsigned()) {
        if (it->get<std::uint64_t>() == pid) return EstadoLeido(std::move(estado));
    } else if (it->is_number_integer()) {
        auto v = it->get<std::int64_t>();
        if (v >= 0 && static_cast<std::uint64_t>(v) == pid) return EstadoLeido(std::move(estado));
    }
    return {};
}

}  // namespace

EstadoLeido leerEstadoTrabajador(const std::filesystem::path& dirDatos,
                                 std::optional<std::uint32_t> pid, JsonLeido& ultimo) {
    if (!pid) return {};
    return delTrabajador(leerJsonSiCambio(dirDatos / "estado.json", ultimo), *pid);
}

}  // namespace lumbaro
