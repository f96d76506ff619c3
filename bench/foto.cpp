// One tick's snapshot work (build, compare with the last one published) and the loop's whole
// tick, against a floor that only reads and parses the same two files, and against one that
// only looks at their identity, which is all the tick does with them while neither changes. The
// goal: the tick costs at most twice the reading floor, with the settings file a plain file or a
// link into a dotfiles folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "base/datos.hpp"
#include "lib/app.hpp"
#include "lib/bucle.hpp"
#include "lib/foto.hpp"

using namespace lumbaro;

namespace {

// A status file of about 4 KB as the worker writes it while cutting a clip.
std::string estadoDe4Kb(std::uint32_t pid) {
    json e;
    e["pid"] = pid;
    e["estado"] = "trabajando";
    e["avance"] = 0.5;
    e["url"] = nullptr;
    e["tip"] = json::array({"Lumbaro: trabajando", "Clip 3 de 6", "Quedan 12 s"});
    e["trabajo"] = {{"clip", 3},
                    {"clips", 6},
                    {"titulo", "Entrevista en la plaza, segunda toma"},
                    {"fase", "recorte"},
                    {"msPorCuadro", 41.7},
                    {"restanteMs", 12000}};
    e["mediciones"] = json::array();
    // Measurements until the written file reaches about 4 KB.
    for (int i = 0; jsonLegible(e).size() < 4096; ++i)
        e["mediciones"].push_back({{"deviceId", i % 2},
                                   {"modelo", "modelo-" + std::to_string(i % 5)},
                                   {"calidad", i % 3 == 0 ? "alta" : "media"},
                                   {"msPorCuadro", 30.25 + i},
                                   {"memoriaMb", 1024 + 16 * i},
                                   {"fecha", "2026-12-15T08:00:00Z"}});
    return jsonLegible(e);
}

struct Escenario {
    fs::path dir;
    std::unique_ptr<App> app;

    explicit Escenario(bool enlazado = false) {
        char plantilla[] = "/tmp/lumbaro-bench-XXXXXX";
        dir = ::mkdtemp(plantilla);
        std::ofstream(dir / "trabajador.sh")
            << "while read l; do [ \"$l\" = parar ] && exit 0; done\n";
        DatosApp d;
        d.dirDatos = dir;
        d.rutas = {.rutaNode = "/bin/sh",
                   .rutaScript = dir / "trabajador.sh",
                   .dirBin = dir,
                   .dirDatos = dir};
        d.habilitado = true;
        d.nombre = "PC de prueba";
        d.placas = {{0, "llvmpipe (LLVM 15.0.6, 256 bits)", 2048, true}};
        app = std::make_unique<App>(std::move(d));
        auto pid = app->trabajador.revisar();
        if (!pid) std::abort();
        std::string estado = estadoDe4Kb(*pid);
        std::ofstream(dir / "estado.json") << estado;
        const fs::path config = enlazado ? dir / "dotfiles" / "lumbaro.json" : dir / "config.json";
        fs::create_directories(config.parent_path());
        std::ofstream(config)
            << R"({"soloConCargador": true, "pararConPantallaCompleta": false, "calidad": "media"})";
        if (enlazado) fs::create_symlink("dotfiles/lumbaro.json", dir / "config.json");
    }
    ~Escenario() {
        app->trabajador.parar_para_salir();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void TickDeFoto(benchmark::State& state, bool enlazado) {
    Escenario e(enlazado);
    Foto primera = publicarFoto(*e.app);
    if (!primera.estado.hay()) state.SkipWithError("el estado no cuenta");
    for (auto _ : state) {
        // The loop's path: build, then publish only a change (none here).
        Foto f = publicarFoto(*e.app, construirFoto(*e.app), Envio::siCambia);
        benchmark::DoNotOptimize(f);
    }
    state.counters["bytesEstado"] = static_cast<double>(fs::file_size(e.dir / "estado.json"));
}

// The comparison the tick makes with the last snapshot, two equal snapshots built apart.
void CompararFotos(benchmark::State& state) {
    Escenario e;
    const Foto a = construirFoto(*e.app), b = construirFoto(*e.app);
    if (!mismaFoto(a, b)) state.SkipWithError("las dos fotos difieren");
    for (auto _ : state) benchmark::DoNotOptimize(mismaFoto(a, b));
}

// The loop's whole tick with nothing changing: the supervisor's look, the snapshot, the tray.
void TickDelBucle(benchmark::State& state, bool enlazado) {
    Escenario e(enlazado);
    EstadoBucle bucle;
    for (auto _ : state) {
        tick(*e.app, bucle);
        ++bucle.tick;
    }
}

void PisoLeerYParsear(benchmark::State& state) {
    Escenario e;
    for (auto _ : state) {
        json estado = leerJson(e.dir / "estado.json");
        json ajustes = leerJson(e.dir / "config.json");
        benchmark::DoNotOptimize(estado);
        benchmark::DoNotOptimize(ajustes);
    }
}

void PisoMirarIdentidad(benchmark::State& state) {
    Escenario e;
    for (auto _ : state) {
        auto estado = plataforma::identidadArchivo(e.dir / "estado.json");
        auto ajustes = plataforma::identidadArchivo(e.dir / "config.json");
        benchmark::DoNotOptimize(estado);
        benchmark::DoNotOptimize(ajustes);
    }
}

}  // namespace

BENCHMARK(PisoMirarIdentidad)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(CompararFotos)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(TickDeFoto, archivo, false)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(TickDeFoto, enlace, true)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(TickDelBucle, archivo, false)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(TickDelBucle, enlace, true)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(PisoLeerYParsear)->Repetitions(15)->ReportAggregatesOnly(true);
