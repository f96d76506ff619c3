// The exit path when a signal from outside asks for it.
#include "lib/salida.hpp"

#include <algorithm>
#include <functional>

#include "comun/app_prueba.hpp"
#include "lib/arranque.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;

namespace {

long contar(const std::vector<std::string>& lineas, std::string_view linea) {
    return std::ranges::count(lineas, std::string(linea));
}

}  // namespace

TEST(SalidaPorSenal, UnaSenalTomaLaSalidaYOtraDuranteLaSalidaNoEmpiezaOtra) {
    AppDePrueba a(kEspera, true);
    ASSERT_TRUE(a.app->trabajador.revisar());

    salirPorSenal(*a.app, "SIGTERM");
    salirPorSenal(*a.app, "SIGINT");
    EXPECT_TRUE(esperarHasta([] { return !prueba::llamadasQueEmpiezan("pedirSalida 0").empty(); }));

    auto log = lineasLog(a.datos);
    auto pedido = std::ranges::find(log, "me pidieron salir (SIGTERM)");
    ASSERT_NE(pedido, log.end());
    ASSERT_NE(pedido + 1, log.end());
    EXPECT_EQ(*(pedido + 1), "salir");
    EXPECT_EQ(contar(log, "salir"), 1);
    EXPECT_EQ(contar(log, "me pidieron salir (SIGINT)"), 0);
    // The worker was asked to stop, not killed.
    EXPECT_TRUE(
        esperarHasta([&] { return contar(lineasLog(a.datos), "el trabajador salió con 0"); }));
}

TEST(SalidaPorSenal, DuranteUnaSalidaPedidaDesdeLaBandejaNoHaceNada) {
    AppDePrueba a;
    salir(*a.app);
    salirPorSenal(*a.app, "SIGHUP");
    auto log = lineasLog(a.datos);
    EXPECT_EQ(contar(log, "salir"), 1);
    EXPECT_EQ(contar(log, "me pidieron salir (SIGHUP)"), 0);
}

// A second exit request of any kind joins the one under way: the process is asked to end only
// once the worker, which takes a moment after "parar", has finished its stop.
TEST(SalidaDoble, LaSegundaPeticionSeSumaALaSalidaEnCurso) {
    using Pedido = std::function<void(App&)>;
    const Pedido tray = [](App& app) { salir(app); };
    const Pedido senal = [](App& app) { salirPorSenal(app, "SIGTERM"); };
    const Pedido lanzamiento = [](App& app) { otraInstancia(app, {"lumbaro", "--salir"}); };
    struct Caso {
        const char* nombre;
        Pedido primero, segundo;
    };
    const Caso casos[] = {{"Salir dos veces", tray, tray},
                          {"SIGTERM y luego --salir", senal, lanzamiento},
                          {"--salir dos veces", lanzamiento, lanzamiento}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        AppDePrueba a("while read l; do [ \"$l\" = parar ] && { sleep 1; exit 0; }; done\n", true);
        ASSERT_TRUE(a.app->trabajador.revisar());
        c.primero(*a.app);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        c.segundo(*a.app);
        ASSERT_TRUE(
            esperarHasta([] { return !prueba::llamadasQueEmpiezan("pedirSalida").empty(); }));
        auto log = lineasLog(a.datos);
        EXPECT_EQ(contar(log, "el trabajador salió con 0"), 1);
        EXPECT_EQ(contar(log, "el trabajador no contestó: lo maté"), 0);
        EXPECT_EQ(contar(log, "salir"), 1);
        esperarTareas(a.app->tareas);
        EXPECT_EQ(prueba::llamadasQueEmpiezan("pedirSalida").size(), 1u);
    }
}

// The exit's own stop, called while another stop (a "Desconectar") waits for the worker, returns
// only once that worker has ended: the process is not ended under it.
TEST(SalidaDoble, ElParoDeLaSalidaEsperaAlParoEnCurso) {
    AppDePrueba a("while read l; do [ \"$l\" = parar ] && { sleep 1; exit 0; }; done\n", true);
    ASSERT_TRUE(a.app->trabajador.revisar());
    std::thread desconectar([&] { a.app->trabajador.parar_para_alta(); });
    ASSERT_TRUE(esperarHasta([&] { return a.app->trabajador.situacion().parando; }));
    a.app->trabajador.parar_para_salir();
    EXPECT_EQ(contar(lineasLog(a.datos), "el trabajador salió con 0"), 1);
    desconectar.join();
}
