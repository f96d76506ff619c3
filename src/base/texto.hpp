#pragma once
// Small text helpers on UTF-8 and bytes, portable and free of any library.
#include <cstddef>
#include <string>
#include <string_view>

namespace lumbaro {

// Whether the bytes are well-formed UTF-8: no stray or missing continuation bytes, no
// over-long forms, no surrogates, nothing above U+10FFFF, and no NUL byte.
bool esUtf8Valido(std::string_view texto);

// How many bytes the UTF-8 sequence starting with this byte claims (1 for a stray byte).
std::size_t largoUtf8(unsigned char primero);

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64(std::string_view bytes);

}  // namespace lumbaro
