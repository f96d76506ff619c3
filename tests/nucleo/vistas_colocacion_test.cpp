// Where a view opens (pure), and the order of the window steps when one is shown.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lib/vistas.hpp"
#include "plataforma/prueba/falso.hpp"

namespace lumbaro {
namespace {

using plataforma::Monitor;
using plataforma::Rect;

Monitor monitor(Rect area, Rect trabajo, double escala, bool principal) {
    return {.area = area, .areaTrabajo = trabajo, .escala = escala, .principal = principal};
}

const Monitor comun = monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1, true);
// A 1.5 monitor to the right of the primary one, with its panel at the bottom.
const Monitor grande = monitor({1920, 0, 2880, 1620}, {1920, 0, 2880, 1560}, 1.5, false);
// A 1366 x 768 screen with a panel of 44 (or 48) pixels on each side in turn.
const Rect pantalla{0, 0, 1366, 768};
const Monitor panelAbajo = monitor(pantalla, {0, 0, 1366, 724}, 1, true);
const Monitor panelArriba = monitor(pantalla, {0, 44, 1366, 724}, 1, true);
const Monitor panelIzquierda = monitor(pantalla, {48, 0, 1318, 768}, 1, true);
const Monitor panelDerecha = monitor(pantalla, {0, 0, 1318, 768}, 1, true);
const Monitor sinPanel = monitor(pantalla, pantalla, 1, true);
// Two monitors one above the other; the lower one's panel at the bottom.
const Monitor deArriba = monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1, true);
const Monitor deAbajo = monitor({0, 1080, 1920, 1080}, {0, 1080, 1920, 1040}, 1, false);

