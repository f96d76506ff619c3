// Building the snapshot from a whole App, with a stand-in worker process where one must run.
#include <atomic>
#include <thread>

#include "base/config.hpp"
#include "base/datos.hpp"
#include "comun/app_prueba.hpp"
#include "lib/foto.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;
using nlohmann::json;

namespace {

// Ends when told to stop (or when its input closes).
const std::string trabajadorQuieto = "while read l; do [ \"$l\" = parar ] && exit 0; done\n";

}  // namespace

TEST(FotoArmada, SinTrabajadorElEstadoEsNuloAunqueHayaArchivo) {
    AppDePrueba p("", /*habilitado=*/true, /*primeraVez=*/true);
    escribirArchivo(p.datos / "estado.json", R"({"pid": 4242, "estado": "trabajando"})");
    Foto f = construirFoto(*p.app);
    EXPECT_FALSE(f.vivo);
    EXPECT_FALSE(f.estado.hay());
    EXPECT_TRUE(f.habilitado);
    EXPECT_FALSE(f.pausado);
    EXPECT_FALSE(f.faltaAlta);
    EXPECT_TRUE(f.primeraVez);
    EXPECT_FALSE(f.iniciarConWindows);
    EXPECT_EQ(f.nombre, "PC de prueba");
    EXPECT_EQ(f.version, config::version);
    EXPECT_EQ(f.placas, p.app->placas);
    EXPECT_TRUE(f.ajustes.is_null()) << "sin config.json";
}

TEST(FotoArmada, AjustesTalComoEstanEnElArchivo) {
    AppDePrueba p;
    struct Caso {
        const char* contenido;
        json esperado;
    } casos[] = {
        {"{}", json::object()},
        {R"({"zeta": 1, "soloConCargador": true, "extra": {"b": 2.0}})",
         json::parse(R"({"extra": {"b": 2.0}, "soloConCargador": true, "zeta": 1})")},
        {"{\"a\": ", nullptr},
        {"", nullptr},
    };
    for (const auto& c : casos) {
        escribirArchivo(p.datos / "config.json", c.contenido);
        Foto f = construirFoto(*p.app);
        EXPECT_EQ(jsonCompacto(f.ajustes), jsonCompacto(c.esperado)) << c.contenido;
    }
}

// A settings file that is a link is read through it, as the worker reads it.
TEST(FotoArmada, AjustesQueSonUnEnlaceSeLeenAtraves) {
    AppDePrueba p;
    escribirArchivo(p.datos / "lumbaro.json", R"({"soloConCargador": false})");
    fs::create_symlink("lumbaro.json", p.datos / "config.json");
    EXPECT_EQ(jsonCompacto(construirFoto(*p.app).ajustes), R"({"soloConCargador":false})");
}

// Which records count is the status reader's table (estado_test.cpp); here, that the snapshot
// asks it with the running worker's pid and passes the record on unchanged.
TEST(FotoArmada, ElEstadoCuentaSoloConElPidDelTrabajador) {
    AppDePrueba p(trabajadorQuieto, /*habilitado=*/true);
    auto pid = p.app->trabajador.revisar();
    ASSERT_TRUE(pid);
    const std::string propio = R"({"pid": )" + std::to_string(*pid) +
                               R"(, "estado": "listo", "desconocido": {"x": [1, 2.5]}})";
    escribirArchivo(p.datos / "estado.json", propio);
    Foto f = construirFoto(*p.app);
    EXPECT_TRUE(f.vivo);
    EXPECT_EQ(jsonCompacto(f.estado.crudo), jsonCompacto(json::parse(propio)));

    escribirArchivo(p.datos / "estado.json", R"({"pid": )" + std::to_string(*pid + 1) + "}");
    EXPECT_FALSE(construirFoto(*p.app).estado.hay());
}

TEST(FotoArmada, UnEstadoOAjustesAnidadosSinFinSonNulosYLaFotoSeArma) {
    AppDePrueba p(trabajadorQuieto, /*habilitado=*/true);
    auto pid = p.app->trabajador.revisar();
    ASSERT_TRUE(pid);
    const std::string hondo = std::string(100'000, '[') + std::string(100'000, ']');
    escribirArchivo(p.datos / "estado.json",
                    R"({"pid": )" + std::to_string(*pid) + R"(, "x": )" + hondo + "}");
    escribirArchivo(p.datos / "config.json", R"({"calidad": )" + hondo + "}");
    Foto f = construirFoto(*p.app);
    EXPECT_FALSE(f.estado.hay());
    EXPECT_TRUE(f.ajustes.is_null());
    const auto texto = json::parse(serializarFoto(f));
    EXPECT_TRUE(texto["estado"].is_null());
    EXPECT_TRUE(texto["ajustes"].is_null());
    EXPECT_EQ(texto["vivo"], true);
}

TEST(FotoArmada, DosFotosDeLasMismasFuentesSonIgualesYUnCambioHondoSeVe) {
    AppDePrueba p(trabajadorQuieto, /*habilitado=*/true);
    p.lanzarConEstado(json::parse(R"({"trabajo": {"clip": 1, "fases": [{"ms": 10}]}})"));
    escribirArchivo(p.datos / "config.json", "{}");
    Foto a = construirFoto(*p.app);
    Foto b = construirFoto(*p.app);
    ASSERT_TRUE(a.estado.crudo.is_object());
    EXPECT_EQ(serializarFoto(a), serializarFoto(b));

    json cambiado = a.estado.crudo;
    cambiado["trabajo"]["fases"][0]["ms"] = 11;
    escribirArchivo(p.datos / "estado.json", cambiado.dump());
    EXPECT_NE(serializarFoto(a), serializarFoto(construirFoto(*p.app)));

    p.app->iniciarConWindows.poner(true);
    Foto c = construirFoto(*p.app);
    EXPECT_TRUE(c.iniciarConWindows);
    EXPECT_NE(serializarFoto(b), serializarFoto(c));
}

TEST(FotoArmada, SinPlacasLaListaEsVacia) {
    Sandbox s;
    DatosApp datos;
    datos.dirDatos = s.dir;
    datos.rutas.dirDatos = s.dir;
    App sinPlacas(std::move(datos));
    std::string t = serializarFoto(construirFoto(sinPlacas));
    EXPECT_TRUE(t.ends_with(",\"placas\":[]}")) << t;
}

// primeraVez is held while iniciarConWindows is taken: the only nesting, always in this order.
TEST(FotoArmada, TomaPrimeraVezAntesQueIniciarConWindows) {
    AppDePrueba p;
    App& app = *p.app;
    std::atomic<bool> retenido = false, soltar = false, terminada = false;
    std::thread reten([&] {
        app.iniciarConWindows.con([&](bool&) {
            retenido = true;
            esperarHasta([&] { return soltar.load(); });
        });
    });
    ASSERT_TRUE(esperarHasta([&] { return retenido.load(); }));
    std::thread armado([&] {
        construirFoto(app);
        terminada = true;
    });
    EXPECT_TRUE(esperarHasta([&] { return app.primeraVez.ocupado(); }));
    EXPECT_FALSE(terminada);
    soltar = true;
    reten.join();
    armado.join();
    EXPECT_TRUE(terminada);
    EXPECT_FALSE(app.primeraVez.ocupado());
}
