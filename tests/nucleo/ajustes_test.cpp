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
        auto m = enMontajePropio(
            s.dir, [&] { return montarSoloLectura(s.dir); }, guardar);
        if (!m.negado.empty()) GTEST_SKIP() << m.negado;
        ASSERT_TRUE(m.resultado) << m.resultado.error();
        respuesta = *m.resultado;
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

// A settings file that cannot be read as an object is the user's all the same: it is kept aside
// under a name that says so, and the new file holds the new members.
TEST(Ajustes, UnArchivoIlegibleQuedaAparteAntesDeEscribir) {
    for (const char* contenido :
         {"{\"calidad\": \"media\", \"soloConCargador\": false,}", "[1, 2]"}) {
        SCOPED_TRACE(contenido);
        Sandbox s;
        escribirArchivo(s / "config.json", contenido);
        ASSERT_TRUE(guardarAjuste(s.dir, "pararConPantallaCompleta", false));
        EXPECT_EQ(leerArchivo(s / "config.json"), "{\n  \"pararConPantallaCompleta\": false\n}");
        std::vector<fs::path> aparte;
        for (auto& e : fs::directory_iterator(s.dir)) {
            auto nombre = e.path().filename().string();
            if (nombre.starts_with("config.ilegible-") && nombre.ends_with(".json"))
                aparte.push_back(e.path());
        }
        ASSERT_EQ(aparte.size(), 1u);
        EXPECT_EQ(leerArchivo(aparte[0]), contenido);
        EXPECT_EQ(lineasLog(s.dir).front(),
                  "config.json no se podía leer: quedó como " + aparte[0].string());
    }
}

// A settings file that is a link (a dotfiles setup) is read and written through to its target,
// beside the target; the link stays a link and every other setting survives.
TEST(Ajustes, UnEnlaceSeEscribeEnSuDestino) {
    Sandbox s;
    fs::create_directories(s / "datos");
    fs::create_directories(s / "dotfiles");
    escribirArchivo(s / "dotfiles" / "lumbaro.json", "{\"soloConCargador\": false, \"x\": 1}");
    fs::create_symlink("../dotfiles/lumbaro.json", s / "datos" / "config.json");
    EXPECT_EQ(leerJsonEnlazado(s / "datos" / "config.json")["x"], 1);

    ASSERT_TRUE(guardarAjuste(s / "datos", "calidad", "media"));
    EXPECT_TRUE(fs::is_symlink(s / "datos" / "config.json"));
    EXPECT_EQ(
        leerJson(s / "dotfiles" / "lumbaro.json"),
        json::parse(R"({"calidad":"media","calidadElegida":true,"soloConCargador":false,"x":1})"));
    for (const auto& dir : {s / "datos", s / "dotfiles"})
        for (auto& e : fs::directory_iterator(dir))
            EXPECT_FALSE(e.path().string().ends_with(".tmp-app")) << e.path();
}
