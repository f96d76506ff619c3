#pragma once
// The processes running now, as /proc shows them. Plain system calls only: the worker's guard
// program links it too.
#include <sys/types.h>

#include <optional>
#include <vector>

namespace lumbaro::plataforma {

// The fields of /proc/<pid>/stat that follow the name.
struct ProcesoVisto {
    pid_t pid = 0;
    char estado = 0;  // 'Z' for a zombie
    pid_t padre = 0, grupo = 0, sesion = 0;
};

// Every process whose line could be read (one may end meanwhile); none when /proc cannot be
// opened.
std::optional<std::vector<ProcesoVisto>> tablaProcesos();

}  // namespace lumbaro::plataforma
