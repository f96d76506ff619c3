// The update endpoint's answer: any body yields a release or an error, and a release carries a
// version, an address and a signature.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "actualizacion/actualizacion.hpp"
#include "fuzz/comun.hpp"

using namespace lumbaro::actualizacion;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const std::string_view cuerpo(reinterpret_cast<const char*>(datos), tamano);
    for (const Programa& programa : {Programa{"linux", "x86_64", "", "0.6.0"},
                                     Programa{"windows", "x86_64", "nsis", "0.6.0"}}) {
        auto l = leerLanzamiento(cuerpo, programa);
        if (l && (l->version.empty() || l->url.empty() || l->firma.empty()))
            lumbaro::fuzz::romper("lanzamiento incompleto aceptado");
    }
    return 0;
}
