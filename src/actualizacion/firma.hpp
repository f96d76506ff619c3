#pragma once
// Minisign public keys and signatures, checked with libsodium (Ed25519).
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumbaro::actualizacion {

using IdClave = std::array<std::uint8_t, 8>;

struct ClavePublica {
    IdClave id{};
    std::array<std::uint8_t, 32> clave{};
};

struct Firma {
    bool prehash = false;  // "ED": signs the BLAKE2b-512 of the file; "Ed": the file itself
    IdClave id{};
    std::array<std::uint8_t, 64> firma{};
    std::string comentarioConfiable;
    std::array<std::uint8_t, 64> firmaGlobal{};  // over `firma` followed by the comment
};

// The key text: Base64 of the two-line public-key file.
std::expected<ClavePublica, std::string> leerClavePublica(std::string_view texto);

// The signature text: Base64 of the four-line signature file.
std::expected<Firma, std::string> leerFirma(std::string_view texto);

// The id as a number in 16 upper-case hexadecimal digits; minisign shows the same number
// without its leading zeros.
std::string textoIdClave(const IdClave& id);

std::expected<void, std::string> verificarDatos(const ClavePublica& clave, const Firma& firma,
                                                std::string_view datos);
std::expected<void, std::string> verificarArchivo(const ClavePublica& clave, const Firma& firma,
                                                  const std::filesystem::path& archivo);

}  // namespace lumbaro::actualizacion
