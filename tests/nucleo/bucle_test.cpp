#include "lib/bucle.hpp"
#include "comun/app_prueba.hpp"
#include "lib/acciones.hpp"
#include "lib/comandos.hpp"
#include "lib/salida.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;
using prueba::falso;
using prueba::llamadasQueEmpiezan;

namespace {
// Matches the start of the line only, so counting "abro el link" does not count the refusals,
// which begin with "no abro el link".
std::size_t contarLog(const fs::path& dir, std::string_view prefijo) {
    std::size_t n = 0;
    for (auto& l : lineasLog(dir)) n += l.starts_with(prefijo);
    return n;
}
}  // namespace

TEST(Bucle, SoloEmiteLaFotoCuandoCambia) {
    AppDePrueba p;
    EstadoBucle e;
    tick(*p.app, e);
    ++e.tick;
    tick(*p.app, e);
    EXPECT_EQ(llamadasQueEmpiezan("emitir foto").size(), 1u);
    ASSERT_TRUE(ultimaFoto(*p.app));

    // A command publishes through the same path: the loop does not push the same text again.
    pausar(*p.app, true);
    EXPECT_EQ(llamadasQueEmpiezan("emitir foto").size(), 2u);
    EXPECT_TRUE(ultimaFoto(*p.app)->pausado);
    ++e.tick;
    tick(*p.app, e);
    EXPECT_EQ(llamadasQueEmpiezan("emitir foto").size(), 2u);
    EXPECT_TRUE(ultimaFoto(*p.app)->pausado);
}

TEST(Bucle, AbreElEnlaceDelAltaUnaVezPorDireccion) {
    AppDePrueba p(kEspera, true);
    EstadoBucle e;
    tick(*p.app, e);  // launches the stand-in worker
    auto pid = p.app->trabajador.pid();
    ASSERT_TRUE(pid);
    // Rewrites the whole report with the pid of the launched process, so each call takes the place
    // of the worker's previous one.
    auto escribirEstado = [&](const char* estado, const char* url) {
        escribirArchivo(p.datos / "estado.json",
                        nlohmann::json{{"pid", *pid}, {"estado", estado}, {"url", url}}.dump());
    };
    escribirEstado("esperando_alta", "http://127.0.0.1:9/a");
    // Four ticks on one report, yet the address is opened once: a state that lasts must not open a
    // new browser page on each pass.
    for (int i = 0; i < 4; ++i, ++e.tick) tick(*p.app, e);
    // Away and back with the same address: still not reopened.
    escribirEstado("midiendo", "http://127.0.0.1:9/a");
    tick(*p.app, e);
    escribirEstado("esperando_alta", "http://127.0.0.1:9/a");
    tick(*p.app, e);
    EXPECT_EQ(llamadasQueEmpiezan("abrirDireccion"),
              std::vector<std::string>{"abrirDireccion http://127.0.0.1:9/a"});
    EXPECT_EQ(llamadasQueEmpiezan("emitir vista"),
              std::vector<std::string>{"emitir vista \"primera\""});
    EXPECT_EQ(contarLog(p.datos, "abro el link del alta"), 1u);

    // Asking to connect makes the loop forget that the address was opened, so the same one opens
    // again. Two ticks follow to show that it happens once: the total is 2 and not 3.
    conectar(*p.app);
    tick(*p.app, e);
    tick(*p.app, e);
    EXPECT_EQ(llamadasQueEmpiezan("abrirDireccion").size(), 2u);

    escribirEstado("esperando_alta", "http://127.0.0.1:9/b");
    tick(*p.app, e);
    EXPECT_EQ(llamadasQueEmpiezan("abrirDireccion").back(), "abrirDireccion http://127.0.0.1:9/b");
}

TEST(Bucle, UnEnlaceDelAltaQueNoEsWebNoSeAbre) {
    AppDePrueba p(kEspera, true);
    EstadoBucle e;
    tick(*p.app, e);
    auto pid = p.app->trabajador.pid();
    ASSERT_TRUE(pid);
    // Two addresses have a scheme that is not web, and the third is plain http to a host other
    // than the local machine. The loop refuses all three, while the neighbouring tests have it
    // open http on 127.0.0.1.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "http://sitio.com/alta"}) {
        SCOPED_TRACE(url);
        escribirArchivo(
            p.datos / "estado.json",
            nlohmann::json{{"pid", *pid}, {"estado", "esperando_alta"}, {"url", url}}.dump());
        for (int i = 0; i < 3; ++i, ++e.tick) tick(*p.app, e);
        // Three ticks but a single log line for each address: refusals are remembered too, so a
        // worker stuck on a bad address does not fill the log.
        EXPECT_EQ(contarLog(p.datos, "no abro el link del alta: \"" + std::string(url) + "\""), 1u);
    }
    EXPECT_TRUE(llamadasQueEmpiezan("abrirDireccion").empty());
    EXPECT_TRUE(llamadasQueEmpiezan("emitir vista").empty());
    EXPECT_EQ(contarLog(p.datos, "abro el link del alta"), 0u);
}

