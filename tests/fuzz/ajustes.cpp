// The settings writer: a key, a value as JSON text and the settings file found on disk, one per
// line. Whatever comes in, an accepted setting lands in a file that reads back as an object
// holding it, and a refused one leaves the file as it was.
#include <cstddef>
#include <cstdint>

#include "base/datos.hpp"
#include "fuzz/comun.hpp"
#include "lib/ajustes.hpp"
#include "lib/foto.hpp"

using namespace lumbaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const std::string_view bytes(reinterpret_cast<const char*>(datos), tamano);
    auto [clave, resto] = fuzz::partir(bytes);
    auto [valorTexto, previo] = fuzz::partir(resto);

    const auto& dir = fuzz::carpeta();
    const fs::path archivo = dir / "config.json";
    fuzz::escribir(archivo, previo);
    std::error_code ec;
    fs::remove(dir / "app.txt", ec);

    json valor = json::parse(valorTexto, nullptr, false);
    if (valor.is_discarded()) valor = std::string(valorTexto);

    auto r = guardarAjuste(dir, clave, valor);
    auto despues = leerBytes(archivo);
    if (!r) {
        if (!despues || *despues != previo) fuzz::romper("un ajuste rechazado cambió el archivo");
        return 0;
    }
    json leido = leerJson(archivo);
    if (!leido.is_object()) fuzz::romper("el archivo guardado no es un objeto");
    auto it = leido.find(std::string(clave));
    if (it == leido.end() || *it != valor) fuzz::romper("el ajuste no quedó guardado");
    return 0;
}
