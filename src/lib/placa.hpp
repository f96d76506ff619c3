#pragma once
// One graphics adapter of the inventory taken at start-up.
#include <cstdint>
#include <string>
#include <vector>

namespace lumbaro {

struct Placa {
    std::uint32_t indice = 0;     // enumeration position; stable for the run
    std::string nombre;           // trimmed device name
    std::uint64_t memoriaMb = 0;  // device-local memory >> 20
    bool software = false;        // a software rasteriser
    bool operator==(const Placa&) const = default;
};

// The list as JSON text, members in the order indice, nombre, memoriaMb, software.
std::string placasCompacto(const std::vector<Placa>& placas);
std::string placasLegible(const std::vector<Placa>& placas);

}  // namespace lumbaro
