// The JSON file reader and the worker's status file: whatever bytes the worker (or anyone)
// leaves in "estado.json" and "config.json", the snapshot built from them copies, serialises and
// reads back.
#include <cstddef>
#include <cstdint>

#include "base/datos.hpp"
#include "fuzz/comun.hpp"
#include "lib/foto.hpp"
#include "trabajador/estado.hpp"

using namespace lumbaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const std::string_view bytes(reinterpret_cast<const char*>(datos), tamano);
    const auto& dir = fuzz::carpeta();
    fuzz::escribir(dir / "estado.json", bytes);
    fuzz::escribir(dir / "config.json", bytes);

    Foto foto;
    JsonLeido ultimo;
    foto.estado = leerEstadoTrabajador(dir, 1234, ultimo);
    foto.ajustes = leerJson(dir / "config.json");
    foto.vivo = true;
    if (foto.estado.hay() && !foto.estado.crudo.is_object()) fuzz::romper("estado no es objeto");
    if (leerEstadoTrabajador(dir, std::nullopt, ultimo).hay())
        fuzz::romper("estado sin trabajador");
    if (auto avance = foto.estado.avance; avance && *avance != *avance) fuzz::romper("avance NaN");
    (void)foto.estado.linkAlta();

    // What the page receives is JSON again, and carries the same records, value for value.
    const std::string texto = serializarFoto(foto);
    auto vuelta = nlohmann::json::parse(texto, nullptr, false);
    if (vuelta.is_discarded() || !vuelta.is_object()) fuzz::romper("la foto no es JSON");
    const auto& estado = foto.estado.hay() ? foto.estado.crudo : nlohmann::json();
    if (vuelta["estado"] != estado) fuzz::romper("el estado llega cambiado");
    if (vuelta["ajustes"] != foto.ajustes) fuzz::romper("los ajustes llegan cambiados");
    (void)jsonLegible(foto.ajustes);
    return 0;
}
