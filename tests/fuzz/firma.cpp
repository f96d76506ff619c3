// The minisign key and signature parsers and the check, on an input of three parts: the key text,
// a line feed, the signature text, a line feed, and the signed bytes. The seeds hold real key,
// signature and file triples, so the mutations start from signatures that verify. Whatever the
// input: the check of the bytes in memory and of the same bytes in a file agree; and a signature
// that verifies stops verifying when the bytes, the trusted comment or the form change.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "actualizacion/firma.hpp"
#include "fuzz/comun.hpp"

using namespace lumbaro::actualizacion;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* entrada, std::size_t tamano) {
    const std::string_view texto(reinterpret_cast<const char*>(entrada), tamano);
    const auto [textoClave, resto] = lumbaro::fuzz::partir(texto);
    const auto [textoFirma, datos] = lumbaro::fuzz::partir(resto);
    auto clave = leerClavePublica(textoClave);
    auto firma = leerFirma(textoFirma);
    if (clave) (void)textoIdClave(clave->id);
    if (!clave || !firma) return 0;

    const bool valida = verificarDatos(*clave, *firma, datos).has_value();
    const auto archivo = lumbaro::fuzz::carpeta() / "firmado";
    lumbaro::fuzz::escribir(archivo, datos);
    if (verificarArchivo(*clave, *firma, archivo).has_value() != valida)
        lumbaro::fuzz::romper("el archivo y los mismos bytes en memoria no dan lo mismo");
    if (!valida) return 0;

    if (clave->id != firma->id) lumbaro::fuzz::romper("firma aceptada con otra clave");
    std::string cambiados(datos);
    if (cambiados.empty())
        cambiados.push_back('\0');
    else
        cambiados[cambiados.size() / 2] ^= 1;
    if (verificarDatos(*clave, *firma, cambiados))
        lumbaro::fuzz::romper("firma aceptada para otros bytes");
    Firma otroComentario = *firma;
    otroComentario.comentarioConfiable += ' ';
    if (verificarDatos(*clave, otroComentario, datos))
        lumbaro::fuzz::romper("firma aceptada con otro comentario confiable");
    Firma otraForma = *firma;
    otraForma.prehash = !otraForma.prehash;
    if (verificarDatos(*clave, otraForma, datos))
        lumbaro::fuzz::romper("firma aceptada en la otra forma");
    return 0;
}
