// The floor the Windows program's hidden life is measured against: a Win32 process that shows
// only a tray icon with a menu, through the program's own tray code, and no window, on a plain
// message loop. Linked like the program (statically, the same layer). Run it with
// bench/comparar_windows.py.
#include <windows.h>

#include <cstdint>

#include "bandeja_base/icono_base.hpp"
#include "plataforma/bandeja.hpp"
#include "plataforma/windows/bucle_principal.hpp"

int main() {
    using namespace lumbaro;
    using namespace lumbaro::plataforma;
    interno::tomarHiloPrincipal();
    std::vector<Imagen> tamanos;
    for (int lado : tamanosIcono()) tamanos.push_back(bench::cuadradoLiso(lado));
    auto r =
        crearIcono("bandeja", Dibujo(std::move(tamanos)), "Lumbaro: arrancando", bench::menuBase(),
                   {.alElegir = [](std::string) {}, .alClicIzquierdo = [](RectIcono) {}});
    if (!r) return 1;
    MSG m;
    while (::GetMessageW(&m, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
    }
    return 0;
}
