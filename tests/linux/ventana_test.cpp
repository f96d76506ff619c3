// The real window under X11, driven through the helper program: its size and place after a
// view is shown, the outline it shows until its page has drawn, the close request, the focus
// rule.
#include <gtest/gtest.h>

#include <time.h>

#include <string>

#include "ayudantes/shell/proceso.hpp"
#include "ayudantes/shell/x11.hpp"
#include "comun/sandbox.hpp"
#include "plataforma/boceto.hpp"
#include "plataforma/manifiesto.hpp"

namespace lumbaro::pruebas {
namespace {

// The middle of the outline's largest block in a view of that size, where the test page shows
// only its background.
std::pair<int, int> enElBloque(int ancho, int alto) {
    const auto r = plataforma::bocetoVista(ancho, alto)[1];
    return {r.x + r.ancho / 2, r.y + r.alto / 2};
}

long long relojMonotonoNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

struct VentanaReal : ::testing::Test {
    PantallaX x;
    std::unique_ptr<Hijo> programa;
    Window ventana = 0;

    void SetUp() override {
        ASSERT_NE(x.d, nullptr) << "no arrancó un Xvfb propio";
        programa = std::make_unique<Hijo>(std::vector<std::string>{"--sin-instancia"});
        auto linea = programa->esperarLinea("ventana ");
        ASSERT_TRUE(linea);
        ventana = std::stoul(linea->substr(8));
        x.guardarContenido(ventana);
    }

