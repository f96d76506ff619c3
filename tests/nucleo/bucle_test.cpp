#include "lib/bucle.hpp"
#include "comun/app_prueba.hpp"
#include "lib/acciones.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;
using prueba::falso;
using prueba::llamadasQueEmpiezan;

namespace {
std::size_t contarLog(const fs::path& dir, std::string_view prefijo) {
    std::size_t n = 0;
    for (auto& l : lineasLog(dir)) n += l.starts_with(prefijo);
    return n;
}
}  // namespace

TEST(Bucle, SoloEmiteLaFotoCuandoCambia) {
    AppDePrueba p;
    EstadoBucle e;
    tick(*p.app, e);
    ++e.tick;
    tick(*p.app, e);
    EXPECT_EQ(llamadasQueEmpiezan("emitir foto").size(), 1u);
    ASSERT_TRUE(p.app->ultimaFoto.leer());

    // A command publishes through the same path: the loop does not push the same text again.
    pausar(*p.app, true);
    EXPECT_EQ(llamadasQueEmpiezan("emitir foto").size(), 2u);
    EXPECT_TRUE(p.app->ultimaFoto.leer()->pausado);
    ++e.tick;
    tick(*p.app, e);
    EXPECT_EQ(llamadasQueEmpiezan("emitir foto").size(), 2u);
    EXPECT_TRUE(p.app->ultimaFoto.leer()->pausado);
}

TEST(Bucle, AbreElEnlaceDelAltaUnaVezPorDireccion) {
    AppDePrueba p(kEspera, true);
    EstadoBucle e;
    tick(*p.app, e);  // launches the stand-in worker
    auto pid = p.app->trabajador.pid();
    ASSERT_TRUE(pid);
    auto escribirEstado = [&](const char* estado, const char* url) {
        escribirArchivo(p.datos / "estado.json",
                        nlohmann::json{{"pid", *pid}, {"estado", estado}, {"url", url}}.dump());
    };
    escribirEstado("esperando_alta", "http://127.0.0.1:9/a");
    for (int i = 0; i < 4; ++i, ++e.tick) tick(*p.app, e);
    // Away and back with the same address: still not reopened.
    escribirEstado("midiendo", "http://127.0.0.1:9/a");
    tick(*p.app, e);
    escribirEstado("esperando_alta", "http://127.0.0.1:9/a");
    tick(*p.app, e);
    EXPECT_EQ(llamadasQueEmpiezan("abrirDireccion"),
              std::vector<std::string>{"abrirDireccion http://127.0.0.1:9/a"});
    EXPECT_EQ(llamadasQueEmpiezan("emitir vista"),
              std::vector<std::string>{"emitir vista \"primera\""});
    EXPECT_EQ(contarLog(p.datos, "abro el link del alta"), 1u);

    conectar(*p.app);
    tick(*p.app, e);
    tick(*p.app, e);
    EXPECT_EQ(llamadasQueEmpiezan("abrirDireccion").size(), 2u);

    escribirEstado("esperando_alta", "http://127.0.0.1:9/b");
    tick(*p.app, e);
    EXPECT_EQ(llamadasQueEmpiezan("abrirDireccion").back(), "abrirDireccion http://127.0.0.1:9/b");
}

TEST(Bucle, LeeLasCondicionesCadaCincoTicks) {
    AppDePrueba p;
    EstadoBucle e;
    falso().condiciones = {.cargador = true, .bateria = true, .pantallaCompleta = false};
    for (int i = 0; i < 11; ++i, ++e.tick) {
        if (i == 1) falso().condiciones.cargador = false;         // seen on tick 5, not before
        if (i == 6) falso().condiciones.pantallaCompleta = true;  // seen on tick 10
        tick(*p.app, e);
        if (i == 4) {
            EXPECT_EQ(contarLog(p.datos, "sistema: "), 1u);
        }
    }
    EXPECT_EQ(contarLog(p.datos, "sistema: "), 3u);
    EXPECT_EQ(lineasLog(p.datos).back(),
              "sistema: {\"cargador\":false,\"bateria\":true,\"pantallaCompleta\":true}");
    // No worker runs, so the decision allows sleep from the start and never changes.
    EXPECT_EQ(llamadasQueEmpiezan("pedirNoDormir"),
              std::vector<std::string>{"pedirNoDormir false"});
}
