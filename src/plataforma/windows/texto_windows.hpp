#pragma once
// UTF-8 (the program's text) to and from UTF-16 (the Win32 calls), and the system's error text.
#include <string>
#include <string_view>
#include <system_error>

namespace lumbaro::plataforma {

// Invalid input comes out with U+FFFD in its place in both directions.
std::wstring ancho(std::string_view utf8);
std::string utf8(std::wstring_view texto);

// The text in upper case by the full Unicode mapping ("ß" gives "SS").
std::string mayusculas(std::string_view utf8);

// The system's message for a Win32 or WinHTTP error code in UTF-8, without the trailing line
// break ("error N" when the system has none).
std::string mensajeError(unsigned long codigo);

// A Win32 code as an error whose message is mensajeError's; it compares as the system
// category's codes do.
std::error_code errorWindows(unsigned long codigo);

}  // namespace lumbaro::plataforma
