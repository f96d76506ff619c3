// The program entry: one instance per user, the shell, the set-up step, the event loop.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "actualizacion/actualizacion.hpp"
#include "base/datos.hpp"
#include "lib/app.hpp"
#include "lib/argumentos.hpp"
#include "lib/arranque.hpp"
#include "lib/comandos_registro.hpp"
#include "lib/salida.hpp"
#include "plataforma/aplicacion.hpp"
#include "plataforma/error_fatal.hpp"
#include "plataforma/instancia.hpp"
#include "plataforma/placas.hpp"
#include "plataforma/senales.hpp"
#include "plataforma/sistema.hpp"

namespace {

// A start-up that cannot go on: said in the log, where the data directory can be had, and to
// the user.
int fallar(const std::string& texto) {
    using namespace lumbaro;
    if (auto dir = prepararDirDatos(plataforma::dirDatosUsuario())) anotar(*dir, texto);
    // The message may stay up for long while this process still holds the instance: a launch
    // meanwhile is told to wait for it to be gone, instead of being taken in and lost.
    plataforma::anunciarSalida();
    plataforma::mostrarErrorFatal(texto);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace lumbaro;
    std::vector<std::string> argumentos(argv, argv + argc);
    // Started by itself only to list the adapters: it does that and nothing else.
    if (auto estado = plataforma::listarPlacasSiSeLoPide(argumentos)) return *estado;
    // Before anything else: an exit signal from here on waits for the ordered exit.
    plataforma::retenerPedidosDeSalida();

    // A later launch hands its arguments to the running instance and ends at once, as does
    // "--salir" with no instance to ask.
    auto instancia = plataforma::tomarInstancia(argumentos);
    if (instancia && *instancia != plataforma::Instancia::primera) return 0;
    if (!instancia) {
        // Not heard by the running instance, or unable to hear later launches: never a silent
        // success, never a second instance nobody can reach.
        if (!instancia.error().puedeSeguir) return fallar(instancia.error().texto);
        std::fprintf(stderr, "lumbaro: sin instancia única: %s\n", instancia.error().texto.c_str());
    }

    // "--salir" with no instance running: nothing to do, and nothing may be written.
    if (leerBanderas(argumentos).salir) return 0;

    // From here on SIGTERM, SIGINT and SIGHUP wait for the exit path below.
    plataforma::alPedidoDeSalida(nullptr);

    // The adapter list takes a while; it runs beside the toolkit's start-up and is collected
    // where start-up lists the adapters.
    plataforma::adelantarPlacas();

    // The update facility is configured and kept, as the shell's other facilities are; nothing
    // in this version ever starts a check.
    static const auto configActualizacion = actualizacion::configuracionPorDefecto();
    (void)configActualizacion;

    if (auto r = plataforma::iniciarShell(); !r)
        return fallar("no se pudo armar la app: " + r.error());

    OpcionesArranque opciones;
    opciones.argumentos = argumentos;
    opciones.instanciaUnica = instancia.has_value();
    auto app = preparar(std::move(opciones));
    if (!app) return fallar("no se pudo armar la app: " + app.error());

    plataforma::alAvisoShell([dir = (*app)->dirDatos](std::string linea) { anotar(dir, linea); });
    plataforma::ponerManejadorComandos(manejadorComandos(*app));
    plataforma::alPedidoDeSalida([app = *app](std::string senal) { salirPorSenal(*app, senal); });
    plataforma::alPerderLaPantalla([app = *app] { salirSinPantalla(*app); });
    plataforma::alOtraInstancia(
        [app = *app](std::vector<std::string> args, std::string) { otraInstancia(*app, args); });

    int estado = plataforma::ejecutarShell();
    // Normally the exit path has already stopped it; this finds nothing left to stop then.
    (*app)->trabajador.parar_para_salir();
    // The supervision loop and any short-lived thread still run: returning would destroy the
    // static objects they use (the tray pictures, the tray's lock) under them. The worker is
    // stopped and every file is written whole, so the process ends here without destructors.
    std::fflush(nullptr);
    std::_Exit(estado);
}
