// The floor the program's hidden life is measured against: a GTK process that shows only a tray
// item with a menu, through the program's own tray code, and no window. It is linked like the
// program (the web engine included) but makes no web view. Run it with bench/comparar.py.
//
//   bench_bandeja_base [--mirar DIR]
//
// "--mirar DIR" also wakes once a second to look at the identity of DIR/estado.json and
// DIR/config.json, the least a hidden program that follows those files must do.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bandeja_base/icono_base.hpp"
#include "plataforma/bandeja.hpp"

int main(int argc, char** argv) {
    using namespace lumbaro;
    using namespace lumbaro::plataforma;
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);
    // Linked like the program: the engine's libraries are loaded, though no view is made.
    if (webkit_get_major_version() < 2) return 1;
    auto r =
        crearIcono("bandeja", bench::cuadradoLiso(22), "Lumbaro: arrancando", bench::menuBase(),
                   {.alElegir = [](std::string) {}, .alClicIzquierdo = [](RectIcono) {}});
    if (!r) {
        std::fprintf(stderr, "bandeja_base: %s\n", r.error().c_str());
        return 1;
    }
    static std::string dir;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--mirar") == 0) dir = argv[i + 1];
    if (!dir.empty())
        g_timeout_add_seconds(
            1,
            +[](gpointer) -> gboolean {
                struct stat st {};
                for (const char* nombre : {"/estado.json", "/config.json"})
                    ::lstat((dir + nombre).c_str(), &st);
                return G_SOURCE_CONTINUE;
            },
            nullptr);
    gtk_main();
    return 0;
}
