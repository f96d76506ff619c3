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

// leerJson of the file a symbolic link the user made leads to (or of the file itself): the
// settings file may live in a dotfiles folder.
json leerJsonEnlazado(const fs::path& ruta);

// The same through leerJsonSiCambio: parsed again only when the file it leads to changed.
json leerJsonEnlazado(const fs::path& ruta, JsonLeido& ultimo);

// Reads the object, sets the members and writes it back pretty-printed through escribirAtomico.
// A file that is not a JSON object is first kept aside as "<name>.ilegible-<time>.<ext>" (and
// logged); the write then starts from an empty object. A name that is a symbolic link is written
// through to its target, beside it. Returns the operating system's message on failure.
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
