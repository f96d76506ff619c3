#pragma once
// The graphics-adapter inventory, taken once at start-up.
#include <filesystem>
#include <vector>

#include "lib/placa.hpp"

namespace lumbaro {

// Lists the adapters, writes "placas.json" in the data directory (a failure to write is
// ignored) and logs "placas: {}". An empty list when none can be listed; never fails.
std::vector<Placa> tomarInventario(const std::filesystem::path& dirDatos);

}  // namespace lumbaro
