#include "plataforma/archivos.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <utility>

#include "plataforma/sistema.hpp"

namespace lumbaro::plataforma {
namespace {

// Closes the descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& otro) noexcept : fd(std::exchange(otro.fd, -1)) {}
    Descriptor& operator=(Descriptor&& otro) noexcept {
        if (this != &otro) {
            if (fd >= 0) ::close(fd);
            fd = std::exchange(otro.fd, -1);
        }
        return *this;
    }
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

constexpr int banderasLectura = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

IdentidadArchivo identidadDe(const struct stat& st) {
    return {.dispositivo = static_cast<std::uint64_t>(st.st_dev),
            .nodo = static_cast<std::uint64_t>(st.st_ino),
            .tamano = static_cast<std::uint64_t>(st.st_size),
            .modificadoNs =
                static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::error_code errorDelSistema() {
    return {errno, std::system_category()};
}

// Reads an opened file after checking what it is: a regular file (else invalid_argument),
// within the limit (else file_too_large), and, when asked, with one link only. Reads at most one
// byte past the limit, for a file that grows. The identity it had before the read goes to
// `identidad` when asked for.
std::expected<std::string, std::error_code> leerAbierto(int fd, std::size_t limite,
                                                        bool unSoloEnlace,
                                                        IdentidadArchivo* identidad = nullptr) {
    const auto fallo = [](std::errc e) { return std::unexpected(std::make_error_code(e)); };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(errorDelSistema());
    if (!S_ISREG(st.st_mode)) return fallo(std::errc::invalid_argument);
    if (identidad) *identidad = identidadDe(st);
    if (unSoloEnlace && st.st_nlink != 1) return fallo(std::errc::invalid_argument);
    if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > limite)
        return fallo(std::errc::file_too_large);
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t leidos = 0;
    for (;;) {
        if (leidos == bytes.size()) {
            if (bytes.size() > limite) return fallo(std::errc::file_too_large);
            bytes.resize(std::min(limite + 1, bytes.size() + 4096));
        }
        ssize_t n = ::read(fd, bytes.data() + leidos, bytes.size() - leidos);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errorDelSistema());
        }
        if (n == 0) break;
        leidos += static_cast<std::size_t>(n);
    }
    if (leidos > limite) return fallo(std::errc::file_too_large);
    bytes.resize(leidos);
    return bytes;
}

// The bytes when there are, without saying why not.
std::optional<std::string> sinMotivo(std::expected<std::string, std::error_code> leido) {
    if (!leido) return std::nullopt;
    return std::move(*leido);
}

// The folder itself, not followed when it is a link.
int abrirCarpeta(const std::filesystem::path& carpeta) {
    return ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Relative, and no component that names the parent or is empty.
bool esRelativaLimpia(const std::filesystem::path& relativa) {
    if (relativa.empty() || !relativa.is_relative()) return false;
    for (const auto& parte : relativa)
        if (parte.empty() || parte == ".." || parte == ".") return false;
    return true;
}

}  // namespace

std::optional<std::string> leerArchivoRegular(const std::filesystem::path& ruta,
                                              std::size_t limite) {
    auto leido = leerArchivoRegularConIdentidad(ruta, limite);
    if (!leido) return std::nullopt;
    return std::move(leido->bytes);
}

std::optional<ArchivoLeido> leerArchivoRegularConIdentidad(const std::filesystem::path& ruta,
                                                           std::size_t limite) {
    Descriptor archivo(::open(ruta.c_str(), banderasLectura));
    if (archivo.fd < 0) return std::nullopt;
    ArchivoLeido r;
    auto bytes = leerAbierto(archivo.fd, limite, false, &r.identidad);
    if (!bytes) return std::nullopt;
    r.bytes = std::move(*bytes);
    return r;
}

std::optional<IdentidadArchivo> identidadArchivo(const std::filesystem::path& ruta) {
    struct stat st {};
    if (::lstat(ruta.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return identidadDe(st);
}

std::optional<IdentidadArchivo> identidadDestino(const std::filesystem::path& ruta) {
    struct stat st {};
    if (::stat(ruta.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return identidadDe(st);
}

std::optional<std::string> leerDentroPasoAPaso(const std::filesystem::path& carpeta,
                                               const std::filesystem::path& relativa,
                                               std::size_t limite) {
    auto limpia = relativa.lexically_normal();
    if (!esRelativaLimpia(limpia)) return std::nullopt;
    Descriptor actual(abrirCarpeta(carpeta));
    if (actual.fd < 0) return std::nullopt;
    auto ultima = std::prev(limpia.end());
    for (auto parte = limpia.begin(); parte != ultima; ++parte) {
        Descriptor siguiente(
            ::openat(actual.fd, parte->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (siguiente.fd < 0) return std::nullopt;
        actual = std::move(siguiente);
    }
    Descriptor archivo(::openat(actual.fd, ultima->c_str(), banderasLectura));
    if (archivo.fd < 0) return std::nullopt;
    return sinMotivo(leerAbierto(archivo.fd, limite, true));
}

std::optional<std::string> leerDentro(const std::filesystem::path& carpeta,
                                      const std::filesystem::path& relativa, std::size_t limite) {
    auto limpia = relativa.lexically_normal();
    if (!esRelativaLimpia(limpia)) return std::nullopt;
    Descriptor base(abrirCarpeta(carpeta));
    if (base.fd < 0) return std::nullopt;
    open_how como{};
    como.flags = static_cast<std::uint64_t>(banderasLectura);
    como.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, base.fd, limpia.c_str(), &como, sizeof como);
    if (fd < 0) {
        // Kernels before 5.6 (or a filter that forbids the call) take the walk instead.
        if (errno == ENOSYS || errno == EPERM)
            return leerDentroPasoAPaso(carpeta, relativa, limite);
        return std::nullopt;
    }
    Descriptor archivo(static_cast<int>(fd));
    return sinMotivo(leerAbierto(archivo.fd, limite, true));
}

std::expected<std::string, std::error_code> leerParaReemplazar(const std::filesystem::path& ruta,
                                                               std::size_t limite) {
    Descriptor archivo(::open(ruta.c_str(), banderasLectura));
    if (archivo.fd < 0) {
        if (errno == ELOOP)
            return std::unexpected(std::make_error_code(std::errc::invalid_argument));
        return std::unexpected(errorDelSistema());
    }
    return leerAbierto(archivo.fd, limite, false);
}

}  // namespace lumbaro::plataforma
