#pragma once
#include <vector>

#include "lib/placa.hpp"

namespace lumbaro::plataforma {

// The graphics adapters, in enumeration order (at most 16); empty when none can be listed.
std::vector<Placa> listarPlacas();

}  // namespace lumbaro::plataforma
