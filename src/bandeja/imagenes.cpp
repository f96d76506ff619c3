/*
 * Turns PNG bytes into RGBA pixels: one function hands a failure back to its caller, the other,
 * for pictures shipped in the program, treats it as fatal.
 */
#include "bandeja/imagenes.hpp"

#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace lumbaro {

std::expected<plataforma::Imagen, std::string> decodificarPng(std::span<const std::uint8_t> png) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
    if (!ctx) return std::unexpected("sin memoria");
    // Pictures are tiny; a header claiming more is damage, not artwork.
    spng_set_image_limits(ctx.get(), 4096, 4096);
    int r = spng_set_png_buffer(ctx.get(), png.data(), png.size());
    spng_ihdr ihdr{};
    // Each step runs only while r is still 0, so the first failure skips the rest and its code
    // gives the error text below.
    if (r == 0) r = spng_get_ihdr(ctx.get(), &ihdr);
    size_t tamano = 0;
    if (r == 0) r = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &tamano);
    plataforma::Imagen imagen;
    if (r == 0) {
        imagen.ancho = static_cast<int>(ihdr.width);
        imagen.alto = static_cast<int>(ihdr.height);
        imagen.rgba.resize(tamano);
        // The buffer must already have the size the library computed for RGBA8; the flag applies
        // the PNG's transparency chunk to the alpha bytes.
        r = spng_decode_image(ctx.get(), imagen.rgba.data(), tamano, SPNG_FMT_RGBA8,
                              SPNG_DECODE_TRNS);
    }
    if (r != 0) return std::unexpected(spng_strerror(r));
    return imagen;
}

plataforma::Imagen decodificarIncorporada(std::span<const std::uint8_t> png) {
    auto imagen = decodificarPng(png);
    if (!imagen) {
        std::fputs("los íconos de la bandeja vienen en la app\n", stderr);
        std::abort();
    }
    return std::move(*imagen);
}

}  // namespace lumbaro
