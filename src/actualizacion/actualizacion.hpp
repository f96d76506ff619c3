#pragma once
// The update facility: ask the service for a newer release, download its installer and
// check its minisign signature. The program builds the configuration at start-up and keeps
// it; in this version nothing starts a check.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbaro::actualizacion {

struct ConfigActualizacion {
    std::string endpoint;      // address with the placeholders "{{target}}", "{{arch}}"...
    std::string clavePublica;  // Base64 of the two-line minisign public-key file
    std::string modoInstalacion;
};

// From the build settings: the service's origin, the release-signing key, "passive".
ConfigActualizacion configuracionPorDefecto();

// What the endpoint is asked about.
struct Programa {
    std::string objetivo;        // "linux", "windows"
    std::string arquitectura;    // "x86_64"
    std::string tipoInstalador;  // empty when unknown
    std::string version;
};

Programa programaActual();

struct Plazos {
    std::chrono::milliseconds conexion{10'000};
    std::chrono::milliseconds consulta{30'000};
    std::chrono::milliseconds descarga{30 * 60'000};
};

// A release offered for this platform.
struct Lanzamiento {
    std::string version;
    std::string notas;
    std::string fecha;
    std::string url;
    std::string firma;  // Base64 of the minisign signature file
};

// Replaces each placeholder, in braces or percent-encoded.
std::string armarDireccion(std::string_view endpoint, const Programa& programa);

// A release record as the endpoint sends it, with the entry for this platform picked.
std::expected<Lanzamiento, std::string> leerLanzamiento(std::string_view cuerpo,
                                                        const Programa& programa);

// No value: no update (204, or a version not greater than the program's).
std::expected<std::optional<Lanzamiento>, std::string> buscarActualizacion(
    const ConfigActualizacion& config, const Programa& programa = programaActual(),
    const Plazos& plazos = {});

// Downloads the installer into `carpeta` and returns its path only once its signature
// checks out with the configured key; a file that fails the check is removed.
std::expected<std::filesystem::path, std::string> descargarYVerificar(
    const ConfigActualizacion& config, const Lanzamiento& lanzamiento,
    const std::filesystem::path& carpeta, const Plazos& plazos = {});

// The installer's switches for an installation mode: "passive" (only its progress shows;
// with `oculta`, the program it starts afterwards starts hidden), "quiet" or "basicUi".
std::expected<std::vector<std::string>, std::string> argumentosInstalador(std::string_view modo,
                                                                          bool oculta);

// Hands a verified installer to the platform's installer step. On Windows it starts the
// installer in the configured mode and returns; the installer then asks the running program to
// exit ("--salir", which stops the worker the usual way), replaces it and starts it again,
// hidden when this process was started with "--oculta". Linux has no installer step: this
// reports so and runs nothing.
std::expected<void, std::string> instalarActualizacion(const ConfigActualizacion& config,
                                                       const std::filesystem::path& instalador);

}  // namespace lumbaro::actualizacion
