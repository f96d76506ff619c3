// Linux's installer step: there is none. Lumbaro is updated with the system's packages, so a
// downloaded installer is never run.
#include "actualizacion/actualizacion.hpp"

namespace lumbaro::actualizacion {

std::expected<void, std::string> instalarActualizacion(const ConfigActualizacion&,
                                                       const std::filesystem::path& instalador) {
    return std::unexpected(
        "Linux no tiene paso de instalación: Lumbaro se actualiza con los "
        "paquetes del sistema; " +
        instalador.string() + " no se ejecuta");
}

}  // namespace lumbaro::actualizacion
