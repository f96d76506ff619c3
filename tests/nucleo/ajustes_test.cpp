#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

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
    JsonLeido ultimo;
    EXPECT_EQ(leerJsonEnlazado(s / "datos" / "config.json", ultimo)["x"], 1);

    ASSERT_TRUE(guardarAjuste(s / "datos", "calidad", "media"));
    EXPECT_TRUE(fs::is_symlink(s / "datos" / "config.json"));
    const json esperado =
        json::parse(R"({"calidad":"media","calidadElegida":true,"soloConCargador":false,"x":1})");
    EXPECT_EQ(leerJson(s / "dotfiles" / "lumbaro.json"), esperado);
    EXPECT_EQ(leerJsonEnlazado(s / "datos" / "config.json", ultimo), esperado);
    for (const auto& dir : {s / "datos", s / "dotfiles"})
        for (auto& e : fs::directory_iterator(dir))
            EXPECT_FALSE(e.path().string().ends_with(".tmp-app")) << e.path();
}

namespace {

// The files below `dir` with their kind and content, to see that nothing was touched.
std::map<std::string, std::string> fotoDe(const fs::path& dir) {
    std::map<std::string, std::string> r;
    for (auto& e : fs::recursive_directory_iterator(dir)) {
        auto clave = fs::relative(e.path(), dir).string();
        if (e.is_symlink())
            r[clave] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            r[clave] = leerArchivo(e.path());
        else
            r[clave] = "carpeta";
    }
    return r;
}

}  // namespace

