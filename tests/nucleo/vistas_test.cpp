// The window operations, the tray click and menu choices, and the window events, on an App over
// the recording fake, with a clock the test moves.
#include <gtest/gtest.h>

#include <memory>

#include "base/config.hpp"
#include "comun/sandbox.hpp"
#include "lib/app.hpp"
#include "lib/vistas.hpp"
#include "plataforma/prueba/falso.hpp"

namespace lumbaro {
namespace {

using namespace std::chrono_literals;
using prueba::falso;
using prueba::llamadas;
using pruebas::lineasLog;

struct Vistas : ::testing::Test {
    pruebas::Sandbox caja;
    std::shared_ptr<Instante> ahora = std::make_shared<Instante>(Instante{} + 1h);
    std::unique_ptr<App> app;

    void SetUp() override {
        prueba::reiniciarFalso();
        RutasTrabajador rutas{.rutaNode = caja / "falta-node",
                              .rutaScript = caja / "falta.ts",
                              .dirBin = caja / "bin",
                              .dirDatos = caja.dir};
        app = std::make_unique<App>(DatosApp{.dirDatos = caja.dir,
                                             .rutas = rutas,
                                             .habilitado = false,
                                             .nombre = "PC",
                                             .placas = {},
                                             .primeraVez = false,
                                             .iniciarConWindows = false,
                                             .reloj = [a = ahora] { return *a; }});
    }
    void TearDown() override {
        esperarTareas(app->tareas);  // the exit path's thread uses the App and the fake
        app->trabajador.parar_para_salir();
    }

