// Opening an address in the user's default browser through GIO's handler for its scheme.
#include "plataforma/navegador.hpp"

#include <gio/gio.h>

#include <string>

#include "plataforma/linux/entorno.hpp"

namespace lumbaro::plataforma {

std::expected<void, std::string> abrirDireccion(std::string_view direccion) {
    std::string uri(direccion);
    GError* error = nullptr;
    // The browser gets the environment as the program found it.
    GAppLaunchContext* contexto = g_app_launch_context_new();
    for (const auto& nombre : interno::variablesPropias())
        g_app_launch_context_unsetenv(contexto, nombre.c_str());
    const bool abierta = g_app_info_launch_default_for_uri(uri.c_str(), contexto, &error);
    g_object_unref(contexto);
    if (abierta) return {};
    std::string mensaje = error ? error->message : "sin programa para abrirla";
    if (error) g_error_free(error);
    return std::unexpected(mensaje);
}

}  // namespace lumbaro::plataforma
