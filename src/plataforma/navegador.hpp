#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace lumbaro::plataforma {

// Opens the address in the user's default browser.
std::expected<void, std::string> abrirDireccion(std::string_view direccion);

}  // namespace lumbaro::plataforma
