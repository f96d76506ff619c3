#pragma once
// What the adapter helper prints: the list as one line of JSON, and reading it back.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "plataforma/placas.hpp"

namespace lumbaro::plataforma {

// Compact JSON, members in the order indice, nombre, memoriaMb, software.
std::string placasJson(const std::vector<Placa>& placas);

// A device name as shown: cut at the first NUL, invalid UTF-8 replaced by U+FFFD, at most 128
// characters, white space trimmed at both ends.
std::string limpiarNombre(std::string_view bruto);

// The list read back from its JSON form: entries of the wrong shape are left out, names are
// cleaned, at most 16 entries; anything but an array is empty.
std::vector<Placa> placasDesdeJson(const nlohmann::json& valor);

}  // namespace lumbaro::plataforma
