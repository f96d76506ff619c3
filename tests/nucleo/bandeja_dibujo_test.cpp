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
