// The built-in pictures and the progress bar drawn into them.
#include <gtest/gtest.h>

#include <array>

#include "bandeja/bandeja.hpp"

using namespace lumbaro;
using plataforma::Imagen;

namespace {

using Pixel = std::array<int, 4>;

Pixel pixel(const Imagen& img, int x, int y) {
    const std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * img.ancho + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

constexpr Pixel kRosa{255, 95, 162, 255};

Imagen lisa(int ancho, int alto, Pixel color) {
    Imagen img{ancho, alto, {}};
    for (int i = 0; i < ancho * alto; ++i)
        for (int c : color) img.rgba.push_back(static_cast<std::uint8_t>(c));
    return img;
}

// Columns of the row that are opaque accent pink.
int columnasRosas(const Imagen& img, int y) {
    int n = 0;
    for (int x = 0; x < img.ancho; ++x) n += pixel(img, x, y) == kRosa;
    return n;
}

}  // namespace

TEST(ImagenesBandeja, LasTresSonDel32x32YGuardanSuRelacion) {
    const Imagen normal = dibujarIcono(IconoBandeja::normal, 0);
    const Imagen pausa = dibujarIcono(IconoBandeja::pausa, 0);
    const Imagen atencion = dibujarIcono(IconoBandeja::atencion, 0);
    for (const Imagen* img : {&normal, &pausa, &atencion}) {
        ASSERT_EQ(img->ancho, 32);
        ASSERT_EQ(img->alto, 32);
        ASSERT_EQ(img->rgba.size(), 32u * 32u * 4u);
    }
    int rosas = 0, opacos = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            Pixel n = pixel(normal, x, y), p = pixel(pausa, x, y), a = pixel(atencion, x, y);
            rosas += n == kRosa;
            opacos += n[3] == 255;
            // Paused: the same drawing in greys.
            EXPECT_EQ(p[0], p[1]) << x << "," << y;
            EXPECT_EQ(p[1], p[2]) << x << "," << y;
            EXPECT_EQ(p[3], n[3]) << x << "," << y;
            // Attention: the normal colours, alpha 115 where the normal one is opaque.
            EXPECT_EQ((Pixel{a[0], a[1], a[2], 0}), (Pixel{n[0], n[1], n[2], 0}));
            if (n[3] == 255) {
                EXPECT_EQ(a[3], 115) << x << "," << y;
            }
            EXPECT_LE(a[3], 115);
        }
    EXPECT_GT(rosas, 20);    // the mark is in the accent colour
    EXPECT_GT(opacos, 600);  // on a square that fills most of the picture
    EXPECT_NE(normal, pausa);
    EXPECT_NE(normal, atencion);
}

TEST(DibujarIcono, ColumnasRosasSegunElPaso) {
    const Imagen normal = dibujarIcono(IconoBandeja::normal, 0);
    struct Caso {
        std::uint8_t paso;
        int rosas;
    } casos[] = {{0, 0}, {1, 3}, {4, 12}, {7, 21}, {8, 24}, {9, 24}};
    for (auto [paso, rosas] : casos) {
        SCOPED_TRACE(paso);
        const Imagen img = dibujarIcono(IconoBandeja::avance, paso);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                Pixel antes = pixel(normal, x, y), ahora = pixel(img, x, y);
                bool enBarra = x >= 4 && x < 28 && y >= 26 && y < 30;
                if (!enBarra) {
                    EXPECT_EQ(ahora, antes) << x << "," << y;
                } else if (x < 4 + rosas) {
                    EXPECT_EQ(ahora, kRosa) << x << "," << y;
                } else {
                    // The empty track: the picture lightened.
                    for (int c = 0; c < 3; ++c) EXPECT_GT(ahora[c], antes[c]) << x << "," << y;
                    EXPECT_GE(ahora[3], 71);
                }
            }
        }
        for (int y = 26; y < 30; ++y) EXPECT_EQ(columnasRosas(img, y), rosas) << y;
    }
    EXPECT_EQ(dibujarIcono(IconoBandeja::normal, 8), normal);  // paso counts only for avance
}

