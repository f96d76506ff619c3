// The sleep request against a stand-in login manager on a private bus.
#include <cstdlib>

#include "ayudantes/maquina/login_falso.hpp"
#include "ayudantes/maquina/portal_falso.hpp"
#include "comun/sandbox.hpp"
#include "plataforma/energia.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;

class PedidoNoDormir : public ::testing::Test {
  protected:
    void TearDown() override { plataforma::pedirNoDormir(false); }
};

TEST_F(PedidoNoDormir, SostieneElDescriptorMientrasTrabajaYLoCierraAlPermitirDormir) {
    LoginFalso login(LoginFalso::Modo::acepta);
    ASSERT_TRUE(login.sirve());

    EXPECT_TRUE(plataforma::pedirNoDormir(true));
    ASSERT_EQ(login.pedidos().size(), 1u);
    EXPECT_EQ(login.pedidos()[0],
              (LoginFalso::Pedido{"idle", "Lumbaro", "trabajando con la GPU", "block"}));
    EXPECT_TRUE(login.abierto(0));

    // Already held: no second request, the same descriptor stays open.
    EXPECT_TRUE(plataforma::pedirNoDormir(true));
    EXPECT_EQ(login.pedidos().size(), 1u);
    EXPECT_TRUE(login.abierto(0));

    EXPECT_TRUE(plataforma::pedirNoDormir(false));
    EXPECT_TRUE(esperarHasta([&] { return !login.abierto(0); }));

    // Awake again: a new request with a new descriptor.
    EXPECT_TRUE(plataforma::pedirNoDormir(true));
    ASSERT_EQ(login.pedidos().size(), 2u);
    EXPECT_TRUE(login.abierto(1));
    EXPECT_TRUE(plataforma::pedirNoDormir(false));
    EXPECT_TRUE(esperarHasta([&] { return !login.abierto(1); }));
}

TEST_F(PedidoNoDormir, RechazadoOSinRespuestaEsUnFallo) {
    {
        LoginFalso login(LoginFalso::Modo::rechaza);
        ASSERT_TRUE(login.sirve());
        EXPECT_FALSE(plataforma::pedirNoDormir(true));
        EXPECT_EQ(login.pedidos().size(), 1u);
    }
    {
        // Answered by the call's own time-out, not by the bus's default of 25 s.
        LoginFalso login(LoginFalso::Modo::calla);
        ASSERT_TRUE(login.sirve());
        EXPECT_FALSE(plataforma::pedirNoDormir(true));
        EXPECT_EQ(login.pedidos().size(), 1u);
    }
}

TEST_F(PedidoNoDormir, SinBusDelSistemaEsUnFallo) {
    Sandbox s;
    // A session bus with no portal on it either.
    PortalFalso sinPortal(PortalFalso::Modo::ausente);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (s / "no-hay-bus").string()).c_str(), 1);
    EXPECT_FALSE(plataforma::pedirNoDormir(true));
    // Allowing sleep needs no bus.
    EXPECT_TRUE(plataforma::pedirNoDormir(false));
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}
