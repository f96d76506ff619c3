#pragma once
// The values the program is built with. None is read at run time or changed by the user.
#include <string_view>

#include "config_generada.hpp"

namespace lumbaro::config {

inline constexpr std::string_view version = LUMBARO_VERSION_TEXTO;

// Scheme and host of the service's web application, without a trailing slash.
inline constexpr std::string_view origen = LUMBARO_ORIGEN_TEXTO;
inline constexpr std::string_view host = LUMBARO_HOST_TEXTO;

inline constexpr std::string_view rutaActualizacion =
    "/api/escritorio/actualizacion/{{target}}/{{arch}}/{{current_version}}";

}  // namespace lumbaro::config
