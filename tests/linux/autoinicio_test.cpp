// The login entry: written with the program's path quoted, read back, switched off by
// Hidden=true, removed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "comun/sandbox.hpp"
#include "plataforma/autoinicio.hpp"
#include "plataforma/linux/entrada_escritorio.hpp"
#include "plataforma/sistema.hpp"

namespace lumbaro::pruebas {
namespace {

using namespace lumbaro::plataforma;

TEST(EntradaEscritorio, LasComillasDeExecSiguenLasReglasDeLaEntrada) {
    struct Caso {
        std::string ruta, exec;
    } casos[] = {
        {"/opt/lumbaro/lumbaro", "/opt/lumbaro/lumbaro"},
        {"/home/ana/mis programas/lumbaro", R"("/home/ana/mis programas/lumbaro")"},
        // Inside quotes " ` $ \ get a backslash; then every backslash is doubled.
        {R"(/a"b/l)", R"("/a\\"b/l")"},
        {"/a$b/l", R"("/a\\$b/l")"},
        {R"(/a\b/l)", R"("/a\\\\b/l")"},
        {"/a`b/l", R"("/a\\`b/l")"},
        {"/a'b/l", R"("/a'b/l")"},
        {"/a(b)/l", R"("/a(b)/l")"},
        {"/a%b/l", "/a%%b/l"},
        {"/ñandú/lumbaro", "/ñandú/lumbaro"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.ruta);
        auto r = citarParaExec(c.ruta);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, c.exec);
    }
    EXPECT_FALSE(citarParaExec("/a\nb"));
}

struct Autoinicio : ::testing::Test {
    Sandbox caja;
    fs::path entrada;
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", (caja.dir / "config").c_str(), 1);
        entrada = caja.dir / "config" / "autostart" / "Lumbaro.desktop";
    }
};

TEST_F(Autoinicio, SeEscribeSeReleeYSeBorra) {
    EXPECT_EQ(autoinicioActivo(), false);
    ASSERT_TRUE(ponerAutoinicio(true));
    EXPECT_EQ(autoinicioActivo(), true);

    std::string texto = leerArchivo(entrada);
    auto exe = rutaEjecutable();
    ASSERT_TRUE(exe);
    EXPECT_NE(texto.find("\nName=Lumbaro\n"), std::string::npos) << texto;
    EXPECT_NE(texto.find("\nExec=" + *citarParaExec(exe->string()) + " --oculta\n"),
              std::string::npos)
        << texto;
    EXPECT_TRUE(texto.starts_with("[Desktop Entry]\n"));

    // Enabling twice leaves one entry; a desktop's Hidden=true counts as off.
    ASSERT_TRUE(ponerAutoinicio(true));
    EXPECT_EQ(std::distance(fs::directory_iterator(entrada.parent_path()), {}), 1);
    escribirArchivo(entrada, texto + "Hidden=true\n");
    EXPECT_EQ(autoinicioActivo(), false);

    ASSERT_TRUE(ponerAutoinicio(false));
    EXPECT_FALSE(fs::exists(entrada));
    EXPECT_EQ(autoinicioActivo(), false);
    EXPECT_TRUE(ponerAutoinicio(false)) << "removing a missing entry is not a failure";
}

TEST_F(Autoinicio, UnConfigHomeRelativoVuelveAHome) {
    ::setenv("XDG_CONFIG_HOME", "relativa", 1);
    ::setenv("HOME", caja.dir.c_str(), 1);
    ASSERT_TRUE(ponerAutoinicio(true));
    EXPECT_TRUE(fs::exists(caja.dir / ".config" / "autostart" / "Lumbaro.desktop"));
}

TEST_F(Autoinicio, UnaCarpetaSinPermisoSeInforma) {
    fs::create_directories(caja.dir / "config");
    escribirArchivo(caja.dir / "config" / "autostart", "un archivo, no una carpeta");
    EXPECT_FALSE(ponerAutoinicio(true));
}

}  // namespace
}  // namespace lumbaro::pruebas
