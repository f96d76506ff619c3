#pragma once
#include <functional>
#include <vector>

#include "plataforma/placas.hpp"
#include "plataforma/windows/dxgi_propio.hpp"

namespace lumbaro::plataforma {

// One adapter's record from its description.
Placa placaDesdeDescripcion(UINT indice, const dxgi::DescripcionAdaptador1& descripcion);

// Starts `listar` on a thread of its own, unless a listing ahead is pending; the next
// `listarPlacas` collects its result.
void adelantarPlacasCon(std::function<std::vector<Placa>()> listar);

// Walks the factory's adapters (at most 16), skipping those whose description fails.
std::vector<Placa> enumerarPlacas(dxgi::Fabrica1* fabrica);

}  // namespace lumbaro::plataforma
