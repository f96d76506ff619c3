#include "lib/comandos.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <future>

#include "base/config.hpp"
#include "base/datos.hpp"
#include "comun/app_prueba.hpp"
#include "lib/acciones.hpp"
#include "lib/bandeja_app.hpp"
#include "lib/comandos_registro.hpp"
#include "plataforma/autoinicio.hpp"
#include "plataforma/bandeja_vieja.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;
using prueba::falso;
using prueba::llamadasQueEmpiezan;

namespace {
long cuantas(const std::vector<std::string>& lineas, std::string_view linea) {
    return std::ranges::count(lineas, std::string(linea));
}
}  // namespace

TEST(Comandos, PausarDosVecesAnotaYEmiteCadaVez) {
    AppDePrueba p;
    p.app->estadoBandeja.poner(EstadoBandeja{});
    pausar(*p.app, true);
    pausar(*p.app, true);
    EXPECT_EQ(lineasLog(p.datos), (std::vector<std::string>{"pausar", "pausar"}));
    EXPECT_TRUE(p.app->trabajador.pausado());
    EXPECT_FALSE(p.app->estadoBandeja.leer());
    auto fotos = llamadasQueEmpiezan("emitir foto ");
    ASSERT_EQ(fotos.size(), 2u) << "each command answers the page, even with the same snapshot";
    EXPECT_NE(fotos[0].find("\"pausado\":true"), std::string::npos);
    EXPECT_EQ(fotos[1], fotos[0]);
    pausar(*p.app, false);
    EXPECT_EQ(lineasLog(p.datos).back(), "reanudar");
    fotos = llamadasQueEmpiezan("emitir foto ");
    ASSERT_EQ(fotos.size(), 3u);
    EXPECT_NE(fotos[2].find("\"pausado\":false"), std::string::npos);
}

TEST(Comandos, AbrirPanelSoloConRutasPropias) {
    struct Caso {
        nlohmann::json ruta;
        const char* esperado;
    } casos[] = {
        {"/cuenta/clips", "/cuenta/clips"},
        {"/", "/"},
        {"//otro.example/x", "/"},
        {"cuenta", "/"},
        {"", "/"},
        {nullptr, "/"},
        {42, "/"},
    };
    for (auto& c : casos) {
        AppDePrueba p;
        comandoAbrirPanel(*p.app, c.ruta);
        EXPECT_EQ(
            llamadasQueEmpiezan("abrirDireccion"),
            std::vector<std::string>{"abrirDireccion " + std::string(config::origen) + c.esperado})
            << c.ruta.dump();
    }
}

TEST(Comandos, AbrirAltaSinEnlaceHabilitaAlTrabajador) {
    AppDePrueba p;
    comandoAbrirAlta(*p.app);
    EXPECT_TRUE(p.app->trabajador.habilitado());
    EXPECT_TRUE(llamadasQueEmpiezan("abrirDireccion").empty());
}

TEST(Comandos, AbrirAltaAbreElEnlaceDelTrabajadorTalCual) {
    AppDePrueba p(kEspera, true);
    p.lanzarConEstado({{"estado", "esperando_alta"}, {"url", "http://127.0.0.1:9/alta?x=1&y=2"}});
    comandoAbrirAlta(*p.app);
    EXPECT_EQ(llamadasQueEmpiezan("abrirDireccion"),
              std::vector<std::string>{"abrirDireccion http://127.0.0.1:9/alta?x=1&y=2"});
    EXPECT_TRUE(p.app->linksAlta.leer().empty());
}

TEST(Comandos, AbrirAltaNoAbreUnEnlaceQueNoEsWeb) {
    AppDePrueba p(kEspera, true);
    p.lanzarConEstado({{"estado", "esperando_alta"}, {"url", "file:///etc/passwd"}});
    comandoAbrirAlta(*p.app);
    EXPECT_TRUE(llamadasQueEmpiezan("abrirDireccion").empty());
    EXPECT_EQ(lineasLog(p.datos).back(), "no abro el link del alta: \"file:///etc/passwd\"");
}