// The layouts a dotfiles manager makes: the name the program uses runs through links, relative
// ones among them, whose ".." counts from the folder each link really is in. The settings are
// read and written in the one real file; links stay links; a folder that only looks like the
// target when the path is taken as text is left alone.
TEST(Ajustes, LosEnlacesLlevanAlArchivoReal) {
    struct Caso {
        const char* nombre;
        std::function<void(const fs::path&)> armar;  // makes <raiz>/datos and the links
        const char* real;                            // the real file, under <raiz>
    } casos[] = {
        {"enlace relativo con ..",
         [](const fs::path& r) {
             fs::create_directories(r / "datos");
             fs::create_symlink("../dotfiles/lumbaro.json", r / "datos" / "config.json");
         },
         "dotfiles/lumbaro.json"},
        {"la carpeta de datos tras un enlace",
         [](const fs::path& r) {
             fs::create_directories(r / "stow" / "Lumbaro");
             fs::create_symlink(r / "stow" / "Lumbaro", r / "datos");
             fs::create_symlink("../dotfiles/lumbaro.json", r / "stow" / "Lumbaro" / "config.json");
         },
         "stow/dotfiles/lumbaro.json"},
        {"y una carpeta hermana que parece el destino",
         [](const fs::path& r) {
             fs::create_directories(r / "stow" / "Lumbaro");
             fs::create_directories(r / "dotfiles");
             fs::create_symlink(r / "stow" / "Lumbaro", r / "datos");
             fs::create_symlink("../dotfiles/lumbaro.json", r / "stow" / "Lumbaro" / "config.json");
         },
         "stow/dotfiles/lumbaro.json"},
        {"dos enlaces relativos en carpetas distintas",
         [](const fs::path& r) {
             fs::create_directories(r / "datos");
             fs::create_directories(r / "a" / "b");
             fs::create_directories(r / "c");
             fs::create_symlink("../a/b/uno.json", r / "datos" / "config.json");
             fs::create_symlink("../../c/dos.json", r / "a" / "b" / "uno.json");
         },
         "c/dos.json"},
        {"enlace absoluto",
         [](const fs::path& r) {
             fs::create_directories(r / "datos");
             fs::create_symlink(r / "dotfiles" / "lumbaro.json", r / "datos" / "config.json");
         },
         "dotfiles/lumbaro.json"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        Sandbox s;
        fs::create_directories((s / c.real).parent_path());
        escribirArchivo(s / c.real, "{\"soloConCargador\": false, \"x\": 1}");
        c.armar(s.dir);
        const fs::path config = s / "datos" / "config.json";
        JsonLeido ultimo;  // kept between the reads, as the snapshot keeps it
        EXPECT_EQ(leerJsonEnlazado(config, ultimo)["x"], 1);
        auto antes = fotoDe(s.dir);

        ASSERT_TRUE(guardarAjuste(s / "datos", "calidad", "media"));
        const json esperado = json::parse(
            R"({"calidad":"media","calidadElegida":true,"soloConCargador":false,"x":1})");
        EXPECT_EQ(leerJson(s / c.real), esperado);
        EXPECT_EQ(leerJsonEnlazado(config, ultimo), esperado);
        // Only the real file changed; the log is new.
        auto despues = fotoDe(s.dir);
        antes.erase(c.real);
        despues.erase(c.real);
        for (auto it = despues.begin(); it != despues.end();)
            it = it->first.ends_with("app.txt") ? despues.erase(it) : std::next(it);
        EXPECT_EQ(despues, antes);
    }
}

// A dangling link leads to the file it would name: the first save creates it there.
TEST(Ajustes, UnEnlaceColganteCreaSuDestino) {
    Sandbox s;
    fs::create_directories(s / "stow" / "Lumbaro");
    fs::create_directories(s / "stow" / "dotfiles");
    fs::create_symlink(s / "stow" / "Lumbaro", s / "datos");
    fs::create_symlink("../dotfiles/nuevo.json", s / "stow" / "Lumbaro" / "config.json");
    ASSERT_TRUE(guardarAjuste(s / "datos", "soloConCargador", true));
    EXPECT_EQ(leerJson(s / "stow" / "dotfiles" / "nuevo.json"),
              json::parse(R"({"soloConCargador":true})"));
    EXPECT_TRUE(fs::is_symlink(s / "stow" / "Lumbaro" / "config.json"));
}

// 16 links in a row are followed; past that the save is refused with the system's word for it
// and nothing is touched: no file moved aside, no link replaced.
TEST(Ajustes, MasDe16EnlacesSeguidosNoTocanNada) {
    for (int enlaces : {16, 17}) {
        SCOPED_TRACE(enlaces);
        Sandbox s;
        escribirArchivo(s / "real.json", "{\"x\": 1}");
        fs::path anterior = "real.json";
        for (int i = enlaces; i >= 1; --i) {
            fs::path nombre = i == 1 ? "config.json" : "e" + std::to_string(i) + ".json";
            fs::create_symlink(anterior, s / nombre);
            anterior = nombre;
        }
        auto antes = fotoDe(s.dir);
        auto r = guardarAjuste(s.dir, "calidad", "alta");
        if (enlaces == 16) {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(leerJson(s / "real.json")["calidad"], "alta");
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(),
                  (s / "config.json").string() + ": " +
                      std::make_error_code(std::errc::too_many_symbolic_link_levels).message());
        EXPECT_EQ(fotoDe(s.dir), antes);
        JsonLeido ultimo;
        EXPECT_TRUE(leerJsonEnlazado(s / "config.json", ultimo).is_null());
    }
}

// Before a rewrite, a read that failed is told apart: missing (written anew), content that is no
// object or too large (kept aside, as above), and a failure that may pass, which fails the
// command with the error and touches nothing. The failures are injected into the read.
TEST(Ajustes, UnaLecturaQueFallaNoReescribeNada) {
    const std::string valido = "{\"calidad\": \"media\", \"soloConCargador\": false}";
    struct Caso {
        const char* nombre;
        std::error_code error;
    } casos[] = {
        {"error de E/S", std::make_error_code(std::errc::io_error)},
        {"demasiados archivos abiertos",
         std::make_error_code(std::errc::too_many_files_open_in_system)},
        {"sin permiso", std::make_error_code(std::errc::permission_denied)},
        {"no es un archivo común", std::make_error_code(std::errc::invalid_argument)},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        Sandbox s;
        escribirArchivo(s / "config.json", valido);
        auto antes = fotoDe(s.dir);
        auto falla = [&](const fs::path&) -> std::expected<std::string, std::error_code> {
            return std::unexpected(c.error);
        };
        auto r = guardarAjuste(s.dir, "pararConPantallaCompleta", true, falla);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "no pude leer " + (fs::canonical(s.dir) / "config.json").string() +
                                 ": " + c.error.message());
        EXPECT_EQ(fotoDe(s.dir), antes) << "nothing moved aside, rewritten or logged";
        // The same save once the read works again keeps every setting.
        ASSERT_TRUE(guardarAjuste(s.dir, "pararConPantallaCompleta", true));
        EXPECT_EQ(leerJson(s / "config.json"),
                  json::parse(R"({"calidad":"media","pararConPantallaCompleta":true,
                                  "soloConCargador":false})"));
    }

    // A FIFO where the file should be, read for real: not a file, so nothing is touched.
    Sandbox s;
    ASSERT_EQ(::mkfifo((s / "config.json").c_str(), 0600), 0);
    auto r = guardarAjuste(s.dir, "calidad", "alta");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("no pude leer ")) << r.error();
    EXPECT_EQ(fs::status(s / "config.json").type(), fs::file_type::fifo);

    // Missing: written anew; too large: kept aside.
    Sandbox t;
    auto falta = [](const fs::path&) -> std::expected<std::string, std::error_code> {
        return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    };
    ASSERT_TRUE(guardarAjuste(t.dir, "calidad", "alta", falta));
    EXPECT_EQ(leerJson(t / "config.json")["calidad"], "alta");
    auto grande = [](const fs::path&) -> std::expected<std::string, std::error_code> {
        return std::unexpected(std::make_error_code(std::errc::file_too_large));
    };
    ASSERT_TRUE(guardarAjuste(t.dir, "soloConCargador", true, grande));
    EXPECT_EQ(leerJson(t / "config.json"), json::parse(R"({"soloConCargador":true})"));
    int apartes = 0;
    for (auto& e : fs::directory_iterator(t.dir))
        apartes += e.path().filename().string().starts_with("config.ilegible-");
    EXPECT_EQ(apartes, 1);
}

