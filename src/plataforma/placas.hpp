#pragma once
#include <chrono>
#include <filesystem>
#include <string_view>
#include <vector>

#include "lib/placa.hpp"

namespace lumbaro::plataforma {

// The helper program that lists the adapters, installed beside the program. Listing loads the
// graphics drivers (tens of MB that stay mapped), so it runs in a process of its own.
inline constexpr std::string_view ayudantePlacas = "lumbaro-placas";

// The graphics adapters, in enumeration order (at most 16); empty when none can be listed.
std::vector<Placa> listarPlacas();

// Starts listing the adapters in the background (the helper takes up to about a second, mostly
// loading drivers), so that the next `listarPlacas` only collects the result.
void adelantarPlacas();

// The same through the given helper program, which must answer within the time.
std::vector<Placa> listarPlacasCon(const std::filesystem::path& ayudante,
                                   std::chrono::milliseconds plazo);

}  // namespace lumbaro::plataforma