TEST(Comandos, EmpezarYListo) {
    AppDePrueba p("", false, true);
    EXPECT_TRUE(comandoEmpezar(*p.app, true));
    EXPECT_TRUE(p.app->trabajador.habilitado());
    EXPECT_TRUE(p.app->iniciarConWindows.leer());
    EXPECT_EQ(llamadasQueEmpiezan("ponerAutoinicio"),
              std::vector<std::string>{"ponerAutoinicio true"});
    EXPECT_TRUE(leerJson(p.datos / "app.json")["empezado"].is_string());

    // The platform's answer (the fake's here, the system's under Wine), taken before the
    // commands so that the record below holds only what they did.
    const std::string promovido = plataforma::promoverIcono();
    EXPECT_TRUE(comandoListo(*p.app));
    EXPECT_TRUE(comandoListo(*p.app));
    EXPECT_FALSE(p.app->primeraVez.leer());
    EXPECT_TRUE(leerJson(p.datos / "app.json")["listo"].is_string());
    EXPECT_TRUE(leerJson(p.datos / "app.json")["empezado"].is_string());
    EXPECT_EQ(llamadasQueEmpiezan("esconderVentana").size(), 2u);
    // The promotion runs once, at the end of the first run, and logs what the platform said.
    EXPECT_EQ(lineasLog(p.datos), (std::vector<std::string>{"empezar", promovido}));
}

TEST(Comandos, IniciarConWindowsSigueLaRespuestaDelSistema) {
    AppDePrueba p;
    falso().resultadoPonerAutoinicio = std::unexpected("sin permiso");
    falso().autoinicio = std::unexpected("no se sabe");
    comandoIniciarConWindows(*p.app, true);
    EXPECT_TRUE(p.app->iniciarConWindows.leer());  // the question failed: the requested value
#ifdef _WIN32
    EXPECT_EQ(lineasLog(p.datos), std::vector<std::string>{"iniciar con Windows: sin permiso"});
#else
    EXPECT_EQ(lineasLog(p.datos), std::vector<std::string>{"iniciar con la sesión: sin permiso"});
#endif
    EXPECT_EQ(llamadasQueEmpiezan("emitir foto").size(), 1u);

    falso().resultadoPonerAutoinicio = {};
    falso().autoinicio = false;
    comandoIniciarConWindows(*p.app, true);
    EXPECT_TRUE(p.app->iniciarConWindows.leer());
    falso().resultadoPonerAutoinicio = std::unexpected("x");
    falso().autoinicio = false;
    comandoIniciarConWindows(*p.app, true);
    EXPECT_FALSE(p.app->iniciarConWindows.leer());  // the answer wins over the request
}

TEST(Comandos, GuardarAjusteEmiteSoloSiSeGuardo) {
    AppDePrueba p;
    EXPECT_FALSE(comandoGuardarAjuste(*p.app, "inicio", true));
    EXPECT_TRUE(llamadasQueEmpiezan("emitir").empty());
    ASSERT_TRUE(comandoGuardarAjuste(*p.app, "calidad", "media"));
    auto fotos = llamadasQueEmpiezan("emitir foto ");
    ASSERT_EQ(fotos.size(), 1u);
    EXPECT_NE(fotos[0].find("\"ajustes\":{\"calidad\":\"media\",\"calidadElegida\":true}"),
              std::string::npos);
}

TEST(Comandos, DesconectarSinTrabajadorNiArchivos) {
    AppDePrueba p;
    desconectar(*p.app);
    esperarTareas(p.app->tareas);
    EXPECT_EQ(lineasLog(p.datos), std::vector<std::string>{"desconectar esta PC"});
    auto fotos = llamadasQueEmpiezan("emitir foto ");
    ASSERT_EQ(fotos.size(), 1u);
    EXPECT_NE(fotos[0].find("\"faltaAlta\":true"), std::string::npos);
}

TEST(Comandos, DesconectarParaAlTrabajadorYBorraSusCredenciales) {
    AppDePrueba p(kEspera, true);
    p.lanzarConEstado({{"estado", "listo"}});
    escribirArchivo(p.datos / "token.dat", "secreto");
    escribirArchivo(p.datos / "dispositivo.json", "{}");
    desconectar(*p.app);
    esperarTareas(p.app->tareas);
    EXPECT_FALSE(p.app->trabajador.pid());
    EXPECT_FALSE(fs::exists(p.datos / "token.dat"));
    EXPECT_FALSE(fs::exists(p.datos / "dispositivo.json"));
    EXPECT_TRUE(p.app->trabajador.esperando_alta());
}

TEST(Comandos, VolverAMedirBorraLaMedicionYReinicia) {
    AppDePrueba p;
    escribirArchivo(p.datos / "adaptador.json", "{}");
    volverAMedir(*p.app);
    EXPECT_FALSE(fs::exists(p.datos / "adaptador.json"));
    EXPECT_EQ(lineasLog(p.datos), std::vector<std::string>{"volver a medir"});
}