    GeometriaX esperarGeometria(int x0, int y0, int ancho, int alto) {
        GeometriaX g;
        esperarHasta([&] {
            g = x.geometria(ventana);
            return g.visible && g.x == x0 && g.y == y0 && g.ancho == ancho && g.alto == alto;
        });
        return g;
    }
};

#define EXPECT_GEOMETRIA(g, x0, y0, w, h) \
    EXPECT_TRUE(g.visible);               \
    EXPECT_EQ(g.x, x0);                   \
    EXPECT_EQ(g.y, y0);                   \
    EXPECT_EQ(g.ancho, w);                \
    EXPECT_EQ(g.alto, h)

TEST_F(VentanaReal, OcultaAlCrearseYLuegoColocadaPorVista) {
    // No web engine and no page until a view is shown.
    EXPECT_FALSE(programa->esperarLinea("primer_invocar", std::chrono::milliseconds(1500)));
    EXPECT_EQ(procesosDelMotor(programa->pid), 0);
    EXPECT_FALSE(x.geometria(ventana).visible);

    // No panels under Xvfb: the work area is the whole screen, of whatever size it was started.
    const int w = x.anchoPantalla(), h = x.altoPantalla();
    const std::string abajo = std::to_string(h - 10);
    struct Caso {
        std::string orden;
        int x, y, ancho, alto;
    } casos[] = {
        {"ver ventanita", w - 384 - 12, h - 400 - 12, 384, 400},
        {"ver ajustes " + std::to_string(w - 20) + " " + abajo, w - 480 - 12, h - 700 - 12, 480,
         700},
        {"ver ventanita 500 " + abajo, 500 - 192, h - 400 - 12, 384, 400},
        {"ver primera", (w - 600) / 2, (h - 460) / 2, 600, 460},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.orden);
        std::size_t antes = programa->cuantasLineas();
        programa->escribir(c.orden);
        ASSERT_TRUE(esperarHasta([&] { return x.geometria(ventana).visible; }));
        auto g = esperarGeometria(c.x, c.y, c.ancho, c.alto);
        EXPECT_GEOMETRIA(g, c.x, c.y, c.ancho, c.alto);
        // The first view makes the page, which asks for the view itself: the event pushed
        // before it existed is dropped. Every later view reaches the page as an event.
        if (&c == &casos[0]) {
            // The window was mapped before the page ran (both stamped on the program's clock).
            auto mapa = programa->esperarLinea("mapa ", std::chrono::seconds(10), antes);
            auto invocar =
                programa->esperarLinea("primer_invocar", std::chrono::seconds(10), antes);
            ASSERT_TRUE(mapa && invocar);
            EXPECT_LT(std::stoll(mapa->substr(5)), std::stoll(invocar->substr(15)));
            continue;
        }
        std::string vista = c.orden.substr(4, c.orden.find(' ', 4) - 4);
        EXPECT_TRUE(
            programa->esperarLinea("informe {\"detalle\":\"" + vista + "\",\"nombre\":\"vista\"",
                                   std::chrono::seconds(10), antes))
            << "the page got no vista event";
    }
}

TEST_F(VentanaReal, CerrarLaOcultaYElProgramaSigue) {
    const int x0 = x.anchoPantalla() - 384 - 12, y0 = x.altoPantalla() - 400 - 12;
    programa->escribir("ver ventanita");
    const GeometriaX mostrada = esperarGeometria(x0, y0, 384, 400);
    ASSERT_TRUE(mostrada.visible) << "the window did not show";
    EXPECT_GEOMETRIA(mostrada, x0, y0, 384, 400);
    x.pedirCierre(ventana);
    ASSERT_TRUE(programa->esperarLinea("evento cierre"));
    EXPECT_TRUE(esperarHasta([&] { return !x.geometria(ventana).visible; }));
    EXPECT_FALSE(programa->esperarFin(std::chrono::milliseconds(300)));

    // Still there: it can be shown again, and the query from another thread agrees.
    programa->escribir("ver ventanita");
    const GeometriaX otraVez = esperarGeometria(x0, y0, 384, 400);
    EXPECT_GEOMETRIA(otraVez, x0, y0, 384, 400);
    std::size_t antes = programa->cuantasLineas();
    programa->escribir("visible");
    EXPECT_EQ(programa->esperarLinea("visible", std::chrono::seconds(10), antes), "visible 1");
}

TEST_F(VentanaReal, OcultadaAntesDeQueLaPaginaDibujeQuedaOculta) {
    // Hidden while it shows its outline: the page, drawn later, does not bring it back.
    programa->escribir("ver ventanita");
    ASSERT_TRUE(esperarHasta([&] { return x.geometria(ventana).visible; }));
    programa->escribir("ocultar");
    ASSERT_TRUE(programa->esperarLinea("informe {\"detalle\":null,\"nombre\":\"listo\""));
    ASSERT_TRUE(esperarHasta([&] { return !x.geometria(ventana).visible; }));
    EXPECT_FALSE(
        esperarHasta([&] { return x.geometria(ventana).visible; }, std::chrono::milliseconds(1500)))
        << "the window popped up after it was hidden";
}

TEST_F(VentanaReal, PerderElFocoOcultaLaVentanitaPeroNoPrimera) {
    programa->escribir("foco_oculta");
    for (std::string vista : {"ventanita", "primera"}) {
        SCOPED_TRACE(vista);
        std::size_t antes = programa->cuantasLineas();
        programa->escribir("ver " + vista);
        ASSERT_TRUE(esperarHasta([&] {
            return x.geometria(ventana).visible && x.enfocada() == ventana;
        })) << "the window did not take the focus";
        x.quitarFoco();
        ASSERT_TRUE(programa->esperarLinea("evento foco", std::chrono::seconds(10), antes));
        bool debeQuedar = vista == "primera";
        programa->escribir("visible");
        EXPECT_EQ(programa->esperarLinea("visible", std::chrono::seconds(10), antes),
                  debeQuedar ? "visible 1" : "visible 0");
        // The X server learns of the hide a moment after the toolkit does.
        EXPECT_TRUE(esperarHasta([&] { return x.geometria(ventana).visible == debeQuedar; },
                                 std::chrono::seconds(2)));
    }
}

}  // namespace
}  // namespace lumbaro::pruebas

