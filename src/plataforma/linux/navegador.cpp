// Opening an address in the user's default browser through GIO's handler for its scheme.
#include "plataforma/navegador.hpp"

#include <gio/gio.h>

#include <string>

namespace lumbaro::plataforma {

std::expected<void, std::string> abrirDireccion(std::string_view direccion) {
    std::string uri(direccion);
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
    std::string mensaje = error ? error->message : "sin programa para abrirla";
    if (error) g_error_free(error);
    return std::unexpected(mensaje);
}

}  // namespace lumbaro::plataforma