TEST(ColocarVista, Tabla) {
    using P = std::optional<std::pair<int, int>>;
    struct Caso {
        const char* nombre;
        std::string vista;
        std::optional<Ancla> ancla;
        std::vector<Monitor> monitores;
        int ancho, alto;
        bool centrar;
        P posicion;
    } casos[] = {
        {"no anchor: bottom-right of the primary work area",
         "ventanita",
         std::nullopt,
         {grande, comun},
         384,
         400,
         false,
         P{{1920 - 384 - 12, 1040 - 400 - 12}}},
        {"anchor centres the window on it",
         "ventanita",
         Ancla{1000, 1060},
         {comun},
         384,
         400,
         false,
         P{{1000 - 192, 628}}},
        {"anchor near the right edge keeps the margin",
         "ventanita",
         Ancla{1910, 1060},
         {comun},
         384,
         400,
         false,
         P{{1920 - 384 - 12, 628}}},
        {"anchor near the left edge keeps the margin",
         "ajustes",
         Ancla{5, 1060},
         {comun},
         480,
         700,
         false,
         P{{12, 1040 - 700 - 12}}},
        // 384 x 400 at 1.5 is 576 x 600 physical pixels, with a margin of 18.
        {"scale 1.5, anchored on its monitor",
         "ventanita",
         Ancla{4700, 1600},
         {comun, grande},
         384,
         400,
         false,
         P{{1920 + 2880 - 576 - 18, 1560 - 600 - 18}}},
        {"scale 1.5, anchor in its middle",
         "ventanita",
         Ancla{3000.7, 1600},
         {comun, grande},
         384,
         400,
         false,
         P{{3000 - 288, 942}}},
        {"anchor outside every monitor: the primary one, clamped",
         "ventanita",
         Ancla{-500, -500},
         {grande, comun},
         384,
         400,
         false,
         P{{12, 628}}},
        {"primera is centred by the shell",
         "primera",
         Ancla{100, 100},
         {comun},
         600,
         460,
         true,
         std::nullopt},
        {"no monitor: size only", "ventanita", Ancla{10, 10}, {}, 384, 400, false, std::nullopt},
        {"work area narrower than the window keeps the left bound",
         "ajustes",
         Ancla{200, 500},
         {monitor({0, 0, 400, 800}, {100, 0, 300, 800}, 1, true)},
         480,
         700,
         false,
         P{{112, 800 - 700 - 12}}},
        {"no anchor in a narrow work area keeps the left bound too",
         "ajustes",
         std::nullopt,
         {monitor({0, 0, 400, 800}, {100, 0, 300, 800}, 1, true)},
         480,
         700,
         false,
         P{{112, 88}}},
        {"no primary flagged: the first monitor",
         "ventanita",
         std::nullopt,
         {monitor({0, 0, 1000, 800}, {0, 0, 1000, 800}, 1, false)},
         384,
         400,
         false,
         P{{1000 - 384 - 12, 800 - 400 - 12}}},
        // Next to the panel that holds the icon, 12 pixels from it and from the screen's edge.
        {"bottom panel",
         "ventanita",
         Ancla{1300, 746},
         {panelAbajo},
         384,
         400,
         false,
         P{{1366 - 384 - 12, 724 - 400 - 12}}},
        {"top panel: below it",
         "ventanita",
         Ancla{1300, 22},
         {panelArriba},
         384,
         400,
         false,
         P{{1366 - 384 - 12, 44 + 12}}},
        {"top panel, icon near the left: clamped",
         "ajustes",
         Ancla{30, 22},
         {panelArriba},
         480,
         700,
         false,
         P{{12, 44 + 12}}},
        {"left panel: beside it, centred on the icon",
         "ventanita",
         Ancla{24, 300},
         {panelIzquierda},
         384,
         400,
         false,
         P{{48 + 12, 300 - 200}}},
        {"left panel, icon at the bottom: clamped",
         "ventanita",
         Ancla{24, 750},
         {panelIzquierda},
         384,
         400,
         false,
         P{{48 + 12, 768 - 400 - 12}}},
        {"right panel, icon at the top: clamped",
         "ventanita",
         Ancla{1342, 20},
         {panelDerecha},
         384,
         400,
         false,
         P{{1318 - 384 - 12, 12}}},
        {"right panel taller than the work area keeps the top bound",
         "ajustes",
         Ancla{1342, 400},
         {monitor({0, 0, 1366, 600}, {0, 0, 1318, 600}, 1, true)},
         480,
         700,
         false,
         P{{1318 - 480 - 12, 12}}},
        {"panel that hides itself, icon at the top",
         "ventanita",
         Ancla{700, 10},
         {sinPanel},
         384,
         400,
         false,
         P{{700 - 192, 12}}},
        {"panel that hides itself, icon at the bottom",
         "ventanita",
         Ancla{700, 758},
         {sinPanel},
         384,
         400,
         false,
         P{{700 - 192, 768 - 400 - 12}}},
        {"scale 1.5, top panel of its own",
         "ventanita",
         Ancla{4700, 30},
         {comun, monitor({1920, 0, 2880, 1620}, {1920, 60, 2880, 1560}, 1.5, false)},
         384,
         400,
         false,
         P{{1920 + 2880 - 576 - 18, 60 + 18}}},
        // A monitor's right and bottom edges are the next one's first pixels.
        {"anchor on the seam of two side by side: the right one",
         "ventanita",
         Ancla{1920, 1060},
         {comun, grande},
         384,
         400,
         false,
         P{{1920 + 18, 1560 - 600 - 18}}},
        {"anchor on the seam of two stacked: the lower one",
         "ventanita",
         Ancla{1000, 1080},
         {deArriba, deAbajo},
         384,
         400,
         false,
         P{{1000 - 192, 1080 + 12}}},
        {"not-a-number anchor counts as 0",
         "ventanita",
         Ancla{std::nan(""), 1060},
         {comun},
         384,
         400,
         false,
         P{{12, 628}}},
        // No anchor (a second launch, a menu choice): the corner where the tray usually is.
        {"no anchor, top panel: top-right, below it",
         "ventanita",
         std::nullopt,
         {panelArriba},
         384,
         400,
         false,
         P{{1366 - 384 - 12, 44 + 12}}},
        {"no anchor, bottom panel: bottom-right",
         "ajustes",
         std::nullopt,
         {panelAbajo},
         480,
         700,
         false,
         P{{1366 - 480 - 12, 12}}},
        {"no anchor, left panel: bottom-left, beside it",
         "ventanita",
         std::nullopt,
         {panelIzquierda},
         384,
         400,
         false,
         P{{48 + 12, 768 - 400 - 12}}},
        {"no anchor, right panel: bottom-right, beside it",
         "ventanita",
         std::nullopt,
         {panelDerecha},
         384,
         400,
         false,
         P{{1318 - 384 - 12, 768 - 400 - 12}}},
        {"no anchor, no panel: bottom-right",
         "ventanita",
         std::nullopt,
         {sinPanel},
         384,
         400,
         false,
         P{{1366 - 384 - 12, 768 - 400 - 12}}},
        {"no anchor, a top bar and a dock on the left: top-right",
         "ventanita",
         std::nullopt,
         {monitor(pantalla, {70, 27, 1296, 741}, 1, true)},
         384,
         400,
         false,
         P{{1366 - 384 - 12, 27 + 12}}},
        {"no anchor, top panel of a scaled primary on the right",
         "ventanita",
         std::nullopt,
         {monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1, false),
          monitor({1920, 0, 2880, 1620}, {1920, 60, 2880, 1560}, 1.5, true)},
         384,
         400,
         false,
         P{{1920 + 2880 - 576 - 18, 60 + 18}}},
        {"huge anchor saturates",
         "ventanita",
         Ancla{1e300, 1060},
         {comun},
         384,
         400,
         false,
         P{{1524, 628}}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto r = colocarVista(vistaLlamada(c.vista).value(), c.ancla, c.monitores);
        EXPECT_EQ(r.ancho, c.ancho);
        EXPECT_EQ(r.alto, c.alto);
        EXPECT_EQ(r.centrar, c.centrar);
        EXPECT_EQ(r.posicion, c.posicion);
    }
}

