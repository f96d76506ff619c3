#include "lib/acciones.hpp"

#include "base/datos.hpp"
#include "lib/app.hpp"
#include "lib/bandeja_app.hpp"
#include "lib/foto.hpp"

namespace lumbaro {

namespace {

void borrar(const fs::path& ruta) {
    std::error_code ec;
    fs::remove(ruta, ec);
}

const char* lineaDePausa(bool si) {
    return si ? "pausar" : "reanudar";
}

// The tray shows the pause in its picture and menu: redrawn whole at the next tick.
void mostrarPausa(App& app) {
    app.estadoBandeja.poner(std::nullopt);
    publicarFoto(app);
}

}  // namespace

void pausar(App& app, bool si) {
    anotar(app.dirDatos, lineaDePausa(si));
    app.trabajador.pausar(si);
    mostrarPausa(app);
}

void alternarPausa(App& app) {
    bool si = app.trabajador.alternarPausa();
    anotar(app.dirDatos, lineaDePausa(si));
    mostrarPausa(app);
}

void conectar(App& app) {
    app.linksAlta.poner({});
    app.trabajador.habilitar();
}

void desconectar(App& app) {
    // A second click while the first stop waits adds nothing.
    if (app.desconectando.cambiar(true)) return;
    anotar(app.dirDatos, "desconectar esta PC");
    // The tray says so at once (the loop keeps it while the stop lasts), unless it already
    // says that Lumbaro is exiting.
    app.estadoBandeja.poner(std::nullopt);
    if (!app.saliendo.leer()) actualizarBandeja(app, construirFoto(app));
    // A deaf worker takes 10 s to be killed, one stuck in I/O longer: the main thread, and so
    // the window and the tray, must not wait for it. App lives until the process ends.
    enSegundoPlano(app.tareas, [&app] {
        app.trabajador.parar_para_alta();
        borrar(app.dirDatos / "token.dat");
        borrar(app.dirDatos / "dispositivo.json");
        app.desconectando.poner(false);
        app.estadoBandeja.poner(std::nullopt);
        publicarFoto(app);
    });
}

void volverAMedir(App& app) {
    borrar(app.dirDatos / "adaptador.json");
    anotar(app.dirDatos, "volver a medir");
    // App lives until the process ends, so the thread may keep a plain reference.
    enSegundoPlano(app.tareas, [&app] { app.trabajador.reiniciar(); });
}

}  // namespace lumbaro
