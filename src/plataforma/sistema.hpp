#pragma once
// Small operating-system services the core needs: files written in one piece, the host
// name, the program's own path.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace lumbaro::plataforma {

// Appends the bytes with one write to a file opened for appending (created when missing), so
// lines written at the same moment by different threads or processes never interleave. All or
// nothing: when only part could be written (a full disk) the file is cut back to its size before.
std::expected<void, std::error_code> agregarAlFinal(const std::filesystem::path& ruta,
                                                    std::string_view bytes);

// Creates or truncates the file, writes the bytes and flushes them to the disk before closing.
std::expected<void, std::error_code> escribirSincronizado(const std::filesystem::path& ruta,
                                                          std::string_view bytes);

// Creates the file new, writes the bytes and flushes them to the disk before closing. Fails with
// std::errc::file_exists when anything is at that name already, a link included (never followed);
// on any other failure nothing it created is left behind.
std::expected<void, std::error_code> crearSincronizado(const std::filesystem::path& ruta,
                                                       std::string_view bytes);

// The whole file before it is replaced, saying why not: std::errc::no_such_file_or_directory
// when nothing is there, std::errc::file_too_large past `limite`, std::errc::invalid_argument
// when it is not a regular file (a link at the name is not followed), else the system's error
// (an I/O error, too many open files), which may pass.
std::expected<std::string, std::error_code> leerParaReemplazar(const std::filesystem::path& ruta,
                                                               std::size_t limite);

// Renames the file over the target, replacing it in one step, and puts the rename itself on the
// disk before it returns (the folder synced on Linux, written through on Windows), so a power
// loss right after cannot bring the old file back.
std::expected<void, std::error_code> reemplazarArchivo(const std::filesystem::path& origen,
                                                       const std::filesystem::path& destino);

// The machine's host name, when it can be read.
std::optional<std::string> nombreHost();

// Absolute path of the running executable.
std::expected<std::filesystem::path, std::string> rutaEjecutable();

// How the log names this system where it acts for the user: who may refuse a request to keep the
// computer awake ("Windows"), and the start at login ("iniciar con Windows").
std::string_view quienNiegaLaEspera();
std::string_view iniciarConElSistema();

}  // namespace lumbaro::plataforma

namespace lumbaro::plataforma {

// The user's private runtime folder: $XDG_RUNTIME_DIR when it is an absolute path to a folder,
// else <temporary directory>/lumbaro-<uid>, created 0700 and refused unless it is a real folder
// owned by this user and closed to others.
std::expected<std::filesystem::path, std::string> dirEjecucion();

// The user's folder for per-user application data, where the program keeps a folder of its
// own: $XDG_DATA_HOME when that is an absolute path, else $HOME/.local/share, else the
// temporary directory.
std::filesystem::path dirDatosUsuario();

// The same rule on given values (null for an unset variable).
std::filesystem::path elegirDirDatosUsuario(const char* xdgDataHome, const char* home,
                                            const std::filesystem::path& temporal);

// The user's autostart folder: $XDG_CONFIG_HOME/autostart when that is absolute, else
// $HOME/.config/autostart; an error when neither is known.
std::expected<std::filesystem::path, std::string> dirAutoinicio();

}  // namespace lumbaro::plataforma