// "app.json" behind a link is read as it is written: through the link.
TEST(Ajustes, AppJsonTrasUnEnlaceSeLeeComoSeEscribe) {
    Sandbox s;
    fs::create_directories(s / "datos");
    fs::create_directories(s / "dotfiles");
    escribirArchivo(s / "dotfiles" / "app.json",
                    R"({"empezado": "2026-01-01T00:00:00Z", "listo": "2026-01-01T00:00:00Z"})");
    fs::create_symlink("../dotfiles/app.json", s / "datos" / "app.json");
    auto e = leerEstadoApp(s / "datos");
    EXPECT_FALSE(e.primeraVez);
    EXPECT_TRUE(e.habilitado);
    ASSERT_TRUE(actualizarJson(s / "datos" / "app.json", {{"listo", nullptr}}));
    EXPECT_TRUE(fs::is_symlink(s / "datos" / "app.json"));
    EXPECT_TRUE(leerEstadoApp(s / "datos").primeraVez);
}

// Read as the snapshot reads it, keeping the last reading: every change reaches it, through a
// link too, and it is the same value leerJsonEnlazado gives. The links are changed every way a
// shortcut that stopped at the first link, or at a file's size and time, would miss.
TEST(Ajustes, LaLecturaGuardadaSigueCadaCambioTambienPorUnEnlace) {
    Sandbox s;
    const fs::path config = s / "config.json";
    auto enlazar = [](const fs::path& destino, const fs::path& nombre) {
        fs::remove(nombre);
        fs::create_symlink(destino, nombre);
    };
    struct Caso {
        const char* nombre;
        std::function<void()> cambiar;
    } casos[] = {
        {"el archivo reescrito", [&] { escribirArchivo(config, R"({"calidad":"media"})"); }},
        {"cambiado por un enlace",
         [&] {
             escribirArchivo(s / "punto" / "config.json", R"({"calidad":"alta"})");
             enlazar(s / "punto" / "config.json", config);
         }},
        {"el destino del enlace reescrito",
         [&] { escribirArchivo(s / "punto" / "config.json", R"({"soloConCargador":true})"); }},
        {"el destino reemplazado por otro archivo",
         [&] {
             ASSERT_TRUE(escribirAtomico(s / "punto" / "config.json", R"({"soloConCargador":1})"));
         }},
        {"el enlace llevado a otro archivo",
         [&] {
             escribirArchivo(s / "otro.json", R"({"pararConPantallaCompleta":false})");
             enlazar(s / "otro.json", config);
         }},
        {"llevado a uno del mismo tamaño y la misma hora",
         [&] {
             escribirArchivo(s / "gemelo.json", R"({"pararConPantallaCompleta":true })");
             ASSERT_EQ(fs::file_size(s / "gemelo.json"), fs::file_size(s / "otro.json"));
             fs::last_write_time(s / "gemelo.json", fs::last_write_time(s / "otro.json"));
             enlazar("gemelo.json", config);
         }},
        {"por dos enlaces seguidos",
         [&] {
             escribirArchivo(s / "punto" / "a.json", R"({"calidad":"a"})");
             escribirArchivo(s / "punto" / "b.json", R"({"calidad":"b"})");
             enlazar("punto/a.json", s / "medio.json");
             enlazar("medio.json", config);
         }},
        {"el enlace del medio llevado a otro archivo",
         [&] { enlazar("punto/b.json", s / "medio.json"); }},
        {"por la carpeta enlazada de un enlace relativo",
         [&] {
             for (const char* c : {"uno", "dos"})
                 escribirArchivo(s / c / "config.json", "{\"carpeta\":\"" + std::string(c) + "\"}");
             enlazar(s / "uno", s / "carpeta");
             enlazar("carpeta/config.json", config);
         }},
        {"la carpeta enlazada llevada a otra", [&] { enlazar(s / "dos", s / "carpeta"); }},
        {"el enlace borrado", [&] { fs::remove(config); }},
        {"de vuelta como archivo", [&] { escribirArchivo(config, R"({"calidad":"alta"})"); }},
    };
    for (const char* c : {"punto", "uno", "dos"}) fs::create_directories(s / c);
    escribirArchivo(config, R"({"calidad":"alta","calidadElegida":true})");
    JsonLeido ultimo;
    ASSERT_EQ(leerJsonEnlazado(config, ultimo), leerJsonEnlazado(config));
    json anterior = ultimo.valor;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        c.cambiar();
        const json leido = leerJsonEnlazado(config);
        EXPECT_NE(leido, anterior) << "each case changes what the name leads to";
        EXPECT_EQ(leerJsonEnlazado(config, ultimo), leido);
        EXPECT_EQ(leerJsonEnlazado(config, ultimo), leido);  // kept
        anterior = leido;
    }
}
