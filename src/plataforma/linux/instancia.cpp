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

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "plataforma/aplicacion.hpp"
#include "plataforma/buzon.hpp"
#include "plataforma/linux/shell.hpp"
#include "plataforma/manifiesto.hpp"
#include "plataforma/traspaso.hpp"

namespace lumbaro::plataforma {

namespace fs = std::filesystem;

namespace {

constexpr auto plazoRespuesta = std::chrono::seconds(2);
// The running instance's answers: taken in, or ending (wait for it to be gone).
constexpr std::string_view acuseTomado = "ok";
constexpr std::string_view acuseSaliendo = "sa";
// A launch's message is a folder and a few arguments: anything near these limits is not one, and
// a same-user process sending such messages must not make the instance buffer without bound.
constexpr std::size_t mensajeMaximo = 64 << 10;
constexpr std::size_t argumentosMaximos = 256;
// Launches handed to the main thread and not yet handled there; more are dropped.
constexpr int enEsperaMaximos = 64;

using Manejador = std::function<void(std::vector<std::string>, std::string)>;

struct Llegada {
    std::vector<std::string> argumentos;
    std::string directorio;
};

// Each arrival goes on to the main thread through the handler set there.
Buzon<Llegada> llegadas;
std::atomic<bool> saliendo{false};
std::atomic<int> enEspera{0};
// Set while launches are being dropped, so that is said once per spell.
std::atomic<bool> descartando{false};

void descartar(std::string_view por) {
    if (!descartando.exchange(true))
        interno::avisarShell("descarto arranques posteriores: " + std::string(por));
}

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

// A later launch being read: working directory, then each argument, each ended by a NUL byte,
// then the end of its stream.
struct Cliente {
    int fd = -1;
    std::string mensaje;
    std::chrono::steady_clock::time_point limite;
};

// The whole message has come: acknowledge it and hand it over.
void atender(Cliente& c) {
    const std::string& mensaje = c.mensaje;
    if (mensaje.empty() || mensaje.back() != '\0') return;
    // The folder and at most argumentosMaximos arguments.
    if (static_cast<std::size_t>(std::ranges::count(mensaje, '\0')) > argumentosMaximos + 1) {
        descartar("uno traía demasiados argumentos");
        return;
    }
    std::vector<std::string> partes;
    for (std::size_t i = 0; i < mensaje.size();) {
        std::size_t fin = mensaje.find('\0', i);
        partes.emplace_back(mensaje, i, fin - i);
        i = fin + 1;
    }
    Llegada llegada{.argumentos = {partes.begin() + 1, partes.end()},
                    .directorio = std::move(partes.front())};
    const bool pideSalir =
        std::ranges::find(llegada.argumentos, "--salir") != llegada.argumentos.end();
    // Two bytes into a fresh socket's buffer: never blocks.
    if (saliendo.load() && !pideSalir) {
        ::send(c.fd, acuseSaliendo.data(), 2, MSG_NOSIGNAL | MSG_DONTWAIT);
        return;
    }
    // Unanswered, the launch tries again for a while and then says it was not heard.
    if (enEspera.load() >= enEsperaMaximos) {
        descartar("hay demasiados esperando");
        return;
    }
    // Ending from now on: a launch right behind this one must wait for the end, not be taken in
    // and lost when the main thread starts the exit.
    if (pideSalir) saliendo = true;
    ++enEspera;
    ::send(c.fd, acuseTomado.data(), 2, MSG_NOSIGNAL | MSG_DONTWAIT);
    entregar(llegadas, std::move(llegada));
}

// Reads what there is without blocking; true once the client is done with (answered, failed or
// over the size limit).
bool leerCliente(Cliente& c) {
    char bufer[4096];
    for (;;) {
        ssize_t n = ::recv(c.fd, bufer, sizeof bufer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
        if (n == 0) {
            atender(c);
            return true;
        }
        c.mensaje.append(bufer, std::size_t(n));
        if (c.mensaje.size() > mensajeMaximo) {
            descartar("uno traía demasiado");
            return true;
        }
    }
}

// Every later launch at once, none waiting for another: a client that connects and says
// nothing only uses its own slot until its time-out. When the slots are full the oldest client
// gives way, so a new launch is always heard.
void escuchar(int servidor) {
    constexpr std::size_t maxClientes = 64;
    std::vector<Cliente> clientes;
    std::vector<pollfd> sondeo;
    for (;;) {
        auto ahora = std::chrono::steady_clock::now();
        int espera = -1;
        sondeo.assign(1, pollfd{.fd = servidor, .events = POLLIN, .revents = 0});
        for (const auto& c : clientes) {
            sondeo.push_back({.fd = c.fd, .events = POLLIN, .revents = 0});
            auto resta = std::chrono::ceil<std::chrono::milliseconds>(c.limite - ahora).count();
            resta = std::max<decltype(resta)>(resta, 0);
            if (espera < 0 || resta < espera) espera = static_cast<int>(resta);
        }
        if (::poll(sondeo.data(), sondeo.size(), espera) < 0) {
            if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        ahora = std::chrono::steady_clock::now();
        for (std::size_t i = clientes.size(); i-- > 0;) {
            Cliente& c = clientes[i];
            bool listo = (sondeo[i + 1].revents != 0 && leerCliente(c)) || ahora >= c.limite;
            if (listo) {
                ::close(c.fd);
                clientes.erase(clientes.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        if (!(sondeo[0].revents & POLLIN)) continue;
        for (;;) {
            int fd = ::accept4(servidor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                break;
            }
            ucred credencial{};
            socklen_t largo = sizeof credencial;
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credencial, &largo) != 0 ||
                credencial.uid != ::geteuid()) {
                ::close(fd);
                continue;
            }
            if (clientes.size() >= maxClientes) {
                ::close(clientes.front().fd);
                clientes.erase(clientes.begin());
            }
            clientes.push_back({.fd = fd, .mensaje = {}, .limite = ahora + plazoRespuesta});
        }
    }
}

std::expected<void, std::string> abrirEscucha(const fs::path& rutaSocket) {
    sockaddr_un dir;
    if (!direccionDe(rutaSocket, dir)) return std::unexpected("ruta del socket demasiado larga");
    ::unlink(rutaSocket.c_str());  // a killed instance's socket: taken over
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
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

// Hands the arguments to the running instance; its answer.
Respuesta enviar(const fs::path& rutaSocket, const std::vector<std::string>& argumentos) {
    sockaddr_un dir;
    if (!direccionDe(rutaSocket, dir)) return Respuesta::ninguna;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Respuesta::ninguna;
    ponerPlazos(fd);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) {
        ::close(fd);
        return Respuesta::ninguna;
    }
    std::error_code ec;
    std::string mensaje = fs::current_path(ec).string();
    mensaje += '\0';
    for (const auto& a : argumentos) {
        mensaje += a;
        mensaje += '\0';
    }
    std::string acuse;
    if (escribirTodo(fd, mensaje) && ::shutdown(fd, SHUT_WR) == 0) {
        char bufer[2];
        for (;;) {
            ssize_t n = ::recv(fd, bufer, sizeof bufer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            acuse.append(bufer, std::size_t(n));
            if (acuse.size() >= 2) break;
        }
    }
    ::close(fd);
    if (acuse == acuseTomado) return Respuesta::tomado;
    if (acuse == acuseSaliendo) return Respuesta::saliendo;
    return Respuesta::ninguna;
}

}  // namespace

std::expected<Instancia, FalloInstancia> tomarInstancia(
    const std::vector<std::string>& argumentos) {
    auto carpeta = dirEjecucion();
    if (!carpeta)
        return std::unexpected(FalloInstancia{.puedeSeguir = true, .texto = carpeta.error()});
    std::string nombre(manifiesto::identificador);
    fs::path rutaBloqueo = *carpeta / (nombre + ".lock");
    fs::path rutaSocket = *carpeta / (nombre + ".sock");

    Traspaso traspaso;
    for (;;) {
        int fd = ::open(rutaBloqueo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return std::unexpected(FalloInstancia{.puedeSeguir = true,
                                                  .texto = errorTexto("no pude abrir el candado")});
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Held for the life of the process: the descriptor is never closed. Unless nobody
            // could reach us: then later launches must not wait on a lock that answers nothing.
            if (auto r = abrirEscucha(rutaSocket); !r) {
                ::close(fd);
                return std::unexpected(
                    FalloInstancia{.puedeSeguir = false,
                                   .texto = "no pude escuchar a otros arranques: " + r.error()});
            }
            return Instancia::primera;
        }
        int e = errno;
        ::close(fd);
        if (e != EWOULDBLOCK && e != EINTR) {
            errno = e;
            return std::unexpected(FalloInstancia{.puedeSeguir = true,
                                                  .texto = errorTexto("no pude tomar el candado")});
        }
        // The instance may be between taking the lock and listening: try again for a while. An
        // ending one lets go of the lock when it is gone; this launch then takes it.
        if (auto fin = tras(traspaso, enviar(rutaSocket, argumentos))) return *fin;
    }
}

std::expected<Candado, std::string> tomarCandadoDatos(const fs::path& dirDatos) {
    fs::path ruta = dirDatos / "app.lock";
    int fd = ::open(ruta.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::unexpected(errorTexto("no pude abrir el candado de los datos"));
    for (;;) {
        // Held for the life of the process: the descriptor is never closed.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Candado::tomado;
        if (errno == EINTR) continue;
        int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return Candado::ocupado;
        errno = e;
        return std::unexpected(errorTexto("no pude tomar el candado de los datos"));
    }
}

void anunciarSalida() {
    saliendo = true;
}

void alOtraInstancia(Manejador nuevo) {
    if (!nuevo) {
        escuchar<Llegada>(llegadas, nullptr);
        return;
    }
    escuchar<Llegada>(llegadas, [m = std::move(nuevo)](Llegada l) {
        enHiloPrincipal([m, l = std::move(l)]() mutable {
            m(std::move(l.argumentos), std::move(l.directorio));
            if (--enEspera == 0) descartando = false;
        });
    });
}

}  // namespace lumbaro::plataforma