// Eleven passes cover ticks 0 to 10, and the conditions are read on 0, 5 and 10. Each change is
// made one tick after a reading, the longest it can go unseen.
TEST(Bucle, LeeLasCondicionesCadaCincoTicks) {
    AppDePrueba p;
    EstadoBucle e;
    falso().condiciones = {.cargador = true, .bateria = true, .pantallaCompleta = false};
    for (int i = 0; i < 11; ++i, ++e.tick) {
        if (i == 1) falso().condiciones.cargador = false;         // seen on tick 5, not before
        if (i == 6) falso().condiciones.pantallaCompleta = true;  // seen on tick 10
        tick(*p.app, e);
        // After tick 4 only the first reading is in the log, though the charger was unplugged at
        // tick 1.
        if (i == 4) {
            EXPECT_EQ(contarLog(p.datos, "sistema: "), 1u);
        }
    }
    EXPECT_EQ(contarLog(p.datos, "sistema: "), 3u);
    EXPECT_EQ(lineasLog(p.datos).back(),
              "sistema: {\"cargador\":false,\"bateria\":true,\"pantallaCompleta\":true}");
    // No worker runs, so the decision allows sleep from the start and never changes.
    EXPECT_EQ(llamadasQueEmpiezan("pedirNoDormir"),
              std::vector<std::string>{"pedirNoDormir false"});
}

TEST(Bucle, TrasEmpezarLaSalidaDejaLaBandejaEnPaz) {
    AppDePrueba p(kEspera, true);
    // Without an icon actualizarBandeja does nothing, and the check that the tray stays untouched
    // would pass for the wrong reason.
    ASSERT_TRUE(plataforma::crearIcono("bandeja", {}, "Lumbaro: arrancando", {}, {}));
    auto tooltip = [] {
        std::lock_guard b(falso().mutex);
        return falso().iconos.at("bandeja").tooltip;
    };
    EstadoBucle e;
    tick(*p.app, e);  // launches the stand-in worker
    auto pid = p.app->trabajador.pid();
    ASSERT_TRUE(pid);
    auto escribirTip = [&](const char* titulo) {
        escribirArchivo(p.datos / "estado.json", nlohmann::json{{"pid", *pid},
                                                                {"estado", "trabajando"},
                                                                {"avance", 0.5},
                                                                {"tip", {titulo, "Clip 1 de 6"}}}
                                                     .dump());
    };
    escribirTip("Lumbaro: trabajando");
    ++e.tick;
    tick(*p.app, e);
    // Proves that ticks do reach the tray before the exit starts; the silence afterwards means
    // something only because of this.
    ASSERT_EQ(tooltip(), "Lumbaro: trabajando\nClip 1 de 6");

    // The worker's next report differs, and so does the state once it has stopped: either way
    // a tick would redraw the tray.
    escribirTip("Lumbaro: subiendo");
    salir(*p.app);
    ASSERT_EQ(tooltip(), "Lumbaro: saliendo");
    auto tocadas = [] {
        return llamadasQueEmpiezan("ponerTooltip").size() +
               llamadasQueEmpiezan("ponerImagen").size() + llamadasQueEmpiezan("ponerMenu").size();
    };
    // Counted after salir, so its own change to "Lumbaro: saliendo" is already included and only
    // calls made by later ticks could raise the number.
    const auto antes = tocadas();
    for (int i = 0; i < 3; ++i, ++e.tick) tick(*p.app, e);
    // The exit finishes on its own time while ticks go on, so the test waits for the request to
    // quit and does not count on a fixed number of ticks.
    ASSERT_TRUE(esperarHasta([] { return llamadasQueEmpiezan("pedirSalida").size() == 1; }));
    tick(*p.app, e);  // the worker is gone now
    EXPECT_EQ(tooltip(), "Lumbaro: saliendo");
    EXPECT_EQ(tocadas(), antes);
    EXPECT_FALSE(p.app->trabajador.pid());
}

