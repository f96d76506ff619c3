// The sleep request against a stand-in login manager on a private bus.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>

#include "ayudantes/maquina/login_falso.hpp"
#include "ayudantes/maquina/portal_falso.hpp"
#include "comun/sandbox.hpp"
#include "plataforma/energia.hpp"
#include "plataforma/proceso.hpp"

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
        const auto inicio = std::chrono::steady_clock::now();
        EXPECT_FALSE(plataforma::pedirNoDormir(true));
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(15));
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

namespace {
std::set<int> descriptoresAbiertos() {
    std::set<int> r;
    for (const auto& e : fs::directory_iterator("/proc/self/fd"))
        r.insert(std::stoi(e.path().filename()));
    return r;
}
}  // namespace

// The worker starts with its standard input, output and errors and nothing else: not the sleep
// request's descriptor (which would keep the request alive after the program let it go) and not
// a descriptor opened elsewhere without close-on-exec.
TEST_F(PedidoNoDormir, ElTrabajadorNoHeredaDescriptores) {
    LoginFalso login(LoginFalso::Modo::acepta);
    ASSERT_TRUE(login.sirve());
    Sandbox s;
    const auto antes = descriptoresAbiertos();
    ASSERT_TRUE(plataforma::pedirNoDormir(true));
    ASSERT_TRUE(login.abierto(0));
    std::set<int> nuevos;
    for (int fd : descriptoresAbiertos())
        if (!antes.contains(fd)) nuevos.insert(fd);
    ASSERT_FALSE(nuevos.empty());
    for (int fd : nuevos) EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd;

    const int suelto = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC, as a library might
    ASSERT_GE(suelto, 0);
    auto lanzado = plataforma::lanzar(
        {.programa = std::string(LUMBARO_DIR_BUILD) + "/ayudantes/ayudante_descriptores",
         .argumentos = {(s / "fds").string()},
         .directorio = s.dir});
    ::close(suelto);
    ASSERT_TRUE(lanzado) << lanzado.error();
    EXPECT_TRUE(esperarHasta([&] { return !leerArchivo(s / "fds").empty(); }));
    EXPECT_EQ(leerArchivo(s / "fds"), "0\n1\n2\n");
    plataforma::cerrar(lanzado->entrada);
    plataforma::esperar(lanzado->proceso);
    plataforma::liberar(lanzado->proceso);
}
