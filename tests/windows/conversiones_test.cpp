// The pure conversions of the Windows layer, one table per conversion.
#include "plataforma/windows/conversiones.hpp"

#include <gtest/gtest.h>

using namespace lumbaro::plataforma;
using namespace lumbaro::plataforma::interno;

namespace {

TEST(ConversionesWindows, RecortarUtf16NuncaPartePares) {
    struct Caso {
        const char* nombre;
        std::wstring texto;
        std::size_t unidades;
        std::wstring esperado;
    };
    const std::wstring cara = L"\xD83D\xDE00";
    const Caso casos[] = {
        {"cabe", L"hola", 127, L"hola"},
        {"justo", L"hola", 4, L"hola"},
        {"corta", L"hola", 2, L"ho"},
        {"par entero", L"ab" + cara, 4, L"ab" + cara},
        {"medio par queda fuera", L"abc" + cara, 4, L"abc"},
        {"cero", L"hola", 0, L""},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(recortarUtf16(c.texto, c.unidades), c.esperado) << c.nombre;
    // A 200-character status line fits the tooltip as its first 127 characters.
    std::wstring largo(200, L'x');
    EXPECT_EQ(recortarUtf16(largo, 127).size(), 127u);
}

TEST(ConversionesWindows, EtiquetaDeMenuDuplicaElAmpersand) {
    struct Caso {
        std::string texto;
        std::wstring esperado;
    };
    const Caso casos[] = {
        {"Pausar", L"Pausar"},
        {"Clip & video", L"Clip && video"},
        {"&&", L"&&&&"},
        {"", L""},
    };
    for (const Caso& c : casos) EXPECT_EQ(etiquetaMenu(c.texto), c.esperado) << c.texto;
}

TEST(ConversionesWindows, PixelesRgbaABgra) {
    Imagen img{2, 1, {255, 95, 162, 255, 1, 2, 3, 71}};
    EXPECT_EQ(bgraDeRgba(img), (std::vector<std::uint8_t>{162, 95, 255, 255, 3, 2, 1, 71}));
    // Sizes and bytes that disagree give nothing.
    EXPECT_TRUE(bgraDeRgba(Imagen{2, 2, {1, 2, 3, 4}}).empty());
    EXPECT_TRUE(bgraDeRgba(Imagen{0, 0, {}}).empty());
    EXPECT_TRUE(bgraDeRgba(Imagen{-1, 4, {1, 2, 3, 4}}).empty());
}

TEST(ConversionesWindows, EscalaYPixelesFisicos) {
    struct Caso {
        unsigned dpi;
        double escala;
    };
    const Caso escalas[] = {{96, 1.0}, {120, 1.25}, {144, 1.5}, {192, 2.0}, {0, 1.0}};
    for (const Caso& c : escalas) EXPECT_DOUBLE_EQ(escalaDeDpi(c.dpi), c.escala) << c.dpi;

    struct Medida {
        int logico;
        double escala;
        int fisico;
    };
    const Medida medidas[] = {
        {384, 1.5, 576}, {400, 1.5, 600}, {12, 1.5, 18},  // the small view at 150 %
        {12, 1.25, 15},  {10, 1.25, 13},                  // 12.5 rounds away from zero
        {600, 1.0, 600}, {1, 2.5, 3},     {-3, 1.5, -5},
    };
    for (const Medida& m : medidas)
        EXPECT_EQ(aFisico(m.logico, m.escala), m.fisico) << m.logico << " x " << m.escala;
}

TEST(ConversionesWindows, CentrarEnElArea) {
    EXPECT_EQ(centrarEn(Rect{0, 0, 1920, 1040}, 600, 460), (std::pair{660, 290}));
    EXPECT_EQ(centrarEn(Rect{-1280, 100, 1280, 1024}, 900, 690), (std::pair{-1090, 267}));
}

TEST(ConversionesWindows, ZoomQueLlevaElTamanoDeTextoALaPagina) {
    struct Caso {
        const char* nombre;
        int texto;
        double rasterizacion, monitor, zoom;
    } casos[] = {
        {"never set", 100, 1.0, 1.0, 1.0},
        {"taken in by the runtime", 200, 3.0, 1.5, 1.0},
        {"left out by the runtime", 200, 1.5, 1.5, 2.0},
        {"half taken in", 200, 1.5, 1.0, 200.0 / 150.0},
        {"unknown scales", 150, 0, 0, 1.5},
        {"above the setting's range", 400, 1.0, 1.0, 2.25},
        {"below it", 50, 1.0, 1.0, 1.0},
        {"a runtime scale above the asked size", 125, 2.0, 1.0, 1.0},
    };
    for (const Caso& c : casos)
        EXPECT_DOUBLE_EQ(zoomPorTexto(c.texto, c.rasterizacion, c.monitor), c.zoom) << c.nombre;
}

TEST(ConversionesWindows, RectanguloAlrededorDelAncla) {
    RectIcono r = rectDeAncla(1200, 780, 16, 16);
    EXPECT_DOUBLE_EQ(r.x, 1192);
    EXPECT_DOUBLE_EQ(r.y, 772);
    EXPECT_DOUBLE_EQ(r.x + r.ancho * 0.5, 1200);
    EXPECT_DOUBLE_EQ(r.y + r.alto * 0.5, 780);
    RectIcono impar = rectDeAncla(-301, 5, 15, 15);
    EXPECT_DOUBLE_EQ(impar.x + impar.ancho * 0.5, -301);
    EXPECT_DOUBLE_EQ(impar.y + impar.alto * 0.5, 5);
}

}  // namespace
