#pragma once
// When the tray item tells its host that the tooltip changed. Each signal makes the host read
// the item's properties again (its pictures included), while the text is read fresh whenever
// the host asks: a new first line is signalled at once, any other change at most once per
// interval, so a percentage that moves every second costs the host little.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>

namespace lumbaro::plataforma::interno {

using Instante = std::chrono::steady_clock::time_point;
inline constexpr std::chrono::seconds kIntervaloTooltip{5};

inline std::string_view primeraLinea(std::string_view texto) {
    return texto.substr(0, texto.find('\n'));
}

// When to signal `nuevo` after `avisado` was last signalled at `ultimo`: now, a later moment,
// or never when the host would show nothing new.
inline std::optional<Instante> cuandoAvisarTooltip(std::string_view avisado, std::string_view nuevo,
                                                   std::optional<Instante> ultimo, Instante ahora) {
    if (nuevo == avisado) return std::nullopt;
    if (!ultimo || primeraLinea(nuevo) != primeraLinea(avisado)) return ahora;
    return std::max(ahora, *ultimo + kIntervaloTooltip);
}

}  // namespace lumbaro::plataforma::interno
