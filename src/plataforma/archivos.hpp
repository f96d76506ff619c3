#pragma once
// Reading files that someone else may have written or replaced: the worker's status file, the
// settings, "app.json" and the thumbnails under trabajo/. Such a file can be a link, a FIFO, a
// device or huge; these reads never block, never follow a planted link and never read past a
// limit.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace lumbaro::plataforma {

// The whole file when it is a regular file of at most `limite` bytes; nothing when it is
// missing, a symbolic link (the last component is not followed), a FIFO, a device, a folder,
// larger than the limit or unreadable. Opening never waits for a writer.
std::optional<std::string> leerArchivoRegular(const std::filesystem::path& ruta,
                                              std::size_t limite);

// What tells one version of a file from another without reading it: the device (volume), the
// file's number on it, its size and its last modification time in nanoseconds. A file written
// anew, replaced by a rename or grown changes it.
struct IdentidadArchivo {
    std::uint64_t dispositivo = 0, nodo = 0, tamano = 0;
    std::int64_t modificadoNs = 0;
    bool operator==(const IdentidadArchivo&) const = default;
};

// The bytes of a leerArchivoRegular, with the identity the opened file had before it was read.
struct ArchivoLeido {
    std::string bytes;
    IdentidadArchivo identidad;
};
std::optional<ArchivoLeido> leerArchivoRegularConIdentidad(const std::filesystem::path& ruta,
                                                           std::size_t limite);

// The identity of the regular file at the path, without reading it and without following a link
// at its last component; nothing when it is missing or not a regular file.
std::optional<IdentidadArchivo> identidadArchivo(const std::filesystem::path& ruta);

// The identity of the regular file the path leads to, following every link on the way as the
// system does; nothing when it leads nowhere or not to a regular file.
std::optional<IdentidadArchivo> identidadDestino(const std::filesystem::path& ruta);

// The file at `relativa` under the folder `carpeta`, read without leaving the folder and
// without following any symbolic link: neither `carpeta` itself (its last component) nor any
// component of `relativa`. Only a regular file with a single hard link and at most `limite`
// bytes is read; `relativa` must be relative, and ".." may not climb out. The checks are made on
// the opened file, so swapping a component between a check and the read gains nothing.
std::optional<std::string> leerDentro(const std::filesystem::path& carpeta,
                                      const std::filesystem::path& relativa, std::size_t limite);

// The same read by a walk of one component at a time, each opened without following links. It
// is what leerDentro falls back on where the kernel lacks openat2; public so that it is tested
// on every kernel.
std::optional<std::string> leerDentroPasoAPaso(const std::filesystem::path& carpeta,
                                               const std::filesystem::path& relativa,
                                               std::size_t limite);

}  // namespace lumbaro::plataforma
