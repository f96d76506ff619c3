#pragma once
// The per-user data directory, the log and the JSON files kept in it.
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/json.hpp"
#include "plataforma/archivos.hpp"

namespace lumbaro {

namespace fs = std::filesystem;
using json = nlohmann::json;

// The data directory, the folder "Lumbaro" in the user's data folder: created with its missing
// parents, and made private to the user when this call creates it.
std::expected<fs::path, std::string> prepararDirDatos(const fs::path& datosUsuario);

// Writes one log line "<ahoraUtc> <mensaje>\n" to app.txt in the directory, rotating a file
// larger than 2 MiB to app.1.txt first. Never fails: a problem loses the whole line (never part
// of it), says so on stderr at the first loss, and the next line written is preceded by
// "se perdieron N líneas del registro".
void anotar(const fs::path& dir, std::string_view mensaje) noexcept;

// The UTC wall-clock time as 2026-12-14T10:36:11Z; a clock before 1970 gives the epoch.
std::string ahoraUtc();
std::string formatoUtc(std::chrono::system_clock::time_point t);

// Largest JSON file read from the data directory (docs/limites.md).
inline constexpr std::size_t tamanoMaximoJson = std::size_t{16} << 20;

// The whole file's bytes when it is a regular file (not a link, FIFO or device) of at most
// `limite` bytes; nothing otherwise or when it cannot be read. Never waits on a FIFO.
std::optional<std::string> leerBytes(const fs::path& ruta, std::size_t limite = tamanoMaximoJson);

// The whole file parsed by interpretarJson; null when missing, not a regular file, larger than
// tamanoMaximoJson, unreadable or not JSON.
json leerJson(const fs::path& ruta) noexcept;

// The last reading of a JSON file and the identity the file had then.
struct JsonLeido {
    std::optional<plataforma::IdentidadArchivo> identidad;  // none: missing or unread
    json valor;
};

// leerJson, parsing again only when the file's identity changed since `ultimo` was read, and
// `ultimo` brought up to date. The same rules and the same value as leerJson.
json leerJsonSiCambio(const fs::path& ruta, JsonLeido& ultimo) noexcept;

// A sibling a file is first written to: its extension replaced by `marca` and "tmp-app"
// ("placas.json", "3fa9" -> "placas.3fa9.tmp-app").
fs::path rutaTemporal(const fs::path& destino, std::string_view marca);

// Replaces the file in one step: writes (and flushes) a temporary sibling of a fresh name,
// created new and never through a link, then renames it over the target. A reader sees the old
// or the new complete file, never a torn one; a link planted beside the target redirects nothing.
std::expected<void, std::error_code> escribirAtomico(const fs::path& destino,
                                                     std::string_view bytes);

// Removes the temporary siblings an interrupted write left in the folder (links as links). Only
// for a folder no other process of ours writes to at the same time.
void borrarTemporales(const fs::path& dir) noexcept;

// Pretty-printed form of the program's JSON files: two-space indentation, no final newline.
std::string jsonLegible(const json& valor);

// Compact form for the wire and the log.
std::string jsonCompacto(const json& valor);
// The same value written the same way: unlike ==, 1, 1u and 1.0 differ, and so do 0.0 and -0.0.
bool mismoJson(const json& a, const json& b);

}  // namespace lumbaro
