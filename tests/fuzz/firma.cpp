// The minisign key and signature parsers, given the same text; what they accept checks (or
// fails to check) without crashing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "actualizacion/firma.hpp"
#include "fuzz/comun.hpp"

using namespace lumbaro::actualizacion;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const std::string_view texto(reinterpret_cast<const char*>(datos), tamano);
    auto clave = leerClavePublica(texto);
    auto firma = leerFirma(texto);
    if (clave) (void)textoIdClave(clave->id);
    if (clave && firma) {
        // An id mismatch or a bad signature is an error, never an acceptance of junk.
        if (verificarDatos(*clave, *firma, texto) && clave->id != firma->id)
            lumbaro::fuzz::romper("firma aceptada con otra clave");
    }
    return 0;
}