TEST(Comandos, ConectarOlvidaElUltimoEnlace) {
    AppDePrueba p;
    p.app->linksAlta.poner({"http://x"});
    conectar(*p.app);
    EXPECT_TRUE(p.app->linksAlta.leer().empty());
    EXPECT_TRUE(p.app->trabajador.habilitado());
    EXPECT_FALSE(p.app->trabajador.esperando_alta());
}

TEST(Comandos, MiniaturaSoloDentroDeTrabajo) {
    AppDePrueba p(kEspera, true);
    escribirArchivo(p.datos / "trabajo" / "cuadro.jpg", std::string("\x00\x01\x02", 3));
    escribirArchivo(p.s / "fuera.jpg", "secreto");
    fs::create_directories(p.datos / "trabajo" / "sub");
    fs::create_symlink(p.s / "fuera.jpg", p.datos / "trabajo" / "enlace.jpg");
    struct Caso {
        fs::path ruta;
        nlohmann::json esperado;
    } casos[] = {
        {p.datos / "trabajo" / "cuadro.jpg", "data:image/jpeg;base64,AAEC"},
        {p.datos / "trabajo" / "sub" / ".." / "cuadro.jpg", "data:image/jpeg;base64,AAEC"},
        {p.s / "fuera.jpg", nullptr},
        {p.datos / "trabajo" / ".." / ".." / "fuera.jpg", nullptr},
        {p.datos / "trabajo" / "enlace.jpg", nullptr},
        {p.datos / "trabajo", nullptr},
        {p.datos / "trabajo" / "falta.jpg", nullptr},
    };
    auto pid = p.lanzarConEstado({});
    for (auto& c : casos) {
        nlohmann::json estado{{"pid", pid}, {"trabajo", {{"miniatura", c.ruta.string()}}}};
        escribirArchivo(p.datos / "estado.json", estado.dump());
        EXPECT_EQ(comandoMiniatura(*p.app), c.esperado) << c.ruta;
    }
    escribirArchivo(p.datos / "estado.json",
                    nlohmann::json{{"pid", pid}, {"trabajo", {{"miniatura", 3}}}}.dump());
    EXPECT_TRUE(comandoMiniatura(*p.app).is_null());
}

#ifndef _WIN32
// FIFOs and a link to "/": POSIX only. The Windows build reads thumbnails through its own layer,
// tested in its layer's tests.
TEST(Comandos, MiniaturaSoloUnArchivoComunChicoSinEnlacesNiSalidas) {
    AppDePrueba p(kEspera, true);
    const fs::path trabajo = p.datos / "trabajo";
    escribirArchivo(p.s / "fuera.jpg", "secreto");
    fs::create_hard_link(p.s / "fuera.jpg", trabajo / "duro.jpg");
    ASSERT_EQ(::mkfifo((trabajo / "fifo.jpg").c_str(), 0600), 0);
    escribirArchivo(trabajo / "grande.jpg", std::string((4u << 20) + 1, 'x'));
    escribirArchivo(trabajo / "justo.jpg", std::string(4u << 20, 'x'));
    auto pid = p.lanzarConEstado({});
    auto miniatura = [&](const fs::path& ruta) {
        escribirArchivo(
            p.datos / "estado.json",
            nlohmann::json{{"pid", pid}, {"trabajo", {{"miniatura", ruta.string()}}}}.dump());
        // Run apart so that a read stuck on the FIFO fails the test instead of hanging it.
        auto f = std::async(std::launch::async, [&] { return comandoMiniatura(*p.app); });
        if (f.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "miniatura se quedó esperando en " << ruta;
            ::close(::open((trabajo / "fifo.jpg").c_str(), O_WRONLY | O_NONBLOCK));
        }
        return f.get();
    };
    EXPECT_TRUE(miniatura(trabajo / "duro.jpg").is_null());
    EXPECT_TRUE(miniatura(trabajo / "fifo.jpg").is_null());
    EXPECT_TRUE(miniatura(trabajo / "grande.jpg").is_null());
    EXPECT_EQ(miniatura(trabajo / "justo.jpg").get<std::string>().size(),
              std::string("data:image/jpeg;base64,").size() + (4u << 20) / 3 * 4 + 4);

    // trabajo/ itself swapped for a link to the root: nothing is read through it.
    fs::remove_all(trabajo);
    fs::create_symlink("/", trabajo);
    EXPECT_TRUE(miniatura(trabajo / "etc" / "hostname").is_null());
}

#endif

