#pragma once
// The adapter list as the listing process prints it, the same on every platform: one line of
// JSON, and reading it back.
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/placas.hpp"

namespace lumbaro::plataforma {

// Compact JSON, members in the order indice, nombre, memoriaMb, software.
std::string placasJson(const std::vector<Placa>& placas);

// The list read back: entries of the wrong shape are left out, at most 16, names as they came;
// text that is not a JSON array (or not UTF-8) gives an empty list.
std::vector<Placa> placasDesdeJson(std::string_view texto);

}  // namespace lumbaro::plataforma