    void limpiar() {
        std::lock_guard b(falso().mutex);
        falso().llamadas.clear();
    }
    static std::vector<std::string> mostro(const std::string& tamano, const std::string& lugar,
                                           const std::string& vista) {
        return {"ponerTamanoVentana " + tamano,
                lugar,
                "emitir vista \"" + vista + "\"",
                "mostrarVentana",
                "desminimizarVentana",
                "enfocarVentana"};
    }
};

TEST_F(Vistas, MostrarFijaLaVistaYLuegoDimensionaColocaEmiteYMuestra) {
    mostrarVista(*app, Vista::ajustes);
    EXPECT_EQ(app->vista.leer(), Vista::ajustes);
    // The fake's primary monitor: 1920 x 1080, work area 1920 x 1040.
    EXPECT_EQ(llamadas(), mostro("480x700", "moverVentana 1428,328", "ajustes"));
}

TEST_F(Vistas, SinVentanaNoPasaNada) {
    falso().hayVentana = false;
    mostrarVista(*app, Vista::ajustes);
    ocultarVentana(*app);
    minimizar(*app);
    alClicBandeja(*app, {100, 100, 20, 20});
    EXPECT_EQ(app->vista.leer(), Vista::primera);
    EXPECT_FALSE(app->ocultaDesde.leer());
    EXPECT_TRUE(llamadas().empty()) << ::testing::PrintToString(llamadas());
}

TEST_F(Vistas, OcultarAnotaCuandoYMinimizarSoloMinimiza) {
    ocultarVentana(*app);
    EXPECT_EQ(app->ocultaDesde.leer(), *ahora);
    minimizar(*app);
    EXPECT_EQ(llamadas(), (std::vector<std::string>{"esconderVentana", "minimizarVentana"}));
    EXPECT_EQ(app->vista.leer(), Vista::primera);
}

TEST_F(Vistas, TablaDeClicsEnLaBandeja) {
    struct Caso {
        const char* nombre;
        bool primeraVez;
        std::optional<std::chrono::milliseconds> ocultaHace;
        bool visible;
        std::string vista;
        nlohmann::json estado;  // the last snapshot's status record (null: no snapshot)
        std::vector<std::string> esperado;
    } casos[] = {
        {"first run: always the first view", true, std::nullopt, true, "ventanita", nullptr,
         mostro("600x460", "centrarVentana", "primera")},
        {"first run, even right after a hide", true, 100ms, false, "primera", nullptr,
         mostro("600x460", "centrarVentana", "primera")},
        {"hidden 599 ms ago: the same click, ignored",
         false,
         599ms,
         false,
         "ventanita",
         nullptr,
         {}},
        {"hidden 600 ms ago: shown above the icon", false, 600ms, false, "ventanita", nullptr,
         mostro("384x400", "moverVentana 808,628", "ventanita")},
        {"shown: hidden", false, std::nullopt, true, "ajustes", nullptr, {"esconderVentana"}},
        {"the first view shown: the small view instead", false, std::nullopt, true, "primera",
         nullptr, mostro("384x400", "moverVentana 808,628", "ventanita")},
        {"waiting for registration: the first view",
         false,
         5s,
         false,
         "ventanita",
         {{"estado", "esperando_alta"}},
         mostro("600x460", "centrarVentana", "primera")},
        {"working: the small view",
         false,
         std::nullopt,
         false,
         "ventanita",
         {{"estado", "trabajando"}},
         mostro("384x400", "moverVentana 808,628", "ventanita")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        app->primeraVez.poner(c.primeraVez);
        app->vista.poner(vistaLlamada(c.vista).value());
        app->ocultaDesde.poner(c.ocultaHace ? std::optional(*ahora - *c.ocultaHace) : std::nullopt);
        std::optional<FotoPublicada> foto;
        if (!c.estado.is_null()) {
            foto.emplace();
            foto->foto.estado = c.estado;
            foto->texto = serializarFoto(foto->foto);
        }
        app->publicada.poner(foto);
        falso().visible = c.visible;
        limpiar();
        // The icon's rectangle: its centre (1000, 1060) is the anchor.
        alClicBandeja(*app, {990, 1050, 20, 20});
        EXPECT_EQ(llamadas(), c.esperado);
    }
}

// A select from the keyboard opens what a click opens, and then says so to the page.
TEST_F(Vistas, ElIconoElegidoConLasTeclasLoDiceALaPaginaTrasLaVista) {
    struct Caso {
        const char* nombre;
        bool primeraVez, desdeTeclado;
        std::vector<std::string> esperado;
    };
    auto conTecla = [](std::vector<std::string> v) {
        v.insert(v.begin() + 3, "emitir teclado true");
        return v;
    };
    const Caso casos[] = {
        {"click", false, false, mostro("384x400", "moverVentana 808,628", "ventanita")},
        {"key", false, true, conTecla(mostro("384x400", "moverVentana 808,628", "ventanita"))},
        {"key, first run", true, true, conTecla(mostro("600x460", "centrarVentana", "primera"))},
    };
    for (const Caso& c : casos) {
        app->primeraVez.poner(c.primeraVez);
        falso().visible = false;
        limpiar();
        alClicBandeja(*app, {990, 1050, 20, 20, c.desdeTeclado});
        EXPECT_EQ(llamadas(), c.esperado) << c.nombre;
    }
}

TEST_F(Vistas, ClicEnElIconoConLaVentanitaEnfocadaLaDejaOculta) {
    mostrarVista(*app, Vista::ventanita);
    ASSERT_TRUE(falso().visible);
    // Pressing the icon takes the focus from the window first...
    alEventoVentana(*app, plataforma::EventoVentana::focoPerdido);
    EXPECT_FALSE(falso().visible);
    // ...and the release arrives just after.
    *ahora += 150ms;
    limpiar();
    alClicBandeja(*app, {990, 1050, 20, 20});
    EXPECT_TRUE(llamadas().empty());
    EXPECT_FALSE(falso().visible);
    // A second later a click opens it again.
    *ahora += 1s;
    alClicBandeja(*app, {990, 1050, 20, 20});
    EXPECT_TRUE(falso().visible);
}

TEST_F(Vistas, EventosDeLaVentana) {
    struct Caso {
        plataforma::EventoVentana evento;
        std::string vista;
        bool oculta;
    } casos[] = {
        {plataforma::EventoVentana::cierrePedido, "primera", true},
        {plataforma::EventoVentana::cierrePedido, "ventanita", true},
        {plataforma::EventoVentana::focoPerdido, "primera", false},
        {plataforma::EventoVentana::focoPerdido, "ventanita", true},
        {plataforma::EventoVentana::focoPerdido, "ajustes", true},
        {plataforma::EventoVentana::escapePulsado, "primera", false},
        {plataforma::EventoVentana::escapePulsado, "ventanita", true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.vista);
        app->vista.poner(vistaLlamada(c.vista).value());
        limpiar();
        alEventoVentana(*app, c.evento);
        EXPECT_EQ(llamadas(), c.oculta ? std::vector<std::string>{"esconderVentana"}
                                       : std::vector<std::string>{});
    }
}

TEST_F(Vistas, EleccionesDelMenu) {
    // "pausar" flips the supervisor's flag, forces a full tray redraw and, as the page's
    // command does, logs it and publishes the snapshot.
    app->estadoBandeja.poner(EstadoBandeja{});
    alElegirMenu(*app, "pausar");
    EXPECT_TRUE(app->trabajador.pausado());
    EXPECT_FALSE(app->estadoBandeja.leer());
    alElegirMenu(*app, "pausar");
    EXPECT_FALSE(app->trabajador.pausado());
    EXPECT_EQ(lineasLog(caja.dir), (std::vector<std::string>{"pausar", "reanudar"}));
    auto fotos = prueba::llamadasQueEmpiezan("emitir foto ");
    ASSERT_EQ(fotos.size(), 2u);
    EXPECT_NE(fotos[0].find("\"pausado\":true"), std::string::npos);
    EXPECT_NE(fotos[1].find("\"pausado\":false"), std::string::npos);

    app->primeraVez.poner(true);
    limpiar();
    alElegirMenu(*app, "ajustes");
    EXPECT_EQ(app->vista.leer(), Vista::primera);
    app->primeraVez.poner(false);
    limpiar();
    alElegirMenu(*app, "ajustes");
    EXPECT_EQ(llamadas(), mostro("480x700", "moverVentana 1428,328", "ajustes"));

    // The status line opens what a click on the icon opens, without closing it when shown.
    app->primeraVez.poner(false);
    limpiar();
    alElegirMenu(*app, "estado");
    EXPECT_EQ(app->vista.leer(), Vista::ventanita);
    EXPECT_TRUE(falso().visible);
    alElegirMenu(*app, "estado");
    EXPECT_TRUE(falso().visible);
    app->primeraVez.poner(true);
    alElegirMenu(*app, "estado");
    EXPECT_EQ(app->vista.leer(), Vista::primera);
    app->primeraVez.poner(false);

    app->linksAlta.poner({"https://lumbaro.app/alta/1"});
    limpiar();
    alElegirMenu(*app, "conectar");
    EXPECT_TRUE(app->linksAlta.leer().empty());
    EXPECT_TRUE(app->trabajador.habilitado());
    EXPECT_EQ(app->vista.leer(), Vista::primera);

    limpiar();
    alElegirMenu(*app, "abrir");
    alElegirMenu(*app, "otra cosa");
    EXPECT_EQ(llamadas(),
              (std::vector<std::string>{"abrirDireccion " + std::string(config::origen) + "/"}));

    alElegirMenu(*app, "salir");
    EXPECT_EQ(lineasLog(caja.dir).back(), "salir");
    EXPECT_FALSE(falso().visible);
}

TEST_F(Vistas, UnFalloDelNavegadorSeAnotaYNoSube) {
    falso().resultadoNavegador = std::unexpected("no hay navegador");
    abrirEnNavegador(*app, "https://lumbaro.app/x");
    EXPECT_EQ(lineasLog(caja.dir),
              (std::vector<std::string>{"no pude abrir https://lumbaro.app/x: no hay navegador"}));
}

}  // namespace
}  // namespace lumbaro
