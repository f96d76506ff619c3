// One instance per user: a lock file held with flock, and a Unix-domain socket beside it on
// which later launches hand over their arguments. Works without any message bus, and the
// kernel drops the lock of a killed instance.
#include "plataforma/instancia.hpp"
#include "plataforma/sistema.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "plataforma/aplicacion.hpp"
#include "plataforma/manifiesto.hpp"

namespace lumbaro::plataforma {

namespace fs = std::filesystem;

namespace {

constexpr auto plazoRespuesta = std::chrono::seconds(2);
constexpr auto plazoConexion = std::chrono::seconds(3);
constexpr std::size_t mensajeMaximo = 1 << 20;

using Manejador = std::function<void(std::vector<std::string>, std::string)>;

struct Llegada {
    std::vector<std::string> argumentos;
    std::string directorio;
};

std::mutex mutexInstancia;
Manejador manejador;              // guarded by mutexInstancia
std::vector<Llegada> pendientes;  // guarded by mutexInstancia; before a handler is set

std::string errorTexto(const char* que) {
    return std::string(que) + ": " + std::strerror(errno);
}

bool direccionDe(const fs::path& ruta, sockaddr_un& dir) {
    std::memset(&dir, 0, sizeof dir);
    dir.sun_family = AF_UNIX;
    if (ruta.native().size() >= sizeof dir.sun_path) return false;
    std::memcpy(dir.sun_path, ruta.c_str(), ruta.native().size());
    return true;
}

void ponerPlazos(int fd) {
    timeval tv{};
    tv.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(plazoRespuesta).count();
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool escribirTodo(int fd, std::string_view datos) {
    while (!datos.empty()) {
        ssize_t n = ::send(fd, datos.data(), datos.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        datos.remove_prefix(std::size_t(n));
    }
    return true;
}

void entregar(Llegada llegada) {
    std::lock_guard b(mutexInstancia);
    if (!manejador) {
        pendientes.push_back(std::move(llegada));
        return;
    }
    enHiloPrincipal([m = manejador, l = std::move(llegada)]() mutable {
        m(std::move(l.argumentos), std::move(l.directorio));
    });
}

// One later launch: working directory, then each argument, each ended by a NUL byte.
void atender(int cliente) {
    ponerPlazos(cliente);
    ucred credencial{};
    socklen_t largo = sizeof credencial;
    if (::getsockopt(cliente, SOL_SOCKET, SO_PEERCRED, &credencial, &largo) != 0 ||
        credencial.uid != ::geteuid())
        return;
    std::string mensaje;
    char bufer[4096];
    while (mensaje.size() < mensajeMaximo) {
        ssize_t n = ::recv(cliente, bufer, sizeof bufer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;  // time-out: an incomplete message is dropped
        if (n == 0) break;
        mensaje.append(bufer, std::size_t(n));
    }
    if (mensaje.empty() || mensaje.back() != '\0') return;
    std::vector<std::string> partes;
    for (std::size_t i = 0; i < mensaje.size();) {
        std::size_t fin = mensaje.find('\0', i);
        partes.emplace_back(mensaje, i, fin - i);
        i = fin + 1;
    }
    escribirTodo(cliente, "ok");
    Llegada llegada{.argumentos = {partes.begin() + 1, partes.end()},
                    .directorio = std::move(partes.front())};
    entregar(std::move(llegada));
}

void escuchar(int servidor) {
    for (;;) {
        int cliente = ::accept4(servidor, nullptr, nullptr, SOCK_CLOEXEC);
        if (cliente < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        atender(cliente);
        ::close(cliente);
    }
}

std::expected<void, std::string> abrirEscucha(const fs::path& rutaSocket) {
    sockaddr_un dir;
    if (!direccionDe(rutaSocket, dir)) return std::unexpected("ruta del socket demasiado larga");
    ::unlink(rutaSocket.c_str());  // a killed instance's socket: taken over
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(errorTexto("socket"));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0 || ::listen(fd, 16) != 0) {
        auto e = errorTexto("bind");
        ::close(fd);
        return std::unexpected(e);
    }
    ::chmod(rutaSocket.c_str(), 0600);
    std::thread(escuchar, fd).detach();
    return {};
}

// Hands the arguments to the running instance; true once they were written.
bool enviar(const fs::path& rutaSocket, const std::vector<std::string>& argumentos) {
    sockaddr_un dir;
    if (!direccionDe(rutaSocket, dir)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ponerPlazos(fd);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) {
        ::close(fd);
        return false;
    }
    std::error_code ec;
    std::string mensaje = fs::current_path(ec).string();
    mensaje += '\0';
    for (const auto& a : argumentos) {
        mensaje += a;
        mensaje += '\0';
    }
    bool enviado = escribirTodo(fd, mensaje);
    ::shutdown(fd, SHUT_WR);
    if (enviado) {
        char acuse[2];
        while (::recv(fd, acuse, sizeof acuse, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(fd);
    return enviado;
}

}  // namespace

std::expected<Instancia, std::string> tomarInstancia(const std::vector<std::string>& argumentos) {
    auto carpeta = dirEjecucion();
    if (!carpeta) return std::unexpected(carpeta.error());
    std::string nombre(manifiesto::identificador);
    fs::path rutaBloqueo = *carpeta / (nombre + ".lock");
    fs::path rutaSocket = *carpeta / (nombre + ".sock");

    auto limite = std::chrono::steady_clock::now() + plazoConexion;
    for (;;) {
        int fd = ::open(rutaBloqueo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return std::unexpected(errorTexto("no pude abrir el candado"));
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Held for the life of the process: the descriptor is never closed.
            if (auto r = abrirEscucha(rutaSocket); !r) return std::unexpected(r.error());
            return Instancia::primera;
        }
        ::close(fd);
        // The instance may be between taking the lock and listening: try again for a while.
        if (enviar(rutaSocket, argumentos)) return Instancia::otra;
        if (std::chrono::steady_clock::now() > limite) return Instancia::otra;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void alOtraInstancia(Manejador nuevo) {
    std::lock_guard b(mutexInstancia);
    manejador = std::move(nuevo);
    if (!manejador) return;
    for (auto& l : pendientes)
        enHiloPrincipal([m = manejador, l = std::move(l)]() mutable {
            m(std::move(l.argumentos), std::move(l.directorio));
        });
    pendientes.clear();
}

}  // namespace lumbaro::plataforma