namespace lumbaro::pruebas {
namespace {

// The web view goes after the window stayed hidden for the release time (shortened here) and
// comes back, with a fresh page, for the next view.
TEST(PaginaSoltada, SeVaTrasOcultarseUnRatoYVuelveConLaVistaSiguiente) {
    PantallaX x;
    ASSERT_NE(x.d, nullptr) << "no arrancó un Xvfb propio";
    ::setenv("LUMBARO_SOLTAR_PAGINA_S", "1", 1);
    Hijo programa({"--sin-instancia"});
    ::unsetenv("LUMBARO_SOLTAR_PAGINA_S");
    auto linea = programa.esperarLinea("ventana ");
    ASSERT_TRUE(linea);
    Window ventana = std::stoul(linea->substr(8));
    auto cuantas = [&](const std::string& prefijo) {
        int n = 0;
        for (const auto& l : programa.todas()) n += l.starts_with(prefijo);
        return n;
    };
    const std::string listo = "informe {\"detalle\":null,\"nombre\":\"listo\"";

    programa.escribir("ver ventanita");
    ASSERT_TRUE(esperarHasta([&] { return x.geometria(ventana).visible; }));
    EXPECT_TRUE(esperarHasta([&] { return procesosDelMotor(programa.pid) > 0; }));
    programa.escribir("ocultar");
    ASSERT_TRUE(esperarHasta([&] { return !x.geometria(ventana).visible; }));
    EXPECT_TRUE(
        esperarHasta([&] { return procesosDelMotor(programa.pid) == 0; }, std::chrono::seconds(11)))
        << "the web engine outlived the release";

    // No page: the event is dropped, and nothing breaks.
    programa.escribir(R"(emitir vista "perdido")");
    int antes = cuantas(listo);
    programa.escribir("ver ajustes");
    ASSERT_TRUE(esperarHasta([&] { return x.geometria(ventana).visible; }));
    EXPECT_TRUE(esperarHasta([&] { return cuantas(listo) == antes + 1; }, std::chrono::seconds(20)))
        << "the page did not start again";
    EXPECT_EQ(cuantas(R"(informe {"detalle":"perdido")"), 0);
    EXPECT_GT(procesosDelMotor(programa.pid), 0);
}

}  // namespace
}  // namespace lumbaro::pruebas

