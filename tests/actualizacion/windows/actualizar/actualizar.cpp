// actualizar ENDPOINT CLAVE CARPETA [--oculta]
// One whole update, as a caller of the facility would make it: ask the endpoint, download the
// installer into CARPETA and check it with CLAVE (Base64 of a minisign public-key file), then
// hand it to the installer step in passive mode. The end-to-end installer test drives it;
// "--oculta" stands for a program that was started hidden.
#include <cstdio>

#include "actualizacion/actualizacion.hpp"

using namespace lumbaro::actualizacion;

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "uso: actualizar ENDPOINT CLAVE CARPETA [--oculta]\n");
        return 64;
    }
    const ConfigActualizacion config{
        .endpoint = argv[1], .clavePublica = argv[2], .modoInstalacion = "passive"};
    const auto encontrado = buscarActualizacion(config);
    if (!encontrado) {
        std::fprintf(stderr, "consulta: %s\n", encontrado.error().c_str());
        return 1;
    }
    if (!encontrado->has_value()) {
        std::fprintf(stderr, "consulta: no hay actualización\n");
        return 2;
    }
    const auto archivo = descargarYVerificar(config, **encontrado, argv[3]);
    if (!archivo) {
        std::fprintf(stderr, "descarga: %s\n", archivo.error().c_str());
        return 3;
    }
    const auto instalado = instalarActualizacion(config, *archivo);
    if (!instalado) {
        std::fprintf(stderr, "instalación: %s\n", instalado.error().c_str());
        return 4;
    }
    std::printf("%s %s abierto\n", (*encontrado)->version.c_str(), archivo->string().c_str());
    return 0;
}
