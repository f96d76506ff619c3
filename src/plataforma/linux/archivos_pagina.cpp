// Which bundle the page's files are served from: the one compiled in, or a test program's.
#include "plataforma/linux/shell.hpp"

namespace lumbaro::plataforma::interno {

namespace {

// Set on the main thread before the first view.
GResource* recurso = nullptr;

}  // namespace

void usarRecursoPagina(GResource* r) {
    recurso = r;
}

GResource* recursoPagina() {
    return recurso ? recurso : lumbaro_pagina_get_resource();
}

}  // namespace lumbaro::plataforma::interno
