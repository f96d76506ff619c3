#include "lib/arranque.hpp"

#include <thread>

#include "base/config.hpp"
#include "base/datos.hpp"
#include "base/texto.hpp"
#include "lib/ajustes.hpp"
#include "lib/app.hpp"
#include "lib/argumentos.hpp"
#include "lib/bandeja_app.hpp"
#include "lib/bucle.hpp"
#include "lib/inventario.hpp"
#include "lib/migracion.hpp"
#include "lib/salida.hpp"
#include "lib/vistas.hpp"
#include "plataforma/autoinicio.hpp"
#include "plataforma/instancia.hpp"
#include "plataforma/sistema.hpp"
#include "plataforma/ventana.hpp"

namespace lumbaro {

std::string lineaArranque() {
    return "app " + std::string(config::version) + " arrancada";
}

std::expected<std::shared_ptr<App>, std::string> preparar(OpcionesArranque opciones) {
    const Banderas banderas = leerBanderas(opciones.argumentos);

    auto dirDatos = prepararDirDatos(plataforma::dirDatosUsuario());
    if (!dirDatos) return std::unexpected(dirDatos.error());
    // The data directory is what two instances must never share: it has a lock of its own,
    // which also guards a run whose per-user instance lock could not be had.
    auto candado = plataforma::tomarCandadoDatos(*dirDatos);
    std::string sinCandado;
    if (candado && *candado == plataforma::Candado::ocupado)
        sinCandado = "otra instancia ya usa la carpeta de datos " + textoRuta(*dirDatos);
    else if (!candado && !opciones.instanciaUnica)
        sinCandado = "sin candado de instancia ni de la carpeta de datos: " + candado.error();
    if (!sinCandado.empty()) {
        anotar(*dirDatos, sinCandado);
        return std::unexpected(sinCandado);
    }
    anotar(*dirDatos, lineaArranque());
    // Only now, with the folder ours alone: what an interrupted write left behind.
    borrarTemporales(*dirDatos);

    migrarBandejaVieja(*dirDatos);
    const EstadoApp estadoApp = leerEstadoApp(*dirDatos);

    auto ejecutable = plataforma::rutaEjecutable();
    if (!ejecutable) return std::unexpected(ejecutable.error());
    RutasTrabajador rutas = rutasDesdeInstalacion(ejecutable->parent_path(), *dirDatos);

    auto autoinicio = plataforma::autoinicioActivo();

    auto app = std::make_shared<App>(DatosApp{
        .dirDatos = *dirDatos,
        .rutas = std::move(rutas),
        .habilitado = estadoApp.habilitado,
        .nombre = nombreDelEquipo(),
        .placas = {},  // listed after the tray and the first view
        .primeraVez = estadoApp.primeraVez,
        .iniciarConWindows = autoinicio.value_or(false),
        .reloj = opciones.reloj,
    });

    if (auto r = crearBandeja(*app); !r) return std::unexpected(r.error());

    if (plataforma::existeVentana()) {
        plataforma::ponerIconoVentana(dibujarIcono(IconoBandeja::normal, 0));
        plataforma::alEventoVentana(
            [&a = *app](plataforma::EventoVentana e) { alEventoVentana(a, e); });
    }

    if (estadoApp.primeraVez)
        mostrarVista(*app, Vista::primera);
    else if (!banderas.oculta)
        mostrarVista(*app, Vista::ventanita);

    // The adapter list, started at the program's entry, is collected only now: the tray is up
    // by then instead of waiting for it. Nothing before reads the list or logs, and nothing
    // can run on the App before this returns (commands, second launches and the loop all
    // start after), so it is still known before anyone asks and logged in its place.
    app->placas = tomarInventario(*dirDatos);

    if (opciones.iniciarBucle)
        opciones.iniciarBucle(app);
    else
        std::thread([app] {
            correrBucle(*app, [] { std::this_thread::sleep_for(std::chrono::seconds(1)); });
        }).detach();
    return app;
}

void otraInstancia(App& app, const std::vector<std::string>& argumentos) {
    if (leerBanderas(argumentos).salir) {
        anotar(app.dirDatos, "me pidieron salir (--salir)");
        salir(app);
        return;
    }
    // Most often typed or picked from a menu with the keys; a ring on a pointer user's button
    // costs less than no ring for a keyboard user.
    mostrarVista(app, app.primeraVez.leer() ? Vista::primera : Vista::ventanita, std::nullopt,
                 Apertura::teclado);
}

}  // namespace lumbaro
