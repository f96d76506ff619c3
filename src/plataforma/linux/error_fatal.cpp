// Started from a terminal or a session's autostart, the program's standard error is read
// (a terminal, the session's journal): the text goes there.
#include "plataforma/error_fatal.hpp"

#include <cstdio>

namespace lumbaro::plataforma {

void mostrarErrorFatal(std::string_view texto) {
    std::fprintf(stderr, "lumbaro: %.*s\n", static_cast<int>(texto.size()), texto.data());
}

}  // namespace lumbaro::plataforma
