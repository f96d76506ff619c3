#pragma once
// Reading another process's files under /proc. That process may end at any moment, even
// between opening a file and reading it (the read then fails with ESRCH); a stream would throw
// there, so these read with plain read(2) and a vanished process reads as empty.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace lumbaro::pruebas {

// The whole file, or "" when it cannot be read (the process is gone).
inline std::string leerDeProc(const std::filesystem::path& ruta) {
    const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string texto;
    char bufer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, bufer, sizeof bufer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            texto.clear();
            break;
        }
        if (n == 0) break;
        texto.append(bufer, std::size_t(n));
    }
    ::close(fd);
    return texto;
}

}  // namespace lumbaro::pruebas
