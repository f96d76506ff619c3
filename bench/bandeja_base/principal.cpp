// The floor the program's hidden life is measured against: a GTK process that shows only a tray
// item with a menu, through the program's own tray code, and no window. It is linked like the
// program (the web engine included) but makes no web view. Run it with bench/comparar.py.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <cstdio>

#include "plataforma/bandeja.hpp"

int main(int argc, char** argv) {
    using namespace lumbaro::plataforma;
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);
    // Linked like the program: the engine's libraries are loaded, though no view is made.
    if (webkit_get_major_version() < 2) return 1;
    Imagen imagen{.ancho = 22, .alto = 22, .rgba = {}};
    for (int i = 0; i < 22 * 22; ++i)
        imagen.rgba.insert(imagen.rgba.end(), {0xff, 0x5f, 0xa2, 0xff});
    std::vector<EntradaMenu> menu{
        {.id = "estado", .texto = "Arrancando", .habilitada = false},
        {.id = "", .texto = "", .separador = true},
        {.id = "pausar", .texto = "Pausar"},
        {.id = "abrir", .texto = "Abrir Lumbaro"},
        {.id = "ajustes", .texto = "Ajustes"},
        {.id = "", .texto = "", .separador = true},
        {.id = "salir", .texto = "Salir"},
    };
    auto r = crearIcono("bandeja", imagen, "Lumbaro: arrancando", menu,
                        {.alElegir = [](std::string) {}, .alClicIzquierdo = [](RectIcono) {}});
    if (!r) {
        std::fprintf(stderr, "bandeja_base: %s\n", r.error().c_str());
        return 1;
    }
    gtk_main();
    return 0;
}