TEST(Comandos, VerYVista) {
    AppDePrueba p;
    auto manejador = manejadorComandos(p.app);
    EXPECT_EQ(comandoVista(*p.app), "primera");
    EXPECT_EQ(manejador("ver", R"({"vista":"ajustes"})").value(), "null");
    EXPECT_EQ(comandoVista(*p.app), "ajustes");
    EXPECT_EQ(manejador("vista", "{}").value(), "\"ajustes\"");
    EXPECT_EQ(llamadasQueEmpiezan("emitir vista"),
              std::vector<std::string>{"emitir vista \"ajustes\""});
}

TEST(Comandos, VerUnaVistaQueNoExisteSeRechaza) {
    AppDePrueba p;
    auto manejador = manejadorComandos(p.app);
    for (const char* nombre : {"foo", "", "Ajustes", "primera "}) {
        SCOPED_TRACE(nombre);
        {
            std::lock_guard b(falso().mutex);
            falso().llamadas.clear();
        }
        auto r = manejador("ver", nlohmann::json{{"vista", nombre}}.dump());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "no hay vista «" + std::string(nombre) + "»");
        EXPECT_EQ(comandoVista(*p.app), "primera");
        EXPECT_TRUE(prueba::llamadas().empty());
    }
}

// "Desconectar" returns before the worker has stopped: the main thread keeps serving the window
// and the tray, which says the stop is under way until it is over. A second click adds nothing.
TEST(Comandos, DesconectarNoDetieneElHiloPrincipalYLaBandejaLoDice) {
    AppDePrueba p("while read l; do [ \"$l\" = parar ] && { sleep 1; exit 0; }; done\n", true);
    ASSERT_TRUE(crearBandeja(*p.app));
    p.lanzarConEstado({{"estado", "listo"}});
    escribirArchivo(p.datos / "token.dat", "secreto");
    auto tooltip = [] {
        std::lock_guard b(prueba::falso().mutex);
        return prueba::falso().iconos["bandeja"].tooltip;
    };

    desconectar(*p.app);
    desconectar(*p.app);
    EXPECT_EQ(cuantas(lineasLog(p.datos), "el trabajador salió con 0"), 0);
    EXPECT_TRUE(fs::exists(p.datos / "token.dat"));
    EXPECT_EQ(tooltip().rfind("Lumbaro: desconectando esta computadora", 0), 0u) << tooltip();

    esperarTareas(p.app->tareas);
    auto log = lineasLog(p.datos);
    EXPECT_EQ(cuantas(log, "desconectar esta PC"), 1);
    EXPECT_EQ(cuantas(log, "el trabajador salió con 0"), 1);
    EXPECT_FALSE(fs::exists(p.datos / "token.dat"));
    auto fotos = llamadasQueEmpiezan("emitir foto ");
    ASSERT_FALSE(fotos.empty());
    EXPECT_NE(fotos.back().find("\"faltaAlta\":true"), std::string::npos);
    actualizarBandeja(*p.app, construirFoto(*p.app));
    EXPECT_EQ(tooltip().rfind("Lumbaro: falta conectar esta computadora", 0), 0u) << tooltip();
}

// When "app.json" cannot be written (here a folder stands in its place, which stops root too)
// `empezar` and `listo` tell the page, and the choice still holds for this run; the window stays
// up so that the message is seen.
TEST(Comandos, EmpezarYListoDicenALaPaginaQueNoSeGuardo) {
    struct Caso {
        const char* comando;
        const char* argumentos;
        std::function<bool(App&)> vale;
    };
    const Caso casos[] = {
        {"empezar", R"({"iniciarConWindows":false})",
         [](App& app) { return app.trabajador.habilitado(); }},
        {"listo", "{}", [](App& app) { return !app.primeraVez.leer(); }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.comando);
        AppDePrueba p("", false, true);
        fs::create_directory(p.datos / "app.json");
        auto r = manejadorComandos(p.app)(c.comando, c.argumentos);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().find("vale hasta que cierres Lumbaro"), std::string::npos) << r.error();
        EXPECT_TRUE(c.vale(*p.app));
        EXPECT_TRUE(llamadasQueEmpiezan("esconderVentana").empty());
        EXPECT_TRUE(fs::is_directory(p.datos / "app.json"));
        auto log = lineasLog(p.datos);
        EXPECT_TRUE(std::ranges::any_of(log, [&](const std::string& l) {
            return l.starts_with("no pude guardar ") && l.find(" en app.json: ") != l.npos;
        }));
    }
}
