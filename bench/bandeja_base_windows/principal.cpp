// The floor the Windows program's hidden life is measured against: a Win32 process that shows
// only a tray icon with a menu, through the program's own tray code, and no window, on a plain
// message loop. Linked like the program (statically, the same layer). Run it with
// bench/comparar_windows.py.
#include <windows.h>

#include <cstdint>

#include "plataforma/bandeja.hpp"
#include "plataforma/windows/bucle_principal.hpp"

int main() {
    using namespace lumbaro::plataforma;
    interno::tomarHiloPrincipal();
    std::vector<Imagen> tamanos;
    for (int lado : tamanosIcono()) {
        Imagen imagen{.ancho = lado, .alto = lado, .rgba = {}};
        for (int i = 0; i < lado * lado; ++i)
            imagen.rgba.insert(imagen.rgba.end(), {0xff, 0x5f, 0xa2, 0xff});
        tamanos.push_back(std::move(imagen));
    }
    std::vector<EntradaMenu> menu{
        {.id = "estado", .texto = "Arrancando", .habilitada = false},
        {.id = "", .texto = "", .separador = true},
        {.id = "pausar", .texto = "Pausar"},
        {.id = "abrir", .texto = "Abrir Lumbaro"},
        {.id = "ajustes", .texto = "Ajustes"},
        {.id = "", .texto = "", .separador = true},
        {.id = "salir", .texto = "Salir"},
    };
    auto r = crearIcono("bandeja", Dibujo(std::move(tamanos)), "Lumbaro: arrancando", menu,
                        {.alElegir = [](std::string) {}, .alClicIzquierdo = [](RectIcono) {}});
    if (!r) return 1;
    MSG m;
    while (::GetMessageW(&m, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
    }
    return 0;
}