namespace lumbaro::pruebas {
namespace {

const std::string listo = R"(informe {"detalle":null,"nombre":"listo")";

TEST_F(VentanaReal, SiElProcesoWebMuereLaPaginaSeCargaDeNuevo) {
    programa->escribir("ver ventanita");
    ASSERT_TRUE(programa->esperarLinea(listo));
    const auto web = procesosDebajo(programa->pid, "WebKitWebProces");
    ASSERT_EQ(web.size(), 1u);
    const std::size_t antes = programa->cuantasLineas();
    ::kill(web[0], SIGKILL);
    EXPECT_TRUE(programa->esperarLinea(listo, std::chrono::seconds(30), antes))
        << "the page did not come back after its web process died";
}

// A hide that comes in between a view's steps (a close request or a lost focus handled while the
// rest are still queued) is the last word: focusing the window does not bring it back.
TEST_F(VentanaReal, EscondidaEntreLosPasosDeUnaVistaQuedaEscondida) {
    programa->escribir("ver ventanita");
    ASSERT_TRUE(programa->esperarLinea(listo));
    programa->escribir("ocultar");
    ASSERT_TRUE(esperarHasta([&] { return !x.geometria(ventana).visible; }));
    const std::size_t antes = programa->cuantasLineas();
    programa->escribir("pasos mostrar esconder desminimizar enfocar");
    programa->escribir("visible");
    // Answered on the main thread once the steps before it ran.
    EXPECT_EQ(programa->esperarLinea("visible", std::chrono::seconds(10), antes), "visible 0")
        << "focusing brought the hidden window back";
}

// The window shows its outline at once, and the page takes its place once it has drawn; a page
// that never draws keeps it up only for a while, some seconds after the page ran. The first-run
// view, which losing the focus to another test's window does not hide.
TEST(Boceto, LaPaginaOcupaSuLugarAlDibujarOPasadoElPlazo) {
    PantallaX x;
    ASSERT_NE(x.d, nullptr) << "no arrancó un Xvfb propio";
    struct Caso {
        const char* nombre;
        bool dibuja;
    } casos[] = {{"página que dibuja", true}, {"página que nunca dibuja", false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        std::vector<std::string> argumentos{"--sin-instancia"};
        if (!c.dibuja) argumentos.push_back("--sin-dibujo");
        Hijo programa(argumentos);
        auto linea = programa.esperarLinea("ventana ");
        ASSERT_TRUE(linea);
        const Window ventana = std::stoul(linea->substr(8));
        x.guardarContenido(ventana);
        auto [bx, by] = enElBloque(600, 460);
        auto color = [&] { return x.color(ventana, bx, by); };
        programa.escribir("ver primera");
        // A page that draws may be quicker than this look.
        if (!c.dibuja) {
            ASSERT_TRUE(esperarHasta([&] { return color() == plataforma::bocetoRgb; }))
                << "no outline on screen: " << std::hex << color();
        }
        auto corrio = programa.esperarLinea("primer_invocar");
        ASSERT_TRUE(corrio);
        ASSERT_TRUE(programa.esperarLinea(
            c.dibuja ? listo : R"(informe {"detalle":null,"nombre":"sin_dibujo")"));
        ASSERT_TRUE(esperarHasta([&] { return color() == manifiesto::ventana.fondoRgb; },
                                 std::chrono::seconds(30)))
            << "the outline stayed over the page: " << std::hex << color();
        if (!c.dibuja) {
            EXPECT_GE(relojMonotonoNs() - std::stoll(corrio->substr(15)), 4'000'000'000LL)
                << "the outline went before the page's wait was over";
        }
    }
}

// While the outline stands in for a page that has not drawn, Escape does what the page's would:
// the small view hides, the first-run view stays.
TEST(Boceto, EscapeSobreElBocetoHaceLoDeLaPagina) {
    PantallaX x;
    ASSERT_NE(x.d, nullptr) << "no arrancó un Xvfb propio";
    Hijo programa({"--sin-instancia", "--sin-dibujo"});
    auto linea = programa.esperarLinea("ventana ");
    ASSERT_TRUE(linea);
    const Window ventana = std::stoul(linea->substr(8));
    for (std::string vista : {"primera", "ventanita"}) {
        SCOPED_TRACE(vista);
        std::size_t antes = programa.cuantasLineas();
        programa.escribir("ver " + vista);
        // Answered on the main thread after the view's steps: a key pressed before they all ran
        // would hide the window the later steps then show.
        programa.escribir("visible");
        ASSERT_EQ(programa.esperarLinea("visible", std::chrono::seconds(10), antes), "visible 1");
        ASSERT_TRUE(
            esperarHasta([&] { return x.geometria(ventana).visible && x.enfocada() == ventana; }));
        x.pulsarTecla(XK_Escape);
        ASSERT_TRUE(programa.esperarLinea("evento escape", std::chrono::seconds(10), antes));
        const bool debeQuedar = vista == "primera";
        EXPECT_TRUE(esperarHasta([&] { return x.geometria(ventana).visible == debeQuedar; },
                                 std::chrono::seconds(2)));
    }
}

}  // namespace
}  // namespace lumbaro::pruebas

namespace lumbaro::pruebas {
namespace {

// Under a window manager that keeps windows on screen, a view shown over another lands where it
// was placed: its size and place reach the manager together, so the old size is never fitted at
// the new place (which would leave the window at the old size's corner).
TEST(VentanaConGestor, UnaVistaSobreOtraQuedaDondeSeColoca) {
    PantallaX x("1366x768");
    ASSERT_NE(x.d, nullptr) << "no arrancó un Xvfb propio";
    GestorVentanas gestor;
    ASSERT_GT(gestor.pid, 0) << "falta mutter";
    ASSERT_TRUE(esperarHasta([&] { return x.hayGestor(); }, std::chrono::seconds(30)))
        << "mutter did not start";
    Hijo programa({"--sin-instancia"});
    auto linea = programa.esperarLinea("ventana ");
    ASSERT_TRUE(linea);
    const Window ventana = std::stoul(linea->substr(8));
    struct Caso {
        std::string orden;
        int x, y, ancho, alto;
    } casos[] = {
        {"ver primera", (1366 - 600) / 2, (768 - 460) / 2, 600, 460},
        {"ver ventanita 1300 750", 1366 - 384 - 12, 768 - 400 - 12, 384, 400},
        {"ver ajustes 1300 750", 1366 - 480 - 12, 768 - 700 - 12, 480, 700},
        {"ver primera", (1366 - 600) / 2, (768 - 460) / 2, 600, 460},
        {"ver ajustes 1300 750", 1366 - 480 - 12, 768 - 700 - 12, 480, 700},
        {"ver ventanita 1300 750", 1366 - 384 - 12, 768 - 400 - 12, 384, 400},
        {"ver primera", (1366 - 600) / 2, (768 - 460) / 2, 600, 460},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.orden);
        programa.escribir(c.orden);
        GeometriaX g;
        esperarHasta([&] {
            g = x.geometria(ventana);
            return g.visible && g.x == c.x && g.y == c.y && g.ancho == c.ancho && g.alto == c.alto;
        });
        EXPECT_GEOMETRIA(g, c.x, c.y, c.ancho, c.alto);
    }
}

}  // namespace
}  // namespace lumbaro::pruebas
