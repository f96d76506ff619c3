#include <gtest/gtest.h>
#include <windows.h>

#include <optional>

#include "plataforma/energia.hpp"
#include "plataforma/windows/energia_windows.hpp"

namespace lumbaro::plataforma {
namespace {

struct CasoEnergia {
    std::optional<EstadoEnergia> estado;
    std::optional<bool> cargador;
    bool bateria;
};

TEST(EnergiaWindows, LosValoresDeGetSystemPowerStatus) {
    const CasoEnergia casos[] = {
        {EstadoEnergia{1, 1}, true, true},            // laptop on mains, battery high
        {EstadoEnergia{0, 8}, false, true},           // unplugged, charging flag ignored
        {EstadoEnergia{1, 128}, true, false},         // desktop: no system battery
        {EstadoEnergia{255, 2}, std::nullopt, true},  // mains status not reported
        {EstadoEnergia{1, 255}, true, false},         // battery status unknown
        {EstadoEnergia{7, 0}, std::nullopt, true},    // a value Windows never documents
        {std::nullopt, std::nullopt, false},          // the call failed
    };
    for (const auto& c : casos) {
        Energia e = energiaDesdeEstado(c.estado);
        EXPECT_EQ(e.cargador, c.cargador);
        EXPECT_EQ(e.bateria, c.bateria);
    }
}

TEST(EnergiaWindows, PantallaCompletaSoloConLosTresEstadosOcupados) {
    for (int estado = 0; estado <= 7; ++estado)
        EXPECT_EQ(pantallaCompletaDesde(S_OK, estado), estado >= 2 && estado <= 4) << estado;
    EXPECT_FALSE(pantallaCompletaDesde(E_FAIL, 3));
    EXPECT_FALSE(pantallaCompletaDesde(E_NOTIMPL, 4));
}

TEST(EnergiaWindows, ElSistemaContestaYElPedidoSeAceptaYSeRetira) {
    // Wine answers with its host's view: the reading must be the system's two fields, read by
    // the rule the table above pins.
    Condiciones c = leerCondiciones();
    SYSTEM_POWER_STATUS s{};
    ASSERT_TRUE(GetSystemPowerStatus(&s));
    Energia e = energiaDesdeEstado(EstadoEnergia{s.ACLineStatus, s.BatteryFlag});
    EXPECT_EQ(c.bateria, e.bateria);
    EXPECT_EQ(c.cargador, e.cargador);
    // Each call answers with the state in force before it: what our request left behind.
    EXPECT_TRUE(pedirNoDormir(false));
    EXPECT_TRUE(pedirNoDormir(true));
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    EXPECT_TRUE(pedirNoDormir(true));
    EXPECT_TRUE(pedirNoDormir(false));
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS);
}

}  // namespace
}  // namespace lumbaro::plataforma
