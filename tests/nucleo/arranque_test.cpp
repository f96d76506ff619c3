#include <algorithm>

#include "comun/sandbox.hpp"
#include "lib/app.hpp"
#include "lib/arranque.hpp"
#include "plataforma/prueba/falso.hpp"

using namespace lumbaro;
using namespace lumbaro::pruebas;
using prueba::falso;
using prueba::llamadas;
using prueba::llamadasQueEmpiezan;

namespace {

struct Arranque {
    Sandbox s;
    fs::path datos = s / "datos" / "Lumbaro";
    std::shared_ptr<App> bucleIniciadoCon;
    Arranque() {
        prueba::reiniciarFalso();
        fs::create_directories(s / "run");
        fs::permissions(s / "run", fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_DATA_HOME", (s / "datos").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (s / "run").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (s / "config").c_str(), 1);
    }
    ~Arranque() {
        if (bucleIniciadoCon) {
            esperarTareas(bucleIniciadoCon->tareas);  // the exit path's thread
            bucleIniciadoCon->trabajador.parar_para_salir();
        }
        for (auto v : {"XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"}) ::unsetenv(v);
    }
    void appJson(std::string_view contenido) {
        fs::create_directories(datos);
        escribirArchivo(datos / "app.json", contenido);
    }
    std::expected<std::shared_ptr<App>, std::string> preparar(std::vector<std::string> args,
                                                              bool instanciaUnica = true) {
        OpcionesArranque o;
        o.argumentos = std::move(args);
        o.instanciaUnica = instanciaUnica;
        o.iniciarBucle = [this](std::shared_ptr<App> a) { bucleIniciadoCon = a; };
        return lumbaro::preparar(std::move(o));
    }
};

std::ptrdiff_t posicion(const std::vector<std::string>& v, std::string_view prefijo) {
    auto it = std::ranges::find_if(v, [&](auto& l) { return l.starts_with(prefijo); });
    return it == v.end() ? -1 : it - v.begin();
}

}  // namespace

TEST(Arranque, PrimeraVezMuestraPrimeraAunqueSeaOculta) {
    for (auto args : {std::vector<std::string>{"lumbaro"}, {"lumbaro", "--oculta"}}) {
        Arranque a;
        auto app = a.preparar(args);
        ASSERT_TRUE(app) << app.error();
        EXPECT_TRUE((*app)->primeraVez.leer());
        EXPECT_FALSE((*app)->trabajador.habilitado());
        EXPECT_EQ(llamadasQueEmpiezan("emitir vista"),
                  std::vector<std::string>{"emitir vista \"primera\""});
        EXPECT_EQ(llamadasQueEmpiezan("centrarVentana").size(), 1u);
        EXPECT_EQ(a.bucleIniciadoCon, *app);
        auto log = lineasLog(a.datos);
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[0], "app 0.6.0 arrancada");
        EXPECT_EQ(log[1], "placas: []");
    }
}

TEST(Arranque, TerminadaLaPrimeraVezYOcultaNoMuestraNada) {
    Arranque a;
    a.appJson(R"({"listo": "2026-01-01T00:00:00Z", "empezado": false})");
    auto app = a.preparar({"lumbaro", "--oculta"});
    ASSERT_TRUE(app) << app.error();
    EXPECT_FALSE((*app)->primeraVez.leer());
    EXPECT_TRUE((*app)->trabajador.habilitado());
    EXPECT_EQ((*app)->vista.leer(), Vista::primera);  // kept until a view is shown
    EXPECT_TRUE(llamadasQueEmpiezan("emitir vista").empty());
    EXPECT_TRUE(llamadasQueEmpiezan("mostrarVentana").empty());
    auto& icono = falso().iconos.at("bandeja");
    EXPECT_EQ(icono.tooltip, "Lumbaro: arrancando");
    ASSERT_FALSE(icono.menu.empty());
    EXPECT_EQ(icono.menu.front().texto, "Arrancando");
}

