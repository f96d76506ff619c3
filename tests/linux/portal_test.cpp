// The sleep request where desktops listen: the desktop portal on the session bus, next to
// logind's lock on the system bus, each played by a stand-in on a private bus.
#include <gio/gio.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ayudantes/maquina/login_falso.hpp"
#include "ayudantes/maquina/portal_falso.hpp"
#include "comun/sandbox.hpp"
#include "plataforma/aplicacion.hpp"
#include "plataforma/energia.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;

namespace {

std::string nombrePropio() {
    GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!c) return {};
    std::string n = g_dbus_connection_get_unique_name(c);
    g_object_unref(c);
    return n;
}

}  // namespace

class NoDormirEnElEscritorio : public ::testing::Test {
  protected:
    // Released before the stand-ins go, the portal's bus before the login manager's.
    void TearDown() override {
        plataforma::pedirNoDormir(false);
        portal.reset();
        login.reset();
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    std::optional<LoginFalso> login;
    std::optional<PortalFalso> portal;
};

TEST_F(NoDormirEnElEscritorio, PideAlPortalSoloLaSuspensionDesdeSuConexionYCierraAlPausar) {
    login.emplace(LoginFalso::Modo::acepta);
    portal.emplace(PortalFalso::Modo::acepta);
    ASSERT_TRUE(login->sirve());
    ASSERT_TRUE(portal->sirve());

    EXPECT_TRUE(plataforma::pedirNoDormir(true));
    auto pedidos = portal->pedidos();
    ASSERT_EQ(pedidos.size(), 1u);
    const std::string propio = nombrePropio();
    EXPECT_EQ(pedidos[0].remitente, propio);
    EXPECT_EQ(pedidos[0].ventana, "");
    EXPECT_EQ(pedidos[0].banderas, 4u);
    EXPECT_EQ(pedidos[0].razon, "trabajando con la GPU");
    // Still in force once the call is over: the connection it came from lives on.
    EXPECT_TRUE(portal->vigente(0));
    // logind's lock as well.
    ASSERT_EQ(login->pedidos().size(), 1u);
    EXPECT_TRUE(login->abierto(0));

    // Paused: the request object is closed, by the same connection, and logind's lock dropped.
    EXPECT_TRUE(plataforma::pedirNoDormir(false));
    pedidos = portal->pedidos();
    EXPECT_TRUE(pedidos[0].cerrado);
    EXPECT_EQ(pedidos[0].cerradoPor, propio);
    EXPECT_FALSE(portal->vigente(0));
    EXPECT_TRUE(esperarHasta([&] { return !login->abierto(0); }));

    // Resumed: asked again, with a request object of its own.
    EXPECT_TRUE(plataforma::pedirNoDormir(true));
    pedidos = portal->pedidos();
    ASSERT_EQ(pedidos.size(), 2u);
    EXPECT_EQ(pedidos[1].banderas, 4u);
    EXPECT_NE(pedidos[1].manejo, pedidos[0].manejo);
    EXPECT_TRUE(portal->vigente(1));
    EXPECT_EQ(login->pedidos().size(), 2u);
}

TEST_F(NoDormirEnElEscritorio, AceptadoCuandoAlgunMecanismoAcepta) {
    enum class Login { acepta, rechaza, sinBus };
    struct Caso {
        const char* nombre;
        PortalFalso::Modo portal;
        Login login;
        bool aceptado;
    } casos[] = {
        {"sólo el portal", PortalFalso::Modo::acepta, Login::sinBus, true},
        {"el portal, logind rechaza", PortalFalso::Modo::acepta, Login::rechaza, true},
        {"sólo logind", PortalFalso::Modo::ausente, Login::acepta, true},
        {"el portal rechaza, logind acepta", PortalFalso::Modo::rechaza, Login::acepta, true},
        {"ambos rechazan", PortalFalso::Modo::rechaza, Login::rechaza, false},
        {"ninguno está", PortalFalso::Modo::ausente, Login::sinBus, false},
    };
    for (const auto& c : casos) {
        Sandbox s;
        if (c.login == Login::sinBus) {
            setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (s / "no-hay-bus").string()).c_str(),
                   1);
        } else {
            login.emplace(c.login == Login::acepta ? LoginFalso::Modo::acepta
                                                   : LoginFalso::Modo::rechaza);
        }
        portal.emplace(c.portal);
        ASSERT_TRUE(portal->sirve()) << c.nombre;
        EXPECT_EQ(plataforma::pedirNoDormir(true), c.aceptado) << c.nombre;
        if (c.portal != PortalFalso::Modo::ausente) {
            EXPECT_EQ(portal->pedidos().size(), 1u) << c.nombre;
        }
        TearDown();
    }
}

// The portal may answer with a request object and refuse through its Response afterwards: the
// refusal is noticed and logged, and the request is not kept as if it held.
TEST_F(NoDormirEnElEscritorio, UnaNegativaDelPortalPorSuRespuestaSeAnota) {
    Sandbox s;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (s / "no-hay-bus").string()).c_str(), 1);
    portal.emplace(PortalFalso::Modo::niega);
    ASSERT_TRUE(portal->sirve());
    std::mutex mutex;
    std::vector<std::string> avisos;
    plataforma::alAvisoShell([&](std::string linea) {
        std::lock_guard b(mutex);
        avisos.push_back(std::move(linea));
    });
    EXPECT_TRUE(plataforma::pedirNoDormir(true));
    bool anotado = esperarHasta([&] {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::lock_guard b(mutex);
        return !avisos.empty();
    });
    plataforma::alAvisoShell(nullptr);
    ASSERT_TRUE(anotado);
    EXPECT_EQ(avisos.front(), "el portal no aceptó el pedido de no entrar en espera (respuesta 2)");
    // Dropped, so it is asked again, on its own request object.
    EXPECT_TRUE(plataforma::pedirNoDormir(true));
    EXPECT_EQ(portal->pedidos().size(), 2u);
}
