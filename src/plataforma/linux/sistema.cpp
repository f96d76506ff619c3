#include "plataforma/sistema.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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
    auto r = escribirTodo(fd, bytes);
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

}  // namespace lumbaro::plataforma