TEST(Arranque, SinOcultaLaVentanitaVaALaEsquinaYDespuesDeLaBandeja) {
    Arranque a;
    a.appJson(R"({"listo": 0})");
    auto app = a.preparar({"lumbaro"});
    ASSERT_TRUE(app) << app.error();
    auto l = llamadas();
    EXPECT_EQ(llamadasQueEmpiezan("emitir vista"),
              std::vector<std::string>{"emitir vista \"ventanita\""});
    // 1920 x 1040 work area, 384 x 400 window, 12 px margin.
    EXPECT_EQ(llamadasQueEmpiezan("moverVentana"),
              std::vector<std::string>{"moverVentana 1524,628"});
    EXPECT_LT(posicion(l, "crearIcono bandeja"), posicion(l, "emitir vista"));
    // The tray does not wait for the adapter list; the list is in before the loop starts.
    EXPECT_LT(posicion(l, "crearIcono"), posicion(l, "listarPlacas"));
    EXPECT_EQ(llamadasQueEmpiezan("ponerIconoVentana"),
              std::vector<std::string>{"ponerIconoVentana 32x32"});
}

TEST(Arranque, SinBandejaNoHayApp) {
    Arranque a;
    falso().bandejaPosible = false;
    auto app = a.preparar({"lumbaro"});
    ASSERT_FALSE(app);
    EXPECT_EQ(app.error(), "no hay bandeja");
    EXPECT_FALSE(a.bucleIniciadoCon);
}

TEST(Arranque, SinVentanaNoHayVista) {
    Arranque a;
    falso().hayVentana = false;
    auto app = a.preparar({"lumbaro"});
    ASSERT_TRUE(app) << app.error();
    EXPECT_TRUE(llamadasQueEmpiezan("emitir vista").empty());
    EXPECT_FALSE(falso().manejadorVentana);
}

TEST(Arranque, OtraInstancia) {
    Arranque a;
    a.appJson(R"({"listo": 0})");
    auto app = a.preparar({"lumbaro", "--oculta"});
    ASSERT_TRUE(app) << app.error();
    otraInstancia(**app, {"lumbaro", "--oculta"});
    EXPECT_EQ(llamadasQueEmpiezan("emitir vista"),
              std::vector<std::string>{"emitir vista \"ventanita\""});
    // A second launch counts as the keyboard's: the page rings the focused control.
    EXPECT_EQ(posicion(llamadas(), "emitir vista") + 1,
              posicion(llamadas(), "emitir teclado true"));
    otraInstancia(**app, {"lumbaro", "--salir"});
    auto log = lineasLog(a.datos);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "me pidieron salir (--salir)");
    EXPECT_EQ(log.back(), "salir");
    EXPECT_EQ(falso().iconos.at("bandeja").tooltip, "Lumbaro: saliendo");
    EXPECT_TRUE(esperarHasta([] { return !llamadasQueEmpiezan("pedirSalida 0").empty(); }));
}

TEST(Arranque, CarpetaDeDatosSinCandado) {
    struct Caso {
        const char* nombre;
        std::expected<plataforma::Candado, std::string> candado;
        bool instanciaUnica;
        const char* error;  // empty: it starts
    } casos[] = {
        {"tomado", plataforma::Candado::tomado, true, ""},
        {"tomado sin instancia única", plataforma::Candado::tomado, false, ""},
        {"ocupado", plataforma::Candado::ocupado, true,
         "otra instancia ya usa la carpeta de datos "},
        {"ocupado sin instancia única", plataforma::Candado::ocupado, false,
         "otra instancia ya usa la carpeta de datos "},
        {"falla, con la instancia única", std::unexpected("sin disco"), true, ""},
        {"falla sin instancia única", std::unexpected("sin disco"), false,
         "sin candado de instancia ni de la carpeta de datos: sin disco"},
    };
    for (const auto& c : casos) {
        Arranque a;
        falso().candadoDatos = c.candado;
        auto app = a.preparar({"lumbaro", "--oculta"}, c.instanciaUnica);
        auto log = lineasLog(a.datos);
        if (std::string_view(c.error).empty()) {
            EXPECT_TRUE(app) << c.nombre << ": " << app.error();
            EXPECT_NE(std::ranges::find(log, lineaArranque()), log.end()) << c.nombre;
            continue;
        }
        ASSERT_FALSE(app) << c.nombre;
        EXPECT_TRUE(app.error().starts_with(c.error)) << c.nombre << ": " << app.error();
        // Said in the log too, and nothing else: this launch never started.
        EXPECT_EQ(log, std::vector<std::string>{app.error()}) << c.nombre;
        EXPECT_FALSE(a.bucleIniciadoCon) << c.nombre;
    }
}