// A worker that alternates its address opens the browser once per address, not on every tick.
TEST(Bucle, UnTrabajadorQueAlternaDireccionesAbreCadaUnaUnaVez) {
    AppDePrueba p(kEspera, true);
    EstadoBucle e;
    tick(*p.app, e);
    auto pid = p.app->trabajador.pid();
    ASSERT_TRUE(pid);
    // Each address comes up four times in eight ticks. A loop that remembered only the last one
    // would see a new address on each pass and open eight pages, so each opened address has to be
    // remembered.
    for (int i = 0; i < 8; ++i, ++e.tick) {
        const char* url = i % 2 ? "http://127.0.0.1:9/b" : "http://127.0.0.1:9/a";
        escribirArchivo(
            p.datos / "estado.json",
            nlohmann::json{{"pid", *pid}, {"estado", "esperando_alta"}, {"url", url}}.dump());
        tick(*p.app, e);
    }
    EXPECT_EQ(llamadasQueEmpiezan("abrirDireccion"),
              (std::vector<std::string>{"abrirDireccion http://127.0.0.1:9/a",
                                        "abrirDireccion http://127.0.0.1:9/b"}));
}

namespace {
// What the page holds: the last snapshot pushed to it.
std::string ultimaEnviada() {
    auto enviadas = llamadasQueEmpiezan("emitir foto ");
    return enviadas.empty() ? "" : enviadas.back().substr(std::string_view("emitir foto ").size());
}
}  // namespace

// Two publishers cross: the one kept last pushes first, so the other's older text reaches the
// page after it. The page must still end with the kept text, and so with what a fresh snapshot
// says.
TEST(Bucle, LaPaginaQuedaConLaUltimaFotoAunqueDosPublicadoresSeCrucen) {
    struct Caso {
        const char* nombre;
        bool desdeElBucle;  // the tick pushes and a command overtakes it, or the other way round
    };
    for (const Caso c : {Caso{"a command overtakes the tick", true},
                         Caso{"the tick overtakes a command", false}}) {
        SCOPED_TRACE(c.nombre);
        AppDePrueba p;
        EstadoBucle e;
        tick(*p.app, e);
        ++e.tick;
        if (c.desdeElBucle) {
            escribirArchivo(p.datos / "config.json", R"({"calidad":"alta"})");
            falso().antesDeEmitir = [&] { pausar(*p.app, true); };
            tick(*p.app, e);
        } else {
            falso().antesDeEmitir = [&] {
                escribirArchivo(p.datos / "config.json", R"({"calidad":"alta"})");
                tick(*p.app, e);
            };
            pausar(*p.app, true);
        }
        ++e.tick;
        tick(*p.app, e);
        const Foto ahora = construirFoto(*p.app);
        EXPECT_TRUE(ahora.pausado);
        EXPECT_EQ(ahora.ajustes, (nlohmann::json{{"calidad", "alta"}}));
        EXPECT_EQ(ultimaEnviada(), serializarFoto(ahora));
    }
}

// Every change of the text reaches the page on the next tick, also one the values compare equal
// across (1 and 1.0, 0.0 and -0.0); a rewrite that changes nothing does not; a command's
// snapshot always does.
TEST(Bucle, CadaCambioDelTextoLlegaALaPagina) {
    struct Paso {
        const char* config;  // null: a command publishes, nothing changed
        bool envia;
    };
    const Paso pasos[] = {
        {R"({"a":1})", true},         {R"({"a":1.0})", true},
        {R"({"a": 1.0 })", false},    {R"({"a":0.0})", true},
        {R"({"a":-0.0})", true},      {R"({"a":[1,2]})", true},
        {R"({"a":[1,2.0]})", true},   {R"({"a":{"b":1}})", true},
        {R"({"a":{"c":1}})", true},   {nullptr, true},
        {R"({"a":{"c":1}} )", false},
    };
    AppDePrueba p;
    EstadoBucle e;
    tick(*p.app, e);
    for (const Paso& paso : pasos) {
        SCOPED_TRACE(paso.config ? paso.config : "command");
        const auto antes = llamadasQueEmpiezan("emitir foto ").size();
        ++e.tick;
        if (paso.config) {
            escribirArchivo(p.datos / "config.json", paso.config);
            tick(*p.app, e);
        } else {
            publicarFoto(*p.app);
        }
        EXPECT_EQ(llamadasQueEmpiezan("emitir foto ").size(), antes + (paso.envia ? 1 : 0));
        EXPECT_EQ(ultimaEnviada(), serializarFoto(construirFoto(*p.app)));
    }
}
