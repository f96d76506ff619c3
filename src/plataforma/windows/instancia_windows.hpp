#pragma once
// What a later launch hands over: the working directory, then each argument, each ended by a
// NUL byte, in UTF-8; and what the running instance answers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbaro::plataforma {

// Taken in; or ending, and not taken in: the launch waits for this instance to be gone and
// starts as the instance then. Anything else: not heard.
inline constexpr std::intptr_t acuseTomado = 1;
inline constexpr std::intptr_t acuseSaliendo = 2;

std::string armarMensaje(std::string_view directorio, const std::vector<std::string>& argumentos);

// The directory first, then the arguments; none when the message is not of that form.
std::optional<std::vector<std::string>> partirMensaje(std::string_view mensaje);

}  // namespace lumbaro::plataforma
