#include "plataforma/bandeja_vieja.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plataforma/sistema.hpp"

namespace lumbaro::plataforma {

bool avisarBandejaVieja() {
    auto dir = dirEjecucion();
    if (!dir) return false;
    // Opening a FIFO for writing without blocking fails (ENXIO) when nobody reads it.
    int fd = ::open((*dir / "Lumbaro.Salir").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool fifo = ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
    bool escrito = fifo && ::write(fd, "1", 1) == 1;
    ::close(fd);
    return escrito;
}

bool bandejaViejaCorre() {
    auto dir = dirEjecucion();
    if (!dir) return false;
    int fd = ::open((*dir / "Lumbaro.Bandeja").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // If we can take the lock, nobody holds it.
    bool corre = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return corre;
}

bool quitarAccesoBandejaVieja() {
    namespace fs = std::filesystem;
    auto autoinicio = dirAutoinicio();
    if (!autoinicio) return false;
    std::error_code ec;
    auto acceso = *autoinicio / "Lumbaro.lnk";
    if (!fs::exists(fs::symlink_status(acceso, ec))) return false;
    return fs::remove(acceso, ec);
}

}  // namespace lumbaro::plataforma
