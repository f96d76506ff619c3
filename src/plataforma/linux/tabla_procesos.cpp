#include "plataforma/linux/tabla_procesos.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace lumbaro::plataforma {

std::optional<std::vector<ProcesoVisto>> tablaProcesos() {
    DIR* d = ::opendir("/proc");
    if (!d) return std::nullopt;
    std::vector<ProcesoVisto> procesos;
    while (dirent* e = ::readdir(d)) {
        char* fin = nullptr;
        long pid = std::strtol(e->d_name, &fin, 10);
        if (pid <= 0 || *fin != '\0') continue;
        std::string ruta = std::string("/proc/") + e->d_name + "/stat";
        int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char texto[512];
        ssize_t n = ::read(fd, texto, sizeof texto - 1);
        ::close(fd);
        if (n <= 0) continue;
        texto[n] = '\0';
        // The fields after the name, which may itself hold spaces and parentheses.
        const char* cierre = std::strrchr(texto, ')');
        char estado = 0;
        long padre = 0, grupo = 0, sesion = 0;
        if (!cierre ||
            std::sscanf(cierre + 1, " %c %ld %ld %ld", &estado, &padre, &grupo, &sesion) != 4)
            continue;
        procesos.push_back({.pid = static_cast<pid_t>(pid),
                            .estado = estado,
                            .padre = static_cast<pid_t>(padre),
                            .grupo = static_cast<pid_t>(grupo),
                            .sesion = static_cast<pid_t>(sesion)});
    }
    ::closedir(d);
    return procesos;
}

}  // namespace lumbaro::plataforma
