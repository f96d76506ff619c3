/*
 * Reads minisign keys and signatures and checks data or files against them with libsodium.
 * leerClavePublica and leerFirma undo an outer Base64 layer, split the text into lines and cut the
 * decoded bytes into fixed fields. verificarDatos and verificarArchivo first compare key ids
 * through comprobarPar, then work out the bytes that were signed, either the content or its hash,
 * and leave the decision to verificarFinal. The readers and comprobarPar initialise libsodium
 * before it is used.
 */
#include "actualizacion/firma.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "base/texto.hpp"

namespace lumbaro::actualizacion {
namespace {

constexpr std::string_view prefijoNoConfiable = "untrusted comment: ";
// The final space belongs to the prefix: what follows it is the comment that the global signature
// covers, byte for byte.
constexpr std::string_view prefijoConfiable = "trusted comment: ";

// sodium_init gives 0 the first time, 1 when already initialised and -1 on failure, hence the
// comparison. The outcome is remembered, so a failure is not tried again.
bool iniciarSodio() {
    static std::once_flag bandera;
    static bool listo = false;
    std::call_once(bandera, [] { listo = sodium_init() >= 0; });
    return listo;
}

// ignorar lists characters to skip, or is null to accept none. The buffer has room to spare: 56
// characters get 56 / 4 * 3 + 3 = 45 bytes, of which 42 are used.
std::expected<std::string, std::string> decodificar(std::string_view texto, const char* ignorar) {
    std::string bytes(texto.size() / 4 * 3 + 3, '\0');
    std::size_t largo = 0;
    const char* fin = nullptr;
    // Given an end pointer, libsodium reports success even if it stopped early, so fin must also
    // have reached the end of the text.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(),
                          texto.data(), texto.size(), ignorar, &largo, &fin,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        fin != texto.data() + texto.size())
        return std::unexpected(std::string("no es Base64"));
    bytes.resize(largo);
    return bytes;
}

// Lines end in "\n"; a "\r" before it is dropped, as files written on Windows carry one.
std::vector<std::string_view> lineas(std::string_view texto) {
    // The views point into texto, which must outlive them. A final line break adds no empty line:
    // "a\nb\n" gives two lines.
    std::vector<std::string_view> resultado;
    while (!texto.empty()) {
        const auto fin = texto.find('\n');
        auto linea = texto.substr(0, fin);
        if (!linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
        resultado.push_back(linea);
        if (fin == std::string_view::npos) break;
        texto.remove_prefix(fin + 1);
    }
    return resultado;
}

// Copies exactly N bytes without looking at the size of origen, so callers check the length first.
template <std::size_t N>
void copiar(std::array<std::uint8_t, N>& destino, std::string_view origen) {
    std::copy_n(reinterpret_cast<const std::uint8_t*>(origen.data()), N, destino.begin());
}

// Two signatures must hold: one over firmado, and a global one over the 64 signature bytes
// followed by the comment. The second ties the comment to this signature, so neither can be
// exchanged alone.
std::expected<void, std::string> verificarFinal(const ClavePublica& clave, const Firma& firma,
                                                std::string_view firmado) {
    if (crypto_sign_verify_detached(firma.firma.data(),
                                    reinterpret_cast<const unsigned char*>(firmado.data()),
                                    firmado.size(), clave.clave.data()) != 0)
        return std::unexpected(std::string("la firma no corresponde al archivo"));
    std::string global(firma.firma.begin(), firma.firma.end());
    global += firma.comentarioConfiable;
    if (crypto_sign_verify_detached(firma.firmaGlobal.data(),
                                    reinterpret_cast<const unsigned char*>(global.data()),
                                    global.size(), clave.clave.data()) != 0)
        return std::unexpected(std::string("la firma del comentario confiable no es válida"));
    return {};
}

// Comparing ids first gives a clear message when the wrong key is in use. A matching id proves
// nothing by itself; verificarFinal still has to succeed.
std::expected<void, std::string> comprobarPar(const ClavePublica& clave, const Firma& firma) {
    if (!iniciarSodio()) return std::unexpected(std::string("no se pudo iniciar libsodium"));
    if (firma.id != clave.id)
        return std::unexpected("la firma es de la clave " + textoIdClave(firma.id) +
                               ", no de la clave " + textoIdClave(clave.id));
    return {};
}

}  // namespace

// The text is Base64 of a small file: a comment line, then a line that is itself Base64. The outer
// layer may contain spaces and line breaks, the inner one may not.
std::expected<ClavePublica, std::string> leerClavePublica(std::string_view texto) {
    const auto invalida = [](std::string_view motivo) {
        return std::unexpected("clave pública inválida: " + std::string(motivo));
    };
    if (!iniciarSodio()) return invalida("no se pudo iniciar libsodium");
    const auto archivo = decodificar(texto, " \t\r\n");
    if (!archivo) return invalida(archivo.error());
    const auto partes = lineas(*archivo);
    if (partes.size() < 2 || !partes[0].starts_with(prefijoNoConfiable))
        return invalida("falta el comentario");
    // Blank lines at the end are accepted, anything else after the key is not.
    for (std::size_t i = 2; i < partes.size(); ++i)
        if (!partes[i].empty()) return invalida("sobran líneas");
    const auto bytes = decodificar(partes[1], nullptr);
    if (!bytes) return invalida(bytes.error());
    // 42 bytes are 2 of algorithm, 8 of key id and 32 of Ed25519 key; the offsets below follow
    // from that.
    if (bytes->size() != 42) return invalida("largo incorrecto");
    if (bytes->substr(0, 2) != "Ed") return invalida("algoritmo desconocido");
    ClavePublica clave;
    copiar(clave.id, std::string_view(*bytes).substr(2, 8));
    copiar(clave.clave, std::string_view(*bytes).substr(10, 32));
    return clave;
}

// Four lines are required: a comment, the signature, the comment that is signed, and the global
// signature. Empty lines may follow.
std::expected<Firma, std::string> leerFirma(std::string_view texto) {
    const auto invalida = [](std::string_view motivo) {
        return std::unexpected("firma inválida: " + std::string(motivo));
    };
    if (!iniciarSodio()) return invalida("no se pudo iniciar libsodium");
    const auto archivo = decodificar(texto, " \t\r\n");
    if (!archivo) return invalida(archivo.error());
    const auto partes = lineas(*archivo);
    if (partes.size() < 4) return invalida("faltan líneas");
    for (std::size_t i = 4; i < partes.size(); ++i)
        if (!partes[i].empty()) return invalida("sobran líneas");
    if (!partes[0].starts_with(prefijoNoConfiable)) return invalida("falta el comentario");
    if (!partes[2].starts_with(prefijoConfiable)) return invalida("falta el comentario confiable");

    const auto bytes = decodificar(partes[1], nullptr);
    if (!bytes) return invalida(bytes.error());
    // 2 bytes of algorithm, 8 of key id and 64 of signature. This check is what lets copiar read
    // its full lengths below.
    if (bytes->size() != 74) return invalida("largo incorrecto");
    Firma firma;
    const auto algoritmo = bytes->substr(0, 2);
    // Only the case of the second letter differs: "ED" signs a BLAKE2b hash of the content, "Ed"
    // the content itself.
    if (algoritmo == "ED")
        firma.prehash = true;
    else if (algoritmo != "Ed")
        return invalida("algoritmo desconocido");
    copiar(firma.id, std::string_view(*bytes).substr(2, 8));
    copiar(firma.firma, std::string_view(*bytes).substr(10, 64));

    firma.comentarioConfiable = std::string(partes[2].substr(prefijoConfiable.size()));
    const auto global = decodificar(partes[3], nullptr);
    if (!global) return invalida(global.error());
    if (global->size() != 64) return invalida("largo incorrecto de la firma global");
    copiar(firma.firmaGlobal, *global);
    return firma;
}

std::string textoIdClave(const IdClave& id) {
    // minisign reads the id as a little-endian number.
    std::string texto;
    // Room for two hexadecimal digits and the closing null.
    char par[3];
    // Going backwards prints the last byte first: 01 02 03 04 05 06 07 08 becomes
    // "0807060504030201".
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        std::snprintf(par, sizeof par, "%02X", *it);
        texto += par;
    }
    return texto;
}

