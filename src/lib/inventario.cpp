#include "lib/inventario.hpp"

#include "base/datos.hpp"
#include "plataforma/placas.hpp"

namespace lumbaro {

std::vector<Placa> tomarInventario(const std::filesystem::path& dirDatos) {
    std::vector<Placa> placas = plataforma::listarPlacas();
    (void)escribirAtomico(dirDatos / "placas.json", placasLegible(placas));
    anotar(dirDatos, "placas: " + placasCompacto(placas));
    return placas;
}

}  // namespace lumbaro
