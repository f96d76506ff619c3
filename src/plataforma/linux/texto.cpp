/*
 * Upper-cases UTF-8 text through GLib, copying the result so GLib's buffer can be freed.
 */
#include "plataforma/texto.hpp"

#include <glib.h>

namespace lumbaro::plataforma {

std::string mayusculas(std::string_view utf8) {
    gchar* mayuscula = g_utf8_strup(utf8.data(), static_cast<gssize>(utf8.size()));
    std::string r(mayuscula);
    g_free(mayuscula);
    return r;
}

}  // namespace lumbaro::plataforma
