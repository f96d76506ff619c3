// Tries to create the tray icon and prints the outcome: "creado", or the error (exit 1).
// The tray test runs it with no session bus in its environment.
#include <cstdio>

#include "plataforma/bandeja.hpp"

int main() {
    using namespace lumbaro::plataforma;
    auto r = crearIcono("bandeja", Imagen{1, 1, {0, 0, 0, 0}}, "Lumbaro: arrancando", {}, {});
    if (r) {
        std::puts("creado");
        return 0;
    }
    std::puts(r.error().c_str());
    return 1;
}
