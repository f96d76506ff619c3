#pragma once
// The graphics adapters, listed once at start-up.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumbaro::plataforma {

// One graphics adapter.
struct Placa {
    std::uint32_t indice = 0;     // enumeration position; stable for the run
    std::string nombre;           // trimmed device name
    std::uint64_t memoriaMb = 0;  // device-local memory >> 20
    bool software = false;        // a software rasteriser
    bool operator==(const Placa&) const = default;
};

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

// Where the system has no helper program of its own, the program itself is started again with
// a private argument to list the adapters: then this lists them on the standard output and
// gives the process's exit status. Any other start gets nothing and goes on.
std::optional<int> listarPlacasSiSeLoPide(std::span<const std::string> argumentos);

}  // namespace lumbaro::plataforma
