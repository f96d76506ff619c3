#pragma once
// One graphics adapter of the inventory taken at start-up.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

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

// A device name as shown: cut at the first NUL, invalid UTF-8 replaced by U+FFFD, at most 128
// characters, white space trimmed at both ends.
std::string limpiarNombre(std::string_view bruto);

// The list read back from its JSON form (the adapter helper's output): entries of the wrong
// shape are left out, names are cleaned, at most 16 entries; anything but an array is empty.
std::vector<Placa> placasDesdeJson(const nlohmann::json& valor);

}  // namespace lumbaro
