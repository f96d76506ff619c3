#pragma once
// Small text helpers on UTF-8 and bytes, portable and free of any library.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumbaro {

// Whether the bytes are well-formed UTF-8: no stray or missing continuation bytes, no
// over-long forms, no surrogates, nothing above U+10FFFF, and no NUL byte.
bool esUtf8Valido(std::string_view texto);

// How many bytes the UTF-8 sequence starting with this byte claims (1 for a stray byte).
std::size_t largoUtf8(unsigned char primero);

// A path's text in UTF-8, and a path from UTF-8 text. A narrow string handed straight to
// std::filesystem::path (or taken from `string()`) goes through the C library's locale on
// Windows, which garbles or refuses "José" and "日本". A name holding half a UTF-16 pair comes
// out with U+FFFD; text that is not UTF-8 gives an empty path.
std::string textoRuta(const std::filesystem::path& ruta);
std::filesystem::path rutaDeTexto(std::string_view utf8);

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64(std::string_view bytes);

}  // namespace lumbaro