TEST(ColocarVista, LaEscalaRedondeaLasMitadesHaciaAfuera) {
    // 1.25: 384 -> 480, 400 -> 500, 12 -> 15; 1.125: 12 * 1.125 = 13.5 -> 14.
    auto r =
        colocarVista(Vista::ventanita, std::nullopt,
                     std::vector{monitor({0, 0, 2000, 1000}, {0, 0, 2000, 1000}, 1.125, true)});
    ASSERT_TRUE(r.posicion);
    EXPECT_EQ(r.posicion->first, 2000 - 432 - 14);
    EXPECT_EQ(r.posicion->second, 1000 - 450 - 14);
}

struct PresentarVista : ::testing::Test {
    void SetUp() override { prueba::reiniciarFalso(); }
};

TEST_F(PresentarVista, PasosEnOrden) {
    presentarVista(Vista::ventanita, Ancla{1000, 1060});
    EXPECT_EQ(prueba::llamadas(),
              (std::vector<std::string>{"ponerTamanoVentana 384x400", "moverVentana 808,628",
                                        "emitir vista \"ventanita\"", "mostrarVentana",
                                        "desminimizarVentana", "enfocarVentana"}));
}

TEST_F(PresentarVista, PrimeraSeCentraYSinMonitorSoloSeDimensiona) {
    presentarVista(Vista::primera, std::nullopt);
    EXPECT_EQ(prueba::llamadas().at(1), "centrarVentana");
    prueba::reiniciarFalso();
    prueba::falso().monitores.clear();
    presentarVista(Vista::ajustes, std::nullopt);
    EXPECT_EQ(prueba::llamadas(), (std::vector<std::string>{
                                      "ponerTamanoVentana 480x700", "emitir vista \"ajustes\"",
                                      "mostrarVentana", "desminimizarVentana", "enfocarVentana"}));
}

}  // namespace
}  // namespace lumbaro
