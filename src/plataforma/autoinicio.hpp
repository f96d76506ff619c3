#pragma once
// Starting the program when the user logs in, with the argument "--oculta".
#include <expected>
#include <string>

namespace lumbaro::plataforma {

std::expected<void, std::string> ponerAutoinicio(bool activo);
std::expected<bool, std::string> autoinicioActivo();

}  // namespace lumbaro::plataforma
