#include "plataforma/windows/conversiones.hpp"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumbaro::plataforma::interno {

std::wstring recortarUtf16(std::wstring_view texto, std::size_t unidades) {
    if (texto.size() <= unidades) return std::wstring(texto);
    std::size_t fin = unidades;
    // A high surrogate left last would be half a character.
    if (fin > 0 && texto[fin - 1] >= 0xD800 && texto[fin - 1] <= 0xDBFF) --fin;
    return std::wstring(texto.substr(0, fin));
}

std::wstring etiquetaMenu(std::string_view texto) {
    std::wstring r;
    for (wchar_t c : aUtf16(texto)) {
        if (c == L'&') r += L'&';
        r += c;
    }
    return r;
}

std::vector<std::uint8_t> bgraDeRgba(const Imagen& imagen) {
    if (imagen.ancho <= 0 || imagen.alto <= 0) return {};
    const std::size_t n = std::size_t(imagen.ancho) * std::size_t(imagen.alto);
    if (imagen.rgba.size() != n * 4) return {};
    std::vector<std::uint8_t> r(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = &imagen.rgba[i * 4];
        std::uint8_t* q = &r[i * 4];
        q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = p[3];
    }
    return r;
}

double escalaDeDpi(unsigned dpi) {
    return dpi == 0 ? 1.0 : dpi / 96.0;
}

int aFisico(int logico, double escala) {
    double v = std::round(logico * escala);
    if (std::isnan(v)) return 0;
    if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

std::pair<int, int> centrarEn(const Rect& area, int ancho, int alto) {
    return {area.x + (area.ancho - ancho) / 2, area.y + (area.alto - alto) / 2};
}

RectIcono rectDeAncla(int x, int y, int ancho, int alto) {
    return RectIcono{x - ancho / 2.0, y - alto / 2.0, double(ancho), double(alto)};
}

double zoomPorTexto(int textoPorCiento, double rasterizacion, double escalaMonitor) {
    const double pedido = std::clamp(textoPorCiento, 100, 225) / 100.0;
    // An unknown scale: nothing says the runtime took the text size in.
    const double tomado =
        rasterizacion > 0 && escalaMonitor > 0 ? rasterizacion / escalaMonitor : 1.0;
    const double zoom = pedido / tomado;
    return zoom < 1.01 ? 1.0 : zoom;
}

}  // namespace lumbaro::plataforma::interno
