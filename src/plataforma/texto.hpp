#pragma once
// Text services that need the system's Unicode tables.
#include <string>
#include <string_view>

namespace lumbaro::plataforma {

// The text in upper case by the full Unicode mapping (one character may become several: "ß"
// gives "SS"). The text must be valid UTF-8.
std::string mayusculas(std::string_view utf8);

}  // namespace lumbaro::plataforma
