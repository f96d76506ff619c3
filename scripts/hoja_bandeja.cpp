// Renders every tray picture (normal, the nine working steps, paused, attention) at 8x zoom
// into one PNG sheet on a checkerboard, so people can look at them. Run scripts/hoja_bandeja.sh.
#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bandeja/bandeja.hpp"

using namespace lumbaro;

// Collects the icon pictures, lays them out six to a row on an opaque checkerboard, blends each
// one over it and writes the sheet as an RGBA PNG to the path given as the only argument. It exits
// with 2 on a wrong argument count and 1 when the output cannot be opened or encoded.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: hoja_bandeja salida.png\n");
        return 2;
    }
    std::vector<plataforma::Imagen> dibujos{dibujarIcono(IconoBandeja::normal, 0)};
    for (int paso = 0; paso <= 8; ++paso)
        dibujos.push_back(dibujarIcono(IconoBandeja::avance, static_cast<std::uint8_t>(paso)));
    dibujos.push_back(dibujarIcono(IconoBandeja::pausa, 0));
    dibujos.push_back(dibujarIcono(IconoBandeja::atencion, 0));

    constexpr int zoom = 8, margen = 16, porFila = 6;
    // The first picture's width sets the cell in both directions, so a larger picture later in the
    // list would run into its neighbours.
    const int celda = dibujos[0].ancho * zoom;
    // Rounds up: 12 pictures give (12 + 5) / 6 = 2 rows, and a 13th would start a third.
    const int filas = (static_cast<int>(dibujos.size()) + porFila - 1) / porFila;
    const int ancho = porFila * (celda + margen) + margen;
    const int alto = filas * (celda + margen) + margen;
    std::vector<std::uint8_t> hoja(static_cast<std::size_t>(ancho) * alto * 4);
    // Checkerboard of 8-pixel squares: one square per source pixel shows transparency.
    for (int y = 0; y < alto; ++y)
        for (int x = 0; x < ancho; ++x) {
            std::uint8_t g = ((x / zoom + y / zoom) % 2) ? 200 : 160;
            std::uint8_t* p = &hoja[(static_cast<std::size_t>(y) * ancho + x) * 4];
            p[0] = p[1] = p[2] = g, p[3] = 255;
        }
    for (std::size_t i = 0; i < dibujos.size(); ++i) {
        const auto& d = dibujos[i];
        // Picture 7 lands in column 7 % 6 = 1 and row 7 / 6 = 1.
        const int ox = margen + static_cast<int>(i % porFila) * (celda + margen);
        const int oy = margen + static_cast<int>(i / porFila) * (celda + margen);
        for (int y = 0; y < d.alto * zoom; ++y)
            for (int x = 0; x < d.ancho * zoom; ++x) {
                // Dividing by the zoom repeats each source pixel as an 8 by 8 block, with no
                // smoothing.
                const std::uint8_t* s = &d.rgba[((y / zoom) * d.ancho + x / zoom) * 4];
                std::uint8_t* p = &hoja[(static_cast<std::size_t>(oy + y) * ancho + ox + x) * 4];
                // Blends by the source's alpha: 255 at alpha 128 over a 200 square gives (255 *
                // 128 + 200 * 127) / 255 = 227. The sheet's own alpha stays 255.
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<std::uint8_t>((s[c] * s[3] + p[c] * (255 - s[3])) / 255);
            }
    }

    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!ctx || !f) {
        std::perror(argv[1]);
        return 1;
    }
    spng_set_png_file(ctx, f);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(ancho);
    ihdr.height = static_cast<std::uint32_t>(alto);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx, &ihdr);
    // SPNG_FMT_PNG means the buffer is already in the layout the header declares. The result is
    // kept so that the context and the file are released before an error is reported.
    int r = spng_encode_image(ctx, hoja.data(), hoja.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    spng_ctx_free(ctx);
    std::fclose(f);
    if (r != 0) {
        std::fprintf(stderr, "hoja_bandeja: %s\n", spng_strerror(r));
        return 1;
    }
    return 0;
}
