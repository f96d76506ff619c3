// The tray pictures the program carries are the PNG files' pixels, as libspng decodes them.
#include <gtest/gtest.h>
#include <spng.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "bandeja/imagenes.hpp"

using namespace lumbaro;

namespace {

// Returns the pixels as RGBA, 8 bits per channel, and sets the size. An empty result means
// failure, and a missing file ends that way too, because its empty buffer has no header to read.
std::vector<std::uint8_t> decodificar(const std::string& ruta, std::uint32_t& ancho,
                                      std::uint32_t& alto) {
    std::ifstream f(ruta, std::ios::binary);
    std::vector<char> png{std::istreambuf_iterator<char>(f), {}};
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
    // The decoder reads from this buffer without copying it. png is declared before ctx, so it is
    // destroyed after it.
    spng_set_png_buffer(ctx.get(), png.data(), png.size());
    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return {};
    ancho = ihdr.width, alto = ihdr.height;
    size_t tamano = 0;
    spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &tamano);
    std::vector<std::uint8_t> rgba(tamano);
    if (spng_decode_image(ctx.get(), rgba.data(), tamano, SPNG_FMT_RGBA8, 0) != 0) return {};
    return rgba;
}

}  // namespace

TEST(ImagenesIncorporadas, SonLosPixelesDeLosPng) {
    struct Caso {
        const char* archivo;
        const imagenes::Incorporada& imagen;
    } casos[] = {
        {"normal", imagenes::normal}, {"pausa", imagenes::pausa}, {"atencion", imagenes::atencion}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.archivo);
        std::uint32_t ancho = 0, alto = 0;
        auto esperado = decodificar(
            std::string(LUMBARO_DIR_FUENTE) + "/src/bandeja/imagenes/" + c.archivo + ".png", ancho,
            alto);
        ASSERT_FALSE(esperado.empty());
        ASSERT_EQ(c.imagen.ancho, int(ancho));
        ASSERT_EQ(c.imagen.alto, int(alto));
        // The embedded picture is a bare pointer with no length, so the PNG's byte count sets how
        // much is read. The size checks above must pass first: 32 by 32 pixels, for example, would
        // be 4096 bytes.
        std::vector<std::uint8_t> incorporado(c.imagen.rgba, c.imagen.rgba + esperado.size());
        EXPECT_EQ(incorporado, esperado);
    }
}
