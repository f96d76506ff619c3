#pragma once
// Semantic Versioning 2.0: parsing and precedence.
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace lumbaro::actualizacion {

struct VersionSemantica {
    std::uint64_t mayor = 0;
    std::uint64_t menor = 0;
    std::uint64_t parche = 0;
    std::vector<std::string> previa;  // pre-release identifiers, in order
    std::string compilacion;          // build metadata; kept, never compared
};

std::expected<VersionSemantica, std::string> leerVersion(std::string_view texto);

// Precedence: build metadata is ignored, so "1.0.0+a" and "1.0.0+b" are equivalent.
std::strong_ordering compararVersiones(const VersionSemantica& a, const VersionSemantica& b);

}  // namespace lumbaro::actualizacion
