#pragma once
// The text of the login entry (a desktop entry), apart so tests can check its quoting.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumbaro::plataforma {

// One argument of an Exec= line, quoted by the desktop-entry rules: in double quotes when it
// holds a space or a reserved character, with " ` $ \ escaped inside; then written as a string
// value (backslashes doubled) with '%' as "%%". Control characters cannot be written.
std::expected<std::string, std::string> citarParaExec(std::string_view argumento);

// The whole entry for the program at that path.
std::expected<std::string, std::string> textoEntrada(const std::filesystem::path& programa);

}  // namespace lumbaro::plataforma
