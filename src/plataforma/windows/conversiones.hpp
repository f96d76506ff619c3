#pragma once
// Pure conversions between the layer's values and what the Windows calls take: UTF-16 text,
// menu labels, icon pixels, sizes at a monitor's scale.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/bandeja.hpp"
#include "plataforma/ventana.hpp"
#include "plataforma/windows/texto_windows.hpp"

namespace lumbaro::plataforma::interno {

// The layer's one UTF-8/UTF-16 conversion, under the names the desktop files use.
inline std::wstring aUtf16(std::string_view texto) {
    return ancho(texto);
}
inline std::string aUtf8(std::wstring_view texto) {
    return utf8(texto);
}

// The longest start of the text that fits in `unidades` UTF-16 units, never half a pair.
std::wstring recortarUtf16(std::wstring_view texto, std::size_t unidades);

// A menu entry's label: "&" marks the access key in a menu, so a plain "&" is written "&&".
std::wstring etiquetaMenu(std::string_view texto);

// The picture as a 32-bit top-down DIB wants it: blue, green, red, alpha per pixel, the alpha
// straight (icons take it unpremultiplied). Empty when the sizes and the bytes disagree.
std::vector<std::uint8_t> bgraDeRgba(const Imagen& imagen);

// A monitor's scale factor from its DPI (96 is 1).
double escalaDeDpi(unsigned dpi);

// Logical pixels to physical at a scale, halves away from zero.
int aFisico(int logico, double escala);

// Top-left corner that centres a box of that size on the area.
std::pair<int, int> centrarEn(const Rect& area, int ancho, int alto);

// The icon's rectangle when only the point the shell reports is known: a box of the icon's
// size centred on it.
RectIcono rectDeAncla(int x, int y, int ancho, int alto);

// The page's zoom that carries the system's text size (a percentage, 100 to 225) into it, given
// the runtime's rasterization scale and the monitor's: the runtime's scale already holds the
// text size where the runtime follows it, and then nothing is added. Never below 1.
double zoomPorTexto(int textoPorCiento, double rasterizacion, double escalaMonitor);

}  // namespace lumbaro::plataforma::interno
