#pragma once
// JSON object files changed member by member: the settings file and "app.json".
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/datos.hpp"

namespace lumbaro {

using Miembros = std::vector<std::pair<std::string, json>>;

// Where a name that is a symbolic link the user made (a dotfiles setup, GNU stow) finally
// leads, in its real folder; the name itself, in its real folder, when it is none. A relative
// target counts from the real folder of the link that holds it. A dangling link leads to the
// file it would name. An error past 16 links in a row, or when a folder cannot be resolved.
std::expected<fs::path, std::string> destinoEnlazado(const fs::path& ruta);

// leerJson of the file a symbolic link leads to (or of the file itself): the settings file and
// "app.json" may live in a dotfiles folder. Null also when the link cannot be followed. For
// display; before a rewrite, actualizarJson tells the kinds of failure apart. Read once, as
// "app.json" is at start-up.
json leerJsonEnlazado(const fs::path& ruta);

// The same through leerJsonSiCambio, as the snapshot reads the settings every second: parsed
// again only when the file it leads to changed.
json leerJsonEnlazado(const fs::path& ruta, JsonLeido& ultimo);

// How a file is read before it is rewritten; the default is plataforma::leerParaReemplazar with
// tamanoMaximoJson. Tests pass their own to inject a failure.
using LeerArchivo = std::function<std::expected<std::string, std::error_code>(const fs::path&)>;
std::expected<std::string, std::error_code> leerParaReescribir(const fs::path& ruta);

// Reads the object, sets the members and writes it back pretty-printed through escribirAtomico.
// A missing file starts from an empty object. A file that is not a JSON object (or too large)
// is first kept aside as "<name>.ilegible-<time>.<ext>" (and logged), and the write starts from
// an empty object. A read that failed otherwise (an I/O error, too many open files) fails the
// call with "no pude leer <file>: <message>" and touches nothing. A name that is a symbolic link
// is written through to its target, beside it; past 16 links nothing is touched. Returns the
// operating system's message on failure.
std::expected<void, std::string> actualizarJson(const fs::path& ruta, const Miembros& miembros,
                                                const LeerArchivo& leer = leerParaReescribir);

// Which members a setting writes; the error is the message the page receives.
std::expected<Miembros, std::string> validarAjuste(std::string_view clave, const json& valor);

// Stores one user setting in config.json and logs it. The caller pushes the new snapshot.
std::expected<void, std::string> guardarAjuste(const fs::path& dirDatos, std::string_view clave,
                                               const json& valor,
                                               const LeerArchivo& leer = leerParaReescribir);

// What "app.json" says at start-up.
struct EstadoApp {
    bool primeraVez = true;   // no `listo`, or it is null
    bool habilitado = false;  // `empezado` present and not null
};
EstadoApp leerEstadoApp(const fs::path& dirDatos);

}  // namespace lumbaro
