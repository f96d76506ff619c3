#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/placas.hpp"
#include "plataforma/windows/dxgi_propio.hpp"

namespace lumbaro::plataforma {

// The private argument the program is started with to list the adapters in a process of its
// own.
inline constexpr std::string_view argumentoPlacas = "--listar-placas";

// One adapter's record from its description.
Placa placaDesdeDescripcion(UINT indice, const dxgi::DescripcionAdaptador1& descripcion);

// Walks the factory's adapters (at most 16), skipping those whose description fails.
std::vector<Placa> enumerarPlacas(dxgi::Fabrica1* fabrica);

// Through DXGI in the calling process: what the process started to list does.
std::vector<Placa> listarPlacasEnEsteProceso();

// The program started to list the adapters, instead of this one (the tests' helper).
void usarProgramaPlacas(std::filesystem::path programa);

}  // namespace lumbaro::plataforma
