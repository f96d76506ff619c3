// The exit path when a signal from outside asks for it.
#include "lib/salida.hpp"

#include <algorithm>

#include "comun/app_prueba.hpp"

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
