#pragma once
// What a later launch hands over: the working directory, then each argument, each ended by a
// NUL byte, in UTF-8.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbaro::plataforma {

std::string armarMensaje(std::string_view directorio, const std::vector<std::string>& argumentos);

// The directory first, then the arguments; none when the message is not of that form.
std::optional<std::vector<std::string>> partirMensaje(std::string_view mensaje);

}  // namespace lumbaro::plataforma
