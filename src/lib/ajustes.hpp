#pragma once
// JSON object files changed member by member: the settings file and "app.json".
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/datos.hpp"

namespace lumbaro {

using Miembros = std::vector<std::pair<std::string, json>>;

// Reads the object (anything else counts as an empty object), sets the members and writes it
// back pretty-printed through escribirAtomico. Returns the operating system's message on failure.
std::expected<void, std::string> actualizarJson(const fs::path& ruta, const Miembros& miembros);

// Which members a setting writes; the error is the message the page receives.
std::expected<Miembros, std::string> validarAjuste(std::string_view clave, const json& valor);

// Stores one user setting in config.json and logs it. The caller pushes the new snapshot.
std::expected<void, std::string> guardarAjuste(const fs::path& dirDatos, std::string_view clave,
                                               const json& valor);

// What "app.json" says at start-up.
struct EstadoApp {
    bool primeraVez = true;   // no `listo`, or it is null
    bool habilitado = false;  // `empezado` present and not null
};
EstadoApp leerEstadoApp(const fs::path& dirDatos);

}  // namespace lumbaro
