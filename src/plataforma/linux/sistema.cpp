#include "plataforma/sistema.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumbaro::plataforma {
namespace {

std::error_code errorDelSistema() {
    return {errno, std::system_category()};
}

std::expected<void, std::error_code> escribirTodo(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errorDelSistema());
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

std::expected<void, std::error_code> agregarAlFinal(const std::filesystem::path& ruta,
                                                    std::string_view bytes) {
    int fd = ::open(ruta.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(errorDelSistema());
    struct stat antes {};
    bool conTamano = ::fstat(fd, &antes) == 0;
    auto r = escribirTodo(fd, bytes);
    // A full disk can take part of the bytes: they are taken back, so the next line does not
    // start glued to a torn one.
    if (!r && conTamano) (void)::ftruncate(fd, antes.st_size);
    ::close(fd);
    return r;
}

std::expected<void, std::error_code> escribirSincronizado(const std::filesystem::path& ruta,
                                                          std::string_view bytes) {
    int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(errorDelSistema());
    auto r = escribirTodo(fd, bytes);
    if (r && ::fsync(fd) != 0) r = std::unexpected(errorDelSistema());
    if (::close(fd) != 0 && r) r = std::unexpected(errorDelSistema());
    return r;
}

std::expected<void, std::error_code> crearSincronizado(const std::filesystem::path& ruta,
                                                       std::string_view bytes) {
    // O_EXCL with O_CREAT never follows a link at the name: it fails with EEXIST instead.
    int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(errorDelSistema());
    auto r = escribirTodo(fd, bytes);
    if (r && ::fsync(fd) != 0) r = std::unexpected(errorDelSistema());
    if (::close(fd) != 0 && r) r = std::unexpected(errorDelSistema());
    if (!r) ::unlink(ruta.c_str());
    return r;
}

std::expected<void, std::error_code> reemplazarArchivo(const std::filesystem::path& origen,
                                                       const std::filesystem::path& destino) {
    if (::rename(origen.c_str(), destino.c_str()) != 0) return std::unexpected(errorDelSistema());
    // The rename is an entry of the folder: on the disk only once the folder is.
    auto carpeta = destino.parent_path();
    int fd = ::open(carpeta.empty() ? "." : carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errorDelSistema());
    std::expected<void, std::error_code> r;
    if (::fsync(fd) != 0 && errno != EINVAL) r = std::unexpected(errorDelSistema());
    ::close(fd);
    return r;
}

std::optional<std::string> nombreHost() {
    char nombre[HOST_NAME_MAX + 1] = {};
    if (::gethostname(nombre, sizeof nombre - 1) != 0 || nombre[0] == '\0') return std::nullopt;
    return std::string(nombre);
}

std::expected<std::filesystem::path, std::string> rutaEjecutable() {
    std::error_code ec;
    auto ruta = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected("no encuentro el ejecutable: " + ec.message());
    return ruta;
}

// The session's manager (logind or the desktop's portal) answers a sleep request, and autostart
// follows the login.
std::string_view quienNiegaLaEspera() {
    return "el sistema";
}
std::string_view iniciarConElSistema() {
    return "iniciar con la sesión";
}

std::expected<std::filesystem::path, std::string> dirEjecucion() {
    namespace fs = std::filesystem;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && fs::path(xdg).is_absolute()) {
        std::error_code ec;
        if (fs::is_directory(xdg, ec)) return fs::path(xdg);
    }
    std::error_code ec;
    fs::path temporal = fs::temp_directory_path(ec);
    if (ec) temporal = "/tmp";
    fs::path dir = temporal / ("lumbaro-" + std::to_string(::getuid()));
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(dir.string() + ": " + std::strerror(errno));
    // Someone else may have made it first in the shared temporary folder: trust it only if it
    // is ours and private.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        return std::unexpected(dir.string() + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return std::unexpected(dir.string() + ": no es una carpeta privada de este usuario");
    return dir;
}

std::filesystem::path elegirDirDatosUsuario(const char* xdgDataHome, const char* home,
                                            const std::filesystem::path& temporal) {
    namespace fs = std::filesystem;
    if (xdgDataHome && fs::path(xdgDataHome).is_absolute()) return xdgDataHome;
    if (home && *home) return fs::path(home) / ".local" / "share";
    return temporal;
}

std::filesystem::path dirDatosUsuario() {
    std::error_code ec;
    std::filesystem::path temporal = std::filesystem::temp_directory_path(ec);
    if (ec) temporal = "/tmp";
    return elegirDirDatosUsuario(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), temporal);
}

std::expected<std::filesystem::path, std::string> dirAutoinicio() {
    namespace fs = std::filesystem;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "autostart";
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::unexpected("no sé dónde está la carpeta personal (HOME)");
    return fs::path(home) / ".config" / "autostart";
}

}  // namespace lumbaro::plataforma
