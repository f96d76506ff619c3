// The page's command surface: a command name on the first line, its arguments as JSON text
// after it, dispatched on an App over the recording fake platform. Every input ends in a result
// or a message, never in a crash or an escaped exception.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/comun.hpp"
#include "lib/app.hpp"
#include "lib/comandos_registro.hpp"
#include "lib/tareas.hpp"
#include "plataforma/prueba/falso.hpp"

using namespace lumbaro;

namespace {

struct Entorno {
    std::shared_ptr<App> app;
    TablaComandos tabla;

    Entorno() {
        const auto& dir = fuzz::carpeta();
        std::filesystem::create_directories(dir / "trabajo");
        // No worker can start: the commands that stop or restart it find nothing to wait for.
        RutasTrabajador rutas{.rutaNode = dir / "falta-node",
                              .rutaScript = dir / "falta.ts",
                              .dirBin = dir / "bin",
                              .dirDatos = dir};
        app = std::make_shared<App>(DatosApp{.dirDatos = dir,
                                             .rutas = rutas,
                                             .habilitado = false,
                                             .nombre = "PC",
                                             .placas = {{0, "Placa", 2048, false}},
                                             .primeraVez = true,
                                             .iniciarConWindows = false});
        tabla = tablaComandos(app);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    static Entorno entorno;
    {
        // The record only grows; keep it small between inputs.
        std::lock_guard bloqueo(prueba::falso().mutex);
        prueba::falso().llamadas.clear();
    }
    const std::string_view bytes(reinterpret_cast<const char*>(datos), tamano);
    auto [nombre, argumentos] = fuzz::partir(bytes);
    auto r = despachar(entorno.tabla, nombre, argumentos);
    // `salir` and `volver_a_medir` hand their work to a thread: let it end before the next input
    // (and before the process's exit destroys the App under it).
    esperarTareas(entorno.app->tareas);
    if (r && nlohmann::json::parse(*r, nullptr, false).is_discarded())
        fuzz::romper("un comando devolvió algo que no es JSON");
    return 0;
}
