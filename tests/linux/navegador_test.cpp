// The opener against a recording handler installed in a private XDG_DATA_HOME.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "comun/sandbox.hpp"
#include "plataforma/linux/entorno.hpp"
#include "plataforma/navegador.hpp"

namespace lumbaro::pruebas {
namespace {

struct Navegador : ::testing::Test {
    Sandbox caja;
    void SetUp() override {
        fs::create_directories(caja / "datos" / "applications");
        fs::create_directories(caja / "config");
        // Stays empty and replaces the system-wide search folders, so a browser installed on the
        // machine cannot take the address.
        fs::create_directories(caja / "vacia");
        ::setenv("XDG_DATA_HOME", (caja / "datos").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (caja / "config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (caja / "vacia").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (caja / "vacia").c_str(), 1);
    }

    // GLib reads the XDG folders once per process and keeps them: the test runs again in a new
    // process of this program, whose GIO reads this test's folders. True in the process that ran
    // it there (the body is done), false in the new process.
    bool enProcesoNuevo() {
        static constexpr const char* marca = "LUMBARO_PRUEBA_PROCESO_NUEVO";
        if (::getenv(marca)) return false;
        const auto* prueba = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string programa = "/proc/self/exe";
        std::string filtro =
            std::string("--gtest_filter=") + prueba->test_suite_name() + "." + prueba->name();
        const fs::path salida = caja / "salida.txt";
        posix_spawn_file_actions_t acciones;
        ::posix_spawn_file_actions_init(&acciones);
        ::posix_spawn_file_actions_addopen(&acciones, 1, salida.c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::posix_spawn_file_actions_adddup2(&acciones, 1, 2);
        char* argumentos[] = {programa.data(), filtro.data(), nullptr};
        ::setenv(marca, "1", 1);
        pid_t hijo = -1;
        const int e =
            ::posix_spawn(&hijo, programa.c_str(), &acciones, nullptr, argumentos, environ);
        ::unsetenv(marca);
        ::posix_spawn_file_actions_destroy(&acciones);
        if (e != 0) {
            ADD_FAILURE() << "posix_spawn: " << e;
            return true;
        }
        int estado = 0;
        auto terminado = [&] {
            const pid_t r = ::waitpid(hijo, &estado, WNOHANG);
            return r == hijo || (r < 0 && errno != EINTR);
        };
        if (!esperarHasta(terminado, std::chrono::seconds(60))) {
            ::kill(hijo, SIGKILL);
            ::waitpid(hijo, &estado, 0);
            ADD_FAILURE() << "la prueba en el proceso nuevo no terminó";
        }
        const std::string texto = leerArchivo(salida);
        // A filter that matched nothing would end well too: the test must say that it ran.
        EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0 &&
                    texto.find("[  PASSED  ] 1 test.") != std::string::npos)
            << texto;
        return true;
    }

    // registrar.sh, already written in the box, becomes the default handler of https.
    void instalarRegistrador() {
        fs::permissions(caja / "registrar.sh", fs::perms::owner_all);
        escribirArchivo(caja / "datos" / "applications" / "registrar.desktop",
                        "[Desktop Entry]\nType=Application\nName=Registrar\nExec=" +
                            (caja / "registrar.sh").string() +
                            " %u\nMimeType=x-scheme-handler/https;\n");
        escribirArchivo(caja / "config" / "mimeapps.list",
                        "[Default Applications]\nx-scheme-handler/https=registrar.desktop\n");
    }
};

TEST_F(Navegador, ElProgramaPredeterminadoRecibeLaDireccion) {
    if (enProcesoNuevo()) return;
    escribirArchivo(caja / "registrar.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" +
                                               (caja / "abiertas.txt").string() + "'\n");
    instalarRegistrador();

    auto r = plataforma::abrirDireccion("https://lumbaro.app/panel?x=1&y=2");
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(esperarHasta([&] { return fs::exists(caja / "abiertas.txt"); }));
    EXPECT_TRUE(esperarHasta([&] {
        return leerArchivo(caja / "abiertas.txt") == "https://lumbaro.app/panel?x=1&y=2\n";
    })) << leerArchivo(caja / "abiertas.txt");
}

// The browser gets the environment as the program found it: not what it set for itself.
TEST_F(Navegador, LoPropioDelProgramaNoLlegaAlNavegador) {
    if (enProcesoNuevo()) return;
    ::setenv("LUMBARO_PRUEBA_USUARIO", "suyo", 1);
    plataforma::interno::ponerVariablePropia("LUMBARO_PRUEBA_PROPIA", "1");
    ASSERT_STREQ(::getenv("LUMBARO_PRUEBA_PROPIA"), "1");
    escribirArchivo(caja / "registrar.sh",
                    "#!/bin/sh\nprintf '%s|%s\\n' \"${LUMBARO_PRUEBA_PROPIA-ninguna}\" "
                    "\"$LUMBARO_PRUEBA_USUARIO\" >> '" +
                        (caja / "entorno.txt").string() + "'\n");
    instalarRegistrador();

    auto r = plataforma::abrirDireccion("https://lumbaro.app/");
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(esperarHasta([&] { return leerArchivo(caja / "entorno.txt") == "ninguna|suyo\n"; }))
        << leerArchivo(caja / "entorno.txt");
}

TEST_F(Navegador, SinProgramaEsUnErrorConElTextoDelSistema) {
    if (enProcesoNuevo()) return;
    auto r = plataforma::abrirDireccion("https://lumbaro.app/");
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
}

}  // namespace
}  // namespace lumbaro::pruebas