std::expected<void, std::string> verificarDatos(const ClavePublica& clave, const Firma& firma,
                                                std::string_view datos) {
    if (auto par = comprobarPar(clave, firma); !par) return par;
    if (!firma.prehash) return verificarFinal(clave, firma, datos);
    // The prehashed form uses unkeyed BLAKE2b at its full 64 bytes; another length would give a
    // different hash and the signature would not match.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> resumen{};
    crypto_generichash(resumen.data(), resumen.size(),
                       reinterpret_cast<const unsigned char*>(datos.data()), datos.size(), nullptr,
                       0);
    return verificarFinal(
        clave, firma,
        std::string_view(reinterpret_cast<const char*>(resumen.data()), resumen.size()));
}

// Gives the same verdict as verificarDatos on the file's content, but hashes a prehashed file in
// blocks, so a large installer need not fit in memory.
std::expected<void, std::string> verificarArchivo(const ClavePublica& clave, const Firma& firma,
                                                  const std::filesystem::path& archivo) {
    if (auto par = comprobarPar(clave, firma); !par) return par;
    std::ifstream entrada(archivo, std::ios::binary);
    if (!entrada) return std::unexpected("no se pudo abrir " + textoRuta(archivo));
    if (!firma.prehash) {
        // The legacy form signs the whole file, so it has to be in memory.
        std::string datos{std::istreambuf_iterator<char>(entrada), {}};
        if (entrada.bad()) return std::unexpected("no se pudo leer " + textoRuta(archivo));
        return verificarFinal(clave, firma, datos);
    }
    crypto_generichash_state estado;
    crypto_generichash_init(&estado, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> bloque(1 << 16);
    // The last read usually comes up short and ends the loop, so gcount decides how much is
    // hashed: 100000 bytes are taken as 65536 and then 34464.
    while (entrada) {
        entrada.read(bloque.data(), static_cast<std::streamsize>(bloque.size()));
        crypto_generichash_update(&estado, reinterpret_cast<const unsigned char*>(bloque.data()),
                                  static_cast<unsigned long long>(entrada.gcount()));
    }
    // Reaching the end sets the eof and fail bits but not bad, so this catches only real read
    // errors, which would otherwise leave a hash of part of the file.
    if (entrada.bad()) return std::unexpected("no se pudo leer " + textoRuta(archivo));
    std::array<unsigned char, crypto_generichash_BYTES_MAX> resumen{};
    crypto_generichash_final(&estado, resumen.data(), resumen.size());
    return verificarFinal(
        clave, firma,
        std::string_view(reinterpret_cast<const char*>(resumen.data()), resumen.size()));
}

}  // namespace lumbaro::actualizacion
