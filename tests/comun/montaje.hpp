#pragma once
// A piece of a test run in a child process with a private mount namespace: there it may mount a
// folder read-only or put an empty file system over one, and nobody else sees it. Root gets one
// directly; anyone else in a user namespace of its own, where they are root. Where the system
// grants neither (an unprivileged container) the caller is told why and skips.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace lumbaro::pruebas {

// Whether the folder is the root of a mount, as this process sees the mounts.
inline bool esPuntoDeMontaje(const std::filesystem::path& dir) {
    std::ifstream tabla("/proc/self/mountinfo");
    for (std::string linea; std::getline(tabla, linea);) {
        std::istringstream campos(linea);
        std::string id, padre, dispositivo, raiz, punto;
        campos >> id >> padre >> dispositivo >> raiz >> punto;
        if (punto == dir.string()) return true;
    }
    return false;
}

struct MontajePropio {
    // Why the namespace could not be had: the caller skips with it.
    std::string negado;
    // Otherwise what `cuerpo` returned, or why the child failed.
    std::expected<std::string, std::string> resultado = std::string();
};

// `montar` runs first in the child (false: it could not), over `dir`; then `cuerpo`, whose text
// comes back to the caller. `dir` is first bound onto itself and that mount made private, so
// nothing done there is seen outside, in a chroot too, where / is not a mount point and cannot
// be made private. Where that first bind reached the caller's namespace (a shared parent
// mount), it is undone once the child is over.
inline MontajePropio enMontajePropio(const std::filesystem::path& dir,
                                     const std::function<bool()>& montar,
                                     const std::function<std::string()>& cuerpo) {
    constexpr int kNegado = 2;
    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC) != 0)
        return {.negado = {}, .resultado = std::unexpected(std::string("pipe"))};
    const bool eraPunto = esPuntoDeMontaje(dir);
    const pid_t hijo = ::fork();
    if (hijo < 0) return {.negado = {}, .resultado = std::unexpected(std::string("fork"))};
    if (hijo == 0) {
        ::close(tubo[0]);
        auto decir = [&](const std::string& texto, int codigo) {
            for (std::size_t hecho = 0; hecho < texto.size();) {
                const ssize_t n = ::write(tubo[1], texto.data() + hecho, texto.size() - hecho);
                if (n <= 0) break;
                hecho += std::size_t(n);
            }
            ::_exit(codigo);
        };
        if (::geteuid() != 0) {
            const std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                decir(std::string("no hay espacio de usuarios propio: ") + std::strerror(errno),
                      kNegado);
            auto poner = [](const char* archivo, const std::string& texto) {
                const int fd = ::open(archivo, O_WRONLY | O_CLOEXEC);
                const bool bien =
                    fd >= 0 && ::write(fd, texto.data(), texto.size()) == ssize_t(texto.size());
                if (fd >= 0) ::close(fd);
                return bien;
            };
            if (!poner("/proc/self/setgroups", "deny") ||
                !poner("/proc/self/uid_map", "0 " + uid + " 1") ||
                !poner("/proc/self/gid_map", "0 " + gid + " 1"))
                decir(std::string("no pude ser root en mi espacio de usuarios: ") +
                          std::strerror(errno),
                      1);
        } else if (::unshare(CLONE_NEWNS) != 0) {
            decir(std::string("no hay espacio de montaje propio: ") + std::strerror(errno),
                  kNegado);
        }
        if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            decir(std::string("no pude montar ") + dir.string() +
                      " sobre sí: " + std::strerror(errno),
                  1);
        if (::mount(nullptr, dir.c_str(), nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            decir(std::string("no pude hacer privado el montaje de ") + dir.string() + ": " +
                      std::strerror(errno),
                  1);
        if (!montar()) decir(std::string("no pude montar: ") + std::strerror(errno), 1);
        decir(cuerpo(), 0);
    }
    ::close(tubo[1]);
    std::string texto;
    char bufer[4096];
    for (ssize_t n; (n = ::read(tubo[0], bufer, sizeof bufer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        texto.append(bufer, std::size_t(n));
    }
    ::close(tubo[0]);
    int estado = 0;
    while (::waitpid(hijo, &estado, 0) < 0 && errno == EINTR) {
    }
    if (!eraPunto && esPuntoDeMontaje(dir)) ::umount2(dir.c_str(), MNT_DETACH);
    if (!WIFEXITED(estado))
        return {.negado = {}, .resultado = std::unexpected(std::string("el hijo murió"))};
    if (WEXITSTATUS(estado) == kNegado) return {.negado = texto, .resultado = std::string()};
    if (WEXITSTATUS(estado) != 0) return {.negado = {}, .resultado = std::unexpected(texto)};
    return {.negado = {}, .resultado = texto};
}

// For `montar`: the folder, seen read-only from here on.
inline bool montarSoloLectura(const std::filesystem::path& dir) {
    return ::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// For `montar`: an empty, writable file system over the folder.
inline bool montarVacio(const std::filesystem::path& dir) {
    return ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "mode=0755") == 0;
}

}  // namespace lumbaro::pruebas