TEST(DibujarIcono, LaPistaAclaraYDejaVerLoTransparente) {
    struct Caso {
        Pixel antes, despues;
    } casos[] = {
        {{0, 0, 0, 0}, {71, 71, 71, 71}},  // transparent: faintly visible
        {{0, 0, 0, 50}, {71, 71, 71, 71}},
        {{10, 20, 30, 71}, {79, 86, 93, 71}},        // 71 stays
        {{100, 200, 255, 72}, {143, 215, 255, 72}},  // 72 and above kept
        {{74, 29, 72, 255}, {125, 92, 123, 255}},    // the plum square
        {{255, 255, 255, 255}, {255, 255, 255, 255}},
    };
    for (auto& c : casos) {
        const Imagen img = dibujarBarra(lisa(32, 32, c.antes), 0);
        EXPECT_EQ(pixel(img, 4, 26), c.despues) << c.antes[0] << " " << c.antes[3];
        EXPECT_EQ(pixel(img, 27, 29), c.despues);
        EXPECT_EQ(pixel(img, 3, 26), c.antes);
        EXPECT_EQ(pixel(img, 28, 29), c.antes);
        EXPECT_EQ(pixel(img, 4, 25), c.antes);
        EXPECT_EQ(pixel(img, 4, 30), c.antes);
    }
}

TEST(DibujarIcono, LosLimitesEscalanConElTamano) {
    struct Caso {
        int ancho, alto;
        std::uint8_t paso;
        int x0, x1, y0, y1, rosas;
    } casos[] = {
        {32, 32, 8, 4, 28, 26, 30, 24},    {64, 64, 8, 7, 57, 51, 59, 50},
        {64, 64, 1, 7, 57, 51, 59, 6},      // 50 / 8 = 6.25
        {16, 16, 4, 2, 14, 13, 15, 6},      // 8/73*16 = 1.75, 135/146*16 = 14.79
        {73, 146, 4, 8, 65, 117, 135, 29},  // 57 / 2 = 28.5 rounds up
        {1, 1, 8, 0, 1, 1, 1, 0},           // no rows left
    };
    for (auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.ancho) + "x" + std::to_string(c.alto));
        const Pixel fondo{0, 0, 0, 255};
        const Imagen img = dibujarBarra(lisa(c.ancho, c.alto, fondo), c.paso);
        int rosas = 0, pista = 0;
        for (int y = 0; y < c.alto; ++y)
            for (int x = 0; x < c.ancho; ++x) {
                Pixel p = pixel(img, x, y);
                bool dentro = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                if (!dentro) {
                    EXPECT_EQ(p, fondo) << x << "," << y;
                    continue;
                }
                if (p == kRosa) {
                    ++rosas;
                    EXPECT_LT(x, c.x0 + c.rosas);
                } else {
                    ++pista;
                    EXPECT_EQ(p, (Pixel{71, 71, 71, 255}));
                }
            }
        EXPECT_EQ(rosas, c.rosas * (c.y1 - c.y0));
        EXPECT_EQ(pista, (c.x1 - c.x0 - c.rosas) * (c.y1 - c.y0));
    }
}

