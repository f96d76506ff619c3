#pragma once
// The one JSON reader for text that comes from outside: the data directory's files, the page's
// command arguments, the update endpoint's answer.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lumbaro {

// Deepest nesting accepted, arrays and objects together (docs/limites.md).
inline constexpr int profundidadMaximaJson = 256;

// One JSON value with only white space around it, nested at most profundidadMaximaJson levels;
// nothing for anything else, a text starting with a byte-order mark included.
std::optional<nlohmann::json> interpretarJson(std::string_view texto) noexcept;

}  // namespace lumbaro
