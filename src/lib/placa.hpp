#pragma once
// One graphics adapter of the inventory taken at start-up.
#include <string>
#include <vector>

#include "plataforma/placas.hpp"

namespace lumbaro {

using Placa = plataforma::Placa;

// The list as JSON text, members in the order indice, nombre, memoriaMb, software.
std::string placasCompacto(const std::vector<Placa>& placas);
std::string placasLegible(const std::vector<Placa>& placas);

}  // namespace lumbaro