TEST(EscalarImagen, MediaPorAreaPesadaPorElAlfa) {
    auto cuadros = [](Pixel a, Pixel b) {  // 2x2: a b / b a
        Imagen img{2, 2, {}};
        for (Pixel p : {a, b, b, a})
            for (int c : p) img.rgba.push_back(static_cast<std::uint8_t>(c));
        return img;
    };
    struct Caso {
        const char* nombre;
        Imagen origen;
        int lado;
        Pixel esquina;  // the result's pixel (0, 0)
    } casos[] = {
        {"lisa queda lisa", lisa(32, 32, {74, 29, 72, 255}), 22, {74, 29, 72, 255}},
        {"media de colores", cuadros({0, 0, 0, 255}, {200, 100, 50, 255}), 1, {100, 50, 25, 255}},
        // A transparent pixel lends no colour, only its missing alpha.
        {"lo transparente no tiñe", cuadros({255, 0, 0, 0}, {0, 0, 255, 255}), 1, {0, 0, 255, 128}},
        {"todo transparente", lisa(4, 4, {9, 9, 9, 0}), 2, {0, 0, 0, 0}},
        {"doble: cada pixel cuatro veces",
         cuadros({1, 2, 3, 255}, {4, 5, 6, 255}),
         4,
         {1, 2, 3, 255}},
    };
    for (auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const Imagen r = escalarImagen(c.origen, c.lado);
        ASSERT_EQ(r.ancho, c.lado);
        ASSERT_EQ(r.alto, c.lado);
        ASSERT_EQ(r.rgba.size(), std::size_t(c.lado) * c.lado * 4);
        EXPECT_EQ(pixel(r, 0, 0), c.esquina);
    }
    const Imagen doble = escalarImagen(cuadros({1, 2, 3, 255}, {4, 5, 6, 255}), 4);
    EXPECT_EQ(pixel(doble, 1, 1), (Pixel{1, 2, 3, 255}));
    EXPECT_EQ(pixel(doble, 2, 1), (Pixel{4, 5, 6, 255}));
    const Imagen normal = dibujarIcono(IconoBandeja::normal, 0);
    EXPECT_EQ(escalarImagen(normal, 32), normal);
    EXPECT_TRUE(escalarImagen(normal, 0).rgba.empty());
    EXPECT_TRUE(escalarImagen(Imagen{2, 2, {1, 2, 3}}, 4).rgba.empty());
}

// At every size a host asks for, the bar is drawn at that size: its edges fall on whole
// pixels, each one pink or track, none of them a blend of the two.
TEST(DibujarIconos, LaBarraSeDibujaACadaTamano) {
    const std::vector<int> tamanos{48, 16, 22, 24, 32};
    const plataforma::Dibujo lisos = dibujarIconos(IconoBandeja::normal, 0, tamanos);
    ASSERT_EQ(lisos.tamanos.size(), 5u);
    for (std::uint8_t paso : {0, 3, 8}) {
        const plataforma::Dibujo d = dibujarIconos(IconoBandeja::avance, paso, tamanos);
        ASSERT_EQ(d.tamanos.size(), 5u);
        int anterior = 0;
        for (std::size_t k = 0; k < d.tamanos.size(); ++k) {
            const Imagen& img = d.tamanos[k];
            const int L = img.ancho;
            SCOPED_TRACE(std::to_string(L) + " paso " + std::to_string(paso));
            EXPECT_GT(L, anterior);  // smallest first
            anterior = L;
            ASSERT_EQ(img.alto, L);
            const int x0 = (16 * L + 73) / 146, x1 = (130 * L + 73) / 146;
            const int y0 = (234 * L + 146) / 292, y1 = (270 * L + 146) / 292;
            const int rosas = (2 * paso * (x1 - x0) + 8) / 16;
            ASSERT_GT(y1, y0);
            for (int y = 0; y < L; ++y)
                for (int x = 0; x < L; ++x) {
                    Pixel antes = pixel(lisos.tamanos[k], x, y), ahora = pixel(img, x, y);
                    if (y < y0 || y >= y1 || x < x0 || x >= x1) {
                        EXPECT_EQ(ahora, antes) << x << "," << y;
                    } else if (x < x0 + rosas) {
                        EXPECT_EQ(ahora, kRosa) << x << "," << y;
                    } else {
                        EXPECT_NE(ahora, kRosa) << x << "," << y;
                        EXPECT_GE(ahora[3], 71) << x << "," << y;
                    }
                }
            for (int y = y0; y < y1; ++y) EXPECT_EQ(columnasRosas(img, y), rosas) << y;
        }
        EXPECT_EQ(d.tamanos[3], dibujarIcono(IconoBandeja::avance, paso));  // the built-in size
    }
    // The other pictures are the built-in ones resampled; sizes that cannot be are left out.
    const plataforma::Dibujo pausa = dibujarIconos(IconoBandeja::pausa, 0, {0, 16, -3});
    ASSERT_EQ(pausa.tamanos.size(), 1u);
    EXPECT_EQ(pausa.tamanos[0], escalarImagen(dibujarIcono(IconoBandeja::pausa, 0), 16));
}
