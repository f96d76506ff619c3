#pragma once
// What the adapter helper prints, as this system's device names are shown.
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/placas_json.hpp"

namespace lumbaro::plataforma {

// A device name as shown: cut at the first NUL, invalid UTF-8 replaced by U+FFFD, at most 128
// characters, white space trimmed at both ends.
std::string limpiarNombre(std::string_view bruto);

// placasDesdeJson of the helper's output, each name cleaned.
std::vector<Placa> placasDelAyudante(std::string_view texto);

}  // namespace lumbaro::plataforma
