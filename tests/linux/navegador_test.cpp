// The opener against a recording handler installed in a private XDG_DATA_HOME.
#include <gtest/gtest.h>
#include <stdlib.h>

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
        fs::create_directories(caja / "vacia");
        ::setenv("XDG_DATA_HOME", (caja / "datos").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (caja / "config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (caja / "vacia").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (caja / "vacia").c_str(), 1);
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
    auto r = plataforma::abrirDireccion("https://lumbaro.app/");
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
}

}  // namespace
}  // namespace lumbaro::pruebas
