#include "trabajador/estado.hpp"

#include "base/datos.hpp"

namespace lumbaro {

nlohmann::json leerEstadoTrabajador(const std::filesystem::path& dirDatos,
                                    std::optional<std::uint32_t> pid) {
    nlohmann::json estado = leerJson(dirDatos / "estado.json");
    if (!pid || !estado.is_object()) return nullptr;
    auto it = estado.find("pid");
    if (it == estado.end()) return nullptr;
    // Only integer kinds count: a pid written as 1234.0 is refused.
    if (it->is_number_unsigned()) {
        if (it->get<std::uint64_t>() == *pid) return estado;
    } else if (it->is_number_integer()) {
        auto v = it->get<std::int64_t>();
        if (v >= 0 && static_cast<std::uint64_t>(v) == *pid) return estado;
    }
    return nullptr;
}

}  // namespace lumbaro
