#pragma once
// The still outline the window shows from the click until its page has drawn: the page's
// background with a few blocks where the page's header, picture, lines and button fall. Drawn by
// the window itself, so it needs no engine and is on screen in the first frame.
#include <array>
#include <cstdint>

#include "plataforma/ventana.hpp"

namespace lumbaro::plataforma {

// The blocks' colour, the page's first surface shade.
inline constexpr std::uint32_t bocetoRgb = 0x1f1f22;

// The blocks for a window of that logical size, in logical pixels; empty ones when it is too
// small to hold them.
inline std::array<Rect, 5> bocetoVista(int ancho, int alto) {
    constexpr int m = 20;  // the page's side margin
    if (ancho < 4 * m || alto < 300) return {};
    const int interior = ancho - 2 * m;
    const int boton = 36;
    const int bloque = alto * 2 / 5;
    return {{
        {m, 22, interior * 2 / 5, 14},                 // header
        {m, 56, interior, bloque},                     // picture or first panel
        {m, 56 + bloque + 24, interior * 7 / 10, 12},  // first line
        {m, 56 + bloque + 48, interior / 2, 12},       // second line
        {m, alto - m - boton, interior, boton},        // button
    }};
}

}  // namespace lumbaro::plataforma
