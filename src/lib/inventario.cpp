#include "lib/inventario.hpp"

#include "base/datos.hpp"
#include "plataforma/placas.hpp"

namespace lumbaro {

std::vector<Placa> tomarInventario(const std::filesystem::path& dirDatos) {
    std::vector<Placa> placas = plataforma::listarPlacas();
    if (auto r = escribirAtomico(dirDatos / "placas.json", placasLegible(placas)); !r)
        anotar(dirDatos, "no pude escribir placas.json: " + r.error().message());
    anotar(dirDatos, "placas: " + placasCompacto(placas));
    return placas;
}

}  // namespace lumbaro
