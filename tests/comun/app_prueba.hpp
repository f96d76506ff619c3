#pragma once
// An App over the recording fake, in a sandbox, with an optional stand-in worker: /bin/sh
// running a script of the test's choosing.
#include <memory>

#include "comun/sandbox.hpp"
#include "lib/app.hpp"
#include "plataforma/prueba/falso.hpp"

namespace lumbaro::pruebas {

// A stand-in worker that reads its input until "parar" or its end.
inline constexpr const char* kEspera = "while read l; do [ \"$l\" = parar ] && exit 0; done\n";

struct AppDePrueba {
    Sandbox s;
    fs::path datos = s / "datos";
    std::shared_ptr<App> app;

    // `script` is the stand-in worker's shell text; empty: no worker can be launched.
    explicit AppDePrueba(std::string script = "", bool habilitado = false,
                         bool primeraVez = false) {
        prueba::reiniciarFalso();
        fs::create_directories(datos / "trabajo");
        RutasTrabajador rutas{.rutaNode = s / "falta-node",
                              .rutaScript = s / "falta.ts",
                              .dirBin = s / "bin",
                              .dirDatos = datos};
        if (!script.empty()) {
            escribirArchivo(s / "trabajador.sh", script);
            rutas.rutaNode = "/bin/sh";
            rutas.rutaScript = s / "trabajador.sh";
        }
        app = std::make_shared<App>(DatosApp{.dirDatos = datos,
                                             .rutas = rutas,
                                             .habilitado = habilitado,
                                             .nombre = "PC de prueba",
                                             .placas = {{0, "Placa de prueba", 2048, false}},
                                             .primeraVez = primeraVez,
                                             .iniciarConWindows = false});
    }
    ~AppDePrueba() {
        // The threads of `salir` and `volver_a_medir` use the App and the fake: let them end.
        esperarTareas(app->tareas);
        app->trabajador.parar_para_salir();
    }

    // Launches the stand-in worker and writes a status file carrying its pid.
    std::uint32_t lanzarConEstado(nlohmann::json estado) {
        auto pid = app->trabajador.revisar();
        if (!pid) throw std::runtime_error("el trabajador de prueba no arrancó");
        estado["pid"] = *pid;
        escribirArchivo(datos / "estado.json", estado.dump());
        return *pid;
    }
};

}  // namespace lumbaro::pruebas
