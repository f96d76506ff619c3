#include <unistd.h>

#include "base/datos.hpp"
#include "comun/montaje.hpp"
#include "comun/sandbox.hpp"
#include "lib/ajustes.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;

TEST(Ajustes, SecuenciaDeEscriturasByteAByte) {
    Sandbox s;
    ASSERT_TRUE(guardarAjuste(s.dir, "soloConCargador", false));
    EXPECT_EQ(leerArchivo(s / "config.json"), "{\n  \"soloConCargador\": false\n}");

    ASSERT_TRUE(guardarAjuste(s.dir, "calidad", "media"));
    EXPECT_EQ(leerArchivo(s / "config.json"),
              "{\n  \"calidad\": \"media\",\n  \"calidadElegida\": true,\n  \"soloConCargador\": "
              "false\n}");

    ASSERT_TRUE(guardarAjuste(s.dir, "pararConPantallaCompleta", true));
    EXPECT_EQ(leerArchivo(s / "config.json"),
              "{\n  \"calidad\": \"media\",\n  \"calidadElegida\": true,\n"
              "  \"pararConPantallaCompleta\": true,\n  \"soloConCargador\": false\n}");

    EXPECT_EQ(lineasLog(s.dir), (std::vector<std::string>{
                                    "ajuste soloConCargador = false", "ajuste calidad = \"media\"",
                                    "ajuste pararConPantallaCompleta = true"}));
    for (auto& e : fs::directory_iterator(s.dir))
        EXPECT_FALSE(e.path().string().ends_with(".tmp-app")) << e.path();
}

TEST(Ajustes, ConservaMiembrosAjenosYReemplazaLoQueNoEsObjeto) {
    Sandbox s;
    escribirArchivo(s / "config.json",
                    "{\"zeta\": [1, {\"b\": 2, \"a\": 1}], \"calidad\": \"alta\"}");
    ASSERT_TRUE(guardarAjuste(s.dir, "calidad", "alta"));
    EXPECT_EQ(leerArchivo(s / "config.json"),
              "{\n  \"calidad\": \"alta\",\n  \"calidadElegida\": true,\n  \"zeta\": [\n    1,\n"
              "    {\n      \"a\": 1,\n      \"b\": 2\n    }\n  ]\n}");

    escribirArchivo(s / "config.json", "[1, 2]");
    ASSERT_TRUE(guardarAjuste(s.dir, "soloConCargador", true));
    EXPECT_EQ(leerArchivo(s / "config.json"), "{\n  \"soloConCargador\": true\n}");
}

TEST(Ajustes, RechazaClavesYValoresDesconocidos) {
    Sandbox s;
    struct Caso {
        const char* clave;
        json valor;
    } casos[] = {
        {"Calidad", "alta"},    {"inicio", true},          {"calidad", "baja"},
        {"calidad", true},      {"soloConCargador", "si"}, {"pararConPantallaCompleta", nullptr},
        {"soloConCargador", 1},
    };
    for (auto& c : casos) {
        auto r = guardarAjuste(s.dir, c.clave, c.valor);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), std::string("ajuste desconocido: ") + c.clave);
    }
    EXPECT_FALSE(fs::exists(s / "config.json"));
    EXPECT_FALSE(fs::exists(s / "app.txt"));
}

// A write that fails, for root too: as root the folder is mounted read-only (in a namespace of
// the test's own), otherwise its permissions refuse it. The command answers the system's message
// and the file keeps its content.
TEST(Ajustes, EscrituraFallidaDevuelveElMensajeYNoTocaElArchivo) {
    Sandbox s;
    const std::string antes = "{\"calidad\": \"alta\"}";
    escribirArchivo(s / "config.json", antes);
    auto guardar = [&] {
        auto r = guardarAjuste(s.dir, "calidad", "media");
        return r ? std::string("guardado") : r.error();
    };
    std::string respuesta;
    int esperado = EACCES;
    if (::geteuid() == 0) {
        auto r = enMontajePropio([&] { return montarSoloLectura(s.dir); }, guardar);
        ASSERT_TRUE(r) << r.error();
        respuesta = *r;
        esperado = EROFS;
    } else {
        fs::permissions(s.dir, fs::perms::owner_read | fs::perms::owner_exec,
                        fs::perm_options::replace);
        respuesta = guardar();
        fs::permissions(s.dir, fs::perms::owner_all, fs::perm_options::replace);
    }
    EXPECT_EQ(respuesta, std::error_code(esperado, std::system_category()).message());
    EXPECT_EQ(leerArchivo(s / "config.json"), antes);
}
